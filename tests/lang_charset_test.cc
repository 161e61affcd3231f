// The characters each language of the table needs (FcLangGetCharSet), in
// the compat copy: constant sets that agree with the charset text form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/charset.hh"
#include "lang/lang_table.hh"
#include "support/alloc_failure.hh"
#include "support/charset_text.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::U;

// Letters each language writes, and others it does not.
struct Letters {
  const char *tag;
  // Both are samples, not whole alphabets. The second includes letters of related or similarly
  // tagged languages, so a set taken from the wrong row shows.
  std::vector<FcChar32> has, lacks;
};

// Tags with a common start are set against each other: zh-cn needs the simplified 0x95E8 and must
// not have the traditional 0x9580, zh-tw is the reverse, and 0x4EBA is in both. Likewise pa is
// checked with Gurmukhi letters and pa-pk with Arabic ones, ku-tr with Latin and ku-iq with
// Arabic. The en row also rules out the digit 0 and the space.
const Letters kLetters[] = {
    {"en", {'a', 'z', 'A', 'Z', 'q'}, {0xE9, 0xDF, '0', ' ', 0x430}},
    {"fr", {0xE9, 0xC9, 0xE7, 0xC7, 0x153, 0x152, 0xEA, 'w'}, {0xDF, 0xF1}},
    {"de", {0xDF, 0xE4, 0xC4, 0xF6, 0xD6, 0xFC, 0xDC}, {0xE9, 0xE7}},
    {"ru", {0x430, 0x44F, 0x410, 0x42F, 0x451, 0x401}, {'a', 0x456}},
    {"uk", {0x456, 0x406, 0x457, 0x454, 0x491}, {0x44B, 'a'}},
    {"el", {0x3B1, 0x3C9, 0x391, 0x3A9, 0x3C2, 0x3AC}, {'a', 0x430}},
    {"ar", {0x627, 0x628, 0x64A, 0x629, 0x644}, {'a', 0x67E}},
    {"fa", {0x67E, 0x686, 0x6AF, 0x6CC}, {'a'}},
    {"he", {0x5D0, 0x5EA}, {0x627}},
    {"hi", {0x915, 0x93F, 0x94D}, {0x995}},
    {"ja", {0x3042, 0x3093, 0x30A2, 0x30F3, 0x65E5, 0x672C, 0x8A9E, 0x56FD}, {0xAC00, 0x95E8}},
    {"ko", {0xAC00, 0xD7A3, 0xD55C}, {0x3042}},
    {"zh-cn", {0x95E8, 0x56FD, 0x8BED, 0x4EBA}, {0x9580, 0x570B, 0x3042}},
    {"zh-tw", {0x9580, 0x570B, 0x8A9E, 0x4EBA}, {0x95E8, 0x56FD}},
    {"zh-hk", {0x9580, 0x570B}, {0x95E8}},
    {"tr", {0x130, 0x131, 'i', 'I', 0x15F, 0x15E, 0x11F}, {'q', 'w'}},
    {"sr", {0x452, 0x402, 0x458, 0x45F}, {0x111, 'a'}},
    {"sh", {0x111, 0x110, 0x10D, 0x17E}, {0x452}},
    {"pa", {0xA15, 0xA3F}, {0x67E}},
    {"pa-pk", {0x67E, 0x628}, {0xA15}},
    {"ku-tr", {0x15F, 0x15E, 0xEA}, {0x6C6}},
    {"ku-iq", {0x6C6, 0x6A4}, {0x15F}},
    {"th", {0xE01, 0xE2E}, {'a'}},
    {"ber-ma", {0x2D30, 0x2D65}, {'a'}},
    {"mn-mn", {0x4E9, 0x4AF, 0x430}, {'a'}},
};

TEST(LangCharSet, LanguagesHaveTheirLetters) {
  for (const Letters &c : kLetters) {
    SCOPED_TRACE(c.tag);
    const FcCharSet *cs = FcLangGetCharSet(U(c.tag));
    // A missing set ends the whole test here, so the languages after it go unchecked.
    ASSERT_NE(cs, nullptr);
    for (FcChar32 ucs4 : c.has) EXPECT_TRUE(FcCharSetHasChar(cs, ucs4)) << std::hex << ucs4;
    for (FcChar32 ucs4 : c.lacks) EXPECT_FALSE(FcCharSetHasChar(cs, ucs4)) << std::hex << ucs4;
  }
}

