// Objects the compat copy answers beyond the pattern record: the booleans
// every catalogued face answers alike ("scalable", "variable"), and the
// face's full name, read when first asked and kept with the catalogue.
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::PatternPtr;
using vmtest::U;
using vmtest::WinName;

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

// ---- fullname --------------------------------------------------------------

// A catalogue of one face written with `names` (family "Named" among
// them), and that face as listed.
class NamedFace {
 public:
  explicit NamedFace(const std::vector<vmtest::NameRecord> &names) {
    vmtest::FaceSpec spec;
    spec.names = names;
    EXPECT_TRUE(vmtest::WriteFile(home_.path("named.ttf"), vmtest::BuildFont(spec)));
    FcStrCopyBounded(fonts_.entry(0)->path, kEntryPathSize, home_.path("named.ttf").c_str());
    PatternPtr everything;
    listed_ = FcFontList(nullptr, everything.get(), nullptr);
  }
  ~NamedFace() { FcFontSetDestroy(listed_); }
  FcPattern *face() const { return listed_ && listed_->nfont == 1 ? listed_->fonts[0] : nullptr; }
  std::string file() const { return home_.path("named.ttf"); }

 private:
  vmtest::ScopedHome home_;
  vmtest::FixtureCatalogue fonts_{{"Named", "Bold"}};
  FcFontSet *listed_;
};

std::string FullName(FcPattern *p) {
  FcChar8 *s = nullptr;
  return FcPatternGetString(p, FC_FULLNAME, 0, &s) == FcResultMatch ? vmtest::C(s) : "(none)";
}

