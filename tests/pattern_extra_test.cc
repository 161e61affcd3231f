// Pattern editing of the compat copy: remove, filter, a matched pattern
// prepared for drawing, matrices, a language set as "lang" and its copy,
// value equality, object sets and building from a va_list.
#include <stdarg.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/handed_out_strings.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::C;
using vmtest::PatternPtr;
using vmtest::U;

// The unparsed name serves as the expected value for whole patterns: one string comparison covers
// the family, the size and the other properties a name can carry. A language set does not show in
// it, so tests that care about "lang" read that separately.
std::string Name(FcPattern *p) { return vmtest::TakeString(FcNameUnparse(p)); }

// Removal works on one object and one index. The name is compared after refused removals too, so a
// call that returns FcFalse must also leave the pattern unchanged. Index 1 of "weight" is refused
// because the pattern holds a single weight.
TEST(PatternRemove, UnsetsSetObjectsOnly) {
  struct Case {
    const char *object;
    int id;
    FcBool removed;
    const char *left;  // the pattern's name afterwards
  } cases[] = {
      {"family", 0, FcTrue, ":style=Bold:weight=bold:antialias=false"},
      {"style", 0, FcTrue, "Sans:weight=bold:antialias=false"},
      {"weight", 0, FcTrue, "Sans:style=Bold:antialias=false"},
      {"antialias", 0, FcTrue, "Sans:style=Bold:weight=bold"},
      {"weight", 1, FcFalse, "Sans:style=Bold:weight=bold:antialias=false"},
      {"slant", 0, FcFalse, "Sans:style=Bold:weight=bold:antialias=false"},
      {"file", 0, FcFalse, "Sans:style=Bold:weight=bold:antialias=false"},
      {"nosuch", 0, FcFalse, "Sans:style=Bold:weight=bold:antialias=false"},
      {nullptr, 0, FcFalse, "Sans:style=Bold:weight=bold:antialias=false"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.object ? c.object : "(null)");
    // Parsed afresh for each row, since a removal would otherwise carry over into the next one.
    // The constant "bold" comes back from the unparser as "weight=bold".
    PatternPtr p(FcNameParse(U("Sans:style=Bold:bold:antialias=false")));
    EXPECT_EQ(FcPatternRemove(p.get(), c.object, c.id), c.removed);
    EXPECT_EQ(Name(p.get()), c.left);
  }
  EXPECT_FALSE(FcPatternRemove(nullptr, "family", 0));
  // A PatternPtr made without an argument holds a new empty pattern, not null, so values can be
  // added to it at once.
  PatternPtr p;
  // Added as a string but read back as a language set. The removal has to clear that set as well,
  // and a second removal then finds nothing and returns FcFalse.
  FcPatternAddString(p.get(), "lang", U("ja"));
  EXPECT_TRUE(FcPatternRemove(p.get(), "lang", 0));
  FcLangSet *ls = nullptr;
  EXPECT_EQ(FcPatternGetLangSet(p.get(), "lang", 0, &ls), FcResultNoMatch);
  EXPECT_FALSE(FcPatternRemove(p.get(), "lang", 0));
}

TEST(PatternFilter, KeepsTheNamedObjects) {
  PatternPtr p(FcNameParse(U("Sans-12:style=Bold:bold:antialias=false")));
  FcObjectSet *os = FcObjectSetCreate();
  ASSERT_TRUE(FcObjectSetAdd(os, "family"));
  ASSERT_TRUE(FcObjectSetAdd(os, "weight"));
  // Adding a name the set already holds succeeds without storing it again, which is why nobject is
  // 2 after three calls.
  ASSERT_TRUE(FcObjectSetAdd(os, "family"));
  EXPECT_EQ(os->nobject, 2);
  PatternPtr kept(FcPatternFilter(p.get(), os));
  EXPECT_EQ(Name(kept.get()), "Sans:weight=bold");
  // A null object set means no filtering, so the copy has to equal the source. A null pattern, by
  // contrast, gives null whatever the set.
  PatternPtr all(FcPatternFilter(p.get(), nullptr));
  EXPECT_TRUE(FcPatternEqual(all.get(), p.get()));
  EXPECT_EQ(FcPatternFilter(nullptr, os), nullptr);
  EXPECT_FALSE(FcObjectSetAdd(os, nullptr));
  EXPECT_FALSE(FcObjectSetAdd(nullptr, "family"));
  FcObjectSetDestroy(os);
}

