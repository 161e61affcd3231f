#include <limits.h>
#include <math.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/match_index.hh"
#include "query/match.hh"
#include "query/match_explain.hh"
#include "pattern/pattern.hh"
#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/match_recorder.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::FaceRow;
using vmtest::FixtureCatalogue;

// Rows count from 0, so -1 can stand for no face both in the expected column and in what MatchRow
// returns.
constexpr int kNone = -1;

// What a test asks for.  A null family leaves "family" unset.
struct Request {
  // Null and the empty string are different requests: null skips the exact pass, while an empty
  // name can match an empty family and after that accepts every face.
  const char *family;
  int weight;
  int slant;
  // A value of 100 sends the request to the Courier alias once the exact family has failed, or at
  // once when no family is set.
  int spacing;
  // Kept as FcBool and not bool, so that a case can pass 2 and show that it counts as true.
  FcBool outline;
};

// The defaults ask for an upright regular face, so cases that are about the family alone need not
// spell out weight and slant.
Request Ask(const char *family, int weight = FC_WEIGHT_REGULAR, int slant = FC_SLANT_ROMAN) {
  return Request{family, weight, slant, 0, FcTrue};
}

// Builds on Ask, so only the spacing differs from a plain request. A null family passes through
// and leaves the spacing as the one thing to go by.
Request Mono(const char *family) {
  Request r = Ask(family);
  r.spacing = FC_MONO;
  return r;
}

// The caller owns the returned pattern and must destroy it. Null comes back if the pattern cannot
// be created.
FcPattern *MakeRequest(const Request &r) {
  FcPattern *p = FcPatternCreate();
  if (!p) return nullptr;
  // Adding nothing for a null family keeps it unset, which the matcher tells apart from an empty
  // name.
  if (r.family) FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)r.family);
  FcPatternAddInteger(p, FC_WEIGHT, r.weight);
  FcPatternAddInteger(p, FC_SLANT, r.slant);
  FcPatternAddBool(p, FC_OUTLINE, r.outline);
  p->spacing = r.spacing;  // no accessor is promised for it
  return p;
}

// Runs one match on a fixture and gives the chosen row (kNone when no
// pattern came back), checking that the result code agrees.
int MatchRow(const FixtureCatalogue &fonts, const Request &r) {
  FcPattern *request = MakeRequest(r);
  EXPECT_NE(request, nullptr);
  // Seeded with a code that neither outcome below expects, so a match that forgets to write its
  // result fails the check.
  FcResult code = FcResultTypeMismatch;
  FcPattern *found = FcFontMatch(nullptr, request, &code);
  // The row is found through the link to the entry, so it has to be read before the pattern is
  // destroyed.
  int row = found ? fonts.RowOf(found->entry) : kNone;
  EXPECT_EQ(code, found ? FcResultMatch : FcResultNoMatch);
  if (found) {
    EXPECT_NE(row, kNone) << "the result links to no fixture entry";
  }
  // On a miss this is called with null, which the helper relies on FcPatternDestroy to accept.
  FcPatternDestroy(found);
  FcPatternDestroy(request);
  return row;
}

// Many cases name these rows by number: 0 regular, 1 bold, 2 italic, 3 bold italic. Reordering
// them would break the expected columns and the per-candidate scores further down.
const std::vector<FaceRow> kArial = {
    {"Arial", "Regular"}, {"Arial", "Bold"}, {"Arial", "Italic"}, {"Arial", "Bold Italic"}};

// Longer than any entry family can be.
const std::string kLongFamily(200, 'c');

// One request against one catalogue. The order of rows matters, both because expected is an index
// into them and because ties can fall to the earlier face.
struct MatchCase {
  const char *what;
  std::vector<FaceRow> rows;
  Request request;
  int expected;
};

