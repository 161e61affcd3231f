// Language sets: table languages are bits, other tags are strings.
#include "lang/lang_set.hh"

#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "lang/lang_table.hh"

namespace {

inline bool is_end_or_dash(unsigned c) { return c == 0 || c == '-'; }

// The bit map is read through the row-to-bit table; a map shorter than
// the table (never made here) simply lacks the high bits.
inline bool locate_bit(const FcLangSet *ls, int row, uint32_t *word, uint32_t *mask) {
  if (row < 0 || row >= kLangTableRows) return false;
  uint32_t bit = (uint32_t)FcLangTableRowToBit(row);
  if (bit / 32 >= ls->map_size || bit / 32 >= kLangSetMapWords) return false;
  *word = bit / 32;
  *mask = 1u << (bit % 32);
  return true;
}

// Where the neighbour scans start: the row itself on a hit, else the row
// the tag would stand before.
inline int scan_start(int found) { return found >= 0 ? found : ~found; }

// The rows [*first, *end) around `start` that share the tag's language.
// A language's territory variants stand together in the table, so each
// scan stops at the first row of another language.
void neighbour_rows(const FcChar8 *tag, int start, int *first, int *end) {
  int lo = start, hi = start;
  while (lo > 0 && FcLangCompare(tag, FcLangTableTag(lo - 1)) != FcLangDifferentLang) lo--;
  while (hi < kLangTableRows && FcLangCompare(tag, FcLangTableTag(hi)) != FcLangDifferentLang) hi++;
  *first = lo;
  *end = hi;
}

// The extras are walked in place: nothing can change them during a query,
// so a query needs no iterator and cannot fail for want of memory.
inline int extra_count(const FcLangSet *ls) { return ls->extra ? ls->extra->num : 0; }

inline const FcChar8 *extra_tag(const FcLangSet *ls, int i) { return ls->extra->strs[i]; }

constexpr FcLangSet kEmptySet = {nullptr, kLangSetMapWords, {0}};

}  // namespace

FcBool FcLangSetTestBit(const FcLangSet *ls, int row) {
  uint32_t word, mask;
  if (!locate_bit(ls, row, &word, &mask)) return FcFalse;
  return (ls->map[word] & mask) ? FcTrue : FcFalse;
}

void FcLangSetSetBit(FcLangSet *ls, int row) {
  uint32_t word, mask;
  if (locate_bit(ls, row, &word, &mask)) ls->map[word] |= mask;
}

FcLangResult FcLangCompare(const FcChar8 *s1, const FcChar8 *s2) {
  FcLangResult result = FcLangDifferentLang;
  for (;; s1++, s2++) {
    unsigned c1 = FcAsciiLower(*s1), c2 = FcAsciiLower(*s2);
    if (c1 != c2)
      return is_end_or_dash(c1) && is_end_or_dash(c2) ? FcLangDifferentTerritory : result;
    if (c1 == 0) return FcLangEqual;
    if (c1 == '-') result = FcLangDifferentTerritory;
  }
}

FcBool FcLangTagCovers(const FcChar8 *a, const FcChar8 *b) {
  for (;; a++, b++) {
    unsigned ca = FcAsciiLower(*a), cb = FcAsciiLower(*b);
    if (ca != cb) return (ca == '-' && cb == 0) || (ca == 0 && cb == '-');
    if (ca == 0) return FcTrue;
  }
}

FcLangSet *FcLangSetCreate(void) {
  FcLangSet *ls = (FcLangSet *)FcAllocZero(1, sizeof(FcLangSet));
  if (!ls) return nullptr;
  ls->extra = nullptr;
  ls->map_size = kLangSetMapWords;
  return ls;
}

void FcLangSetDestroy(FcLangSet *ls) {
  if (!ls) return;
  FcStringSetDestroy(ls->extra);
  FcFree(ls);
}

FcBool FcLangSetAdd(FcLangSet *ls, const FcChar8 *lang) {
  if (!ls || !lang) return FcFalse;
  int row = FcLangTableFind(lang);
  if (row >= 0) {
    FcLangSetSetBit(ls, row);
    return FcTrue;
  }
  if (!ls->extra) ls->extra = FcStringSetCreate();
  if (!ls->extra) return FcFalse;
  return FcStringSetAdd(ls->extra, lang);
}