// Name 4 of the face's table, chosen as the family is (English without a
// LANG that prefers another language), or none.
TEST(FullName, IsNameFourOfTheFaceOrNone) {
  unsetenv("LANG");
  const std::string kGothic = "\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
  struct Case {
    const char *label;
    std::vector<vmtest::NameRecord> names;
    std::string fullname;
  } cases[] = {
      {"name 4", {WinName(1, "Named"), WinName(4, "Named Bold Full")}, "Named Bold Full"},
      {"English before Japanese",
       {WinName(1, "Named"), WinName(4, kGothic, 1041), WinName(4, "English Full")},
       "English Full"},
      {"no name 4", {WinName(1, "Named"), WinName(2, "Bold")}, "(none)"},
      {"an empty name 4 is none", {WinName(1, "Named"), WinName(4, "")}, "(none)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    NamedFace named(c.names);
    ASSERT_NE(named.face(), nullptr);
    EXPECT_EQ(FullName(named.face()), c.fullname);
    // Kept: the same string again, for a duplicate too, even once the
    // file is gone.
    FcChar8 *first = nullptr, *again = nullptr;
    FcResult result = FcPatternGetString(named.face(), FC_FULLNAME, 0, &first);
    ASSERT_EQ(unlink(named.file().c_str()), 0);
    PatternPtr copy(FcPatternDuplicate(named.face()));
    EXPECT_EQ(FcPatternGetString(copy.get(), FC_FULLNAME, 0, &again), result);
    EXPECT_EQ(again, first);
  }
}

TEST(FullName, ArgumentsThatGiveNone) {
  NamedFace named({WinName(1, "Named"), WinName(4, "Named Full")});
  ASSERT_NE(named.face(), nullptr);
  FcChar8 *s = nullptr;
  PatternPtr unlinked(FcNameParse(U("Named:bold")));
  EXPECT_EQ(FcPatternGetString(unlinked.get(), FC_FULLNAME, 0, &s), FcResultNoMatch);
  EXPECT_FALSE(FcPatternAddString(unlinked.get(), FC_FULLNAME, U("Named Full")));
  EXPECT_EQ(FcPatternGetString(named.face(), FC_FULLNAME, 1, &s), FcResultNoId);
  EXPECT_EQ(FcPatternGetString(named.face(), FC_FULLNAME, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetString(nullptr, FC_FULLNAME, 0, &s), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetString(named.face(), nullptr, 0, &s), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetString(named.face(), "fullnamelang", 0, &s), FcResultNoMatch);
  EXPECT_EQ(s, nullptr);
}

// The compat functions that write or keep objects treat it as the face's,
// like "file": written by FcPatternFormat, kept by a filter that names it,
// never unset, and not in a font name, which cannot carry it.
TEST(FullName, FormatFilterRemoveAndUnparseAgree) {
  NamedFace named({WinName(1, "Named"), WinName(2, "Bold"), WinName(4, "Named Full")});
  FcPattern *face = named.face();
  ASSERT_NE(face, nullptr);
  struct FormatCase {
    const char *format, *text;
  } formats[] = {{"%{fullname}", "Named Full"},
                 {"%{?fullname{yes}{no}}", "yes"},
                 {"[%-12{fullname}]", "[Named Full  ]"},
                 {"%{fullname[1]}", ""}};
  for (const FormatCase &c : formats) {
    FcChar8 *text = FcPatternFormat(face, U(c.format));
    ASSERT_NE(text, nullptr) << c.format;
    EXPECT_STREQ(vmtest::C(text), c.text) << c.format;
    FcStrFree(text);
  }
  PatternPtr unlinked(FcNameParse(U("Named")));
  FcChar8 *text = FcPatternFormat(unlinked.get(), U("%{?fullname{yes}{no}}"));
  EXPECT_STREQ(vmtest::C(text), "no");
  FcStrFree(text);

  struct FilterCase {
    std::vector<const char *> names;
    std::string fullname;
  } filters[] = {{{FC_FULLNAME}, "Named Full"},
                 {{FC_FAMILY, FC_FULLNAME}, "Named Full"},
                 {{FC_FILE}, "Named Full"},
                 {{FC_FAMILY, FC_STYLE}, "(none)"}};
  for (const FilterCase &c : filters) {
    FcObjectSet *os = FcObjectSetCreate();
    for (const char *name : c.names) ASSERT_TRUE(FcObjectSetAdd(os, name));
    PatternPtr filtered(FcPatternFilter(face, os));
    FcObjectSetDestroy(os);
    ASSERT_NE(filtered.get(), nullptr);
    EXPECT_EQ(FullName(filtered.get()), c.fullname) << c.names.size();
  }

  // A listing whose object set names it carries it.
  FcObjectSet *os = FcObjectSetBuild(FC_FULLNAME, FC_FAMILY, FC_FILE, (char *)nullptr);
  PatternPtr everything;
  FcFontSet *listed = FcFontList(nullptr, everything.get(), os);
  FcObjectSetDestroy(os);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->nfont, 1);
  EXPECT_EQ(FullName(listed->fonts[0]), "Named Full");
  FcFontSetDestroy(listed);

  EXPECT_FALSE(FcPatternRemove(face, FC_FULLNAME, 0));
  EXPECT_EQ(FullName(face), "Named Full");
  FcChar8 *name = FcNameUnparse(face);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(vmtest::C(name)).find("Full"), std::string::npos) << vmtest::C(name);
  FcStrFree(name);
}

TEST(FullName, RunsOutOfMemoryCleanly) {
  std::unique_ptr<NamedFace> named;
  FcChar8 *s = nullptr;
  FcResult result = FcResultNoMatch;
  vmtest::ForEachAllocFailure(
      [&] {
        named.reset(new NamedFace({WinName(1, "Named"), WinName(4, "Named Full")}));
      },
      [&] { result = FcPatternGetString(named->face(), FC_FULLNAME, 0, &s); },
      [&](long n, bool failed) {
        if (result == FcResultMatch) {
          EXPECT_STREQ(vmtest::C(s), "Named Full") << n;
        } else {
          EXPECT_TRUE(failed) << n;
          EXPECT_EQ(result, FcResultOutOfMemory) << n;
          // Nothing half-read was kept: the next ask reads it.
          EXPECT_EQ(FullName(named->face()), "Named Full") << n;
        }
        named.reset();
      });
  FcChar8 *text = nullptr;
  vmtest::ForEachAllocFailure(
      [&] {
        named.reset(new NamedFace({WinName(1, "Named"), WinName(4, "Named Full")}));
      },
      [&] { text = FcPatternFormat(named->face(), U("%{fullname}")); },
      [&](long n, bool failed) {
        if (text) {
          EXPECT_STREQ(vmtest::C(text), "Named Full") << n;
        } else {
          EXPECT_TRUE(failed) << n;
        }
        FcStrFree(text);
        named.reset();
      });
}

}  // namespace