// A fitting weight scores 2 and a fitting slant 1, so for weight 200 and slant 100 a Bold face
// scores 2 and beats an Italic with 1. Below 75 a light keyword is wanted, above 100 a heavy one,
// and between them neither. Equal scores can be settled by distance: asked for 80, Bold is 120
// away and Black 130, so Bold wins in either order. The INT_MIN case needs care with that
// distance, as 50 minus INT_MIN does not fit in an int.
const MatchCase kMatchCases[] = {
    // Weight and slant within one family.
    {"arial bold", kArial, Ask("arial", 200, 0), 1},
    {"arial bold italic", kArial, Ask("arial", 200, 100), 3},
    {"arial italic", kArial, Ask("arial", 80, 100), 2},
    {"arial regular", kArial, Ask("arial", 80, 0), 0},
    {"family compared ignoring case", kArial, Ask("ARIAL", 80, 100), 2},
    {"equal scores go to the nearer weight",
     {{"Arial", "Bold"}, {"Arial", "Black"}}, Ask("Arial", 80, 0), 0},
    {"equal scores go to the nearer weight, reversed",
     {{"Arial", "Black"}, {"Arial", "Bold"}}, Ask("Arial", 80, 0), 1},
    {"a light request takes book over bold whatever the order",
     {{"X", "Bold"}, {"X", "Book"}}, Ask("X", 50, 0), 1},
    {"equally near faces keep the earlier one",
     {{"X", "Book"}, {"X", "Regular"}}, Ask("X", 50, 0), 0},
    {"a perfect score ends the walk before a nearer face",
     {{"X", "Medium"}, {"X", "Regular"}}, Ask("X", 80, 0), 0},
    {"unset weight counts as light",
     {{"Arial", "Regular"}, {"Arial", "Light"}}, Ask("Arial", 0, 0), 1},
    {"weight below 75 takes thin", {{"X", "Regular"}, {"X", "Thin"}}, Ask("X", 50, 0), 1},
    {"weight below 75 takes hairline",
     {{"X", "Regular"}, {"X", "Hairline"}}, Ask("X", 74, 0), 1},
    {"book and medium both fit weight 100",
     {{"X", "Book"}, {"X", "Medium"}}, Ask("X", 100, 0), 0},
    {"medium and book both fit weight 100",
     {{"X", "Medium"}, {"X", "Book"}}, Ask("X", 100, 0), 0},
    {"weight 75 avoids every weight keyword",
     {{"X", "Light"}, {"X", "Bold"}, {"X", "Book"}}, Ask("X", 75, 0), 2},
    {"weight 80 avoids thin, hairline, heavy and black",
     {{"X", "Thin"}, {"X", "Hairline"}, {"X", "Heavy"}, {"X", "Black"}, {"X", "Regular"}},
     Ask("X", 80, 0), 4},
    {"weight 180 takes semibold",
     {{"X", "Regular"}, {"X", "SemiBold"}}, Ask("X", 180, 0), 1},
    {"weight above 100 takes heavy", {{"X", "Regular"}, {"X", "Heavy"}}, Ask("X", 101, 0), 1},
    {"weight above 100 takes black in the exact pass",
     {{"X", "Regular"}, {"X", "Black"}}, Ask("X", 210, 0), 1},
    {"slant 100 without italic takes oblique", {{"X", "Oblique"}, {"X", "Regular"}},
     Ask("X", 80, 100), 0},
    {"slant 100 without italic takes oblique, reversed",
     {{"X", "Regular"}, {"X", "Oblique"}}, Ask("X", 80, 100), 1},
    {"slant 110 without oblique or italic keeps the upright nearest in weight",
     {{"X", "Bold"}, {"X", "Regular"}}, Ask("X", 80, 110), 1},
    {"the most extreme weight is nearest the heaviest face",
     {{"X", "Regular"}, {"X", "Bold"}, {"X", "Black"}}, Ask("X", INT_MAX, 100), 2},
    {"the least weight is nearest the thinnest face",
     {{"X", "Light"}, {"X", "Thin"}, {"X", "Italic"}}, Ask("X", INT_MIN, 100), 1},
    {"slant before weight among equal scores",
     {{"X", "Regular"}, {"X", "Bold Oblique"}}, Ask("X", 200, 100), 1},
    {"slant 1 takes italic", {{"X", "Oblique"}, {"X", "Italic"}}, Ask("X", 80, 1), 1},
    {"slant 110 takes oblique", {{"X", "Regular"}, {"X", "Oblique"}}, Ask("X", 80, 110), 1},
    {"slant 110 takes italic too", {{"X", "Regular"}, {"X", "Italic"}}, Ask("X", 80, 110), 1},
    {"slant 0 avoids oblique", {{"X", "Oblique"}, {"X", "Regular"}}, Ask("X", 80, 0), 1},
    {"negative slant counts as roman", {{"X", "Italic"}, {"X", "Regular"}}, Ask("X", 80, -5), 1},
    {"weight outranks slant",
     {{"X", "Italic"}, {"X", "Bold"}}, Ask("X", 200, 100), 1},

    // Outline gate.
    {"outline false matches nothing", kArial, Request{"Arial", 80, 0, 0, FcFalse}, kNone},
    {"any outline value but 0 is true", kArial, Request{"Arial", 80, 0, 0, 2}, 0},

    // Generic family aliases.
    {"sans finds Helvetica before substrings",
     {{"DejaVu Sans", "Regular"}, {"Helvetica", "Regular"}}, Ask("sans"), 1},
    {"a face of the generic family itself comes first",
     {{"Helvetica", "Regular"}, {"Sans", "Regular"}}, Ask("sans"), 1},
    {"only bold counts in the alias pass",
     {{"Helvetica", "Black"}, {"Helvetica", "Bold"}}, Ask("sans", 210, 0), 1},
    {"weight 100 wants no bold in the alias pass",
     {{"Helvetica", "Bold"}, {"Helvetica", "Regular"}}, Ask("sans", 100, 0), 1},
    {"weight 101 wants bold in the alias pass",
     {{"Helvetica", "Regular"}, {"Helvetica", "Bold"}}, Ask("sans", 101, 0), 1},
    {"light is not weighed in the alias pass",
     {{"Helvetica", "Light"}, {"Helvetica", "Regular"}}, Ask("sans", 0, 0), 0},
    {"spacing 100 takes Courier before Helvetica",
     {{"Helvetica", "Regular"}, {"Courier", "Regular"}}, Mono("sans"), 1},
    {"spacing 100 with no family takes Courier",
     {{"Helvetica", "Regular"}, {"Courier", "Bold"}}, Mono(nullptr), 1},
    {"spacing 100 still prefers the exact family",
     {{"Arial", "Regular"}, {"Courier", "Regular"}}, Mono("Arial"), 0},
    {"Times New Roman with one trailing blank",
     {{"Arial", "Regular"}, {"Times New Roman ", "Regular"}}, Ask("Times New Roman"), 1},
    {"serif finds the trailing-blank Times",
     {{"Arial", "Regular"}, {"Times New Roman ", "Regular"}}, Ask("serif"), 1},
    {"spacing 100 with an over-long family takes Courier",
     {{"Helvetica", "Regular"}, {"Courier", "Regular"}}, Mono(kLongFamily.c_str()), 1},
    {"no alias for other families",
     {{"Helvetica", "Regular"}, {"Courier", "Regular"}}, Ask("Fantasy"), kNone},

    // Partial family.
    {"partial family takes the best score over all families",
     {{"Arial", "Regular"}, {"Arial Narrow", "Bold"}}, Ask("Aria", 200, 0), 1},
    {"partial family, regular", {{"Arial Narrow", "Bold"}, {"Arial", "Regular"}}, Ask("aria"),
     1},
    {"partial pass weighs bold only",
     {{"Arial Black", "Black"}, {"Arial", "Bold"}}, Ask("rial", 210, 0), 1},
    {"weight 100 wants no bold in the partial pass",
     {{"Arial Narrow", "Bold"}, {"Arial Narrow", "Regular"}}, Ask("narrow", 100, 0), 1},
    {"weight 101 wants bold in the partial pass",
     {{"Arial Narrow", "Regular"}, {"Arial Narrow", "Bold"}}, Ask("narrow", 101, 0), 1},
    {"a longer name is no substring", kArial, Ask("Arial Narrow"), kNone},

    // Missing or empty family.
    {"empty family first finds an empty family",
     {{"Foo", "Regular"}, {"", "Bold"}}, Ask("", 80, 0), 1},
    {"empty family then accepts every face",
     {{"Foo", "Bold"}, {"Bar", "Italic"}, {"Baz", "Regular"}}, Ask("", 80, 0), 2},
    {"unset family matches nothing", kArial, Ask(nullptr), kNone},
    {"empty catalogue", {}, Ask("Arial"), kNone},
    {"miss", kArial, Ask("Verdana"), kNone},
};

