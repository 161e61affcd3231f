// Character sets: sorted pages with leaves reached through byte offsets.
#include "lang/charset.hh"

#include <assert.h>
#include <string.h>

#include "base/alloc.hh"

namespace {

enum : int { kFirstCapacity = 8 };
// The highest value whose page number, ucs4 >> 8, still fits the 16-bit page array: 0xFFFFFF gives
// 0xFFFF.
enum : FcChar32 { kMaxCodePoint = 0xFFFFFF };

// Adds as unsigned integers, so a negative offset wraps round to the right address when the target
// block lies below the base.
template <typename T>
T *at_offset(const void *base, intptr_t offset) {
  return (T *)((uintptr_t)base + (uintptr_t)offset);
}

intptr_t offset_between(const void *from, const void *to) {
  return (intptr_t)((uintptr_t)to - (uintptr_t)from);
}

// The leaf-offset array holds, per page, the leaf's byte offset from the
// start of that array.
intptr_t *leaf_offsets(const FcCharSet *fcs) {
  return at_offset<intptr_t>(fcs, fcs->leaves_offset);
}

// Also true for 0, so grow_arrays handles the empty set before asking.
inline bool is_power_of_two(int n) { return (n & (n - 1)) == 0; }

// The printable ASCII characters minus the quote, separator and escape
// characters of the font name syntax, valued in code order.
constexpr const char kNotDigits[] = "\"',-:=\\_`";

struct Base85Table {
  int8_t value[256];  // -1: not a digit
  int count;
};

constexpr bool is_not_digit(int c) {
  for (const char *p = kNotDigits; *p; p++)
    if (*p == c) return true;
  return false;
}

constexpr Base85Table build_base85() {
  Base85Table t{};
  for (int c = 0; c < 256; c++) t.value[c] = -1;
  // The 94 characters from '!' to '~' less the 9 excluded leave 85 digits; skipping the quote
  // makes '#' follow '!' as 1.
  for (int c = '!'; c <= '~'; c++)
    if (!is_not_digit(c)) t.value[c] = (int8_t)(t.count++);
  return t;
}

constexpr Base85Table kBase85 = build_base85();

// The value of the digit c, -1 when c is not one.
constexpr int digit_value(unsigned char c) { return kBase85.value[c]; }

static_assert(kBase85.count == 85, "85 digits");
static_assert(digit_value('!') == 0 && digit_value('#') == 1 && digit_value('.') == 9 &&
                  digit_value('0') == 11 && digit_value(';') == 21 && digit_value('>') == 23 &&
                  digit_value('A') == 26 && digit_value('[') == 52 && digit_value(']') == 53 &&
                  digit_value('a') == 55 && digit_value('{') == 81 && digit_value('~') == 84,
              "digit values");
static_assert(digit_value(' ') == -1 && digit_value('-') == -1 && digit_value(0) == -1 &&
                  digit_value(0x7F) == -1 && digit_value(0x80) == -1,
              "bytes outside the alphabet");

// Makes room for one more page when the count is 0 or a power of two.
// On failure the set keeps valid arrays that still hold every page.
bool grow_arrays(FcCharSet *fcs) {
  // Capacity is not stored but follows from the page count. Growing at 4 pages makes room for 8,
  // which serves counts 5, 6 and 7 without another allocation.
  int n = fcs->num;
  if (n == 0) {
    intptr_t *leaves = (intptr_t *)FcAlloc(kFirstCapacity * sizeof(intptr_t));
    uint16_t *numbers = (uint16_t *)FcAlloc(kFirstCapacity * sizeof(uint16_t));
    if (!leaves || !numbers) {
      FcFree(leaves);
      FcFree(numbers);
      return false;
    }
    fcs->leaves_offset = offset_between(fcs, leaves);
    fcs->numbers_offset = offset_between(fcs, numbers);
    return true;
  }
  if (!is_power_of_two(n)) return true;
  size_t room = 2 * (size_t)n;
  intptr_t *old_leaves = leaf_offsets(fcs);
  // Taken as an integer before the reallocation, after which the old pointer may no longer be
  // used.
  uintptr_t old_start = (uintptr_t)old_leaves;
  intptr_t *leaves = (intptr_t *)FcReallocArray(old_leaves, room, sizeof(intptr_t));
  if (!leaves) return false;
  // Leaf offsets count from the array's own start: follow its move.
  intptr_t moved = (intptr_t)((uintptr_t)leaves - old_start);
  // If the array moves from 1000 to 1400, a leaf at 5000 goes from offset 4000 to 3600.
  for (int i = 0; moved && i < n; i++) leaves[i] -= moved;
  // Recorded before the second reallocation, so that if that one fails the set does not still
  // refer to the released leaf array.
  fcs->leaves_offset = offset_between(fcs, leaves);
  uint16_t *numbers = (uint16_t *)FcReallocArray(FcCharSetNumbers(fcs), room, sizeof(uint16_t));
  if (!numbers) return false;
  fcs->numbers_offset = offset_between(fcs, numbers);
  return true;
}

}  // namespace

FcCharSet *FcCharSetNew() {
  FcCharSet *fcs = (FcCharSet *)FcAlloc(sizeof(FcCharSet));
  if (!fcs) return nullptr;
  fcs->ref = 1;
  fcs->num = 0;
  fcs->leaves_offset = 0;
  fcs->numbers_offset = 0;
  return fcs;
}

