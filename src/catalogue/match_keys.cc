#include "catalogue/match_keys.hh"

#include <string.h>

#include "base/strings.hh"

namespace {

struct StyleWord {
  const char *word;
  uint32_t flag;
};

// The FcLetterBit mask of a word, at compile time.
constexpr uint64_t word_letters(const char *word) {
  // Has to set the same bits as FcLetterBit, or style_flags_of would reject words that are
  // present.
  uint64_t mask = 0;
  for (; *word; word++) mask |= 1ull << ((unsigned char)*word & 63u);
  return mask;
}

constexpr StyleWord kStyleWords[] = {
    {"BOLD", kStyleBold},     {"HEAVY", kStyleHeavy},     {"BLACK", kStyleBlack},
    {"LIGHT", kStyleLight},   {"THIN", kStyleThin},       {"HAIRLINE", kStyleHairline},
    {"ITALIC", kStyleItalic}, {"OBLIQUE", kStyleOblique},
};

constexpr size_t kStyleWordCount = sizeof kStyleWords / sizeof kStyleWords[0];

// The letter mask of each word of a table, in its order.
template <size_t N>
struct WordLetters {
  uint64_t masks[N];
};

template <typename Word, size_t N>
constexpr WordLetters<N> letters_of_all(const Word (&words)[N]) {
  WordLetters<N> all = {};
  for (size_t i = 0; i < N; i++) all.masks[i] = word_letters(words[i].word);
  return all;
}

constexpr WordLetters<kStyleWordCount> kWordLetters = letters_of_all(kStyleWords);

// Upper-cases at most `limit` bytes of `text` into `out` (size limit + 1),
// returning the length and the letter mask.
uint32_t fold(const char *text, size_t limit, char *out, uint64_t *letters) {
  uint64_t mask = 0;
  size_t n = 0;
  // The limit is tested before the byte is read, so a field filled to the limit without a zero is
  // not overrun. "Abba" becomes "ABBA" with bits 1 and 2 set, mask 6.
  for (; n < limit && text[n]; n++) {
    out[n] = (char)FcAsciiUpper(text[n]);
    mask |= FcLetterBit((unsigned char)out[n]);
  }
  out[n] = 0;
  *letters = mask;
  return (uint32_t)n;
}

// The kStyle… flags of a style name (not null), read up to
// `limit` bytes.
uint32_t style_flags_of(const char *style, size_t limit) {
  char upper[kMatchKeyFamilySize];
  uint64_t letters;
  if (limit > kMatchKeyFamilySize - 1) limit = kMatchKeyFamilySize - 1;
  fold(style, limit, upper, &letters);
  // A word with a letter the style lacks cannot occur in it: most styles
  // are then settled without a search.
  uint32_t flags = 0;
  // Words are tested independently and anywhere in the name: "SemiBold Italic" yields kStyleBold |
  // kStyleItalic.
  for (size_t i = 0; i < kStyleWordCount; i++)
    if (!(kWordLetters.masks[i] & ~letters) && strstr(upper, kStyleWords[i].word))
      flags |= kStyleWords[i].flag;
  return flags;
}

struct WeightWord {
  const char *word;
  int weight;
};

// Searched in this order, so that a compound keyword is found before the
// word it contains (SEMIBOLD before BOLD, EXTRALIGHT before LIGHT).
constexpr WeightWord kWeightWords[] = {
    {"EXTRALIGHT", 40}, {"ULTRALIGHT", 40}, {"SEMILIGHT", 55}, {"DEMILIGHT", 55},
    {"SEMIBOLD", 180},  {"DEMIBOLD", 180},  {"EXTRABOLD", 205}, {"ULTRABOLD", 205},
    {"BLACK", 210},     {"HEAVY", 210},     {"BOLD", 200},      {"DEMI", 180},
    {"MEDIUM", 100},    {"LIGHT", 50},      {"THIN", 0},        {"HAIRLINE", 0},
    {"REGULAR", 80},    {"BOOK", 80},       {"NORMAL", 80},     {"ROMAN", 80},
};

constexpr size_t kWeightWordCount = sizeof kWeightWords / sizeof kWeightWords[0];
constexpr WordLetters<kWeightWordCount> kWeightLetters = letters_of_all(kWeightWords);

// The style upper-cased without blanks, hyphens and underscores; returns
// its letter mask.
uint64_t squeeze(const char *style, char out[kMatchKeyFamilySize]) {
  uint64_t mask = 0;
  size_t n = 0;
  for (size_t i = 0; i < kMatchKeyFamilySize - 1 && style[i]; i++) {
    if (FcIsNameSeparator(style[i])) continue;
    out[n] = (char)FcAsciiUpper(style[i]);
    mask |= FcLetterBit((unsigned char)out[n++]);
  }
  out[n] = 0;
  return mask;
}

}  // namespace

