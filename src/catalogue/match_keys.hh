// Data derived once per catalogue entry, when it is appended, so that the
// matching and listing walks compare cheaply: the length and letter mask of
// the upper-cased family, for quick rejection, and one flag per style
// keyword.  The upper-cased family itself is kept once per family, by the
// match index, not once per entry.  Entries never change after load except their face index, which
// none of this reads.
//
// Ownership: embedded in each FcFontEntry and owned with it; a request key
// is a plain value on the caller's stack.  Not synchronised.  Computed from
// strings alone, so this module knows nothing of the entry record.
#ifndef VORMASK_MATCH_KEYS_HH
#define VORMASK_MATCH_KEYS_HH

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base/internal.hh"

enum : size_t {
  // Upper-cased family bytes kept per entry, terminating zero included.
  kMatchKeyFamilySize = 128,
};

// Style keywords, one bit each.
enum : uint32_t {
  kStyleBold = 1u << 0,
  kStyleHeavy = 1u << 1,
  kStyleBlack = 1u << 2,
  kStyleLight = 1u << 3,
  kStyleThin = 1u << 4,
  kStyleHairline = 1u << 5,
  kStyleItalic = 1u << 6,
  kStyleOblique = 1u << 7,
  kStyleHeavyWords = kStyleBold | kStyleHeavy | kStyleBlack,
  kStyleLightWords = kStyleLight | kStyleThin | kStyleHairline,
  kStyleWeightWords = kStyleHeavyWords | kStyleLightWords,
  kStyleSlantWords = kStyleItalic | kStyleOblique,
};

struct FcMatchKeys {
  uint64_t family_letters;  // FcLetterBit of each byte of the upper-cased family
  uint32_t family_length;   // bytes before the terminating zero
  uint32_t style_flags;     // kStyle… bits found in the style name
};

// A family name prepared for comparison with entries' keys.  `usable` is
// false when the name is longer than any entry family can be, so that it
// can equal or occur in none of them.
struct FcFamilyKey {
  bool usable;
  uint32_t length;
  uint64_t letters;
  char upper[kMatchKeyFamilySize];
};

// Fills `keys` from a family and a style name (not null), each
// read up to kMatchKeyFamilySize - 1 bytes, so that names in 128-byte
// fields without a terminating zero are cut to fit.
FC_INTERNAL void FcMatchKeysInit(FcMatchKeys *keys, const char *family, const char *style);

// Prepare `name` (not null) for comparisons with entry keys.
FC_INTERNAL void FcFamilyKeyInit(FcFamilyKey *key, const char *name);

// The family upper-cased into `folded`, read as FcMatchKeysInit
// reads it (cut at kMatchKeyFamilySize - 1 bytes); returns its length.
FC_INTERNAL uint32_t FcFamilyFold(const char *family, char folded[kMatchKeyFamilySize]);

// The key occurs within the upper-cased family `folded`
// (`length` bytes, `letters` its FcLetterBit mask); an empty key occurs in
// every family.
FC_INTERNAL bool FcFoldedContains(const char *folded, uint32_t length, uint64_t letters,
                                  const FcFamilyKey &key);

// The key occurs within `family`, whose match keys are `keys`,
// ignoring ASCII case.
FC_INTERNAL bool FcFamilyContains(const char *family, const FcMatchKeys &keys,
                                  const FcFamilyKey &key);

// One bit per byte class present in the upper-cased text; a
// needle whose mask has a bit the haystack's lacks cannot occur in it.
inline uint64_t FcLetterBit(unsigned char c) { return 1ull << (c & 63u); }

// The weight that the keywords of a style name (not null, read
// up to kMatchKeyFamilySize - 1 bytes) name, on the scale of the weight
// constants: 180 for SemiBold or Demi, 205 for ExtraBold, 50 for Light,
// 80 for Regular or Book, and so on; -1 when it names no weight.  Blanks,
// hyphens and underscores between the parts of a keyword are ignored.
FC_INTERNAL int FcStyleNamedWeight(const char *style);

// FcStyleNamedWeight, with a style that names no weight counted
// as regular (80).
FC_INTERNAL int FcStyleWeight(const char *style);

// The upper-case keyword of one kStyle… bit ("BOLD"), or null.
FC_INTERNAL const char *FcStyleKeywordName(uint32_t bit);

#endif
