/*
 * Checks a character set stored as sorted page numbers with one 256-bit leaf per page, and the
 * parser that builds such a set from base-85 text. Code points go in through FcCharSetStoreLeaf or
 * FcNameParseCharSet, and the results are read back through the page lookup, the offset accessors
 * or PagesOf. The tests share the counters of the allocation layer: FcAllocLive shows leaks and
 * frees, while FcAllocFailAt arms a failure and has to be set back to 0 before ordinary work goes
 * on.
 */
#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "lang/charset.hh"
#include "support/alloc_failure.hh"
#include "support/charset_text.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

using vmtest::Group;
using vmtest::kDigits;
using vmtest::Leaf;
using vmtest::Pages;
using vmtest::PagesOf;
using vmtest::Word;

// The leaf comes from FcAllocZero because a set that accepts it also frees it. After a refused
// store it still belongs to the caller. The result is not checked for null, so call this only
// while no allocation failure is armed.
FcCharLeaf *NewLeaf(uint32_t word0) {
  FcCharLeaf *leaf = static_cast<FcCharLeaf *>(FcAllocZero(1, sizeof(FcCharLeaf)));
  leaf->map[0] = word0;
  return leaf;
}

TEST(CharSet, Lifecycle) {
  long live = FcAllocLive();
  FcCharSet *fcs = FcCharSetNew();
  ASSERT_NE(fcs, nullptr);
  EXPECT_EQ(fcs->ref, 1);
  EXPECT_EQ(fcs->num, 0);
  EXPECT_EQ(fcs->leaves_offset, 0);
  EXPECT_EQ(fcs->numbers_offset, 0);
  ASSERT_TRUE(FcCharSetStoreLeaf(fcs, 0x41, NewLeaf(2)));
  FcCharSetRelease(fcs);
  FcCharSetRelease(nullptr);
  EXPECT_EQ(FcAllocLive(), live);
  FcAllocFailAt(1);
  EXPECT_EQ(FcCharSetNew(), nullptr);
  FcAllocFailAt(0);
}

// A set laid out as constant data: everything is reached by offsets from
// the set itself, so no pointer needs fixing up.
struct ConstantSet {
  FcCharSet set;
  // Each entry is measured from the start of this array, not from the set, which is why
  // MakeConstantSet subtracts offsetof(leaf_offsets).
  intptr_t leaf_offsets[2];
  uint16_t numbers[2];
  FcCharLeaf leaves[2];
};

// Returning the set by value works because it holds distances and no addresses, so a copy refers
// to its own leaves.
ConstantSet MakeConstantSet() {
  ConstantSet c{};
  // A count of -1 marks constant data: a release must neither change the set nor free it.
  c.set.ref = -1;
  c.set.num = 2;
  c.set.leaves_offset = offsetof(ConstantSet, leaf_offsets);
  c.set.numbers_offset = offsetof(ConstantSet, numbers);
  c.numbers[0] = 0x00;
  c.numbers[1] = 0x30;
  for (int i = 0; i < 2; i++)
    c.leaf_offsets[i] = static_cast<intptr_t>(offsetof(ConstantSet, leaves) + i * sizeof(FcCharLeaf) -
                                              offsetof(ConstantSet, leaf_offsets));
  // Bit 1 of word 2 is code 2 * 32 + 1 = 65, so this leaf holds U+0041; the next one holds U+3000.
  c.leaves[0].map[2] = 2;
  c.leaves[1].map[0] = 1;
  return c;
}