int FcStyleNamedWeight(const char *style) {
  char squeezed[kMatchKeyFamilySize];
  uint64_t letters = squeeze(style, squeezed);
  // As for the style words: a word with a letter the style lacks is not
  // searched for.
  for (size_t i = 0; i < kWeightWordCount; i++)
    if (!(kWeightLetters.masks[i] & ~letters) && strstr(squeezed, kWeightWords[i].word))
      return kWeightWords[i].weight;
  return -1;
}

int FcStyleWeight(const char *style) {
  const int named = FcStyleNamedWeight(style);
  return named < 0 ? 80 : named;
}

// Expects a single bit; a combination such as kStyleHeavyWords equals no table flag and gives
// null.
const char *FcStyleKeywordName(uint32_t bit) {
  for (const StyleWord &w : kStyleWords)
    if (w.flag == bit) return w.word;
  return nullptr;
}

void FcMatchKeysInit(FcMatchKeys *keys, const char *family, const char *style) {
  char folded[kMatchKeyFamilySize];
  keys->family_length = fold(family, kMatchKeyFamilySize - 1, folded, &keys->family_letters);
  keys->style_flags = style_flags_of(style, kMatchKeyFamilySize - 1);
}

uint32_t FcFamilyFold(const char *family, char folded[kMatchKeyFamilySize]) {
  uint64_t letters;
  return fold(family, kMatchKeyFamilySize - 1, folded, &letters);
}

void FcFamilyKeyInit(FcFamilyKey *key, const char *name) {
  // A result of 128 means no zero was found in reach. Such a name is refused, not cut, because its
  // first 127 bytes could match a family that the whole name does not.
  size_t length = strnlen(name, kMatchKeyFamilySize);
  key->usable = length < kMatchKeyFamilySize;
  if (!key->usable) {
    key->length = 0;
    key->letters = 0;
    key->upper[0] = 0;
    return;
  }
  key->length = fold(name, length, key->upper, &key->letters);
}

bool FcFoldedContains(const char *folded, uint32_t length, uint64_t letters,
                      const FcFamilyKey &key) {
  // Usability comes first: an unusable key has length 0 and would otherwise pass as the empty key.
  if (!key.usable || key.length > length) return false;
  if (key.length == 0) return true;
  if (key.letters & ~letters) return false;
  const char *hay = folded;
  // The last start at which the key still fits: 10 bytes and a key of 4 give offset 6.
  const char *last = hay + (length - key.length);
  const char first = key.upper[0];
  for (const char *p = hay; p <= last; p++) {
    p = (const char *)memchr(p, first, (size_t)(last - p) + 1);
    if (!p) return false;
    // The first byte is already matched by memchr; for a one-byte key this compares zero bytes and
    // succeeds.
    if (memcmp(p + 1, key.upper + 1, key.length - 1) == 0) return true;
  }
  return false;
}

// `keys` must come from this same family, since its mask is paired with the text folded here.
bool FcFamilyContains(const char *family, const FcMatchKeys &keys, const FcFamilyKey &key) {
  char folded[kMatchKeyFamilySize];
  uint32_t length = FcFamilyFold(family, folded);
  return FcFoldedContains(folded, length, keys.family_letters, key);
}