// Empty because each case builds its own catalogue. The suite is instantiated once for each table.
class MatchTable : public testing::TestWithParam<MatchCase> {};

// The fixture is built from the case's rows before MatchRow runs, so that the returned index
// refers to those same rows.
TEST_P(MatchTable, ChoosesTheExpectedFace) {
  const MatchCase &c = GetParam();
  FixtureCatalogue fonts(c.rows);
  EXPECT_EQ(MatchRow(fonts, c.request), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Match, MatchTable, testing::ValuesIn(kMatchCases));

// Stand-ins: tried only where every pass found nothing, once per stand-in
// family in the platform's order, with the alias pass's tests.
const MatchCase kStandInCases[] = {
    {"monospace takes the first catalogued Courier stand-in",
     {{"DejaVu Sans Mono", "Book"}, {"Liberation Mono", "Regular"}}, Ask("monospace"), 1},
    {"the earlier stand-in wins, not the better score",
     {{"Liberation Mono", "Regular"}, {"Nimbus Mono PS", "Bold"}}, Ask("monospace", 80, 0), 1},
    {"the standard family asked for by name",
     {{"Liberation Sans", "Regular"}, {"Liberation Sans", "Bold"}}, Ask("Helvetica", 200, 0), 1},
    {"only bold is weighed among stand-ins",
     {{"Nimbus Sans", "Black"}, {"Nimbus Sans", "Bold"}}, Ask("sans", 210, 0), 1},
    {"slant is weighed among stand-ins",
     {{"Nimbus Sans", "Regular"}, {"Nimbus Sans", "Italic"}}, Ask("swiss", 80, 100), 1},
    {"serif takes Liberation Serif before Nimbus Roman",
     {{"Nimbus Roman", "Regular"}, {"Liberation Serif", "Regular"}}, Ask("serif"), 1},
    {"Times New Roman asked for by name",
     {{"DejaVu Serif", "Book"}, {"FreeSerif", "Regular"}}, Ask("times new roman"), 0},
    {"the Japanese Times family has stand-ins of its own",
     {{"IPAGothic", "Regular"}, {"IPAMincho", "Regular"}}, Ask("Times New Roman WT J"), 1},
    {"Courier asked for by name", {{"FreeMono", "Regular"}}, Ask("COURIER"), 0},
    {"OpenSymbol goes through Symbol Set", {{"Standard Symbols PS", "Regular"}},
     Ask("opensymbol"), 0},
    {"spacing 100 takes the Courier stand-ins",
     {{"Liberation Sans", "Regular"}, {"Liberation Mono", "Regular"}}, Mono("Nowhere"), 1},
    {"spacing 100 with an over-long family", {{"Liberation Mono", "Regular"}},
     Mono(kLongFamily.c_str()), 0},
    {"a stand-in family is compared ignoring case", {{"LIBERATION MONO", "Regular"}},
     Ask("monospace"), 0},
    {"a stand-in comes before a substring match",
     {{"Liberation Mono", "Regular"}, {"Liberation Sans", "Regular"}}, Mono("sans"), 0},
    {"a stand-in family must match whole", {{"Liberation Sans Narrow", "Regular"}},
     Ask("helvetica"), kNone},
    {"the dingbat alias has no stand-ins", {{"Nimbus Sans", "Regular"}}, Ask("zapf dingbats"),
     kNone},
    {"families without a row have no stand-ins", {{"Liberation Sans", "Regular"}},
     Ask("Fantasy"), kNone},
    {"no family, no stand-in", {{"Liberation Sans", "Regular"}}, Ask(nullptr), kNone},
    {"outline false stays no match", {{"Liberation Mono", "Regular"}},
     Request{"monospace", 80, 0, 0, FcFalse}, kNone},
    // Where the standard family itself is catalogued nothing changes.
    {"a Helvetica face wins over a better stand-in",
     {{"Liberation Sans", "Bold"}, {"Helvetica", "Regular"}}, Ask("sans", 200, 0), 1},
    {"a trailing-blank Times face wins over a stand-in",
     {{"Liberation Serif", "Regular"}, {"Times New Roman ", "Regular"}}, Ask("serif"), 1},
    {"a catalogue without any stand-in",
     {{"Arial", "Regular"}, {"Verdana", "Regular"}}, Ask("monospace"), kNone},
    {"a catalogue without any stand-in, serif",
     {{"Arial", "Regular"}, {"Verdana", "Regular"}}, Ask("serif"), kNone},
};

INSTANTIATE_TEST_SUITE_P(StandIn, MatchTable, testing::ValuesIn(kStandInCases));

// The explanation comes from the matcher itself: its winner is always the
// face FcFontMatch returns, and its account of each pass holds together.
class ExplainTable : public testing::TestWithParam<MatchCase> {};

// Runs the same request twice, once with a recorder and once without, and compares winner, linked
// entry and result code. Tracing must therefore not influence the choice.
TEST_P(ExplainTable, TraceAgreesWithTheMatch) {
  const MatchCase &c = GetParam();
  FixtureCatalogue fonts(c.rows);
  FcPattern *request = MakeRequest(c.request);
  vmtest::MatchRecorder recorder;
  FcResult traced_code = FcResultTypeMismatch, code = FcResultTypeMismatch;
  FcPattern *traced = FcFontMatchTraced(request, &traced_code, recorder.trace());
  FcPattern *plain = FcFontMatch(nullptr, request, &code);
  // Null on a miss, so the comparisons below also demand that the recorder saw no winner and that
  // the traced call returned nothing.
  const FcFontEntry *expected = plain ? plain->entry : nullptr;
  // The recorder describes the first contradiction it holds as text, so an empty string is the
  // passing answer.
  EXPECT_EQ(recorder.Inconsistency(), "") << c.what;
  EXPECT_EQ(recorder.Winner(), expected) << c.what;
  EXPECT_EQ(traced ? traced->entry : nullptr, expected) << c.what;
  EXPECT_EQ(traced_code, code) << c.what;
  // A refused request, such as one with outline false, ends before the passes start, so it has no
  // passes to account for.
  if (!plain && recorder.refusals.empty()) {
    // A miss accounts for every pass: skipped, or run without a winner.
    std::set<int> kinds(recorder.skipped.begin(), recorder.skipped.end());
    for (const vmtest::RecordedPass &p : recorder.passes) kinds.insert(p.info.kind);
    EXPECT_EQ(kinds.size(), 5u) << c.what;
  }
  FcPatternDestroy(traced);
  FcPatternDestroy(plain);
  FcPatternDestroy(request);
}

// Both tables are reused in full, so a case added to either one is checked against the trace as
// well.
INSTANTIATE_TEST_SUITE_P(Match, ExplainTable, testing::ValuesIn(kMatchCases));
INSTANTIATE_TEST_SUITE_P(StandIn, ExplainTable, testing::ValuesIn(kStandInCases));

// A renamed URW family answers under the earlier name asked for, and only
// when the face found is of that very family.
TEST(MatchResult, AnEarlierNameIsAnsweredForItsRenamedFamilyOnly) {
  // The answer uses the catalogued spelling of the earlier name, not the request's: nimbus sans l
  // comes back as Nimbus Sans L. Asking for Helvetica finds the same face but reports Nimbus Sans,
  // and a Liberation Sans found for Nimbus Sans L keeps its own name.
  struct Case {
    std::vector<FaceRow> rows;
    const char *asked;
    const char *family;
  } cases[] = {
      {{{"Nimbus Sans", "Regular"}}, "Nimbus Sans L", "Nimbus Sans L"},
      {{{"Nimbus Sans", "Regular"}}, "nimbus sans l", "Nimbus Sans L"},
      {{{"Nimbus Sans", "Regular"}}, "Helvetica", "Nimbus Sans"},
      {{{"Nimbus Sans", "Regular"}}, "Nimbus Sans", "Nimbus Sans"},
      {{{"Liberation Sans", "Regular"}}, "Nimbus Sans L", "Liberation Sans"},
      {{{"Nimbus Mono PS", "Bold"}}, "Nimbus Mono L", "Nimbus Mono L"},
  };
  for (const Case &c : cases) {
    FixtureCatalogue fonts(c.rows);
    FcPattern *request = MakeRequest(Ask(c.asked));
    FcPattern *found = FcFontMatch(nullptr, request, nullptr);
    // A fatal check, since the lines below dereference the result.
    ASSERT_NE(found, nullptr) << c.asked;
    FcChar8 *family = nullptr;
    ASSERT_EQ(FcPatternGetString(found, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ((const char *)family, c.family) << c.asked;
    // Only the reported family name changes. The link still leads to the entry as it stands in the
    // catalogue.
    EXPECT_EQ(found->entry, fonts.entry(0)) << c.asked;
    FcPatternDestroy(found);
    FcPatternDestroy(request);
  }
}

TEST(MatchExplain, NamesEachPassTried) {
  const std::vector<FaceRow> rows = {{"DejaVu Sans Mono", "Book"}, {"Liberation Sans", "Bold"}};
  // A story lists the passes in order. A pass that ran is written as its kind and the family it
  // looked for, a star marks the one that found the winner, and a leading hyphen marks a skipped
  // pass. For sans the exact name and Helvetica fail, then Nimbus Sans and TeX Gyre Heros, and
  // Liberation Sans ends the search, so no later pass appears.
  struct Case {
    Request request;
    const char *story;
  } cases[] = {
      {Ask("DejaVu Sans Mono"), "exact:DejaVu Sans Mono*"},
      {Ask("sans"),
       "exact:sans alias:Helvetica stand-in:Nimbus Sans stand-in:TeX Gyre Heros "
       "stand-in:Liberation Sans*"},
      {Ask("monospace"),
       "exact:monospace alias:Courier stand-in:Nimbus Mono PS stand-in:TeX Gyre Cursor "
       "stand-in:Liberation Mono stand-in:Cousine stand-in:DejaVu Sans Mono*"},
      {Ask("Fantasy"), "exact:Fantasy -alias -stand-in -postscript substring:Fantasy"},
      {Ask("DejaVuSansMono-Oblique"),
       "exact:DejaVuSansMono-Oblique -alias -stand-in postscript:DejaVu Sans Mono*"},
      {Ask("ArialMT"), "exact:ArialMT -alias -stand-in postscript:Liberation Sans*"},
      {Mono(nullptr),
       "-exact alias:Courier stand-in:Nimbus Mono PS stand-in:TeX Gyre Cursor "
       "stand-in:Liberation Mono stand-in:Cousine stand-in:DejaVu Sans Mono*"},
      {Ask(nullptr), "-exact -alias -stand-in -postscript -substring"},
      {Request{"sans", 80, 0, 0, FcFalse}, "refused:outline"},
  };
  for (const Case &c : cases) {
    FixtureCatalogue fonts(rows);
    FcPattern *request = MakeRequest(c.request);
    vmtest::MatchRecorder recorder;
    // The result itself is of no interest and is released at once. The story lives in the recorder
    // and can still be read.
    FcPatternDestroy(FcFontMatchTraced(request, nullptr, recorder.trace()));
    EXPECT_EQ(recorder.story, c.story);
    FcPatternDestroy(request);
  }
}

// Every face the pass accepts is a candidate, with its own tests, also
// after a perfect score has settled the winner.
TEST(MatchExplain, ReportsEveryCandidateWithItsTests) {
  // The four faces cover every combination of the two tests for a bold upright request.
  FixtureCatalogue fonts(kArial);
  FcPattern *request = MakeRequest(Ask("Arial", 200, 0));
  vmtest::MatchRecorder recorder;
  FcPatternDestroy(FcFontMatchTraced(request, nullptr, recorder.trace()));
  // The exact pass finds a winner, so no other pass may be recorded. The check is fatal because
  // the first pass is used below.
  ASSERT_EQ(recorder.passes.size(), 1u);
  const vmtest::RecordedPass &pass = recorder.passes[0];
  EXPECT_EQ(pass.info.weight.keywords, kStyleHeavyWords);
  // A true value asks for at least one keyword of the mask. The false one for slant asks that none
  // be present, because the request is upright.
  EXPECT_TRUE(pass.info.weight.want_any);
  EXPECT_EQ(pass.info.slant.keywords, kStyleSlantWords);
  EXPECT_FALSE(pass.info.slant.want_any);
  // Regular fails on weight and keeps 1 for slant, Bold earns 2 plus 1, Italic fails both, and
  // Bold Italic keeps only the 2 for weight.
  struct Seen {
    uint32_t position;
    bool weight_ok, slant_ok;
    int score;
  } expected[] = {{0, false, true, 1}, {1, true, true, 3}, {2, false, false, 0}, {3, true, false, 2}};
  // Fatal, as the loop indexes four candidates. Bold Italic has to be among them although Bold,
  // one row earlier, already has the full score.
  ASSERT_EQ(pass.candidates.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    const FcMatchCandidate &c = pass.candidates[i];
    EXPECT_EQ(c.entry, fonts.entry(i));
    EXPECT_EQ(c.position, expected[i].position);
    EXPECT_EQ(c.weight_ok, expected[i].weight_ok) << i;
    EXPECT_EQ(c.slant_ok, expected[i].slant_ok) << i;
    EXPECT_EQ(c.score, expected[i].score) << i;
  }
  EXPECT_EQ(pass.winner, fonts.entry(1));
  EXPECT_EQ(pass.best_score, 3);
  // The winner counts itself: 3 is reached by one face alone, which gives 1 and not 0.
  EXPECT_EQ(pass.ties, 1);
  FcPatternDestroy(request);
}

TEST(MatchExplain, KeywordMasksHaveNames) {
  EXPECT_STREQ(FcStyleKeywordName(kStyleBold), "BOLD");
  EXPECT_STREQ(FcStyleKeywordName(kStyleOblique), "OBLIQUE");
  // A name belongs to a single bit, so a mask of two keywords has none and gives null.
  EXPECT_EQ(FcStyleKeywordName(kStyleBold | kStyleItalic), nullptr);
  // Doubling the bit visits each single keyword in turn. The loop relies on kStyleOblique being
  // the highest of them, so a keyword added above it would go unchecked.
  for (uint32_t bit = 1; bit <= kStyleOblique; bit <<= 1)
    EXPECT_NE(FcStyleKeywordName(bit), nullptr) << bit;
}

// Every generic family name, in a catalogue that holds each alias family
// once, plus a face for every substring a generic name could hit.
TEST(MatchAlias, EveryGenericFamilyFindsItsAlias) {
  // The last two rows are decoys. Were the alias pass left out, sans would be found as a substring
  // of DejaVu Sans or of the long name, and the returned row would be 4 or 5 instead of 1.
  FixtureCatalogue fonts({{"Courier", "Regular"},
                          {"Helvetica", "Regular"},
                          {"Times New Roman", "Regular"},
                          {"Symbol Set", "Regular"},
                          {"DejaVu Sans", "Regular"},
                          {"Zapf Dingbats Sans Serif Monospace Swiss Helv OpenSymbol", "Regular"}});
  // The expected numbers are rows of the fixture above. Both spellings of the dingbat name lead to
  // DejaVu Sans in row 4, even though the long name in row 5 contains one of them.
  struct Case {
    const char *family;
    int expected;
  } cases[] = {
      {"monospace", 0},     {"MONOSPACE", 0},     {"swiss", 1},
      {"helv", 1},          {"sans-serif", 1},    {"sans", 1},
      {"Serif", 2},         {"tms rmn", 2},       {"times new roman", 2},
      {"opensymbol", 3},    {"zapfdingbats", 4},  {"zapf dingbats", 4},
  };
  for (const Case &c : cases) EXPECT_EQ(MatchRow(fonts, Ask(c.family)), c.expected) << c.family;
}

TEST(MatchDefaults, SubstitutedWeightPrefersRegularOverLight) {
  FixtureCatalogue fonts({{"Arial", "Light"}, {"Arial", "Regular"}});
  FcPattern *request = FcPatternCreate();
  FcPatternAddString(request, FC_FAMILY, (const FcChar8 *)"Arial");
  // The request has no weight yet, and an unset weight is treated as light, so the Light face in
  // row 0 wins.
  FcPattern *found = FcFontMatch(nullptr, request, nullptr);
  EXPECT_EQ(fonts.RowOf(found->entry), 0);
  FcPatternDestroy(found);
  // This changes the request in place by filling in its defaults, so it has to come after the
  // first match. The same pattern then prefers Regular.
  FcDefaultSubstitute(request);
  found = FcFontMatch(nullptr, request, nullptr);
  EXPECT_EQ(fonts.RowOf(found->entry), 1);
  FcPatternDestroy(found);
  FcPatternDestroy(request);
}

TEST(MatchResult, WeightAndSlantComeFromTheStyleName) {
  // The result knows two weights, 200 where the style contains the bold keyword and 80 otherwise.
  // Hence semibold gives 200 but Black gives 80. Where a style names both slants, italic wins over
  // oblique and gives 100.
  struct Case {
    const char *style;
    int weight;
    int slant;
  } cases[] = {
      {"Regular", 80, 0},          {"Bold", 200, 0},          {"Bold Oblique", 200, 110},
      {"Black", 80, 0},            {"Heavy", 80, 0},          {"Light", 80, 0},
      {"ExtraBold Italic", 200, 100}, {"Oblique", 80, 110},   {"Italic Oblique", 80, 100},
      {"semibold", 200, 0},
  };
  for (const Case &c : cases) {
    FixtureCatalogue fonts({{"Arial", c.style}});
    // No row expects the weight 210, so a result that merely echoed the request would fail.
    FcPattern *request = MakeRequest(Ask("Arial", 210, 110));
    FcPattern *found = FcFontMatch(nullptr, request, nullptr);
    ASSERT_NE(found, nullptr) << c.style;
    // Neither value can be a correct answer, so a getter that leaves its output alone is noticed.
    int weight = -1, slant = -1;
    EXPECT_EQ(FcPatternGetInteger(found, FC_WEIGHT, 0, &weight), FcResultMatch);
    EXPECT_EQ(FcPatternGetInteger(found, FC_SLANT, 0, &slant), FcResultMatch);
    EXPECT_EQ(weight, c.weight) << c.style;
    EXPECT_EQ(slant, c.slant) << c.style;
    FcPatternDestroy(found);
    FcPatternDestroy(request);
  }
}

TEST(MatchResult, CopiesFamilyPixelSizeAndSpacingButNotSize) {
  FixtureCatalogue fonts({{"Arial", "Bold"}});
  // Asked in lower case, so that the capital in the family checked below can only come from the
  // entry.
  FcPattern *request = MakeRequest(Ask("arial"));
  FcPatternAddDouble(request, FC_SIZE, 14.0);
  FcPatternAddDouble(request, FC_PIXEL_SIZE, 20.0);
  FcPatternAddBool(request, FC_HINTING, FcFalse);
  // Differs from the 0 that MakeRequest stored, which makes the copy into the result visible.
  request->spacing = 90;
  FcPattern *found = FcFontMatch(nullptr, request, nullptr);
  ASSERT_NE(found, nullptr);

  double pixel_size = 0, size = -1;
  EXPECT_EQ(FcPatternGetDouble(found, FC_PIXEL_SIZE, 0, &pixel_size), FcResultMatch);
  EXPECT_EQ(FcPatternGetDouble(found, FC_SIZE, 0, &size), FcResultMatch);
  EXPECT_EQ(pixel_size, 20.0);
  // The request's 14.0 is not carried over. The getter still reports a match and gives zero, so a
  // caller cannot tell from the code that no size was set.
  EXPECT_EQ(size, 0.0);
  EXPECT_EQ(found->spacing, 90);
  EXPECT_EQ(found->hinting, FcTrue) << "booleans keep their creation values";
  // The caller holds the only reference, so one destroy is enough to release the result.
  EXPECT_EQ(found->ref, 1);

  // The family is the entry's name, in the pattern's own copy.
  FcChar8 *family = nullptr;
  EXPECT_EQ(FcPatternGetString(found, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_STREQ((const char *)family, "Arial");
  // Different addresses show that the pattern does not borrow the entry's buffer.
  EXPECT_NE((const char *)family, fonts.entry(0)->family);
  // File and style are read through the link; the style is not copied.
  EXPECT_EQ(found->style, nullptr);
  FcChar8 *file = nullptr, *style = nullptr;
  EXPECT_EQ(FcPatternGetString(found, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_STREQ((const char *)file, "/fixture/0.ttf");
  EXPECT_EQ(FcPatternGetString(found, FC_STYLE, 0, &style), FcResultMatch);
  EXPECT_STREQ((const char *)style, "Bold");
  FcPatternDestroy(found);
  FcPatternDestroy(request);
}

TEST(MatchResult, NullRequestLeavesResultUnwritten) {
  FixtureCatalogue fonts(kArial);
  // Here the seed is the expected final value: a null request returns before the code is touched,
  // unlike an ordinary miss, which writes FcResultNoMatch.
  FcResult code = FcResultTypeMismatch;
  EXPECT_EQ(FcFontMatch(nullptr, nullptr, &code), nullptr);
  EXPECT_EQ(code, FcResultTypeMismatch) << "not written";
}

TEST(MatchResult, NullResultPointerIsAccepted) {
  FixtureCatalogue fonts(kArial);
  FcPattern *request = MakeRequest(Ask("Arial", 200, 0));
  // Passes no place for the code, once for a hit here and once for a refusal below, since both
  // paths would otherwise write one.
  FcPattern *found = FcFontMatch(nullptr, request, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(fonts.RowOf(found->entry), 1);
  FcPatternDestroy(found);
  // The request already holds a true outline value from MakeRequest, and the check below needs
  // this one to take its place.
  FcPatternAddBool(request, FC_OUTLINE, FcFalse);
  EXPECT_EQ(FcFontMatch(nullptr, request, nullptr), nullptr);
  FcPatternDestroy(request);
}

TEST(MatchResult, RequestIsNotChanged) {
  FixtureCatalogue fonts(kArial);
  // Aria equals no family and is found only as a substring, so the request passes through more
  // than the exact pass. The weight of 0 would show up as changed if the matcher filled in a
  // default.
  FcPattern *request = MakeRequest(Ask("Aria", 0, 0));
  // The copy is taken before the match and serves as the reference for the comparison afterwards.
  FcPattern *copy = FcPatternDuplicate(request);
  FcPatternDestroy(FcFontMatch(nullptr, request, nullptr));
  EXPECT_TRUE(FcPatternEqual(request, copy));
  // The result must not keep a reference to the request behind.
  EXPECT_EQ(request->ref, 1);
  FcPatternDestroy(copy);
  FcPatternDestroy(request);
}

TEST(MatchResult, FailedAllocationsLeakNothing) {
  FixtureCatalogue fonts(kArial);
  FcPattern *request = MakeRequest(Ask("Arial", 200, 100));
  FcResult code = FcResultTypeMismatch;
  FcPattern *found = nullptr;
  // The three callbacks reset the code, run the match and judge the outcome. The reset keeps a
  // code left by an earlier round from passing as a new one.
  vmtest::ForEachAllocFailure(
      [&] { code = FcResultTypeMismatch; }, [&] { found = FcFontMatch(nullptr, request, &code); },
      [&](long, bool) {
        // A result that does come back must be whole: the right face, row 3 for bold italic, and
        // its family name copied. A half-filled pattern is not an accepted outcome.
        if (found) {
          EXPECT_EQ(code, FcResultMatch);
          EXPECT_EQ(fonts.RowOf(found->entry), 3);
          FcChar8 *family = nullptr;
          EXPECT_EQ(FcPatternGetString(found, FC_FAMILY, 0, &family), FcResultMatch);
          EXPECT_STREQ((const char *)family, "Arial");
        } else {
          // Running out of memory is reported like an ordinary miss, with no pattern and no code
          // of its own.
          EXPECT_EQ(code, FcResultNoMatch);
        }
        // Each round's result is released here, or it would itself count as a leak.
        FcPatternDestroy(found);
      });
  FcPatternDestroy(request);
}

// Entry names may use the whole field but its terminator: 127 bytes.
TEST(MatchKeys, NamesFillingTheWholeField) {
  // The long run of one letter makes a substring search start many times in vain, as only the last
  // byte settles whether a request fits.
  const std::string full = std::string(126, 'q') + "z";
  const std::string shouted = std::string(126, 'Q') + "Z";
  // Dropping the first byte leaves 126 bytes that fit only at offset 1. Changing the last byte to
  // y fails at the very end, and one more byte makes the request longer than any entry name.
  struct Case {
    std::string request;
    bool equals;
    bool contains;
  } cases[] = {
      {full, true, true},
      {shouted, true, true},
      {full.substr(1), false, true},
      {full.substr(0, 126), false, true},
      {std::string(126, 'q') + "y", false, false},
      {full + "z", false, false},
      {"", false, true},
  };
  FixtureCatalogue fonts({{full, "Regular"}});
  const FcFontEntry *entry = fonts.entry(0);
  ASSERT_EQ(entry->keys.family_length, 127u);
  const FcMatchIndex *index = FcCurrentMatchIndex();
  ASSERT_NE(index, nullptr);
  for (const Case &c : cases) {
    FcFamilyKey key;
    FcFamilyKeyInit(&key, c.request.c_str());
    EXPECT_EQ(FcMatchIndexFind(*index, key) == 0, c.equals) << c.request.size();
    EXPECT_EQ(FcFamilyContains(entry->family, entry->keys, key), c.contains) << c.request.size();
    // The whole matcher is expected to follow contains and not equals, because the substring pass
    // picks up what the exact pass leaves. An empty request accepts every face, so it gives row 0
    // too.
    EXPECT_EQ(MatchRow(fonts, Ask(c.request.c_str())), c.contains ? 0 : kNone)
        << c.request.size();
  }
  // A keyword in the last bytes of a full style field still counts.
  FixtureCatalogue styled({{"F", std::string(123, 'x') + "bold"}});
  // With 123 filler bytes and four for the keyword the style is 127 bytes long, so the keyword
  // ends right before the terminator.
  EXPECT_EQ(styled.entry(0)->keys.style_flags, kStyleBold);
}

TEST(MatchKeys, FieldsWithoutTerminatorAreCut) {
  FixtureCatalogue fonts({{"F", "Regular"}});
  FcFontEntry *e = fonts.entry(0);
  // The entry is overwritten in place, terminator included. Its keys and the match index still
  // describe the old names after this, so both are renewed below before any match runs.
  memset(e->family, 'a', sizeof e->family);
  memset(e->style, 'b', sizeof e->style);
  // Only the last letter falls on the byte that is cut off, leaving BOL, which is no keyword.
  memcpy(e->style + sizeof e->style - 4, "BOLD", 4);
  FcMatchKeysInit(&e->keys, e->family, e->style);
  // Has to follow the new keys, so that the next match does not use an index made from the old
  // ones.
  fonts.DropMatchIndex();
  EXPECT_EQ(e->keys.family_length, kMatchKeyFamilySize - 1);
  // Exactly as large as the cut name and its terminator, so the fold has no room to write past the
  // limit.
  char folded[kMatchKeyFamilySize];
  EXPECT_EQ(FcFamilyFold(e->family, folded), kMatchKeyFamilySize - 1);
  EXPECT_EQ(folded[kMatchKeyFamilySize - 1], 0);
  EXPECT_EQ(e->keys.style_flags, 0u) << "the keyword lies past the cut";

  // A request too long for any entry finds nothing and copies nothing.
  std::string longer(300, 'a');
  EXPECT_EQ(MatchRow(fonts, Ask(longer.c_str())), kNone);
  // The cut family is still matched and copied within its bounds.
  FcPattern *request = MakeRequest(Ask("AAAA"));
  // Four letters in the other case are found as a substring of the long run, which leads the
  // matcher to copy the unterminated family.
  FcPattern *found = FcFontMatch(nullptr, request, nullptr);
  ASSERT_NE(found, nullptr);
  // The length can only be right if the copy stops at the cut and adds a terminator of its own.
  EXPECT_EQ(strlen((const char *)found->family), kMatchKeyFamilySize - 1);
  FcPatternDestroy(found);
  FcPatternDestroy(request);
}

}  // namespace
