// The face coverage that FcPatternGetCharSet gives a matched pattern, and
// the tests of a set, in the compat copy.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "lang/charset.hh"
#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::PatternPtr;
using vmtest::U;

// A catalogue of one face whose file covers `chars`, and its match.
class OneFace {
 public:
  explicit OneFace(const std::vector<uint32_t> &chars) {
    vmtest::FaceSpec spec;
    spec.family = "Covered";
    spec.chars = chars;
    EXPECT_TRUE(vmtest::WriteFile(home_.path("covered.ttf"), vmtest::BuildFont(spec)));
    FcStrCopyBounded(fonts_.entry(0)->path, kEntryPathSize, home_.path("covered.ttf").c_str());
    PatternPtr request(FcNameParse(U("Covered")));
    FcResult result;
    match_ = FcFontMatch(nullptr, request.get(), &result);
  }
  ~OneFace() { FcPatternDestroy(match_); }
  FcPattern *match() const { return match_; }
  const std::string &dir() const { return home_.dir(); }

 private:
  vmtest::ScopedHome home_;
  vmtest::FixtureCatalogue fonts_{{"Covered", "Regular"}};
  FcPattern *match_;
};

TEST(FaceCharSet, IsTheCoverageOfTheFace) {
  OneFace face({'A', 'B', 0x4E00, 0x1F600});
  ASSERT_NE(face.match(), nullptr);
  FcCharSet *cs = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &cs), FcResultMatch);
  struct Case {
    FcChar32 ucs4;
    FcBool covered;
  } cases[] = {{'A', FcTrue},     {'B', FcTrue},     {0x1F600, FcTrue}, {0x4E00, FcTrue},
               {'C', FcFalse},    {'@', FcFalse},    {0x4E01, FcFalse}, {0x1F601, FcFalse},
               {0, FcFalse},      {0x1000041, FcFalse}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ucs4);
    EXPECT_EQ(FcCharSetHasChar(cs, c.ucs4), c.covered);
  }
  // Kept: the same set again, which a client's destroy leaves alone.
  FcCharSetDestroy(cs);
  FcCharSet *again = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &again), FcResultMatch);
  EXPECT_EQ(again, cs);
  EXPECT_TRUE(FcCharSetHasChar(again, 'A'));
  // A duplicate shares the face, and so the set.
  PatternPtr copy(FcPatternDuplicate(face.match()));
  ASSERT_EQ(FcPatternGetCharSet(copy.get(), FC_CHARSET, 0, &again), FcResultMatch);
  EXPECT_EQ(again, cs);
}

// The face's set and the one the charset text form describes are alike.
TEST(FaceCharSet, AgreesWithTheTextForm) {
  OneFace face({'A'});
  FcCharSet *from_face = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &from_face), FcResultMatch);
  FcCharSet *parsed = FcNameParseCharSet(U("   !!!!$     "));
  ASSERT_NE(parsed, nullptr);
  EXPECT_TRUE(FcCharSetHasChar(parsed, 'A'));
  EXPECT_FALSE(FcCharSetHasChar(parsed, 'B'));
  FcValue a{}, b{};
  a.type = b.type = FcTypeCharSet;
  a.u.c = from_face;
  b.u.c = parsed;
  EXPECT_TRUE(FcValueEqual(a, b));
  FcCharSetDestroy(parsed);
  FcCharSetDestroy(nullptr);
  EXPECT_FALSE(FcCharSetHasChar(nullptr, 'A'));
}

TEST(FaceCharSet, ArgumentsThatGiveNoSet) {
  OneFace face({'A'});
  FcCharSet *cs = nullptr;
  PatternPtr unmatched(FcNameParse(U("Covered")));
  EXPECT_EQ(FcPatternGetCharSet(unmatched.get(), FC_CHARSET, 0, &cs), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 1, &cs), FcResultNoId);
  EXPECT_EQ(FcPatternGetCharSet(face.match(), FC_FAMILY, 0, &cs), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetCharSet(nullptr, FC_CHARSET, 0, &cs), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(cs, nullptr);
}

// A face whose file went away covers nothing, and the pattern's set
// outlives the library's catalogue.
TEST(FaceCharSet, MissingFileCoversNothingAndSetOutlivesFini) {
  OneFace face({'A'});
  ASSERT_EQ(unlink((face.dir() + "/covered.ttf").c_str()), 0);
  FcCharSet *cs = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &cs), FcResultMatch);
  EXPECT_FALSE(FcCharSetHasChar(cs, 'A'));
  FcFini();
  FcCharSet *after = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &after), FcResultMatch);
  EXPECT_EQ(after, cs);
}

TEST(FaceCharSet, RunsOutOfMemoryCleanly) {
  std::unique_ptr<OneFace> face;
  FcCharSet *cs = nullptr;
  FcResult result = FcResultNoMatch;
  vmtest::ForEachAllocFailure(
      [&] { face.reset(new OneFace({'A', 0x4E00, 0x1F600})); },
      [&] { result = FcPatternGetCharSet(face->match(), FC_CHARSET, 0, &cs); },
      [&](long n, bool failed) {
        if (result == FcResultMatch) {
          EXPECT_TRUE(FcCharSetHasChar(cs, 0x4E00)) << n;
        } else {
          EXPECT_TRUE(failed) << n;
          EXPECT_EQ(result, FcResultOutOfMemory) << n;
        }
        face.reset();
      });
}

}  // namespace