FcLangResult FcLangSetHasLang(const FcLangSet *ls, const FcChar8 *lang) {
  if (!ls || !lang) return FcLangDifferentLang;
  int found = FcLangTableFind(lang);
  if (found >= 0 && FcLangSetTestBit(ls, found)) return FcLangEqual;
  int first, end;
  neighbour_rows(lang, scan_start(found), &first, &end);
  FcLangResult best = FcLangDifferentLang;
  for (int i = first; i < end; i++) {
    if (!FcLangSetTestBit(ls, i)) continue;
    FcLangResult c = FcLangCompare(lang, FcLangTableTag(i));
    if (c < best) best = c;
  }
  for (int i = 0; best != FcLangEqual && i < extra_count(ls); i++) {
    FcLangResult c = FcLangCompare(lang, extra_tag(ls, i));
    if (c < best) best = c;
  }
  return best;
}

FcBool FcLangSetCoversTag(const FcLangSet *ls, const FcChar8 *tag) {
  int found = FcLangTableFind(tag);
  if (found >= 0 && FcLangSetTestBit(ls, found)) return FcTrue;
  int first, end;
  neighbour_rows(tag, scan_start(found), &first, &end);
  for (int i = first; i < end; i++)
    if (FcLangSetTestBit(ls, i) && FcLangTagCovers(FcLangTableTag(i), tag)) return FcTrue;
  for (int i = 0; i < extra_count(ls); i++)
    if (FcLangTagCovers(extra_tag(ls, i), tag)) return FcTrue;
  return FcFalse;
}

// A null set holds no language: everything contains it, it contains only
// sets without languages.
FcBool FcLangSetContains(const FcLangSet *lsa, const FcLangSet *lsb) {
  if (!lsb) return FcTrue;
  if (!lsa) lsa = &kEmptySet;
  uint32_t words = lsa->map_size < lsb->map_size ? lsa->map_size : lsb->map_size;
  if (words > kLangSetMapWords) words = kLangSetMapWords;
  for (uint32_t i = 0; i < words; i++) {
    uint32_t missing = lsb->map[i] & ~lsa->map[i];
    for (; missing; missing &= missing - 1) {
      int bit = (int)(32 * i) + __builtin_ctz(missing);
      if (bit >= kLangTableRows) continue;  // no row: not a language
      if (!FcLangSetCoversTag(lsa, FcLangTableTag(FcLangTableBitToRow(bit)))) return FcFalse;
    }
  }
  for (int i = 0; i < extra_count(lsb); i++)
    if (!FcLangSetCoversTag(lsa, extra_tag(lsb, i))) return FcFalse;
  return FcTrue;
}

FcLangSet *FcLangSetClone(const FcLangSet *ls) {
  if (!ls) return nullptr;
  FcLangSet *copy = FcLangSetCreate();
  if (!copy) return nullptr;
  size_t bytes = 4 * (size_t)ls->map_size;
  memcpy(copy->map, ls->map, bytes < sizeof copy->map ? bytes : sizeof copy->map);
  bool ok = true;
  if (ls->extra) {
    copy->extra = FcStringSetCreate();
    ok = copy->extra != nullptr;
    for (int i = 0; ok && i < ls->extra->num; i++)
      ok = FcStringSetAdd(copy->extra, ls->extra->strs[i]);
  }
  if (ok) return copy;
  FcLangSetDestroy(copy);
  return nullptr;
}

namespace {

enum : int { kPieceMax = 31 };

// Reads one "|"-separated piece of at most kPieceMax bytes into `piece`
// and returns the text after it; *at_end tells whether the text is done.
// A longer piece continues as the next one.  A separator (or the end)
// right after a full buffer closes that piece instead of making an empty
// tag the text never named.
const FcChar8 *read_piece(const FcChar8 *p, FcChar8 *piece, bool *at_end) {
  int len = 0;
  for (;;) {
    FcChar8 c = *p;
    if (c == 0 || c == '|') {
      *at_end = c == 0;
      if (c) p++;
      break;
    }
    piece[len++] = c;
    p++;
    if (len == kPieceMax) {
      *at_end = *p == 0;
      if (*p == '|') p++;
      break;
    }
  }
  piece[len] = 0;
  return p;
}

}  // namespace

FcLangSet *FcNameParseLangSet(const FcChar8 *text) {
  if (!text) return nullptr;
  FcLangSet *ls = FcLangSetCreate();
  if (!ls) return nullptr;
  const FcChar8 *p = text;
  bool ok = true, at_end = false;
  while (ok && !at_end) {
    FcChar8 piece[kPieceMax + 1];
    p = read_piece(p, piece, &at_end);
    ok = FcLangSetAdd(ls, piece);
  }
  if (ok) return ls;
  FcLangSetDestroy(ls);
  return nullptr;
}
