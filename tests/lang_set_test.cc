/*
 * Checks language sets, which keep a tag of the language table as a bit in map and any other tag
 * as a string in extra. The Set helper builds and owns a set, while Extras, TableTags and BitsSet
 * read the two halves back for comparison. The tests go from single bits and adding through
 * comparing, containing and cloning to parsing text. Refused allocations are armed with
 * FcAllocFailAt, a setting that outlives the set under test, so each use is followed by
 * FcAllocFailAt(0) before normal work goes on.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "lang/lang_set.hh"
#include "lang/lang_table.hh"
#include "support/alloc_failure.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

// Owns a set built from a list of tags.
struct Set {
  FcLangSet *ls;
  // A failed add is only recorded, because the ASSERT macros return from the function and cannot
  // be used in a constructor. An empty list gives an empty set.
  explicit Set(std::initializer_list<const char *> tags) : ls(FcLangSetCreate()) {
    for (const char *t : tags) EXPECT_TRUE(FcLangSetAdd(ls, U(t))) << t;
  }
  // Takes over the result of a clone or a parse. It may be null, which FcLangSetDestroy accepts.
  explicit Set(FcLangSet *owned) : ls(owned) {}
  ~Set() { FcLangSetDestroy(ls); }
  // A copy would share the pointer, and both destructors would destroy the same set.
  Set(const Set &) = delete;
  Set &operator=(const Set &) = delete;
};

std::vector<std::string> Extras(const FcLangSet *ls) {
  std::vector<std::string> out;
  // The string set is made only when a tag outside the table is added. A failed add can also leave
  // it present but empty, which reads the same here, so tests that care look at the pointer
  // itself.
  if (!ls->extra) return out;
  for (int i = 0; i < ls->extra->num; i++) out.push_back(reinterpret_cast<char *>(ls->extra->strs[i]));
  return out;
}

// Gives the tags in table order and in the table's spelling, whatever was added: zh-TW comes back
// as zh-tw.
std::vector<std::string> TableTags(const FcLangSet *ls) {
  std::vector<std::string> out;
  for (int row = 0; row < kLangTableRows; row++)
    if (FcLangSetTestBit(ls, row)) out.push_back(reinterpret_cast<const char *>(FcLangTableTag(row)));
  return out;
}

// Counts over the whole array without regard to map_size, so it also sees bits that belong to no
// row.
int BitsSet(const FcLangSet *ls) {
  int n = 0;
  for (uint32_t w : ls->map) n += __builtin_popcount(w);
  return n;
}

TEST(LangSet, Lifecycle) {
  long live = FcAllocLive();
  FcLangSet *ls = FcLangSetCreate();
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(ls->extra, nullptr);
  // Eight words of 32 bits, room for bits 0 to 255.
  EXPECT_EQ(ls->map_size, 8u);
  EXPECT_EQ(BitsSet(ls), 0);
  ASSERT_TRUE(FcLangSetAdd(ls, U("tlh")));
  FcLangSet *copy = FcLangSetClone(ls);
  ASSERT_NE(copy, nullptr);
  // The original goes first; the copy must hold its own strings for both to be destroyed cleanly
  // and the count to return to its start.
  FcLangSetDestroy(ls);
  FcLangSetDestroy(copy);
  FcLangSetDestroy(nullptr);
  EXPECT_EQ(FcAllocLive(), live);
  FcAllocFailAt(1);
  EXPECT_EQ(FcLangSetCreate(), nullptr);
  FcAllocFailAt(0);
}

TEST(LangSet, BitsFollowTheRowToBitTable) {
  for (int row = 0; row < kLangTableRows; row++) {
    Set s({});
    FcLangSetSetBit(s.ls, row);
    // Rows and bits are numbered differently, so the place comes from the table: bit 237 is word
    // 237 / 32 = 7, position 237 % 32 = 13. Comparing the whole word shows that no other bit was
    // touched.
    int bit = FcLangTableRowToBit(row);
    EXPECT_EQ(s.ls->map[bit / 32], 1u << (bit % 32)) << row;
    EXPECT_EQ(BitsSet(s.ls), 1);
    EXPECT_TRUE(FcLangSetTestBit(s.ls, row));
  }
}

TEST(LangSet, BitsBeyondTheMapAreIgnored) {
  int lah = FcLangTableFind(U("lah"));  // bit 237, in word 7
  int aa = FcLangTableFind(U("aa"));    // bit 0
  Set s({});
  // Seven words hold bits 0 to 223, which leaves bit 237 outside although the array still has its
  // word.
  s.ls->map_size = 7;
  FcLangSetSetBit(s.ls, lah);
  EXPECT_EQ(BitsSet(s.ls), 0);
  // Written past the setter, to show that the test also goes by map_size and not by what the array
  // holds.
  s.ls->map[7] = 1u << (237 % 32);
  EXPECT_FALSE(FcLangSetTestBit(s.ls, lah));
  FcLangSetSetBit(s.ls, aa);
  EXPECT_TRUE(FcLangSetTestBit(s.ls, aa));
  // Rows before the first and after the last are ignored too, not used as an index.
  FcLangSetSetBit(s.ls, -1);
  FcLangSetSetBit(s.ls, kLangTableRows);
  EXPECT_FALSE(FcLangSetTestBit(s.ls, kLangTableRows));
}

TEST(LangSet, AddRecordsTableTagsAsBitsAndOthersAsStrings) {
  // Table tags fold case, so three spellings of en make one bit. Extras are compared exactly when
  // added: tlh and TLH are both kept, and only the repeated tlh is dropped.
  Set s({"en", "EN", "En", "zh-TW", "tlh", "TLH", "tlh", "x-Custom"});
  EXPECT_EQ(TableTags(s.ls), (std::vector<std::string>{"en", "zh-tw"}));
  EXPECT_EQ(BitsSet(s.ls), 2);
  EXPECT_EQ(Extras(s.ls), (std::vector<std::string>{"tlh", "TLH", "x-Custom"}));
}

TEST(LangSet, EveryTableTagFitsBelowTheUnusedBits) {
  Set s({});
  for (int row = 0; row < kLangTableRows; row++) ASSERT_TRUE(FcLangSetAdd(s.ls, FcLangTableTag(row)));
  // As many bits as rows means that no two rows share one.
  EXPECT_EQ(BitsSet(s.ls), kLangTableRows);
  // 238 % 32 is 14, so the shift drops bits 224 to 237 and leaves the 18 above them.
  EXPECT_EQ(s.ls->map[7] >> (238 % 32), 0u);  // bits 238 to 255 stay clear
  EXPECT_EQ(s.ls->extra, nullptr);
}

TEST(LangSet, AddFailures) {
  long live = FcAllocLive();
  {
    // The set is built before the failure is armed, so the count starts with the add. The braces
    // destroy each set before the live blocks are compared at the end.
    Set s({"en"});
    FcAllocFailAt(1);  // the extra string set itself
    EXPECT_FALSE(FcLangSetAdd(s.ls, U("tlh")));
    FcAllocFailAt(0);
    EXPECT_EQ(s.ls->extra, nullptr);
    EXPECT_EQ(TableTags(s.ls), std::vector<std::string>{"en"});
  }
  {
    Set s({"en"});
    FcAllocFailAt(2);  // the copy of the tag: the new string set stays, empty
    EXPECT_FALSE(FcLangSetAdd(s.ls, U("tlh")));
    FcAllocFailAt(0);
    ASSERT_NE(s.ls->extra, nullptr);
    EXPECT_EQ(s.ls->extra->num, 0);
    // The empty string set left by the failure is usable, so a second try succeeds.
    EXPECT_TRUE(FcLangSetAdd(s.ls, U("tlh")));
    EXPECT_EQ(Extras(s.ls), std::vector<std::string>{"tlh"});
  }
  {
    Set s({"tlh"});
    FcAllocFailAt(1, true);  // table tags need no memory at all
    EXPECT_TRUE(FcLangSetAdd(s.ls, U("fr")));
    EXPECT_FALSE(FcLangSetAdd(s.ls, U("qya")));
    FcAllocFailAt(0);
    EXPECT_EQ(TableTags(s.ls), std::vector<std::string>{"fr"});
    EXPECT_EQ(Extras(s.ls), std::vector<std::string>{"tlh"});
  }
  EXPECT_EQ(FcAllocLive(), live);
  EXPECT_FALSE(FcLangSetAdd(nullptr, U("en")));
}

// Tags that differ only in case are equal. If just the part before the hyphen agrees, the
// territory differs; otherwise the language does. That part must match in full: pa is not the
// language of pap-an, though it starts it.
TEST(LangCompare, Matrix) {
  struct Case {
    const char *a, *b;
    FcLangResult result;
  } const cases[] = {
      {"en", "en", FcLangEqual},
      {"en", "EN", FcLangEqual},
      {"zh-TW", "ZH-tw", FcLangEqual},
      {"", "", FcLangEqual},
      {"en", "en-us", FcLangDifferentTerritory},
      {"zh-cn", "zh", FcLangDifferentTerritory},
      {"en-us", "en-gb", FcLangDifferentTerritory},
      {"EN-US", "en-GB", FcLangDifferentTerritory},
      {"ber", "ber-dz", FcLangDifferentTerritory},
      {"en", "eo", FcLangDifferentLang},
      {"en", "eng", FcLangDifferentLang},
      {"pa", "pap-an", FcLangDifferentLang},
      {"pa-pk", "pap-an", FcLangDifferentLang},
      {"en-us", "fr-us", FcLangDifferentLang},
      {"en", "", FcLangDifferentLang},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FcLangCompare(U(c.a), U(c.b)), c.result) << c.a << " / " << c.b;
    // The result must not depend on the order of the two tags.
    EXPECT_EQ(FcLangCompare(U(c.b), U(c.a)), c.result) << c.b << " / " << c.a;
  }
}

// One tag covers another if they are equal or if one of them is the bare language of the other, so
// zh and zh-tw cover each other but zh-cn and zh-tw do not. The loop tries one order only; where
// both matter, the table lists both.
TEST(LangTagCovers, Matrix) {
  struct Case {
    const char *a, *b;
    bool covers;
  } const cases[] = {
      {"en", "en", true},       {"en", "EN", true},        {"zh", "zh-tw", true},
      {"zh-tw", "zh", true},    {"ZH-TW", "zh-tw", true},  {"zh-cn", "zh-tw", false},
      {"en", "eng", false},     {"eng", "en", false},      {"pa", "pap-an", false},
      {"en-us", "en-gb", false}, {"", "", true},           {"", "en", false},
  };
  for (const Case &c : cases) EXPECT_EQ(FcLangTagCovers(U(c.a), U(c.b)), c.covers) << c.a << " / " << c.b;
}

// The best match in either half wins. With en and en-us in the set, a query for en-us finds
// another territory among the bits but an equal tag among the extras; with en-gb and en, a query
// for en is settled by the bit.
TEST(LangSetHasLang, Matrix) {
  struct Case {
    // The list only refers to its array, which lives as long as cases because Case is a plain
    // aggregate; with a constructor the array could be gone before the loop runs.
    std::initializer_list<const char *> set;
    const char *tag;
    FcLangResult result;
  } const cases[] = {
      {{"en"}, "en", FcLangEqual},
      {{"en"}, "EN", FcLangEqual},
      {{"en"}, "en-us", FcLangDifferentTerritory},
      {{"en"}, "fr", FcLangDifferentLang},
      {{"zh-cn"}, "zh-tw", FcLangDifferentTerritory},
      {{"zh-cn"}, "zh", FcLangDifferentTerritory},
      {{"zh-tw"}, "zh-cn", FcLangDifferentTerritory},  // scan downwards
      {{"zh-cn"}, "zu", FcLangDifferentLang},
      {{}, "en", FcLangDifferentLang},
      {{}, "", FcLangDifferentLang},
      {{"tlh"}, "TLH", FcLangEqual},
      {{"tlh"}, "tlh-x", FcLangDifferentTerritory},
      {{"en-us"}, "en", FcLangDifferentTerritory},
      {{"en-us"}, "en-gb", FcLangDifferentTerritory},
      {{"en-us"}, "EN-US", FcLangEqual},
      {{"pap-an"}, "pa", FcLangDifferentLang},
      {{"pa"}, "pap-an", FcLangDifferentLang},
      {{"pa-pk"}, "pa", FcLangDifferentTerritory},
      {{"ku-am", "ku-tr"}, "ku", FcLangDifferentTerritory},
      {{"ku-tr"}, "ku-am", FcLangDifferentTerritory},
      {{"kum"}, "ku", FcLangDifferentLang},
      {{"en", "en-us"}, "en-us", FcLangEqual},          // the extra beats the table
      {{"en-gb", "en"}, "en", FcLangEqual},
      {{""}, "", FcLangEqual},                          // an empty tag is an extra
  };
  for (const Case &c : cases) {
    Set s(c.set);
    EXPECT_EQ(FcLangSetHasLang(s.ls, U(c.tag)), c.result) << c.tag;
  }
  // A null set answers like an empty one.
  EXPECT_EQ(FcLangSetHasLang(nullptr, U("en")), FcLangDifferentLang);
}

// Every tag of b must be covered by some tag of a. So en contains en-us and the reverse, but en
// does not contain en and fr together, and an empty b is contained in anything.
TEST(LangSetContains, Matrix) {
  struct Case {
    std::initializer_list<const char *> a, b;
    bool contains;
  } const cases[] = {
      {{"en"}, {"en-us"}, true},
      {{"en-us"}, {"en"}, true},
      {{"zh-cn"}, {"zh"}, true},
      {{"zh"}, {"zh-tw"}, true},
      {{"zh-cn"}, {"zh-tw"}, false},
      {{"en-us"}, {"en-gb"}, false},
      {{"ku-am"}, {"ku"}, true},
      {{"en"}, {"en", "fr"}, false},
      {{"en", "fr"}, {"en"}, true},
      {{"en"}, {}, true},
      {{"tlh"}, {}, true},
      {{}, {}, true},
      {{}, {"en"}, false},
      {{}, {"tlh"}, false},
      {{"tlh"}, {"TLH"}, true},
      {{"tlh"}, {"tlh-x"}, true},
      {{"en"}, {"tlh"}, false},
      {{"tlh", "ja"}, {"ja", "tlh"}, true},
      {{"pa"}, {"pap-an"}, false},
      {{"lah", "zu", "aa"}, {"aa", "lah"}, true},       // bits in the first and last words
      {{"aa", "zu"}, {"aa", "lah"}, false},
  };
  for (const Case &c : cases) {
    Set a(c.a), b(c.b);
    // The lists cannot be printed simply, so a failure names the index in the table.
    EXPECT_EQ(FcLangSetContains(a.ls, b.ls), c.contains)
        << "case " << (&c - cases);
  }
  // Null stands for the empty set on either side.
  Set en({"en"}), none({});
  EXPECT_TRUE(FcLangSetContains(en.ls, nullptr));
  EXPECT_TRUE(FcLangSetContains(nullptr, none.ls));
  EXPECT_FALSE(FcLangSetContains(nullptr, en.ls));
}

TEST(LangSetContains, ReadsOnlyTheSharedPartOfTheMaps) {
  Set a({"aa"}), b({"aa", "lah"});
  b.ls->map_size = 7;  // "lah" lives in word 7
  EXPECT_TRUE(FcLangSetContains(a.ls, b.ls));
  b.ls->map_size = 8;
  b.ls->map[7] |= 0x80000000u;  // bit 255 names no language
  // Clears the bit of lah, so that the unnamed bit 255 is the only one b has beyond a.
  b.ls->map[7] &= ~(1u << (237 % 32));
  EXPECT_TRUE(FcLangSetContains(a.ls, b.ls));
}

// Queries walk the extras in place: they give the same answers when no
// memory at all can be had.
TEST(LangSet, QueriesNeedNoMemory) {
  // Built before memory is cut off, since the extras need allocations.
  Set a({"en", "tlh", "x-one"}), b({"en-us", "x-one"}), c({"x-two"});
  FcAllocFailAt(1, true);
  EXPECT_EQ(FcLangSetHasLang(a.ls, U("tlh")), FcLangEqual);
  EXPECT_EQ(FcLangSetHasLang(a.ls, U("en-gb")), FcLangDifferentTerritory);
  EXPECT_TRUE(FcLangSetCoversTag(a.ls, U("x-one")));
  // The en of a covers en-us, and x-one is in both. In the next check x-two fails against x-one,
  // as two different territories do.
  EXPECT_TRUE(FcLangSetContains(a.ls, b.ls));
  EXPECT_FALSE(FcLangSetContains(a.ls, c.ls));
  // Building the sets did allocate, so a count of 0 means that arming the failure restarted it; it
  // is read before the next call can do so again.
  long calls = FcAllocCalls();
  FcAllocFailAt(0);
  EXPECT_EQ(calls, 0);
}

TEST(LangSetClone, IsEqualAndIndependent) {
  Set s({"en", "zh-tw", "lah", "tlh", "x-Custom"});
  Set copy(FcLangSetClone(s.ls));
  ASSERT_NE(copy.ls, nullptr);
  EXPECT_EQ(memcmp(copy.ls->map, s.ls->map, sizeof s.ls->map), 0);
  EXPECT_EQ(copy.ls->map_size, 8u);
  ASSERT_NE(copy.ls->extra, nullptr);
  // Both the string set and its strings must be new, or a change to one set would reach the other.
  EXPECT_NE(copy.ls->extra, s.ls->extra);
  EXPECT_NE(copy.ls->extra->strs[0], s.ls->extra->strs[0]);
  EXPECT_EQ(Extras(copy.ls), Extras(s.ls));
  FcLangSetAdd(copy.ls, U("qya"));
  EXPECT_EQ(Extras(s.ls).size(), 2u);

  Set plain({"fr"});
  Set plain_copy(FcLangSetClone(plain.ls));
  // Cloning a set without extras must not create an empty string set.
  EXPECT_EQ(plain_copy.ls->extra, nullptr);
  EXPECT_EQ(TableTags(plain_copy.ls), std::vector<std::string>{"fr"});
}

TEST(LangSetClone, CopiesNoMoreThanTheSourceMap) {
  Set s({"aa", "lah"});
  // Word 0 holds bits 0 to 31: aa at bit 0 counts, lah at bit 237 does not. The clone has all
  // eight words in use, so copying the whole array would bring lah back.
  s.ls->map_size = 1;  // only word 0 counts
  Set copy(FcLangSetClone(s.ls));
  EXPECT_EQ(copy.ls->map_size, 8u);
  EXPECT_EQ(TableTags(copy.ls), std::vector<std::string>{"aa"});
}

TEST(LangSetClone, FailureLeavesNothingBehind) {
  Set s({"en", "tlh", "x-Custom"});
  FcLangSet *copy = nullptr;
  // The copy is assigned anew on each run: null after a failure, and otherwise owned by the
  // callback, which destroys it.
  vmtest::ForEachAllocFailure([&] { copy = FcLangSetClone(s.ls); },
                              [&](long n, bool failed) {
                                if (failed) {
                                  EXPECT_EQ(copy, nullptr) << "failure at " << n;
                                  return;
                                }
                                ASSERT_NE(copy, nullptr);
                                EXPECT_EQ(Extras(copy), Extras(s.ls));
                                FcLangSetDestroy(copy);
                              });
}

struct ParseCase {
  // What is parsed, then the tags expected as bits, in table order, and those expected as strings,
  // in the order they are added.
  std::string text;
  std::vector<std::string> table;
  std::vector<std::string> extras;
};

TEST(NameParseLangSet, Pieces) {
  // Chosen around the piece limit of 31 characters: just below it, exactly at it, and beyond it.
  const std::string t30(30, 't'), t31(31, 'u'), t40(40, 'v');
  // Text beyond 31 characters goes on as a new piece: 40 characters give pieces of 31 and 9.
  // Doubling t31 gives two equal pieces, of which the second is dropped as a duplicate. An empty
  // piece, also one before, between or after separators, is kept as an empty extra.
  const ParseCase cases[] = {
      {"en|fr", {"en", "fr"}, {}},
      {"EN|zh-TW|tlh", {"en", "zh-tw"}, {"tlh"}},
      {"", {}, {""}},
      {"en|", {"en"}, {""}},
      {"|en", {"en"}, {""}},
      {"en||fr", {"en", "fr"}, {""}},
      {"en|en|EN", {"en"}, {}},
      {t30 + "|en", {"en"}, {t30}},
      {t40, {}, {t40.substr(0, 31), t40.substr(31)}},
      {t40 + "|fr", {"fr"}, {t40.substr(0, 31), t40.substr(31)}},
      // A full buffer followed by the separator or the end closes the piece.
      {t31, {}, {t31}},
      {t31 + "|en", {"en"}, {t31}},
      {t31 + "|", {}, {t31, ""}},
      {t31 + t31, {}, {t31}},
      {"en|" + t31 + "en", {"en"}, {t31}},
  };
  for (const ParseCase &c : cases) {
    Set s(FcNameParseLangSet(U(c.text.c_str())));
    ASSERT_NE(s.ls, nullptr) << c.text;
    EXPECT_EQ(TableTags(s.ls), c.table) << '"' << c.text << '"';
    EXPECT_EQ(Extras(s.ls), c.extras) << '"' << c.text << '"';
  }
  // Null text gives no set at all, whereas empty text gives a set with one empty extra.
  EXPECT_EQ(FcNameParseLangSet(nullptr), nullptr);
}

TEST(NameParseLangSet, FailureLeavesNothingBehind) {
  FcLangSet *ls = nullptr;
  // Bits and extras alternate, so a refusal can strike when the set is already partly filled; the
  // parser must then give back null, not the part it has.
  vmtest::ForEachAllocFailure(
      [&] { ls = FcNameParseLangSet(U("en|tlh|fr|x-one|x-two")); },
      [&](long n, bool failed) {
        if (failed) {
          EXPECT_EQ(ls, nullptr) << "failure at " << n;
          return;
        }
        ASSERT_NE(ls, nullptr);
        EXPECT_EQ(TableTags(ls), (std::vector<std::string>{"en", "fr"}));
        EXPECT_EQ(Extras(ls), (std::vector<std::string>{"tlh", "x-one", "x-two"}));
        FcLangSetDestroy(ls);
      });
}

}  // namespace
