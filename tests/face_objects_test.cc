// Objects the compat copy answers beyond the pattern record: the booleans
// every catalogued face answers alike ("scalable", "variable").
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_catalogue.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::PatternPtr;
using vmtest::U;

struct ConstantCase {
  const char *object;
  FcBool every_face;
};
constexpr ConstantCase kConstants[] = {{FC_SCALABLE, FcTrue}, {FC_VARIABLE, FcFalse}};

// Every pattern answers them, a new one and a listed face alike; the
// value every face has is accepted by each adder and changes nothing, the
// other one is refused and leaves the pattern as it was.
TEST(ConstantObjects, AnswerTheValueOfEveryFaceAndRefuseTheOther) {
  vmtest::FixtureCatalogue fonts{{"Alpha", "Regular"}, {"Beta", "Bold"}};
  PatternPtr everything;
  FcFontSet *listed = FcFontList(nullptr, everything.get(), nullptr);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->nfont, 2);
  for (const ConstantCase &c : kConstants) {
    SCOPED_TRACE(c.object);
    for (FcPattern *p : {everything.get(), listed->fonts[0], listed->fonts[1]}) {
      FcBool b = 7;
      ASSERT_EQ(FcPatternGetBool(p, c.object, 0, &b), FcResultMatch);
      EXPECT_EQ(b, c.every_face);
    }
    PatternPtr p;
    PatternPtr before(FcPatternDuplicate(p.get()));
    EXPECT_TRUE(FcPatternAddBool(p.get(), c.object, c.every_face));
    EXPECT_FALSE(FcPatternAddBool(p.get(), c.object, !c.every_face));
    FcValue v{};
    v.type = FcTypeBool;
    v.u.b = c.every_face;
    EXPECT_TRUE(FcPatternAdd(p.get(), c.object, v, FcTrue));
    EXPECT_TRUE(FcPatternAddWeak(p.get(), c.object, v, FcFalse));
    v.u.b = !c.every_face;
    EXPECT_FALSE(FcPatternAdd(p.get(), c.object, v, FcTrue));
    EXPECT_TRUE(FcPatternEqual(p.get(), before.get()));
    FcBool b = 7;
    ASSERT_EQ(FcPatternGetBool(p.get(), c.object, 0, &b), FcResultMatch);
    EXPECT_EQ(b, c.every_face);
    EXPECT_EQ(FcPatternGetBool(p.get(), c.object, 1, &b), FcResultNoId);
    EXPECT_EQ(FcPatternGetBool(p.get(), c.object, 0, nullptr), FcResultNoMatch);
    EXPECT_FALSE(FcPatternAddBool(nullptr, c.object, c.every_face));
    EXPECT_EQ(FcPatternGetBool(nullptr, c.object, 0, &b), FcResultNoMatch);
  }
  FcFontSetDestroy(listed);
}

// Only those: other objects the record has no field for stay refused, and
// so does a null name.
TEST(ConstantObjects, OtherObjectsStayRefused) {
  PatternPtr p;
  for (const char *object : {"color", "Scalable", "scalable ", "", (const char *)nullptr}) {
    SCOPED_TRACE(object ? object : "(null)");
    FcBool b = 7;
    EXPECT_FALSE(FcPatternAddBool(p.get(), object, FcTrue));
    EXPECT_FALSE(FcPatternAddBool(p.get(), object, FcFalse));
    EXPECT_EQ(FcPatternGetBool(p.get(), object, 0, &b), FcResultNoMatch);
    EXPECT_EQ(b, 7);
  }
}

// ghostscript's request for the outline faces lists every face; a request
// for a value no face has cannot be built (or parsed), so nothing is listed.
TEST(ConstantObjects, BuiltRequestsListEveryFaceOrNothing) {
  vmtest::FixtureCatalogue fonts{{"Alpha", "Regular"}, {"Beta", "Bold"}, {"Gamma", "Italic"}};
  struct Case {
    FcBool scalable, variable;
    int listed;  // -1: no pattern
  } cases[] = {{FcTrue, FcFalse, 3}, {FcFalse, FcFalse, -1}, {FcTrue, FcTrue, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.scalable << c.variable);
    PatternPtr request(FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, FC_SCALABLE,
                                      FcTypeBool, c.scalable, FC_VARIABLE, FcTypeBool, c.variable,
                                      (char *)nullptr));
    ASSERT_EQ(request.get() == nullptr, c.listed < 0);
    FcObjectSet *os =
        FcObjectSetBuild(FC_FILE, FC_OUTLINE, FC_FAMILY, FC_WEIGHT, FC_SLANT, (char *)nullptr);
    FcFontSet *set = FcFontList(nullptr, request.get(), os);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nfont, c.listed < 0 ? 0 : c.listed);
    FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
  }
  // The name parser knows "scalable" (not "variable", which it skips as
  // every object outside its table).
  for (const char *name : {"Alpha:scalable", "Alpha:scalable=true"}) {
    PatternPtr parsed(FcNameParse(U(name)));
    EXPECT_NE(parsed.get(), nullptr) << name;
  }
  PatternPtr parsed(FcNameParse(U("Alpha:scalable=false")));
  EXPECT_EQ(parsed.get(), nullptr);
}

}  // namespace
