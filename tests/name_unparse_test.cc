// FcNameUnparse, FcStrFree and FcGetVersion of the compat copy.
#include <dirent.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_catalogue.hh"
#include "support/handed_out_strings.hh"
#include "support/hermetic.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::C;
using vmtest::PatternPtr;
using vmtest::U;

std::string Unparse(FcPattern *p) { return vmtest::TakeString(FcNameUnparse(p)); }

TEST(NameUnparse, WritesTheNameOfEachParsedPattern) {
  struct Case {
    const char *name;
    const char *unparsed;
  } cases[] = {
      {"", ""},
      {"Sans-12:bold", "Sans-12:weight=bold"},
      {"Sans:weight=99:slant=italic", "Sans:slant=italic:weight=99"},
      {"Sans-10.5:pixelsize=14.25:hintstyle=hintslight:rgba=bgr",
       "Sans-10.5:pixelsize=14.25:hintstyle=hintslight:rgba=bgr"},
      {"Mono:spacing=mono:antialias=false:embolden:autohint=1",
       "Mono:spacing=mono:antialias=false:embolden=true:autohint=true"},
      // Escapes where the parser would split: dash, comma, colon, backslash.
      {"Fira\\-Code\\,x\\:y\\\\z", "Fira\\-Code\\,x\\:y\\\\z"},
      {"Sans:style=Bold\\:Oblique\\,Wide", "Sans:style=Bold\\:Oblique\\,Wide"},
      // A size the leading form cannot carry goes in an element.
      {"Sans:size=-3", "Sans:size=-3"},
      {"Sans:size=1e-5", "Sans:size=1e-05"},
      // Round sizes without an exponent, huge ones with one.
      {"Sans-10:pixelsize=20", "Sans-10:pixelsize=20"},
      {"Sans-100:pixelsize=1200", "Sans-100:pixelsize=1200"},
      {"Sans:pixelsize=1e20", "Sans:pixelsize=1e+20"},
      // An empty family cannot lead a name.
      {":family=:style=", ":family=:style="},
      // What a name cannot carry is not written.
      {"Sans:lang=ja:charset=20:matrix=1 0 0 1", "Sans"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PatternPtr p(FcNameParse(U(c.name)));
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(Unparse(p.get()), c.unparsed);
  }
}

// FcNameParse(FcNameUnparse(p)) equals p, and writes the same name again,
// for every input of the name parser's fuzz corpus that parses.
TEST(NameUnparse, RoundTripsTheNameParserCorpus) {
  std::string dir = std::string(getenv("VORMASK_SOURCE_DIR")) + "/fuzz/corpus/name_parse";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int parsed = 0;
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string name = vmtest::ReadFile(dir + "/" + e->d_name);
    SCOPED_TRACE(name);
    PatternPtr p(FcNameParse(U(name.c_str())));
    if (!p.get()) continue;
    parsed++;
    std::string text = Unparse(p.get());
    PatternPtr back(FcNameParse(U(text.c_str())));
    ASSERT_NE(back.get(), nullptr) << text;
    EXPECT_TRUE(FcPatternEqual(p.get(), back.get())) << text;
    EXPECT_EQ(Unparse(back.get()), text);
  }
  closedir(d);
  EXPECT_GT(parsed, 10);
}

// A matched pattern is written with its face's family and style.
TEST(NameUnparse, WritesTheFaceOfAMatchedPattern) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Bold"}};
  PatternPtr request(FcNameParse(U("DejaVu Sans:bold")));
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  ASSERT_NE(match.get(), nullptr);
  std::string text = Unparse(match.get());
  EXPECT_EQ(text.rfind("DejaVu Sans:style=Bold:", 0), 0u) << text;
}

TEST(NameUnparse, RefusesNullAndRunsOutOfMemoryCleanly) {
  EXPECT_EQ(FcNameUnparse(nullptr), nullptr);
  FcStrFree(nullptr);
  PatternPtr p(FcNameParse(U("Some Family-12:style=Book:weight=bold:pixelsize=3.5")));
  vmtest::ExpectWholeOrNullWhenMemoryRunsOut([&] { return FcNameUnparse(p.get()); });
}

TEST(NameUnparse, VersionIsTheDocumentedOne) {
  EXPECT_EQ(FcGetVersion(), 21400);
  EXPECT_EQ(FcGetVersion(), FC_VERSION);
}

}  // namespace
