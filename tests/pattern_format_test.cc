// FcPatternFormat of the compat copy.
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_catalogue.hh"
#include "support/handed_out_strings.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::C;
using vmtest::PatternPtr;
using vmtest::U;

// What Format is expected to give for a refused format, which lets the tables list errors as text
// beside the successes.
const char kNull[] = "(null)";

std::string Format(FcPattern *p, const char *format) {
  return vmtest::TakeString(FcPatternFormat(p, U(format)));
}

TEST(PatternFormat, WritesTheDirectives) {
  PatternPtr p(FcNameParse(U("DejaVu Sans-12:style=Book:weight=bold:antialias=false")));
  // Padding counts characters: "DejaVu Sans" has 11, so a width of 20 adds 9 spaces, on the left,
  // or on the right with a minus sign. A width of 3 cuts nothing off. A condition without a second
  // branch gives nothing when its object is unset. After the C++ escapes, a backslash before %
  // keeps the directive as plain text.
  struct Case {
    const char *format;
    const char *text;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"%{family}, %{style}", "DejaVu Sans, Book"},
      {"%{weight}/%{size}/%{antialias}/%{hinting}", "200/12/false/"},
      {"%{family[0]}|%{family[1]}|", "DejaVu Sans||"},
      // Unset and unknown objects are empty.
      {"[%{file}%{pixelsize}%{foundry}]", "[]"},
      {"[%20{family}]", "[         DejaVu Sans]"},
      {"[%-20{family}]", "[DejaVu Sans         ]"},
      {"[%3{family}]", "[DejaVu Sans]"},
      {"%{?style{has %{style}}{none}} %{?file{has file}{no file}}", "has Book no file"},
      {"%{?pixelsize{yes}}.", "."},
      {"%{=unparse}", "DejaVu Sans-12:style=Book:weight=bold:antialias=false"},
      {"%{=fclist}", "DejaVu Sans:style=Book"},
      {"100%% \\%{family} \\\\", "100% %{family} \\"},
      // Errors: unknown directives and forms, braces left open.
      {"%d", kNull},
      {"%{=nosuch}", kNull},
      {"%{family", kNull},
      {"%{?family{yes}", kNull},
      {"%{?family}", kNull},
      {"%{family[x]}", kNull},
      {"%99999{family}", kNull},
      {"trailing %", kNull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(p.get(), c.format), c.text);
  }
}

// Numbers as a reader expects them: 10, not 1e+01.
TEST(PatternFormat, WritesRoundNumbersPlainly) {
  // 1000 must stay in plain digits, while 3e15 may keep its exponent.
  struct Case {
    const char *name, *text;
  } cases[] = {
      {"Sans-10:pixelsize=20", "10/20"},
      {"Sans-10.5:pixelsize=1000", "10.5/1000"},
      {"Sans-0.25:pixelsize=3e15", "0.25/3e+15"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PatternPtr p(FcNameParse(U(c.name)));
    EXPECT_EQ(Format(p.get(), "%{size}/%{pixelsize}"), c.text);
  }
}

TEST(PatternFormat, ListsAMatchedFaceWithItsFile) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Serif", "Italic"}};
  PatternPtr request(FcNameParse(U("DejaVu Serif:italic")));
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  ASSERT_NE(match.get(), nullptr);
  // The file and ": " come first when the pattern has a file. The same directive on a parsed name,
  // in the table above, starts with the family.
  EXPECT_EQ(Format(match.get(), "%{=fclist}"), "/fixture/0.ttf: DejaVu Serif:style=Italic");
  EXPECT_EQ(Format(match.get(), "%{index}"), "0");
}

TEST(PatternFormat, RefusesDeepNestingAndNullArguments) {
  PatternPtr p(FcNameParse(U("Sans")));
  std::string deep, shallow;
  // Each level opens two braces and is closed by two, so the text is well formed and depth alone
  // is the reason to refuse it. Family is set, so the branches are entered. 40 levels are too many
  // and 8 must work, so a changed limit has to stay between them.
  for (int i = 0; i < 40; i++) deep += "%{?family{";
  for (int i = 0; i < 40; i++) deep += "}}";
  for (int i = 0; i < 8; i++) shallow += "%{?family{";
  shallow += "x";
  for (int i = 0; i < 8; i++) shallow += "}}";
  EXPECT_EQ(Format(p.get(), deep.c_str()), kNull);
  EXPECT_EQ(Format(p.get(), shallow.c_str()), "x");
  EXPECT_EQ(FcPatternFormat(nullptr, U("x")), nullptr);
  EXPECT_EQ(FcPatternFormat(p.get(), nullptr), nullptr);
}

TEST(PatternFormat, RunsOutOfMemoryCleanly) {
  PatternPtr p(FcNameParse(U("Sans-12:bold")));
  // Combines padding, a condition with a directive nested in it, and both whole-pattern forms, so
  // that failures strike in different parts of the formatter. The result must be the full text or
  // null.
  const char *format = "%-30{family}%{?weight{%{=unparse}}{no}}%{=fclist}";
  vmtest::ExpectWholeOrNullWhenMemoryRunsOut([&] { return FcPatternFormat(p.get(), U(format)); });
}

}  // namespace