TEST(CharSet, ConstantSetsAreReadByOffsetAndNeverFreed) {
  ConstantSet c = MakeConstantSet();
  long live = FcAllocLive();
  EXPECT_EQ(FcCharSetFindPage(&c.set, 0x41), 0);
  EXPECT_EQ(FcCharSetFindPage(&c.set, 0x3042), 1);
  // Page 0x20 is absent and would go between 0x00 and 0x30 at index 1. A miss returns the
  // complement of that index, here ~1 = -2, so it cannot be confused with a found index.
  EXPECT_EQ(FcCharSetFindPage(&c.set, 0x2000), ~1);
  EXPECT_EQ(FcCharSetLeaf(&c.set, 0), &c.leaves[0]);
  EXPECT_EQ(FcCharSetLeaf(&c.set, 1), &c.leaves[1]);
  ConstantSet before = c;
  FcCharSetRelease(&c.set);
  EXPECT_EQ(memcmp(&before, &c, sizeof c), 0);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(CharSet, FindPageGivesIndexOrInsertionPoint) {
  FcCharSet *fcs = FcCharSetNew();
  // In an empty set the insertion point is 0, and ~0 is -1.
  EXPECT_EQ(FcCharSetFindPage(fcs, 0x41), -1);
  for (uint32_t page : {0x01u, 0x30u, 0x4Eu, 0xFFFFu}) ASSERT_TRUE(FcCharSetStoreLeaf(fcs, page << 8, NewLeaf(1)));
  struct Case {
    FcChar32 ucs4;
    int result;
  } const cases[] = {
      {0x0041, ~0},      {0x0100, 0}, {0x01FF, 0},     {0x0200, ~1},        {0x3000, 1},
      {0x4E2D, 2},       {0x4F00, ~3}, {0xFFFFFF, 3},  {0xFFFF00, 3},
      {0x1000100, 0},  // only the low 16 bits of the page count
  };
  for (const Case &c : cases) EXPECT_EQ(FcCharSetFindPage(fcs, c.ucs4), c.result) << std::hex << c.ucs4;
  FcCharSetRelease(fcs);
}

TEST(CharSet, StoreLeafKeepsPagesSortedAndReplaces) {
  long live = FcAllocLive();
  FcCharSet *fcs = FcCharSetNew();
  // Pages arrive out of order, and the low byte 0x7F must not matter. Word 0 of each leaf repeats
  // its page number, so a leaf that got separated from its number would show up below.
  for (uint32_t page : {0x4Eu, 0x01u, 0x30u, 0x00u, 0xFFu}) ASSERT_TRUE(FcCharSetStoreLeaf(fcs, page << 8 | 0x7F, NewLeaf(page)));
  ASSERT_TRUE(FcCharSetStoreLeaf(fcs, 0x3042, NewLeaf(0xAB)));  // replaces page 0x30's leaf
  Pages pages = PagesOf(fcs);
  std::vector<unsigned> numbers, word0;
  for (auto &p : pages) numbers.push_back(p.first), word0.push_back(p.second[0]);
  EXPECT_EQ(numbers, (std::vector<unsigned>{0x00, 0x01, 0x30, 0x4E, 0xFF}));
  EXPECT_EQ(word0, (std::vector<unsigned>{0x00, 0x01, 0xAB, 0x4E, 0xFF}));
  FcCharLeaf *refused = NewLeaf(1);
  // 0x1000000 >> 8 is 0x10000, which does not fit the 16-bit page numbers. Both calls refuse it
  // without taking the leaf, so the test frees it itself.
  EXPECT_FALSE(FcCharSetStoreLeaf(fcs, 0x1000000, refused));
  EXPECT_FALSE(FcCharSetPlaceLeaf(fcs, 0x1000000, refused, 0));
  EXPECT_EQ(fcs->num, 5);
  FcFree(refused);
  FcCharSetRelease(fcs);
  EXPECT_EQ(FcAllocLive(), live);  // the replaced leaf was freed
}

// Both arrays start with room for 8 and are resized whenever the count
// before an insertion is a power of two: 1, 2, 4, 8, 16...
TEST(CharSet, ArraysGrowAtPowersOfTwo) {
  FcCharSet *fcs = FcCharSetNew();
  std::vector<int> grew_at;
  for (int n = 0; n < 40; n++) {
    FcCharLeaf *leaf = NewLeaf(static_cast<uint32_t>(n));
    // Restarts the call count. It has to come after NewLeaf, whose own allocation would otherwise
    // be counted as growth.
    FcAllocFailAt(0);
    ASSERT_TRUE(FcCharSetStoreLeaf(fcs, static_cast<FcChar32>(n) << 8, leaf));
    long calls = FcAllocCalls();
    if (calls) {
      EXPECT_EQ(calls, 2) << "both arrays, at " << n;
      grew_at.push_back(n);
    }
  }
  EXPECT_EQ(grew_at, (std::vector<int>{0, 1, 2, 4, 8, 16, 32}));
  for (int n = 0; n < 40; n++) {
    EXPECT_EQ(FcCharSetNumbers(fcs)[n], n);
    EXPECT_EQ(FcCharSetLeaf(fcs, n)->map[0], static_cast<uint32_t>(n));
  }
  FcCharSetRelease(fcs);
}

// Under the sanitizers every resize moves the arrays, so leaf offsets
// that did not follow the move would be caught reading freed memory.
TEST(CharSet, FailedGrowthLeavesTheSetConsistent) {
  long live = FcAllocLive();
  // At these page counts the next insertion resizes the arrays, so there are two allocations to
  // fail.
  for (int pages : {0, 1, 2, 4, 8}) {
    FcCharSet *fcs = FcCharSetNew();
    // Insert downwards so that every insertion moves the entries up.
    for (int i = pages; i > 0; i--) ASSERT_TRUE(FcCharSetStoreLeaf(fcs, static_cast<FcChar32>(i) << 8, NewLeaf(i)));
    FcCharLeaf *leaf = NewLeaf(0xEE);
    // Failure 1 hits the first array's allocation and failure 2 the second's. The same leaf is
    // offered each time, since a failed store leaves it with the caller.
    for (long fail = 1; fail <= 2; fail++) {
      FcAllocFailAt(fail);
      FcBool ok = FcCharSetStoreLeaf(fcs, 0, leaf);
      // Disarmed before the assertion, which returns from the test when it fails and would leave
      // the failure armed for later tests.
      FcAllocFailAt(0);
      ASSERT_FALSE(ok) << pages << " pages, failure " << fail;
      ASSERT_EQ(fcs->num, pages);
      for (int i = 0; i < pages; i++) {
        EXPECT_EQ(FcCharSetNumbers(fcs)[i], i + 1);
        EXPECT_EQ(FcCharSetLeaf(fcs, i)->map[0], static_cast<uint32_t>(i + 1));
      }
      // An empty set must still look empty when only one of its two arrays could be allocated.
      EXPECT_TRUE(pages != 0 || fcs->leaves_offset == 0);
    }
    ASSERT_TRUE(FcCharSetStoreLeaf(fcs, 0, leaf));
    EXPECT_EQ(fcs->num, pages + 1);
    EXPECT_EQ(FcCharSetNumbers(fcs)[0], 0);
    EXPECT_EQ(FcCharSetLeaf(fcs, 0)->map[0], 0xEEu);
    FcCharSetRelease(fcs);
    EXPECT_EQ(FcAllocLive(), live) << pages << " pages";
  }
}

TEST(CharSetReadWord, Alphabet) {
  // Value of every byte as a digit, -1 where it is none.
  int expected[256];
  for (int &v : expected) v = -1;
  // A digit's value is its position in kDigits; the cast keeps bytes above 0x7F from becoming
  // negative indices.
  for (int i = 0; kDigits[i]; i++) expected[static_cast<unsigned char>(kDigits[i])] = i;
  ASSERT_EQ(strlen(kDigits), 85u);
  // Starts at 1 because a zero byte would end the text.
  for (int c = 1; c < 256; c++) {
    for (int pos = 0; pos < 5; pos++) {
      // '!' is the digit 0, so only the byte under test adds to the word. The trailing x shows
      // that reading stops after five digits.
      char text[7] = "!!!!!x";
      text[pos] = static_cast<char>(c);
      FcChar32 word = 0xDEADBEEF;
      const FcChar8 *end = FcCharSetReadWord(U(text), &word);
      if (c == ' ' && pos == 0) {
        EXPECT_EQ(end, U(text) + 1);  // a lone space is the word 0
        EXPECT_EQ(word, 0u);
      } else if (expected[c] < 0) {
        EXPECT_EQ(end, nullptr) << "byte " << c << " at " << pos;
        EXPECT_EQ(word, 0xDEADBEEFu);
      } else {
        // The first digit is the most significant: position 4 weighs 1, position 3 weighs 85 and
        // position 0 weighs 85^4. The product may wrap modulo 2^32, as the reader's result does.
        uint32_t place = 1;
        for (int i = pos; i < 4; i++) place *= 85;
        EXPECT_EQ(end, U(text) + 5);
        EXPECT_EQ(word, static_cast<uint32_t>(expected[c]) * place) << "byte " << c << " at " << pos;
      }
    }
  }
}

TEST(CharSetReadWord, Values) {
  struct Case {
    const char *text;
    bool ok;
    FcChar32 value;
  } const cases[] = {
      {"|>^1!", true, 0xFFFFFFFFu},
      {"~~~~~", true, 142085828u},  // 85^5 - 1 wraps modulo 2^32
      {"!!!!$", true, 2},
      {"!!!#!", true, 85},
      {"     ", true, 0},
      {"!!!!", false, 0},   // ends inside a word
      {"", false, 0},
      {"!! !!", false, 0},  // a space only counts as a whole word
      {"!!-!!", false, 0},
      {"!!:!!", false, 0},
  };
  for (const Case &c : cases) {
    // A value that must survive a failed read, since the output is written only on success.
    FcChar32 word = 7;
    const FcChar8 *end = FcCharSetReadWord(U(c.text), &word);
    EXPECT_EQ(end != nullptr, c.ok) << c.text;
    EXPECT_EQ(word, c.ok ? c.value : 7u) << c.text;
  }
}

struct ParseCase {
  const char *name;
  std::string text;
  bool ok;
  Pages pages;
};

TEST(NameParseCharSet, Groups) {
  const Leaf a_only = {0, 0, 2, 0, 0, 0, 0, 0};
  const Leaf zero = {};
  const Leaf full = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  const Leaf l1 = {1}, l2 = {0, 0, 0, 0, 0, 0, 0, 0x80000000u}, l3 = {5, 6};
  // A group is nine words: the code point, then the eight words of the leaf. Here three spaces
  // give code point 0 and words 0 and 1, "!!!!$" gives word 2 the value 2, and five spaces fill
  // words 3 to 7. The malformed cases below replace characters 3 to 7, which are that one full
  // word.
  const std::string g_a = "   !!!!$     ";
  const ParseCase cases[] = {
      {"empty text", "", true, {}},
      {"nine spaces", std::string(9, ' '), true, {}},
      {"U+0041", g_a, true, {{0, a_only}}},
      {"U+0041 in full digits", std::string(15, '!') + "!!!!$" + std::string(25, '!'), true, {{0, a_only}}},
      {"low byte of the code point ignored", Group(0x41, a_only), true, {{0, a_only}}},
      {"later group replaces", Group(0x4E00, l1) + Group(0x4EFF, l2), true, {{0x4E, l2}}},
      {"zero group keeps the page", Group(0x4E00, l1) + Group(0x4E00, zero), true, {{0x4E, l1}}},
      {"pages sorted", Group(0x4E00, l1) + Group(0x100, l2) + Group(0x3000, l3), true,
       {{0x01, l2}, {0x30, l3}, {0x4E, l1}}},
      {"top page", Group(0xFFFFFF, full), true, {{0xFFFF, full}}},
      {"above 0xFFFFFF, empty leaf: skipped", Group(0x1000000, zero) + g_a, true, {{0, a_only}}},
      {"above 0xFFFFFF", Group(0x1000000, l1), false, {}},
      {"stops after eight words", Word(0x100) + Word(1) + std::string(6, ' '), false, {}},
      {"stops inside a word", g_a + "!!!", false, {}},
      {"stops inside the code point", "!!", false, {}},
      {"dash", g_a.substr(0, 3) + "!!-!$" + g_a.substr(8), false, {}},
      {"colon", g_a + ":" + g_a.substr(1), false, {}},
      {"byte 0x7F", g_a.substr(0, 3) + "!!!!\x7F" + g_a.substr(8), false, {}},
      {"byte 0xC3", "\xC3" + g_a.substr(1), false, {}},
  };
  for (const ParseCase &c : cases) {
    FcCharSet *fcs = FcNameParseCharSet(U(c.text.c_str()));
    EXPECT_EQ(fcs != nullptr, c.ok) << c.name;
    if (!fcs) continue;
    EXPECT_EQ(PagesOf(fcs), c.pages) << c.name;
    // Text that adds no page must not leave arrays allocated, so both offsets stay 0.
    if (fcs->num == 0) {
      EXPECT_EQ(fcs->leaves_offset, 0) << c.name;
      EXPECT_EQ(fcs->numbers_offset, 0) << c.name;
    }
    FcCharSetRelease(fcs);
  }
  EXPECT_EQ(FcNameParseCharSet(nullptr), nullptr);
}

TEST(NameParseCharSet, MalformedTextLeavesNothingBehind) {
  long live = FcAllocLive();
  std::string text;
  // Twelve pages take the arrays past their first 8 entries. The leaf value is page + 1 because a
  // group with an all-zero leaf would add no page.
  for (uint32_t page = 0; page < 12; page++) text += Group(page << 8, Leaf{page + 1});
  // This group is refused only after twelve leaves have been stored, so the parser has to free a
  // partly built set.
  text += Group(0x1000000, Leaf{1});
  EXPECT_EQ(FcNameParseCharSet(U(text.c_str())), nullptr);
  // Now the last group is cut short, which must fail and clean up in the same way.
  text.resize(text.size() - 3);
  EXPECT_EQ(FcNameParseCharSet(U(text.c_str())), nullptr);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(NameParseCharSet, FailureLeavesNothingBehind) {
  std::string text;
  Pages expected;
  // Shuffled pages make insertions move existing entries, and ten of them force the arrays to grow
  // during the parse.
  for (uint32_t page : {9u, 3u, 7u, 1u, 5u, 2u, 8u, 4u, 6u, 0u}) text += Group(page << 8, Leaf{page + 1});
  for (uint32_t page = 0; page < 10; page++) expected.push_back({page, Leaf{page + 1}});
  FcCharSet *fcs = nullptr;
  // The first callback only parses and the second judges the outcome, so the result is kept in a
  // variable that both capture.
  vmtest::ForEachAllocFailure([&] { fcs = FcNameParseCharSet(U(text.c_str())); },
                              [&](long n, bool failed) {
                                if (failed) {
                                  EXPECT_EQ(fcs, nullptr) << "failure at " << n;
                                  return;
                                }
                                ASSERT_NE(fcs, nullptr);
                                EXPECT_EQ(PagesOf(fcs), expected);
                                // Only a successful parse hands over a set to release; a failed
                                // one returns null.
                                FcCharSetRelease(fcs);
                              });
}

}  // namespace