// Without "file" or "index" the copy leaves the face, keeping its names
// where the set asks for them; with "file" it keeps the face.
TEST(PatternFilter, KeepsOrLeavesAMatchedFace) {
  // Declared before the patterns so that C++ destroys it after them, since the match is made from
  // this catalogue.
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Bold"}};
  PatternPtr request(FcNameParse(U("DejaVu Sans:bold")));
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  ASSERT_NE(match.get(), nullptr);
  // One or two names per row, padded with null. The last row asks for "file" alone and still
  // expects a family: a copy that keeps the face also answers for the face's names. The "weight"
  // row leaves the face and did not ask for the family, so none is found.
  struct Case {
    const char *objects[2];
    const char *family;  // null: unset
    bool has_file;
  } cases[] = {
      {{"family", nullptr}, "DejaVu Sans", false},
      {{"weight", nullptr}, nullptr, false},
      {{"file", nullptr}, "DejaVu Sans", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.objects[0]);
    FcObjectSet *os = FcObjectSetCreate();
    for (const char *object : c.objects)
      if (object) FcObjectSetAdd(os, object);
    PatternPtr kept(FcPatternFilter(match.get(), os));
    // Destroyed before the copy is read, so the copy must not depend on the set that filtered it.
    FcObjectSetDestroy(os);
    FcChar8 *s = nullptr;
    bool has_family = FcPatternGetString(kept.get(), "family", 0, &s) == FcResultMatch;
    EXPECT_EQ(has_family, c.family != nullptr);
    // s is still null if the family was not found, and EXPECT_EQ above does not end the test, so
    // the pointer is checked before the comparison.
    if (c.family && s) {
      EXPECT_STREQ(C(s), c.family);
    }
    EXPECT_EQ(FcPatternGetString(kept.get(), "file", 0, &s) == FcResultMatch, c.has_file);
  }
}

TEST(PatternFilter, RunsOutOfMemoryCleanly) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Bold"}};
  PatternPtr request(FcNameParse(U("DejaVu Sans:bold")));
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
  ASSERT_NE(match.get(), nullptr);
  FcObjectSet *os = nullptr;
  FcPattern *kept = nullptr;
  // The body runs repeatedly with a different allocation failing, and n tells the rounds apart in
  // failure messages. A filtered pattern that does come back must be whole: a name with the style
  // missing would mean a lost allocation went unreported.
  vmtest::ForEachAllocFailure(
      [&] {
        os = FcObjectSetCreate();
        if (os && FcObjectSetAdd(os, "family") && FcObjectSetAdd(os, "style"))
          kept = FcPatternFilter(match.get(), os);
      },
      [&](long n, bool) {
        if (kept) {
          EXPECT_EQ(Name(kept), "DejaVu Sans:style=Bold") << n;
        }
        FcPatternDestroy(kept);
        // The body assigns kept only when the set was created and filled. Without this reset, a
        // round that stops earlier would leave the previous round's destroyed pattern here, to be
        // read and destroyed again.
        kept = nullptr;
        FcObjectSetDestroy(os);
      });
}

// ---- FcFontRenderPrepare ---------------------------------------------------------

TEST(RenderPrepare, TakesWhatTheFontLacksFromThePattern) {
  // The font's values win and the pattern fills the gaps. In the first row B has neither size nor
  // weight, so it takes 12 and bold from A; in the second it has both, and 9 and light stay. In
  // the fifth the font has no family, so even the family comes from the pattern.
  struct Case {
    const char *pat, *font, *prepared;
  } cases[] = {
      {"A-12:bold", "B", "B-12:weight=bold"},
      {"A-12:bold", "B-9:light", "B-9:weight=light"},
      {"A:style=Bold:antialias=false", "B", "B:style=Bold:antialias=false"},
      {"A", "B:antialias=false", "B:antialias=false"},
      {"A:hinting=false:embolden=true", ":italic", "A:slant=italic:hinting=false:embolden=true"},
      {"A", "B", "B"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pat + std::string(" + ") + c.font);
    PatternPtr pat(FcNameParse(U(c.pat))), font(FcNameParse(U(c.font)));
    PatternPtr prepared(FcFontRenderPrepare(nullptr, pat.get(), font.get()));
    ASSERT_NE(prepared.get(), nullptr);
    EXPECT_EQ(Name(prepared.get()), c.prepared);
    // The font passed in must come out unchanged, so its name is compared with that of a second
    // pattern parsed from the same text.
    EXPECT_EQ(Name(font.get()), Name(PatternPtr(FcNameParse(U(c.font))).get()));
  }
  PatternPtr p(FcNameParse(U("A")));
  EXPECT_EQ(FcFontRenderPrepare(nullptr, nullptr, p.get()), nullptr);
  EXPECT_EQ(FcFontRenderPrepare(nullptr, p.get(), nullptr), nullptr);
}