void FcCharSetRelease(FcCharSet *fcs) {
  if (!fcs || fcs->ref == -1) return;
  assert(fcs->ref > 0 && "a character set released more often than referenced");
  if (--fcs->ref > 0) return;
  for (int i = 0; i < fcs->num; i++) FcFree(FcCharSetLeaf(fcs, i));
  if (fcs->num != 0) {
    FcFree(leaf_offsets(fcs));
    FcFree(FcCharSetNumbers(fcs));
  }
  FcFree(fcs);
}

uint16_t *FcCharSetNumbers(const FcCharSet *fcs) {
  return at_offset<uint16_t>(fcs, fcs->numbers_offset);
}

// The index is not checked; it must be from 0 to num - 1.
FcCharLeaf *FcCharSetLeaf(const FcCharSet *fcs, int i) {
  intptr_t *leaves = leaf_offsets(fcs);
  return at_offset<FcCharLeaf>(leaves, leaves[i]);
}

// The cast drops bits above 0xFFFFFF, so 0x1000041 would look like page 0; check the range before
// relying on the result.
int FcCharSetFindPage(const FcCharSet *fcs, FcChar32 ucs4) {
  uint16_t page = (uint16_t)(ucs4 >> 8);
  if (fcs->num == 0) return ~0;
  int low = 0, high = fcs->num - 1;
  const uint16_t *numbers = FcCharSetNumbers(fcs);
  while (low <= high) {
    int mid = (low + high) / 2;
    if (numbers[mid] == page) return mid;
    if (numbers[mid] < page) low = mid + 1;
    else high = mid - 1;
  }
  // With pages 0 and 2, looking for page 1 ends at low = 1 and returns -2. The complement, unlike
  // negation, stays negative for insertion point 0.
  return ~low;
}

// `pos` must be the insertion point from FcCharSetFindPage: neither order nor duplicates are
// checked here, and the binary search depends on both.
FcBool FcCharSetPlaceLeaf(FcCharSet *fcs, FcChar32 ucs4, FcCharLeaf *leaf, int pos) {
  if (ucs4 > kMaxCodePoint || pos < 0 || pos > fcs->num) return FcFalse;
  if (!grow_arrays(fcs)) return FcFalse;
  int n = fcs->num;
  // Fetched only after growing, which may have moved both arrays.
  intptr_t *leaves = leaf_offsets(fcs);
  uint16_t *numbers = FcCharSetNumbers(fcs);
  // Offsets count from the array's start, not from their own slot, so they stay correct when
  // shifted.
  memmove(leaves + pos + 1, leaves + pos, sizeof(intptr_t) * (size_t)(n - pos));
  memmove(numbers + pos + 1, numbers + pos, sizeof(uint16_t) * (size_t)(n - pos));
  numbers[pos] = (uint16_t)(ucs4 >> 8);
  leaves[pos] = offset_between(leaves, leaf);
  fcs->num = n + 1;
  return FcTrue;
}

// A second leaf for a page replaces the first, without merging. `leaf` must not be the block
// already stored there, which is freed before the new offset is written.
FcBool FcCharSetStoreLeaf(FcCharSet *fcs, FcChar32 ucs4, FcCharLeaf *leaf) {
  if (ucs4 > kMaxCodePoint) return FcFalse;
  int i = FcCharSetFindPage(fcs, ucs4);
  if (i < 0) return FcCharSetPlaceLeaf(fcs, ucs4, leaf, ~i);
  intptr_t *leaves = leaf_offsets(fcs);
  FcFree(FcCharSetLeaf(fcs, i));
  leaves[i] = offset_between(leaves, leaf);
  return FcTrue;
}

const FcChar8 *FcCharSetReadWord(const FcChar8 *text, FcChar32 *word) {
  if (*text == ' ') {
    *word = 0;
    return text + 1;
  }
  FcChar32 value = 0;
  for (int i = 0; i < 5; i++) {
    int digit = digit_value(text[i]);  // NUL is no digit: never reads past it
    if (digit < 0) return nullptr;
    value = value * 85 + (FcChar32)digit;  // wraps modulo 2^32
  }
  *word = value;
  return text + 5;
}

// Nine words per group: a code point naming the page, then its leaf.
FcCharSet *FcNameParseCharSet(const FcChar8 *text) {
  if (!text) return nullptr;
  FcCharSet *fcs = FcCharSetNew();
  if (!fcs) return nullptr;
  const FcChar8 *p = text;
  while (*p) {
    FcChar32 ucs4;
    FcCharLeaf words;
    p = FcCharSetReadWord(p, &ucs4);
    uint32_t any = 0;
    for (int k = 0; p && k < 8; k++) {
      p = FcCharSetReadWord(p, &words.map[k]);
      if (p) any |= words.map[k];
    }
    if (!p) break;
    if (!any) continue;  // an empty page stores nothing
    FcCharLeaf *leaf = (FcCharLeaf *)FcAlloc(sizeof(FcCharLeaf));
    if (!leaf) {
      p = nullptr;
      break;
    }
    *leaf = words;
    if (!FcCharSetStoreLeaf(fcs, ucs4, leaf)) {
      FcFree(leaf);
      p = nullptr;
      break;
    }
  }
  if (p) return fcs;
  FcCharSetRelease(fcs);
  return nullptr;
}
