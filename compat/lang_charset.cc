// The characters each language of the language table needs, as constant
// character sets laid out by the compiler: nothing is created, released
// or allocated, and every client may read them at any time.
#include <stddef.h>
#include <stdint.h>

#include "base/strings.hh"
#include "lang/charset.hh"
#include "lang/lang_set.hh"
#include "lang/lang_table.hh"
#include "vormask/compat.h"

namespace {

struct LangPage {
  uint16_t page;  // code point >> 8
  uint16_t leaf;  // index in kLangLeafWords
};

struct LangSetPages {
  uint16_t first, count;  // a run of kLangPages
};

struct LangRowSet {
  char tag[8];
  int16_t set;  // index in kLangSets, -1: no data
};

#include "compat/lang_charset_data.inc"

constexpr int kLeafCount = sizeof kLangLeafWords / sizeof kLangLeafWords[0];
constexpr int kPageCount = sizeof kLangPages / sizeof kLangPages[0];
constexpr int kSetCount = sizeof kLangSets / sizeof kLangSets[0];

// Every set of the table in one object, so that the offsets from a set to
// its arrays, and from its leaf-offset array to its leaves, are constants.
struct ConstantSets {
  FcCharSet sets[kSetCount];
  intptr_t leaf_offsets[kPageCount];
  uint16_t numbers[kPageCount];
  FcCharLeaf leaves[kLeafCount];
};

constexpr intptr_t set_at(int i) {
  return (intptr_t)(offsetof(ConstantSets, sets) + (size_t)i * sizeof(FcCharSet));
}

constexpr intptr_t leaf_offset_at(int page) {
  return (intptr_t)(offsetof(ConstantSets, leaf_offsets) + (size_t)page * sizeof(intptr_t));
}

constexpr ConstantSets build_sets() {
  ConstantSets t{};
  for (int l = 0; l < kLeafCount; l++)
    for (int k = 0; k < 8; k++) t.leaves[l].map[k] = kLangLeafWords[l][k];
  for (int s = 0; s < kSetCount; s++) {
    int first = kLangSets[s].first;
    t.sets[s].ref = -1;
    t.sets[s].num = kLangSets[s].count;
    t.sets[s].leaves_offset = leaf_offset_at(first) - set_at(s);
    t.sets[s].numbers_offset =
        (intptr_t)(offsetof(ConstantSets, numbers) + (size_t)first * sizeof(uint16_t)) - set_at(s);
    for (int p = first; p < first + kLangSets[s].count; p++) {
      t.numbers[p] = kLangPages[p].page;
      t.leaf_offsets[p] = (intptr_t)(offsetof(ConstantSets, leaves) +
                                     (size_t)kLangPages[p].leaf * sizeof(FcCharLeaf)) -
                          leaf_offset_at(first);
    }
  }
  return t;
}

constexpr ConstantSets kSets = build_sets();

constexpr bool rows_match_table() {
  if (sizeof kLangRowSets / sizeof kLangRowSets[0] != kLangTableRows) return false;
  for (int r = 1; r < kLangTableRows; r++)
    if (FcConstStrCmp(kLangRowSets[r - 1].tag, kLangRowSets[r].tag) >= 0) return false;
  return true;
}

constexpr bool sets_well_formed() {
  for (const LangSetPages &s : kLangSets) {
    if (s.count == 0 || s.first + s.count > kPageCount) return false;
    for (int p = s.first + 1; p < s.first + s.count; p++)
      if (kLangPages[p - 1].page >= kLangPages[p].page) return false;
  }
  for (const LangRowSet &r : kLangRowSets)
    if (r.set >= kSetCount) return false;
  for (const LangPage &p : kLangPages)
    if (p.leaf >= kLeafCount) return false;
  return true;
}

static_assert(rows_match_table(), "one row per language-table row, sorted as the table");
static_assert(sets_well_formed(), "each set holds sorted pages of known leaves");

const FcCharSet *row_set(int row) {
  int set = kLangRowSets[row].set;
  return set < 0 ? nullptr : &kSets.sets[set];
}

// A tag outside the table takes the first row of its language that has a
// set: "en-us" is "en", "zh" is "zh-cn".
const FcCharSet *language_set(const FcChar8 *lang, int near) {
  int first = near;
  while (first > 0 && FcLangCompare(lang, FcLangTableTag(first - 1)) != FcLangDifferentLang)
    first--;
  for (int row = first;
       row < kLangTableRows && FcLangCompare(lang, FcLangTableTag(row)) != FcLangDifferentLang;
       row++)
    if (row_set(row)) return row_set(row);
  return nullptr;
}

}  // namespace

const FcCharSet *FcLangGetCharSet(const FcChar8 *lang) {
  if (!lang) return nullptr;
  int row = FcLangTableFind(lang);
  return row >= 0 ? row_set(row) : language_set(lang, ~row);
}