// A matched face keeps its own names, weight and file; the size, matrix,
// hinting and language asked for come with it.
TEST(RenderPrepare, KeepsTheMatchedFaceAndAddsTheRequest) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Bold"}};
  // The request asks for light while the catalogue offers a Bold face. The two weights therefore
  // differ, and a request that overwrote the face's weight would show in the check below.
  PatternPtr pat(FcNameParse(U("DejaVu Sans-12:light:hintstyle=1:antialias=false")));
  const FcMatrix slanted = {1, 0.2, 0, 1};
  ASSERT_TRUE(FcPatternAddMatrix(pat.get(), "matrix", &slanted));
  ASSERT_TRUE(FcPatternAddString(pat.get(), "lang", U("ja")));
  FcResult result;
  PatternPtr font(FcFontMatch(nullptr, pat.get(), &result));
  ASSERT_NE(font.get(), nullptr);
  PatternPtr prepared(FcFontRenderPrepare(nullptr, pat.get(), font.get()));
  ASSERT_NE(prepared.get(), nullptr);
  FcChar8 *s = nullptr, *file = nullptr;
  ASSERT_EQ(FcPatternGetString(prepared.get(), "family", 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "DejaVu Sans");
  ASSERT_EQ(FcPatternGetString(prepared.get(), "file", 0, &s), FcResultMatch);
  ASSERT_EQ(FcPatternGetString(font.get(), "file", 0, &file), FcResultMatch);
  EXPECT_STREQ(C(s), C(file));
  int weight = 0, font_weight = 0, hint_style = 0;
  FcPatternGetInteger(prepared.get(), "weight", 0, &weight);
  FcPatternGetInteger(font.get(), "weight", 0, &font_weight);
  EXPECT_EQ(weight, font_weight);
  EXPECT_EQ(FcPatternGetInteger(prepared.get(), "hintstyle", 0, &hint_style), FcResultMatch);
  EXPECT_EQ(hint_style, 1);
  double size = 0;
  EXPECT_EQ(FcPatternGetDouble(prepared.get(), "size", 0, &size), FcResultMatch);
  EXPECT_EQ(size, 12);
  // Starts as the opposite of the expected value, so FcFalse can only have been written by the
  // call.
  FcBool antialias = FcTrue;
  EXPECT_EQ(FcPatternGetBool(prepared.get(), "antialias", 0, &antialias), FcResultMatch);
  EXPECT_EQ(antialias, FcFalse);
  FcMatrix *m = nullptr;
  ASSERT_EQ(FcPatternGetMatrix(prepared.get(), "matrix", 0, &m), FcResultMatch);
  EXPECT_EQ(m->xy, 0.2);
  FcLangSet *ls = nullptr;
  ASSERT_EQ(FcPatternGetLangSet(prepared.get(), "lang", 0, &ls), FcResultMatch);
  EXPECT_EQ(FcLangSetHasLang(ls, U("ja")), FcLangEqual);
}