// Every set parses back from its own text form to the same pages, is
// constant, and survives a client's FcCharSetDestroy.
TEST(LangCharSet, EverySetAgreesWithItsTextForm) {
  int with_set = 0;
  for (int row = 0; row < kLangTableRows; row++) {
    const FcChar8 *tag = FcLangTableTag(row);
    SCOPED_TRACE((const char *)tag);
    const FcCharSet *cs = FcLangGetCharSet(tag);
    if (!cs) continue;
    with_set++;
    // A count of -1 marks the set as constant, which is why the destroy below has to leave it
    // whole.
    EXPECT_EQ(cs->ref, -1);
    ASSERT_GT(cs->num, 0);
    // Taken before the destroy, so the last check compares with the untouched set.
    const vmtest::Pages pages = vmtest::PagesOf(cs);
    FcCharSet *parsed = FcNameParseCharSet(U(vmtest::TextOf(cs).c_str()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(vmtest::PagesOf(parsed), pages);
    // The parsed set belongs to the test, unlike cs, and has to be given back.
    FcCharSetRelease(parsed);
    FcCharSetDestroy(const_cast<FcCharSet *>(cs));
    EXPECT_EQ(vmtest::PagesOf(FcLangGetCharSet(tag)), pages);
  }
  // The 76 rows skipped are the tags named in the next test, so both must change when a language
  // gains or loses its set.
  EXPECT_EQ(with_set, kLangTableRows - 76);
}

// The languages of the table that CLDR does not cover, as docs/clients.md
// lists them; a row shifted against the table would move them.
TEST(LangCharSet, RowsWithoutDataAreTheUncoveredLanguages) {
  const std::vector<std::string> expected = {
      "aa",  "ab",  "an",  "av",  "ay",  "az-ir", "ba",     "bi",     "bin",   "bua", "byn",
      "ch",  "chm", "co",  "crh", "csb", "cu",    "cv",     "dv",     "fat",   "fj",  "gez",
      "gn",  "ho",  "ht",  "hz",  "ie",  "ik",    "io",     "iu",     "kaa",   "kj",  "kr",
      "kum", "kv",  "kwm", "la",  "lah", "lez",   "li",     "mh",     "mn-cn", "na",  "ng",
      "nr",  "nso", "nv",  "ny",  "oc",  "ota",   "pap-an", "pap-aw", "sco",   "sel", "shs",
      "sid", "sm",  "sma", "smj", "sms", "ss",    "st",     "syr",    "tig",   "tn",  "ts",
      "tw",  "ty",  "tyv", "ve",  "vo",  "vot",   "wa",     "wal",    "yap",   "za"};
  std::vector<std::string> without;
  // Goes row by row, so the expected tags have to stand in table order as well.
  for (int row = 0; row < kLangTableRows; row++)
    if (!FcLangGetCharSet(FcLangTableTag(row)))
      without.push_back((const char *)FcLangTableTag(row));
  EXPECT_EQ(without, expected);
}

// Case is ignored, an unlisted territory falls back to its language (en-us gives the set of en),
// and a bare language can stand for a row with a territory (zh gives zh-cn). An underscore does
// not separate, so zh_tw finds nothing. The tag mn gives the set of mn-mn although mn-cn is a row
// too, one without a set.
TEST(LangCharSet, TagsAreLookedUpAsTheLanguageSetsDo) {
  struct Case {
    const char *tag;
    const char *same_as;  // null: no set
  } cases[] = {
      {"EN", "en"},    {"Zh-TW", "zh-tw"}, {"en-us", "en"},      {"en-", "en"},
      {"zh", "zh-cn"}, {"az", "az-az"},    {"mn", "mn-mn"},      {"pa-in", "pa"},
      {"ku", "ku-am"}, {"ti", "ti-er"},    {"zh_tw", nullptr},   {"xx", nullptr},
      {"", nullptr},   {"e", nullptr},     {"english", nullptr}, {"-", nullptr},
      {"aa", nullptr}, {"aa-er", nullptr}, {"zz-top", nullptr},  {"~", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tag);
    const FcCharSet *expected = c.same_as ? FcLangGetCharSet(U(c.same_as)) : nullptr;
    if (c.same_as) {
      // Without this, a row that lost its set would pass, null being equal to null.
      ASSERT_NE(expected, nullptr);
    }
    // Compares addresses: both tags must lead to the very same constant set, not to an equal one.
    EXPECT_EQ(FcLangGetCharSet(U(c.tag)), expected);
  }
  EXPECT_EQ(FcLangGetCharSet(nullptr), nullptr);
  // Shows that the territory counts where both rows exist.
  EXPECT_NE(FcLangGetCharSet(U("zh-cn")), FcLangGetCharSet(U("zh-tw")));
}

// The sets are constant data: no allocation, so no shortage of memory
// can fail a lookup.
TEST(LangCharSet, AllocatesNothing) {
  // The flag tells whether a run met a refused allocation; a lookup that makes none leaves it
  // false.
  vmtest::ForEachAllocFailure([] { EXPECT_NE(FcLangGetCharSet(U("fr-ca")), nullptr); },
                              [](long, bool failed) { EXPECT_FALSE(failed); });
}

}  // namespace
