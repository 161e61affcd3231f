// A compact index of the catalogue for matching: the entries in catalogue
// order with their style flags side by side, the distinct families with
// their faces grouped together (in catalogue order within each family), a
// hash table from family to its group, and per family the masks that let
// a substring search skip most families without looking at their names.
// A request for a family then costs time in proportion to that family's
// faces, and a substring request one pass over the distinct families.
//
// Ownership: each catalogue owns its index (FcCatalogue::index), one block
// built at the end of its load, or by the first match when memory ran out
// then, and freed with the catalogue (or dropped when an entry is appended
// after all).  It points into the catalogue's entries.  Not synchronised.
#ifndef VORMASK_MATCH_INDEX_HH
#define VORMASK_MATCH_INDEX_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "catalogue/match_keys.hh"

struct FcCatalogue;
struct FcFontEntry;

// The masks of one family, kept apart from the rest so that a substring
// search scans them densely.
struct FcFamilyMasks {
  uint64_t letters;  // FcLetterBit of each byte of the folded family
  uint64_t pairs;    // FcPairBit of each pair of adjacent bytes
};

struct FcIndexedFamily {
  uint32_t length;     // bytes of the folded family
  uint32_t first;      // its first face in FcMatchIndex::members
  uint32_t count;      // its faces
  const char *folded;  // the family upper-cased, in the index's own block
};

struct FcMatchIndex {
  uint32_t count;  // entries
  uint32_t family_count;
  FcFontEntry **entries;      // by catalogue position
  uint8_t *styles;            // kStyle… flags by catalogue position
  uint8_t *weights;           // FcStyleWeight of the style by catalogue position
  uint32_t *members;          // catalogue positions, grouped by family
  uint32_t *family_of;        // family number by catalogue position
  FcIndexedFamily *families;  // in the order of their first face
  FcFamilyMasks *masks;       // by family number
  uint32_t *slots;            // family number + 1, or 0 for an empty slot
  uint32_t *squeezed_slots;   // the same, hashed without blanks, hyphens, underscores
  uint32_t slot_mask;         // slots - 1 (a power of two minus one)
  char *text;                 // the folded families, side by side, unterminated
  size_t text_used;
};

// A bit for the pair of bytes (a, b); a needle whose pair mask
// has a bit the haystack's lacks cannot occur in it.
inline uint64_t FcPairBit(unsigned char a, unsigned char b) {
  return 1ull << ((a * 7u + b * 13u) & 63u);
}

// The pair mask of the `length` bytes of `folded`.
FC_INTERNAL uint64_t FcPairMask(const char *folded, uint32_t length);

// The index of `catalogue`, built now when it has none; an
// empty index for a null catalogue; null when memory runs out.
FC_INTERNAL const FcMatchIndex *FcMatchIndexOf(FcCatalogue *catalogue);

// The index of the catalogue in force (FcMatchIndexOf).
FC_INTERNAL const FcMatchIndex *FcCurrentMatchIndex();

// The number of the family equal to `key` (ignoring ASCII
// case), or -1.
FC_INTERNAL int32_t FcMatchIndexFind(const FcMatchIndex &index, const FcFamilyKey &key);

// The number of the first family (in the order of their first
// faces) that equals the `length` bytes of `name` when ASCII case, blanks,
// hyphens and underscores are ignored, or -1.
FC_INTERNAL int32_t FcMatchIndexFindSqueezed(const FcMatchIndex &index, const char *name,
                                             size_t length);

// Family number `family` contains `key` (ignoring ASCII case);
// `key_pairs` is FcPairMask of the key.
inline bool FcMatchIndexFamilyContains(const FcMatchIndex &index, uint32_t family,
                                       const FcFamilyKey &key, uint64_t key_pairs) {
  const FcFamilyMasks &masks = index.masks[family];
  if ((key.letters & ~masks.letters) | (key_pairs & ~masks.pairs)) return false;
  const FcIndexedFamily &f = index.families[family];
  return FcFoldedContains(f.folded, f.length, masks.letters, key);
}

#endif