TEST(RenderPrepare, RunsOutOfMemoryCleanly) {
  PatternPtr pat(FcNameParse(U("A-12:style=Bold:antialias=false")));
  FcLangSet *ja = FcLangSetCreate();
  FcLangSetAdd(ja, U("ja"));
  ASSERT_TRUE(FcPatternAddLangSet(pat.get(), "lang", ja));
  // The pattern holds its own copy of the set, so the caller's set can go at once and is still the
  // caller's to destroy.
  FcLangSetDestroy(ja);
  PatternPtr font(FcNameParse(U("B:light")));
  FcPattern *prepared = nullptr;
  vmtest::ForEachAllocFailure(
      [&] { prepared = FcFontRenderPrepare(nullptr, pat.get(), font.get()); },
      [&](long n, bool failed) {
        // The result is null exactly when an allocation failed: a prepared pattern lacking some
        // value must not be handed out as if it were complete.
        EXPECT_EQ(prepared == nullptr, failed) << n;
        if (prepared) {
          // Family and weight come from the font, the size 12, the style and antialias from the
          // request. The language set has to be read apart, as the name leaves it out.
          EXPECT_EQ(Name(prepared), "B-12:style=Bold:weight=light:antialias=false") << n;
          FcLangSet *ls = nullptr;
          EXPECT_EQ(FcPatternGetLangSet(prepared, "lang", 0, &ls), FcResultMatch) << n;
        }
        FcPatternDestroy(prepared);
        prepared = nullptr;
      });
}

TEST(Matrix, MultipliesRotatesAndLivesInThePattern) {
  // The product is row by column: xx = 1*5 + 2*7 = 19, xy = 1*6 + 2*8 = 22, yx = 3*5 + 4*7 = 43
  // and yy = 3*6 + 4*8 = 50.
  const FcMatrix a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
  FcMatrix r;
  FcMatrixMultiply(&r, &a, &b);
  EXPECT_EQ(r.xx, 19);
  EXPECT_EQ(r.xy, 22);
  EXPECT_EQ(r.yx, 43);
  EXPECT_EQ(r.yy, 50);
  FcMatrix in_place = a;
  // The result may be one of the operands, so the product must be worked out before anything is
  // stored. Writing xx = 19 first would make xy 19*6 + 2*8 = 130 instead of 22.
  FcMatrixMultiply(&in_place, &in_place, &b);
  EXPECT_EQ(in_place.xy, 22);
  FcMatrix m = {1, 0, 0, 1};
  // The arguments are the cosine and the sine, so 0 and 1 turn the identity into {0, -1, 1, 0}.
  // These values are exact, which lets the test compare doubles for equality.
  FcMatrixRotate(&m, 0, 1);  // a quarter turn
  EXPECT_EQ(m.xx, 0);
  EXPECT_EQ(m.xy, -1);
  EXPECT_EQ(m.yx, 1);
  EXPECT_EQ(m.yy, 0);
  FcMatrixRotate(nullptr, 0, 1);

  PatternPtr p;
  FcMatrix *got = nullptr;
  EXPECT_EQ(FcPatternGetMatrix(p.get(), "matrix", 0, &got), FcResultNoMatch);
  EXPECT_TRUE(FcPatternAddMatrix(p.get(), "matrix", &b));
  // A matrix is accepted under a matrix object only, so "size" refuses it.
  EXPECT_FALSE(FcPatternAddMatrix(p.get(), "size", &b));
  EXPECT_FALSE(FcPatternAddMatrix(p.get(), "matrix", nullptr));
  // Index 1 gives FcResultNoId because a matrix is set but has no second value. The unset object
  // above gave FcResultNoMatch instead.
  EXPECT_EQ(FcPatternGetMatrix(p.get(), "matrix", 1, &got), FcResultNoId);
  ASSERT_EQ(FcPatternGetMatrix(p.get(), "matrix", 0, &got), FcResultMatch);
  EXPECT_EQ(got->yy, 8);
  PatternPtr copy(FcPatternDuplicate(p.get()));
  ASSERT_EQ(FcPatternGetMatrix(copy.get(), "matrix", 0, &got), FcResultMatch);
  EXPECT_EQ(got->xx, 5);
  EXPECT_TRUE(FcPatternRemove(p.get(), "matrix", 0));
  EXPECT_EQ(FcPatternGetMatrix(p.get(), "matrix", 0, &got), FcResultNoMatch);
}

