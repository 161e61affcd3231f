/*
 * Checks which faces a listing gives and which single face a sort gives, over catalogues whose row
 * order is known. A test puts up a catalogue, builds a request with Family, calls the library with
 * a null config, and turns the entries of the returned patterns back into row numbers to compare
 * with a table. The catalogue is reached through global state, so the fixture has to stay alive
 * for as long as sets are made and their entries looked up. The same tables are run again through
 * the traced calls, whose story must agree with the plain result. The last group starts from font
 * files and moves a fake clock, to cover loading, shutdown and reload.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "query/match_explain.hh"
#include "base/strings.hh"
#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/match_recorder.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::FaceRow;
using vmtest::FixtureCatalogue;

// A null family leaves the pattern without any family, which is a different request from an empty
// string, although listing treats both as everything. The spacing is written straight to its
// field, so 0 stands for a request that names none. The caller destroys the pattern.
FcPattern *Family(const char *family, int spacing = 0) {
  FcPattern *p = FcPatternCreate();
  if (family) FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)family);
  p->spacing = spacing;
  return p;
}

// The fixture rows a set's patterns link to, in set order.
std::vector<int> Rows(const FixtureCatalogue &fonts, const FcFontSet *set) {
  // RowOf goes by the entry and not by its names, so faces with equal names still give different
  // rows; the test with 40 rows all called "Family" relies on this.
  std::vector<int> rows;
  for (int i = 0; i < set->nfont; i++) rows.push_back(fonts.RowOf(set->fonts[i]->entry));
  return rows;
}

// The fixture rows that listing `family` with `spacing` gives.
std::vector<int> ListedRows(const std::vector<FaceRow> &rows, const char *family, int spacing) {
  // The catalogue lives only for this call, so the rows have to be worked out here, before it
  // goes, and not from a set handed back to the caller.
  FixtureCatalogue fonts(rows);
  FcPattern *request = Family(family, spacing);
  FcFontSet *set = FcFontList(nullptr, request, nullptr);
  // A null set becomes {-1}, which no table expects, so it can't pass for a listing that is empty.
  // A fatal assertion can't be used here because those need a function that returns nothing.
  std::vector<int> listed = set ? Rows(fonts, set) : std::vector<int>{-1};
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
  return listed;
}

// The expected lists are indexes into this table, so new rows belong at the end, and even there
// they can join a substring listing. The order itself is under test: Courier (4) comes before
// Arial (5), so a walk that ends at the first Courier never gets to Arial, and Liberation Serif
// (3) comes after the Times face (2) that ends "serif".
const std::vector<FaceRow> kMixed = {
    {"DejaVu Sans", "Book"},           // 0
    {"DejaVu Serif", "Book"},          // 1
    {"Times New Roman", "Regular"},    // 2
    {"Liberation Serif", "Regular"},   // 3
    {"Courier", "Regular"},            // 4
    {"Arial", "Regular"},              // 5
    {"Courier", "Bold"},               // 6
    {"Helvetica", "Regular"},          // 7
    {"DejaVu Sans Mono", "Book"},      // 8
    {"Times New Roman WT J", "Regular"},  // 9
    {"Times New Roman ", "Regular"},   // 10
    {"Arial Narrow", "Regular"},       // 11
};

// Longer than any entry family can be.
const std::string kLongFamily(200, 'a');

// One listing request and the rows it must give, in listing order. The text in what appears only
// in failure messages.
struct ListCase {
  const char *what;
  const char *family;
  int spacing;
  std::vector<int> expected;
};

// Two rules combine here: a face is listed if its family contains the requested text, and some
// requests end the walk at a standard face. "sans" takes row 0 by substring, passes 1 to 6, and
// ends at Helvetica in row 7, so DejaVu Sans Mono in row 8 is left out although it contains the
// text. The table keeps a pointer into kLongFamily, which must therefore be defined above it, as
// globals in one source file are set up in order of definition.
const ListCase kListCases[] = {
    {"no family lists everything", nullptr, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"no family ignores spacing", nullptr, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"substring in any case", "dejavu", 0, {0, 1, 8}},
    {"serif stops at the first Times face", "serif", 0, {1, 2}},
    {"Times New Roman lists by substring only", "Times New Roman", 0, {2, 9, 10}},
    {"monospace gives the first Courier face", "monospace", 0, {4}},
    {"spacing 100 ends after the first Courier", "Arial", 100, {4}},
    {"sans lists substrings up to Helvetica", "sans", 0, {0, 7}},
    {"swiss gives the first Helvetica", "SWISS", 0, {7}},
    {"sans-serif gives the first Helvetica", "Sans-Serif", 0, {7}},
    {"tms rmn gives the first Times face", "tms rmn", 0, {2}},
    {"no symbol alias in listing", "OpenSymbol", 0, {}},
    {"no dingbat alias in listing", "zapf dingbats", 0, {}},
    {"miss", "Verdana", 0, {}},
    {"over-long family misses", kLongFamily.c_str(), 0, {}},
    {"over-long family with spacing 100 gives the first Courier", kLongFamily.c_str(), 100, {4}},
    {"empty family lists everything", "", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

// Has no state of its own; it gives the cases for kMixed a suite name apart from those for kLinux,
// since both tables use the same case type.
class ListTable : public testing::TestWithParam<ListCase> {};

TEST_P(ListTable, ListsTheExpectedFaces) {
  const ListCase &c = GetParam();
  EXPECT_EQ(ListedRows(kMixed, c.family, c.spacing), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(List, ListTable, testing::ValuesIn(kListCases));

// A catalogue of the usual Linux families, without any standard family.
const std::vector<FaceRow> kLinux = {
    {"DejaVu Sans", "Book"},         // 0
    {"DejaVu Serif", "Book"},        // 1
    {"Liberation Serif", "Regular"}, // 2
    {"Liberation Sans", "Regular"},  // 3
    {"DejaVu Sans Mono", "Book"},    // 4
    {"Liberation Mono", "Regular"},  // 5
    {"Nimbus Sans", "Regular"},      // 6
    {"Liberation Serif", "Bold"},    // 7
};

// Where listing would end at a standard family's face and the catalogue
// has none, the first face of the first catalogued stand-in comes last.
const ListCase kStandInListCases[] = {
    {"monospace gives the first Courier stand-in", "monospace", 0, {5}},
    {"swiss gives the first Helvetica stand-in", "swiss", 0, {6}},
    {"Times New Roman gives the first Times stand-in", "Times New Roman", 0, {2}},
    {"spacing 100 appends the Courier stand-in", "Arial", 100, {5}},
    {"a stand-in listed already is not listed twice", "sans", 0, {0, 3, 4, 6}},
    {"serif lists the stand-in by substring only", "serif", 0, {1, 2, 7}},
    {"both aliases: the monospace stand-in is tried first", "sans", 100, {0, 3, 4, 6, 5}},
    {"mono lists its substrings only", "mono", 100, {4, 5}},
    {"no listing alias for Helvetica itself", "Helvetica", 0, {}},
    {"no symbol stand-in in listing", "OpenSymbol", 0, {}},
    {"no family lists everything, nothing added", nullptr, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
};

// A second suite over the same case type, because these expected rows are indexes into kLinux and
// would mean nothing against kMixed.
class StandInListTable : public testing::TestWithParam<ListCase> {};

TEST_P(StandInListTable, ListsTheExpectedFaces) {
  const ListCase &c = GetParam();
  EXPECT_EQ(ListedRows(kLinux, c.family, c.spacing), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(StandIn, StandInListTable, testing::ValuesIn(kStandInListCases));

// A listing's explanation names each listed face, in order, with its
// reason; a stand-in also names the family it stands in for.
void ExpectListTraceAgrees(const std::vector<FaceRow> &rows, const ListCase &c) {
  // Runs the traced listing alone and compares its story with its own set; the tables' expected
  // rows are checked by the parameterised tests. It returns nothing so that the fatal assertion on
  // a null set can be used.
  FixtureCatalogue fonts(rows);
  FcPattern *request = Family(c.family, c.spacing);
  vmtest::MatchRecorder recorder;
  FcFontSet *set = FcFontListTraced(request, recorder.trace());
  ASSERT_NE(set, nullptr);
  std::vector<int> told;
  // The elements are taken by reference because the checks below find the last one by comparing
  // addresses; a copy would never be equal to the element at the back.
  for (const auto &l : recorder.listed) {
    if (l.why == kStandInListedAlready) {
      EXPECT_EQ(&l, &recorder.listed.back()) << c.what;
      EXPECT_NE(std::find(told.begin(), told.end(), fonts.RowOf(l.entry)), told.end()) << c.what;
      continue;
    }
    told.push_back(fonts.RowOf(l.entry));
    const bool last = &l == &recorder.listed.back();
    if (l.why != kListedByFamily) {
      EXPECT_TRUE(last) << c.what << ": only the last face is an alias or stand-in";
    }
    EXPECT_EQ(l.standard.empty(), l.why != kListedStandIn) << c.what;
  }
  EXPECT_EQ(told, Rows(fonts, set)) << c.what;
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

TEST(FontList, TraceAgreesWithTheListing) {
  for (const ListCase &c : kListCases) ExpectListTraceAgrees(kMixed, c);
  for (const ListCase &c : kStandInListCases) ExpectListTraceAgrees(kLinux, c);
}

TEST(FontList, TraceNamesTheStandIn) {
  struct Case {
    const char *family;
    FcListReason why;
    const char *standard;
  } cases[] = {
      {"monospace", kListedStandIn, "Courier"},
      {"Times New Roman", kListedStandIn, "Times New Roman"},
      {"sans", kStandInListedAlready, "Helvetica"},
  };
  FixtureCatalogue fonts(kLinux);
  for (const Case &c : cases) {
    FcPattern *request = Family(c.family);
    vmtest::MatchRecorder recorder;
    FcFontSetDestroy(FcFontListTraced(request, recorder.trace()));
    ASSERT_FALSE(recorder.listed.empty()) << c.family;
    EXPECT_EQ(recorder.listed.back().why, c.why) << c.family;
    EXPECT_EQ(recorder.listed.back().standard, c.standard) << c.family;
    FcPatternDestroy(request);
  }
}

// With the standard family catalogued, or no stand-in at all, listings are
// what the aliases alone give.
TEST(FontList, StandInsChangeNothingElse) {
  // In the first case Liberation Mono could stand in for Courier and comes first, but a real
  // Courier face is catalogued in row 1, so only that row is listed. In the second, the Times face
  // is found by substring and Liberation Serif isn't added after it.
  struct Case {
    const char *what;
    std::vector<FaceRow> rows;
    const char *family;
    std::vector<int> expected;
  } cases[] = {
      {"a Courier face ends the walk", {{"Liberation Mono", "Regular"}, {"Courier", "Bold"}},
       "monospace", {1}},
      {"a Times face listed by substring", {{"Times New Roman", "Bold"}, {"Liberation Serif", "Regular"}},
       "Times New Roman", {0}},
      {"no stand-in catalogued", {{"Arial", "Regular"}, {"Verdana", "Regular"}}, "monospace", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(ListedRows(c.rows, c.family, 0), c.expected) << c.what;
}

// The serif alias takes a Times face spelt with one trailing blank too.
TEST(FontList, SerifStopsAtATrailingBlankTimesFace) {
  // "serif" takes row 0 by substring and ends at row 1, the spelling with the blank, so Liberation
  // Serif in row 2 is never reached. "times new roman" is no such alias: it walks the whole
  // catalogue and takes rows 1 and 3.
  FixtureCatalogue fonts({{"DejaVu Serif", "Book"},
                          {"Times New Roman ", "Regular"},
                          {"Liberation Serif", "Regular"},
                          {"Times New Roman", "Regular"}});
  struct Case {
    const char *family;
    std::vector<int> expected;
  } cases[] = {
      {"serif", {0, 1}},
      {"TMS RMN", {1}},
      {"times new roman", {1, 3}},
  };
  for (const Case &c : cases) {
    FcPattern *request = Family(c.family);
    FcFontSet *set = FcFontList(nullptr, request, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Rows(fonts, set), c.expected) << c.family;
    FcFontSetDestroy(set);
    FcPatternDestroy(request);
  }
}

TEST(FontList, ArialBeforeTheFirstCourierThenCourier) {
  // Here Arial faces lie on both sides of the first Courier. Rows 0 and 1 are listed by substring,
  // row 2 is added and ends the walk, and the Arial in row 3 is lost although it matches. In
  // kMixed, where Courier comes first, the same request gives Courier alone.
  FixtureCatalogue fonts({{"Arial", "Regular"},
                          {"Arial Narrow", "Bold"},
                          {"Courier", "Regular"},
                          {"Arial", "Italic"},
                          {"Courier", "Bold"}});
  FcPattern *request = Family("arial", 100);
  FcFontSet *set = FcFontList(nullptr, request, nullptr);
  EXPECT_EQ(Rows(fonts, set), (std::vector<int>{0, 1, 2}));
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

TEST(FontList, NullRequestGivesAnEmptySet) {
  FixtureCatalogue fonts(kMixed);
  // No request at all lists nothing, whereas a request without a family lists everything. The set
  // is still a real one that the caller has to destroy.
  FcFontSet *set = FcFontList(nullptr, nullptr, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 0);
  FcFontSetDestroy(set);
}

TEST(FontList, ListedPatternsOnlyLinkToTheirEntry) {
  FixtureCatalogue fonts({{"Arial", "Bold Italic"}});
  FcPattern *request = Family("Arial");
  // The request asks for a weight so that the test can tell whether it leaks into the listed
  // pattern; it must not, as the weight read back below is 0.
  FcPatternAddInteger(request, FC_WEIGHT, 200);
  FcFontSet *set = FcFontList(nullptr, request, nullptr);
  ASSERT_EQ(set->nfont, 1);
  FcPattern *listed = set->fonts[0];
  // The family field stays unset while the accessor still finds "Arial", so the names are read
  // through the link to the entry. Code that reads the field directly would see no family on a
  // listed pattern.
  EXPECT_EQ(listed->family, nullptr);
  EXPECT_EQ(listed->ref, 1);
  FcChar8 *family = nullptr, *style = nullptr, *file = nullptr;
  EXPECT_EQ(FcPatternGetString(listed, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_EQ(FcPatternGetString(listed, FC_STYLE, 0, &style), FcResultMatch);
  EXPECT_EQ(FcPatternGetString(listed, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_STREQ((const char *)family, "Arial");
  EXPECT_STREQ((const char *)style, "Bold Italic");
  EXPECT_STREQ((const char *)file, "/fixture/0.ttf");
  // Both values are found, but as 0: neither the requested 200 nor anything drawn from the style
  // "Bold Italic" shows up in a listed pattern. Starting from -1 proves that the getters wrote
  // them.
  int weight = -1, slant = -1;
  EXPECT_EQ(FcPatternGetInteger(listed, FC_WEIGHT, 0, &weight), FcResultMatch);
  EXPECT_EQ(FcPatternGetInteger(listed, FC_SLANT, 0, &slant), FcResultMatch);
  EXPECT_EQ(weight, 0);
  EXPECT_EQ(slant, 0);
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

TEST(FontList, LargeListingsGrowTheSet) {
  std::vector<FaceRow> rows;
  // Seventy faces are enough to make the set grow while it is being filled. The test fixes the
  // room at 96 as well as the count at 70, so a change to the growth steps shows up here, and the
  // loop checks that no pattern was lost or moved on the way.
  for (int i = 0; i < 70; i++) rows.push_back({"Family " + std::to_string(i), "Regular"});
  FixtureCatalogue fonts(rows);
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 70);
  EXPECT_EQ(set->sfont, 96);
  for (int i = 0; i < 70; i++) EXPECT_EQ(fonts.RowOf(set->fonts[i]->entry), i);
  FcFontSetDestroy(set);
}

TEST(FontList, FailedAllocationsKeepWhatWasListed) {
  std::vector<FaceRow> rows;
  for (int i = 0; i < 40; i++) rows.push_back({"Family", "Regular"});
  FixtureCatalogue fonts(rows);
  // By family, and everything at once.
  for (const char *family : {"family", (const char *)nullptr}) {
    FcPattern *request = Family(family);
    FcFontSet *set = nullptr;
    // The listing is run again and again with an allocation made to fail, and checked after each
    // run. The set is declared outside because both functions use it, and each check destroys it
    // before the next run overwrites the pointer.
    vmtest::ForEachAllocFailure([&] { set = FcFontList(nullptr, request, nullptr); },
                                [&](long, bool failed) {
                                  // A null set is accepted after a failure, and so is a shorter
                                  // one, but not one with a gap: a set of 12 must hold rows 0 to
                                  // 11. Only the run in which nothing failed has to give all 40.
                                  if (set) {
                                    // A prefix of the catalogue, in order.
                                    for (int i = 0; i < set->nfont; i++)
                                      EXPECT_EQ(fonts.RowOf(set->fonts[i]->entry), i);
                                    if (!failed) {
                                      EXPECT_EQ(set->nfont, 40);
                                    }
                                  }
                                  FcFontSetDestroy(set);
                                });
    FcPatternDestroy(request);
  }
}

// A listing of everything makes its patterns together; each still lives
// and dies on its own.
TEST(FontList, ListedPatternsOutliveTheirSetOneByOne) {
  FixtureCatalogue fonts({{"A", "Regular"}, {"B", "Bold"}, {"C", "Italic"}});
  // Counted after the catalogue is built, so its own allocations are on both sides of the final
  // comparison and only what this test makes has to be given back.
  const long live = FcAllocLive();
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
  ASSERT_EQ(set->nfont, 3);
  FcPattern *kept = set->fonts[1];
  // The extra reference must be taken before the set is destroyed, since the set's own reference
  // goes with it. The duplicate needs none, being a pattern of its own.
  FcPatternReference(kept);
  FcPattern *copy = FcPatternDuplicate(set->fonts[2]);
  // Gives one pattern a string of its own before the set is destroyed, so that cleaning up has to
  // deal with a changed pattern beside untouched ones made together with it.
  FcPatternAddString(set->fonts[0], FC_FAMILY, (const FcChar8 *)"Changed");
  FcFontSetDestroy(set);
  FcChar8 *file = nullptr, *style = nullptr;
  EXPECT_EQ(FcPatternGetString(kept, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_STREQ((const char *)file, "/fixture/1.ttf");
  FcPatternDestroy(kept);
  EXPECT_EQ(FcPatternGetString(copy, FC_STYLE, 0, &style), FcResultMatch);
  EXPECT_STREQ((const char *)style, "Italic");
  FcPatternDestroy(copy);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(ConfigGetFonts, SystemSetListsEveryFace) {
  FixtureCatalogue fonts(kMixed);
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, (int)kMixed.size());
  EXPECT_EQ(Rows(fonts, set), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  FcFontSetDestroy(set);
  // Any set other than the system one gives null and not an empty set, and that includes a number
  // outside the enumeration.
  EXPECT_EQ(FcConfigGetFonts(nullptr, FcSetApplication), nullptr);
  EXPECT_EQ(FcConfigGetFonts(nullptr, (FcSetName)7), nullptr);
}

// Sorting: a family that no face has, with the language deciding between
// the two Times fallbacks.
struct SortCase {
  const char *what;
  const char *family;
  const char *lang;
  int expected;  // -1: empty set
};

// Row numbers refer to kMixed. A language that includes Japanese moves the fallback from Times New
// Roman (2) to the WT J face (9), and "en,JA" shows that the tag may come second and in capitals.
// An existing family is taken without any fallback.
const SortCase kSortCases[] = {
    {"existing family", "Arial", nullptr, 5},
    {"ja_JP takes the WT J face", "Nothing", "ja_JP", 9},
    {"JA in any case and place", "Nothing", "en,JA", 9},
    {"ja alone", "Nothing", "ja", 9},
    {"en takes Times New Roman", "Nothing", "en", 2},
    {"no language takes Times New Roman", "Nothing", nullptr, 2},
    {"no family falls back as well", nullptr, nullptr, 2},
};

class SortTable : public testing::TestWithParam<SortCase> {};

TEST_P(SortTable, ReturnsTheMatchOrItsFallback) {
  const SortCase &c = GetParam();
  FixtureCatalogue fonts(kMixed);
  FcPattern *request = Family(c.family);
  // The language goes straight into the field here, as a copy the pattern can own; the tests that
  // use SortedRow set it through the accessor instead.
  if (c.lang) request->lang = FcStrCopy((const FcChar8 *)c.lang);
  // Starts from a result that no sort in these tests gives, so a call that forgets to write the
  // code is noticed.
  FcResult code = FcResultTypeMismatch;
  // Any non-null address would do, because it is only compared and never followed. A null start
  // would hide a call that sets the pointer to null.
  FcCharSet *charsets = (FcCharSet *)&code;  // must stay as it is
  FcFontSet *set = FcFontSort(nullptr, request, FcTrue, &charsets, &code);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(charsets, (FcCharSet *)&code);
  ASSERT_EQ(set->nfont, c.expected < 0 ? 0 : 1) << c.what;
  EXPECT_EQ(code, c.expected < 0 ? FcResultNoMatch : FcResultMatch) << c.what;
  if (c.expected >= 0) {
    EXPECT_EQ(fonts.RowOf(set->fonts[0]->entry), c.expected) << c.what;
  }
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

INSTANTIATE_TEST_SUITE_P(Sort, SortTable, testing::ValuesIn(kSortCases));

// The fallback families reach their stand-ins through matching.
const SortCase kStandInSortCases[] = {
    {"the Times stand-in", "Nothing", nullptr, 2},
    {"the Japanese Times stand-in", "Nothing", "ja_JP", 9},
    {"an existing family still wins", "DejaVu Sans", "ja", 0},
    {"simplified Chinese", "Nothing", "zh-cn", 10},
    {"Chinese without a territory", "Nothing", "zh", 10},
    {"Chinese of Singapore, in a locale's spelling", "Nothing", "zh_SG.UTF-8", 10},
    {"traditional Chinese", "Nothing", "zh-tw", 11},
    {"Chinese of Hong Kong, one tag of several", "Nothing", "en|zh-hk", 11},
    {"Chinese of Macao", "Nothing", "zh_MO", 11},
    {"Korean", "Nothing", "ko", 12},
    {"Korean of Korea", "Nothing", "ko-KR", 12},
    {"Konkani is not Korean", "Nothing", "kok", 2},
    {"a tag only begins with zh", "Nothing", "zha", 2},
    {"Japanese comes first", "Nothing", "ja|zh-cn", 9},
};

// Sorts `family` with the language given through the "lang" accessor and
// gives the row of the one pattern (-1 for an empty set), checking the
// result code.
int SortedRow(const FixtureCatalogue &fonts, const char *family, const char *lang) {
  // Works without fatal assertions, since it returns a value. A null set fails the check below and
  // then counts as -1, just as an empty one does.
  FcPattern *request = Family(family);
  if (lang) {
    EXPECT_TRUE(FcPatternAddString(request, FC_LANG, (const FcChar8 *)lang));
  }
  FcResult code = FcResultTypeMismatch;
  FcFontSet *set = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
  EXPECT_NE(set, nullptr);
  int row = set && set->nfont == 1 ? fonts.RowOf(set->fonts[0]->entry) : -1;
  // Ties the code to the set: a match exactly when there is one pattern, and no match otherwise.
  // Callers then only have to compare the row.
  EXPECT_EQ(code, row >= 0 ? FcResultMatch : FcResultNoMatch);
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
  return row;
}

class StandInSortTable : public testing::TestWithParam<SortCase> {};

TEST_P(StandInSortTable, FallsBackToAStandIn) {
  const SortCase &c = GetParam();
  // The extra faces go after the eight of kLinux and so become rows 8 to 12, the numbers used in
  // the table. Row 8 is never expected: it is a Japanese face too, but the Times fallback has to
  // prefer the serif one in row 9.
  std::vector<FaceRow> rows = kLinux;
  rows.push_back({"Noto Sans CJK JP", "Regular"});   // 8
  rows.push_back({"Noto Serif CJK JP", "Regular"});  // 9
  rows.push_back({"Noto Serif CJK SC", "Regular"});  // 10
  rows.push_back({"AR PL UMing TW", "Light"});       // 11
  rows.push_back({"NanumMyeongjo", "Regular"});      // 12
  FixtureCatalogue fonts(rows);
  EXPECT_EQ(SortedRow(fonts, c.family, c.lang), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(StandIn, StandInSortTable, testing::ValuesIn(kStandInSortCases));

// The sort's explanation names its fallback exactly when the request
// alone matches nothing, and ends at the face the sort returns.
void ExpectSortTraceAgrees(const std::vector<FaceRow> &rows, const SortCase &c) {
  // The case's expected row isn't used, because the cases are also run on a catalogue they weren't
  // written for. What counts is that three calls agree: the traced sort, the plain sort, and a
  // match on the request alone.
  FixtureCatalogue fonts(rows);
  FcPattern *request = Family(c.family);
  if (c.lang) request->lang = FcStrCopy((const FcChar8 *)c.lang);
  vmtest::MatchRecorder recorder;
  FcResult traced_code = FcResultTypeMismatch, code = FcResultTypeMismatch;
  FcFontSet *traced = FcFontSortTraced(request, &traced_code, recorder.trace());
  FcFontSet *plain = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
  // Matching has no Times fallback, so a null here means that the sort had to use one, and the
  // story must then name exactly one. If this finds a face, the story must name none.
  FcPattern *alone = FcFontMatch(nullptr, request, nullptr);
  ASSERT_TRUE(traced && plain) << c.what;
  // Entries are compared by address, which works because all three calls read the same catalogue.
  // Null stands for an empty set on both sides.
  const FcFontEntry *expected = plain->nfont ? plain->fonts[0]->entry : nullptr;
  EXPECT_EQ(traced->nfont ? traced->fonts[0]->entry : nullptr, expected) << c.what;
  EXPECT_EQ(traced_code, code) << c.what;
  EXPECT_EQ(recorder.Winner(), expected) << c.what;
  EXPECT_EQ(recorder.Inconsistency(), "") << c.what;
  EXPECT_EQ(recorder.fallbacks.size(), alone ? 0u : 1u) << c.what << ": " << recorder.story;
  FcPatternDestroy(alone);
  FcFontSetDestroy(traced);
  FcFontSetDestroy(plain);
  FcPatternDestroy(request);
}

TEST(FontSort, TraceAgreesWithTheSort) {
  for (const std::vector<FaceRow> *rows : {&kMixed, &kLinux}) {
    for (const SortCase &c : kSortCases) ExpectSortTraceAgrees(*rows, c);
    for (const SortCase &c : kStandInSortCases) ExpectSortTraceAgrees(*rows, c);
  }
}

// The language the fallback looks at is the one the "lang" accessor sets.
TEST(FontSort, FallbackReadsTheLanguageGivenAsLang) {
  FixtureCatalogue fonts(kMixed);
  struct Case {
    const char *lang;
    int expected;
  } cases[] = {{"ja_JP", 9}, {"en", 2}};
  for (const Case &c : cases) EXPECT_EQ(SortedRow(fonts, "Nothing", c.lang), c.expected) << c.lang;
}

TEST(FontSort, GivesTheSamePatternAsMatching) {
  FixtureCatalogue fonts(kMixed);
  FcPattern *request = Family("Courier");
  // The weight picks the bold Courier, row 6, over the regular one in row 4, so the two calls have
  // to agree on more than the family. The whole patterns are compared afterwards, not just the
  // entries.
  FcPatternAddInteger(request, FC_WEIGHT, 200);
  FcPatternAddDouble(request, FC_PIXEL_SIZE, 17.0);
  FcResult code = FcResultTypeMismatch;
  FcPattern *matched = FcFontMatch(nullptr, request, nullptr);
  FcFontSet *set = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
  ASSERT_EQ(set->nfont, 1);
  EXPECT_EQ(code, FcResultMatch);
  EXPECT_EQ(set->fonts[0]->entry, matched->entry);
  EXPECT_EQ(fonts.RowOf(matched->entry), 6);
  EXPECT_TRUE(FcPatternEqual(set->fonts[0], matched));
  FcFontSetDestroy(set);
  FcPatternDestroy(matched);
  FcPatternDestroy(request);
}

TEST(FontSort, FallbackKeepsEverythingButTheFamily) {
  FixtureCatalogue fonts({{"Times New Roman", "Regular"}, {"Times New Roman", "Bold Italic"}});
  FcPattern *request = Family("Nothing");
  // Weight and slant are what tell the two Times faces apart. If the fallback dropped them along
  // with the family, it would have no reason to take row 1.
  FcPatternAddInteger(request, FC_WEIGHT, 200);
  FcPatternAddInteger(request, FC_SLANT, 100);
  FcResult code = FcResultTypeMismatch;
  FcFontSet *set = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
  ASSERT_EQ(set->nfont, 1);
  EXPECT_EQ(fonts.RowOf(set->fonts[0]->entry), 1);
  FcChar8 *family = nullptr;
  FcPatternGetString(request, FC_FAMILY, 0, &family);
  EXPECT_STREQ((const char *)family, "Nothing") << "the request is not changed";
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

TEST(FontSort, NoMatchAndNoFallbackGivesAnEmptySet) {
  struct Case {
    const char *what;
    std::vector<FaceRow> rows;
    FcBool outline;
  } cases[] = {
      {"no Times face", {{"Arial", "Regular"}}, FcTrue},
      {"outline false", kMixed, FcFalse},
      {"empty catalogue", {}, FcTrue},
  };
  for (const Case &c : cases) {
    FixtureCatalogue fonts(c.rows);
    FcPattern *request = Family("Nothing");
    FcPatternAddBool(request, FC_OUTLINE, c.outline);
    FcResult code = FcResultTypeMismatch;
    FcFontSet *set = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
    ASSERT_NE(set, nullptr) << c.what;
    EXPECT_EQ(set->nfont, 0) << c.what;
    EXPECT_EQ(code, FcResultNoMatch) << c.what;
    FcFontSetDestroy(set);
    FcPatternDestroy(request);
  }
}

TEST(FontSort, NullRequestAndNullResult) {
  FixtureCatalogue fonts(kMixed);
  FcResult code = FcResultTypeMismatch;
  FcFontSet *set = FcFontSort(nullptr, nullptr, FcFalse, nullptr, &code);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 0);
  // Without a request the code is a match although the set is empty, unlike a request that finds
  // nothing, so here the code alone doesn't promise a pattern.
  EXPECT_EQ(code, FcResultMatch);
  FcFontSetDestroy(set);

  FcPattern *request = Family("Arial");
  set = FcFontSort(nullptr, request, FcFalse, nullptr, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 1);
  FcFontSetDestroy(set);
  FcPatternDestroy(request);
}

TEST(FontSort, FailedAllocationsLeakNothing) {
  FixtureCatalogue fonts(kMixed);
  FcPattern *request = Family("Nothing");
  // Set before the loop, so the request is built once, with no allocation made to fail, and shared
  // by all runs.
  request->lang = FcStrCopy((const FcChar8 *)"ja");
  FcResult code = FcResultTypeMismatch;
  FcFontSet *set = nullptr;
  vmtest::ForEachAllocFailure([&] { code = FcResultTypeMismatch; },
                              [&] { set = FcFontSort(nullptr, request, FcFalse, nullptr, &code); },
                              [&](long n, bool failed) {
                                if (set) {
                                  EXPECT_EQ(code, set->nfont ? FcResultMatch : FcResultNoMatch)
                                      << "failing allocation " << n;
                                  if (set->nfont) {
                                    // A failure may leave the set empty but must not change the
                                    // choice: the wrong face would be row 2, which is what a sort
                                    // that had lost the language would give.
                                    EXPECT_EQ(fonts.RowOf(set->fonts[0]->entry), 9);
                                  }
                                  if (!failed) {
                                    EXPECT_EQ(set->nfont, 1);
                                  }
                                }
                                FcFontSetDestroy(set);
                              });
  FcPatternDestroy(request);
}

// Listing and matching over a catalogue that FcInit built from registered
// font files, on the in-memory platform.
class LoadedCatalogue : public testing::Test {
 protected:
  // The library has to be shut down at this point, or the first call of a test would use an older
  // catalogue and not load these files. The order of registration is the order in which the tests
  // expect the files to be listed.
  void SetUp() override {
    ASSERT_EQ(FcConfigGetCurrent(), nullptr);
    // The time of the last load outlives FcFini and holds back a reload that comes too soon.
    // Clearing it keeps one test's load from blocking the next one's.
    FcState().load_time = 0;
    Register("alpha.ttf", vmtest::Face("Alpha Sans", "Regular"));
    Register("alpha-bold.ttf", vmtest::Face("Alpha Sans", "Bold"));
    Register("beta.ttf", vmtest::Face("Beta Serif", "Italic"));
  }
  // Runs before the members are destroyed, so the library shuts down while its platform and the
  // font files still exist. Some tests have already called FcFini by then.
  void TearDown() override { FcFini(); }

  // Writes a real font file and tells the fake platform about it under the same name. A failed
  // assertion leaves only this function, not the SetUp that called it.
  void Register(const std::string &name, const vmtest::FaceSpec &face) {
    ASSERT_TRUE(vmtest::WriteFont(home_.path(name), face));
    platform_.Register(name, home_.path(name));
  }
  std::vector<std::string> ListedFiles(const char *family) {
    FcPattern *request = Family(family);
    FcFontSet *set = FcFontList(nullptr, request, nullptr);
    // The request can go before the set is read, as listed patterns keep nothing that belongs to
    // it.
    FcPatternDestroy(request);
    std::vector<std::string> files;
    // A null set gets a name of its own so that tests can tell it from a listing with no faces.
    if (!set) return {"<null>"};
    for (int i = 0; i < set->nfont; i++) {
      FcChar8 *file = nullptr;
      FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
      // Cuts off the home directory and the slash after it, leaving the bare file name. This
      // relies on every path lying directly under that directory.
      files.push_back(file ? (const char *)file + home_.dir().size() + 1 : "<unset>");
    }
    FcFontSetDestroy(set);
    return files;
  }
  std::string MatchedFile(const char *family, int weight) {
    FcPattern *request = Family(family);
    FcPatternAddInteger(request, FC_WEIGHT, weight);
    FcPattern *found = FcFontMatch(nullptr, request, nullptr);
    FcPatternDestroy(request);
    FcChar8 *file = nullptr;
    FcPatternGetString(found, FC_FILE, 0, &file);
    // The getter only lends its string, so the name is copied before the pattern is destroyed.
    std::string name = file ? (const char *)file + home_.dir().size() + 1 : "<none>";
    FcPatternDestroy(found);
    return name;
  }

  std::string SortedFile(const char *family) {
    FcPattern *request = Family(family);
    FcResult code = FcResultTypeMismatch;
    FcFontSet *set = FcFontSort(nullptr, request, FcFalse, nullptr, &code);
    FcPatternDestroy(request);
    FcChar8 *file = nullptr;
    if (set && set->nfont) FcPatternGetString(set->fonts[0], FC_FILE, 0, &file);
    EXPECT_EQ(code, file ? FcResultMatch : FcResultNoMatch);
    std::string name = file ? (const char *)file + home_.dir().size() + 1 : "<none>";
    FcFontSetDestroy(set);
    return name;
  }

  vmtest::ScopedHome home_;
  vmtest::MemoryPlatform platform_;
};

TEST_F(LoadedCatalogue, ListingLoadsTheCatalogueFirst) {
  const std::vector<std::string> all = {"alpha.ttf", "alpha-bold.ttf", "beta.ttf"};
  EXPECT_EQ(ListedFiles(nullptr), all);
  EXPECT_NE(FcConfigGetCurrent(), nullptr);
  EXPECT_EQ(ListedFiles("alpha"), (std::vector<std::string>{"alpha.ttf", "alpha-bold.ttf"}));
  EXPECT_EQ(MatchedFile("ALPHA SANS", 200), "alpha-bold.ttf");
  EXPECT_EQ(MatchedFile("serif", 80), "beta.ttf");
}

// Matching and sorting start the library on first use, as listing does.
TEST_F(LoadedCatalogue, MatchingLoadsTheCatalogueFirst) {
  EXPECT_EQ(MatchedFile("alpha sans", 200), "alpha-bold.ttf");
  EXPECT_NE(FcConfigGetCurrent(), nullptr);
}

TEST_F(LoadedCatalogue, SortingLoadsTheCatalogueFirst) {
  EXPECT_EQ(SortedFile("Beta Serif"), "beta.ttf");
  EXPECT_NE(FcConfigGetCurrent(), nullptr);
}

TEST_F(LoadedCatalogue, MatchingAfterShutdownReloadsOnlyWhenStale) {
  ASSERT_TRUE(FcInit());
  // Shutting down forgets the catalogue but not when it was loaded. A lookup 10 later finds
  // nothing and leaves the library stopped; after 30 more, 40 since the load, the same lookup
  // loads the fonts again.
  FcFini();
  platform_.clock += 10;
  FcPattern *request = Family("Alpha Sans");
  FcResult code = FcResultTypeMismatch;
  EXPECT_EQ(FcFontMatch(nullptr, request, &code), nullptr) << "too soon to reload";
  EXPECT_EQ(code, FcResultNoMatch);
  EXPECT_EQ(SortedFile("Alpha Sans"), "<none>");
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  platform_.clock += 30;
  EXPECT_EQ(MatchedFile("Alpha Sans", 80), "alpha.ttf");
  FcPatternDestroy(request);
}

TEST_F(LoadedCatalogue, FailedLoadGivesNoMatchAndLeaksNothing) {
  FcPattern *request = Family("Alpha Sans");
  FcResult code = FcResultTypeMismatch;
  FcPattern *found = nullptr;
  vmtest::ForEachAllocFailure(
      [&] {
        // Without this, the runs after the first successful load would come too soon to reload,
        // and would report no match whatever the allocations did. The FcFini in the check is the
        // other half: it makes each run start from nothing.
        FcState().load_time = 0;
        code = FcResultTypeMismatch;
      },
      [&] { found = FcFontMatch(nullptr, request, &code); },
      [&](long n, bool failed) {
        EXPECT_EQ(code, found ? FcResultMatch : FcResultNoMatch) << "failing allocation " << n;
        if (!failed) {
          EXPECT_NE(found, nullptr);
        }
        FcPatternDestroy(found);
        FcFini();
      });
  FcPatternDestroy(request);
}

// A sort that cannot start the library gives no set and "no match"; one
// that starts it gives the face or an empty set, as matching does.
TEST_F(LoadedCatalogue, FailedLoadGivesNoSortAndLeaksNothing) {
  FcPattern *request = Family("Alpha Sans");
  FcResult code = FcResultTypeMismatch;
  FcFontSet *set = nullptr;
  // Remembers whether any run gave null. Null means that the library didn't start, an empty set
  // that it started but found no face, and the code is the same for both, so the end of the test
  // makes sure the first kind did occur.
  bool saw_null = false;
  vmtest::ForEachAllocFailure(
      [&] {
        FcState().load_time = 0;
        code = FcResultTypeMismatch;
      },
      [&] { set = FcFontSort(nullptr, request, FcFalse, nullptr, &code); },
      [&](long n, bool failed) {
        saw_null = saw_null || !set;
        const bool matched = set && set->nfont == 1;
        EXPECT_EQ(code, matched ? FcResultMatch : FcResultNoMatch) << "failing allocation " << n;
        if (!failed) {
          EXPECT_TRUE(matched);
        }
        FcFontSetDestroy(set);
        FcFini();
      });
  EXPECT_TRUE(saw_null) << "some failure stops the start itself";
  FcPatternDestroy(request);
}

TEST_F(LoadedCatalogue, RecordsFromTheCacheMatchAlike) {
  ASSERT_TRUE(FcInit());
  FcFini();
  // Moves well past the wait before a reload, so that the second start does load.
  platform_.clock += 60;
  ASSERT_TRUE(FcInit());  // every record now comes from the cache profile
  EXPECT_EQ(MatchedFile("alpha sans", 200), "alpha-bold.ttf");
  EXPECT_EQ(MatchedFile("alpha sans", 80), "alpha.ttf");
  EXPECT_EQ(ListedFiles("Beta"), std::vector<std::string>{"beta.ttf"});
}

TEST_F(LoadedCatalogue, ListingAfterShutdownReloadsOnlyWhenStale) {
  ASSERT_TRUE(FcInit());
  FcFini();
  platform_.clock += 10;
  // Too soon gives an empty set and not a null one, which ListedFiles would have shown as
  // "<null>".
  EXPECT_EQ(ListedFiles(nullptr), std::vector<std::string>{}) << "too soon to reload";
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  platform_.clock += 30;
  EXPECT_EQ(ListedFiles(nullptr).size(), 3u);
}

TEST_F(LoadedCatalogue, FailedLoadGivesNoSetAndLeaksNothing) {
  FcPattern *request = Family(nullptr);
  bool saw_null = false;
  FcFontSet *set = nullptr;
  vmtest::ForEachAllocFailure([] { FcState().load_time = 0; },
                              [&] { set = FcFontList(nullptr, request, nullptr); },
                              [&](long, bool failed) {
                                saw_null = saw_null || !set;
                                if (set) {
                                  // A load or listing cut short may give fewer faces, but never
                                  // more than the three registered.
                                  EXPECT_LE(set->nfont, 3);
                                  if (!failed) {
                                    EXPECT_EQ(set->nfont, 3);
                                  }
                                }
                                FcFontSetDestroy(set);
                                FcFini();
                              });
  EXPECT_TRUE(saw_null) << "some failure stops the load itself";
  FcPatternDestroy(request);
}

}  // namespace