TEST(PatternAddLangSet, StoresACopy) {
  FcLangSet *ls = FcLangSetCreate();
  FcLangSetAdd(ls, U("ja"));
  PatternPtr p;
  FcPatternAddString(p.get(), "lang", U("en"));
  EXPECT_FALSE(FcPatternAddLangSet(p.get(), "family", ls));
  EXPECT_FALSE(FcPatternAddLangSet(nullptr, "lang", ls));
  EXPECT_FALSE(FcPatternAddLangSet(p.get(), "lang", nullptr));
  EXPECT_TRUE(FcPatternAddLangSet(p.get(), "lang", ls));
  // Changed and then destroyed after the add. "fr" must not appear in the pattern's set and "ja"
  // must still be readable, which holds only if the pattern took a copy. "en" is gone because the
  // added set replaces the earlier language.
  FcLangSetAdd(ls, U("fr"));
  FcLangSetDestroy(ls);
  FcLangSet *got = nullptr;
  ASSERT_EQ(FcPatternGetLangSet(p.get(), "lang", 0, &got), FcResultMatch);
  EXPECT_EQ(FcLangSetHasLang(got, U("ja")), FcLangEqual);
  EXPECT_EQ(FcLangSetHasLang(got, U("fr")), FcLangDifferentLang);
  EXPECT_EQ(FcLangSetHasLang(got, U("en")), FcLangDifferentLang);

  FcLangSet *big = FcLangSetCreate();
  FcLangSetAdd(big, U("x-private"));
  FcPattern *q = nullptr;
  FcBool added = FcFalse;
  // This form takes a setup step first, whose allocations are not among those made to fail, so
  // "ja" is in place before each attempt.
  vmtest::ForEachAllocFailure(
      [&] {
        q = FcPatternCreate();
        FcPatternAddString(q, "lang", U("ja"));
      },
      [&] { added = FcPatternAddLangSet(q, "lang", big); },
      [&](long n, bool failed) {
        FcLangSet *now = nullptr;
        ASSERT_EQ(FcPatternGetLangSet(q, "lang", 0, &now), FcResultMatch);
        // Out of memory, the earlier set stays.
        EXPECT_EQ(added, !failed) << n;
        // The expected language follows the result: "x-private" if the set was stored, "ja" if it
        // was refused. A pattern with no language, or with a half-copied set, would fail either
        // way.
        EXPECT_EQ(FcLangSetHasLang(now, U(added ? "x-private" : "ja")), FcLangEqual) << n;
        FcPatternDestroy(q);
      });
  FcLangSetDestroy(big);
}

TEST(LangSetCopy, HoldsTheSameLanguagesApart) {
  FcLangSet *ls = FcLangSetCreate();
  for (const char *tag : {"en", "zh-tw", "x-private"}) FcLangSetAdd(ls, U(tag));
  FcLangSet *copy = nullptr;
  vmtest::ForEachAllocFailure([&] { copy = FcLangSetCopy(ls); },
                              [&](long n, bool failed) {
                                EXPECT_EQ(copy == nullptr, failed) << n;
                                if (copy) {
                                  // Containment in both directions is what makes the two sets
                                  // equal; one direction alone would accept a copy with extra or
                                  // missing languages.
                                  EXPECT_TRUE(FcLangSetContains(copy, ls)) << n;
                                  EXPECT_TRUE(FcLangSetContains(ls, copy)) << n;
                                }
                                FcLangSetDestroy(copy);
                              });
  copy = FcLangSetCopy(ls);
  ASSERT_NE(copy, nullptr);
  // Added to the copy alone, so the original must neither gain "qya" nor contain the copy any
  // longer.
  FcLangSetAdd(copy, U("qya"));
  EXPECT_EQ(FcLangSetHasLang(ls, U("qya")), FcLangDifferentLang);
  EXPECT_FALSE(FcLangSetContains(ls, copy));
  FcLangSetDestroy(copy);
  FcLangSetDestroy(ls);
  EXPECT_EQ(FcLangSetCopy(nullptr), nullptr);
}

// Patterns FcPatternEqual finds equal hash alike.
TEST(PatternHash, AgreesWithPatternEqual) {
  // The rows differ in letter case, in a constant against its number, in the order of properties,
  // and in a tiny size against an unset one. The hash has to ignore all of these: hashing the raw
  // bits of 1e-17, for example, would set it apart from no size at all.
  struct Case {
    const char *a, *b;
  } cases[] = {
      {"Sans:bold", "SANS:weight=200"},
      {"Sans-12:style=Book", "sans-12:style=BOOK"},
      {"Sans:antialias=false:hintstyle=1", "Sans:hintstyle=1:antialias=false"},
      // Sizes within the bound FcPatternEqual allows.
      {"Sans", "Sans:pixelsize=1e-17"},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a + std::string(" = ") + c.b);
    PatternPtr a(FcNameParse(U(c.a))), b(FcNameParse(U(c.b)));
    ASSERT_TRUE(FcPatternEqual(a.get(), b.get()));
    EXPECT_EQ(FcPatternHash(a.get()), FcPatternHash(b.get()));
  }
  // Unequal ones mostly hash apart: these do.
  const char *distinct[] = {"Sans",      "Serif",    "Sans:bold", "Sans:italic",
                            "Sans:style=Bold", ":family=", "",  "Sans:antialias=false",
                            "Sans:spacing=mono"};
  // A set drops duplicates, so two names sharing a hash would leave it smaller than the array. The
  // list includes an empty family beside no family, which must differ.
  std::set<FcChar32> hashes;
  for (const char *name : distinct)
    hashes.insert(FcPatternHash(PatternPtr(FcNameParse(U(name))).get()));
  EXPECT_EQ(hashes.size(), sizeof distinct / sizeof distinct[0]);
  EXPECT_EQ(FcPatternHash(nullptr), 0u);
}

TEST(ValueEqual, ComparesTypeAndValue) {
  const FcMatrix m1 = {1, 0, 0, 1}, m2 = {1, 0, 0, 1}, m3 = {2, 0, 0, 1};
  FcLangSet *en = FcLangSetCreate(), *en2 = FcLangSetCreate(), *fr = FcLangSetCreate();
  FcLangSetAdd(en, U("en"));
  FcLangSetAdd(en2, U("EN"));
  FcLangSetAdd(fr, U("fr"));
  // These helpers fill one union member and the matching type. The values only borrow the strings,
  // matrices and language sets they point to.
  auto I = [](int i) { FcValue v{}; v.type = FcTypeInteger; v.u.i = i; return v; };
  auto D = [](double d) { FcValue v{}; v.type = FcTypeDouble; v.u.d = d; return v; };
  auto S = [](const char *s) { FcValue v{}; v.type = FcTypeString; v.u.s = U(s); return v; };
  auto B = [](FcBool b) { FcValue v{}; v.type = FcTypeBool; v.u.b = b; return v; };
  auto M = [](const FcMatrix *m) { FcValue v{}; v.type = FcTypeMatrix; v.u.m = m; return v; };
  auto L = [](const FcLangSet *l) { FcValue v{}; v.type = FcTypeLangSet; v.u.l = l; return v; };
  FcValue none{};
  // Integers and doubles compare by number, so 3 equals 3.0, but a bool or a string does not equal
  // an integer of the same look. Strings ignore case, and matrices and language sets compare by
  // content: m1 and m2 are separate objects with equal entries. Two zeroed values are equal as
  // well.
  struct Case {
    FcValue a, b;
    FcBool equal;
  } cases[] = {
      {I(3), I(3), FcTrue},     {I(3), I(4), FcFalse},       {I(3), D(3.0), FcTrue},
      {D(2.5), D(2.5), FcTrue}, {S("Sans"), S("SANS"), FcTrue}, {S("Sans"), S("Serif"), FcFalse},
      {B(1), B(1), FcTrue},     {B(1), B(0), FcFalse},       {S("1"), I(1), FcFalse},
      {M(&m1), M(&m2), FcTrue}, {M(&m1), M(&m3), FcFalse},   {L(en), L(en2), FcTrue},
      {L(en), L(fr), FcFalse},  {none, none, FcTrue},        {B(1), I(1), FcFalse},
  };
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(FcValueEqual(c.a, c.b), c.equal);
    // Equality must hold in both orders, which matters most for the rows that mix types.
    EXPECT_EQ(FcValueEqual(c.b, c.a), c.equal);
  }
  // The cases hold plain pointers to these sets, so they are destroyed after the loop has
  // finished.
  FcLangSetDestroy(en);
  FcLangSetDestroy(en2);
  FcLangSetDestroy(fr);
}

TEST(ObjectSet, AddRunsOutOfMemoryCleanly) {
  FcObjectSet *os = nullptr;
  vmtest::ForEachAllocFailure(
      [&] {
        os = FcObjectSetCreate();
        // The result of an add is ignored, so the loop goes on after a failed one and the set must
        // still accept later names. The name passed is a temporary that ends with the statement.
        for (int i = 0; os && i < 12; i++)
          FcObjectSetAdd(os, ("object" + std::to_string(i)).c_str());
      },
      [&](long n, bool failed) {
        // The count is checked in the clean round alone, because a failed add may leave a name
        // out.
        if (os && !failed) {
          EXPECT_EQ(os->nobject, 12) << n;
        }
        FcObjectSetDestroy(os);
      });
}

// ---- FcPatternVaBuild ------------------------------------------------------------

// Builds twice from the same list, as a client passing its own va_list on
// may: the list must be left as it was.
FcPattern *BuildTwice(FcPattern **second, FcPattern *orig, ...) {
  va_list va;
  va_start(va, orig);
  // A function that reads a va_list with va_arg normally leaves it unusable for the caller. The
  // second call gets the same arguments only if this one reads from its own copy. The second build
  // also goes into a new pattern, so the two results have separate owners even when the first is
  // orig itself.
  FcPattern *first = FcPatternVaBuild(orig, va);
  *second = FcPatternVaBuild(nullptr, va);
  va_end(va);
  return first;
}

class PatternVaBuild : public vmtest::StartedLibraryTest {};

TEST_F(PatternVaBuild, BuildsAsPatternBuildDoes) {
  FcPattern *second = nullptr;
  // Arguments are read by the type named before them, so 12.0 must be a double; a plain 12 would
  // be passed as an int. The cast makes the terminator a char pointer, as the object names are.
  PatternPtr first(BuildTwice(&second, nullptr, FC_FAMILY, FcTypeString, "Sans", FC_SIZE,
                              FcTypeDouble, 12.0, FC_WEIGHT, FcTypeInteger, 200, (char *)nullptr));
  PatternPtr again(second);
  ASSERT_NE(first.get(), nullptr);
  ASSERT_NE(again.get(), nullptr);
  EXPECT_EQ(Name(first.get()), "Sans-12:weight=bold");
  EXPECT_TRUE(FcPatternEqual(first.get(), again.get()));

  // Into a pattern of the client's, which a failure leaves to the client
  // with the values added before it.
  PatternPtr orig(FcNameParse(U("Serif")));
  // Compared as a raw pointer: the result is orig itself, which already has an owner, and a second
  // PatternPtr would destroy it twice.
  EXPECT_EQ(BuildTwice(&second, orig.get(), FC_SLANT, FcTypeInteger, 100, (char *)nullptr),
            orig.get());
  FcPatternDestroy(second);
  EXPECT_EQ(Name(orig.get()), "Serif:slant=italic");
  // The triple starting with "x" makes the build fail after the weight has been stored. orig
  // therefore gains weight=bold although null is returned, and it is still the test's to release.
  EXPECT_EQ(BuildTwice(&second, orig.get(), FC_WEIGHT, FcTypeInteger, 200, "x", 1000, 3.0,
                       (char *)nullptr),
            nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(Name(orig.get()), "Serif:slant=italic:weight=bold");
}

TEST_F(PatternVaBuild, RunsOutOfMemoryCleanly) {
  FcPattern *built = nullptr, *second = nullptr;
  vmtest::ForEachAllocFailure(
      [&] {
        built = BuildTwice(&second, nullptr, FC_FAMILY, FcTypeString, "Sans", FC_STYLE,
                           FcTypeString, "Bold", (char *)nullptr);
      },
      [&](long n, bool failed) {
        // A string that could not be copied leaves its field empty, as in
        // FcPatternBuild; nothing leaks.
        for (FcPattern *p : {built, second}) {
          if (!failed) {
            EXPECT_EQ(p ? Name(p) : "null", "Sans:style=Bold") << n;
          }
          FcPatternDestroy(p);
        }
      });
}

// Printing writes nothing, and takes any pattern, or none.
TEST(PatternPrint, WritesNothing) {
  PatternPtr p(FcNameParse(U("Sans-12:bold")));
  // Each capture lasts until its text is fetched, so both must be ended below or later test output
  // would be swallowed.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  FcPatternPrint(p.get());
  FcPatternPrint(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
