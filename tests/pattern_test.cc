/*
 * These tests build patterns, set and read their values through the typed calls, and check the
 * result both through the getters and in the struct fields. PatternPtr holds a pattern for one
 * scope, while patterns from FcPatternCreate, FcPatternBuild and FcPatternDuplicate are released
 * by hand. Leaks are found by comparing FcAllocLive before and after, and failures are provoked
 * with FcAllocFailAt or ForEachAllocFailure. To show that a refused call changed nothing, a test
 * takes a duplicate first and compares it afterwards with SameFields. The build tests also depend
 * on whether the library is started, so the last of them stops it and controls the start itself.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "support/alloc_failure.hh"
#include "support/hermetic.hh"
#include "support/pattern_helpers.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::C;
using vmtest::ForEachAllocFailure;
using vmtest::PatternPtr;
using vmtest::U;

// A face handle the pattern only stores; it is never dereferenced.
FT_Face FakeFace(int n) {
  // The static array gives four distinct addresses that stay valid for the whole run, so faces
  // compare by identity. The argument must be 0 to 3.
  static int faces[4];
  return reinterpret_cast<FT_Face>(&faces[n]);
}

// A value with any 32-bit type code, also codes beyond FcType.
FcValue ValueOfCode(int32_t code) {
  // The union is zeroed first, so a case that sets one member leaves no stray bytes in the rest.
  // The code is copied in as bytes, because codes such as -1 or 0x7fffffff need not be values the
  // enum type can represent in a plain conversion.
  FcValue v;
  memset(&v, 0, sizeof(v));
  memcpy(&v.type, &code, sizeof(code));
  return v;
}

// Two nulls are the same, but null and a text are not, even a text of no length. The null tests
// come first and keep strcmp from getting a null pointer.
bool SameText(const FcChar8 *a, const FcChar8 *b) {
  return (!a && !b) || (a && b && strcmp(C(a), C(b)) == 0);
}

// Every field holds the same value (strings by their text).
bool SameFields(const FcPattern *a, const FcPattern *b) {
  // This is stricter than FcPatternEqual: text is case-sensitive, doubles must match exactly, and
  // the face, the entry and the reference count take part. Both patterns must therefore hold the
  // same count, which is 1 for a fresh pattern and its duplicate. A NaN in a double field would
  // make a pattern differ even from itself.
  return SameText(a->family, b->family) && a->slant == b->slant && a->weight == b->weight &&
         a->pixel_size == b->pixel_size && a->spacing == b->spacing && a->hinting == b->hinting &&
         a->antialias == b->antialias && a->embolden == b->embolden &&
         a->vertical_layout == b->vertical_layout && a->hint_style == b->hint_style &&
         a->autohint == b->autohint && a->embedded_bitmap == b->embedded_bitmap &&
         a->outline == b->outline && a->rgba == b->rgba && a->size == b->size &&
         SameText(a->style, b->style) && a->ft_face == b->ft_face && a->ref == b->ref &&
         SameText(a->lang, b->lang) && a->entry == b->entry && a->lang_set == b->lang_set;
}

// A catalogue record made the way the catalogue makes them.
struct TestEntry {
  // The test owns this record. A pattern linked to it only borrows it, so the TestEntry has to
  // outlive each pattern that points to it.
  FcFontEntry *e;
  TestEntry(const char *path, const char *family, const char *style, int index)
      : e(static_cast<FcFontEntry *>(FcAllocZero(1, sizeof(FcFontEntry)))) {
    // The texts live in arrays inside the record, so snprintf is bounded by the size of each array
    // and cuts a longer text short with its terminator in place.
    snprintf(e->path, sizeof(e->path), "%s", path);
    snprintf(e->family, sizeof(e->family), "%s", family);
    snprintf(e->style, sizeof(e->style), "%s", style);
    e->index = index;
  }
  ~TestEntry() { FcFree(e); }
  // A copy would free the same record twice, so copying is ruled out.
  TestEntry(const TestEntry &) = delete;
  TestEntry &operator=(const TestEntry &) = delete;
};

// The order matters to EachObjectReachesItsOwnField, which gives values by position: hinting, the
// first, gets 106 and outline, the seventh, gets 112.
const char *const kBoolNames[] = {"hinting",        "antialias", "embolden", "verticallayout",
                                  "autohint",       "embeddedbitmap", "outline"};
// The order matters here as well: slant gets 101 and spacing gets 105 in the same test.
const char *const kIntNames[] = {"slant", "weight", "hintstyle", "rgba", "spacing"};
const char *const kDoubleNames[] = {"pixelsize", "size"};

// ---- lifecycle -----------------------------------------------------------------

TEST(PatternLifecycle, CreateReferenceDestroyAndNull) {
  // The count of live allocations is taken before anything is made, so an equal count at the end
  // means that the pattern and its family copy are both gone.
  long live = FcAllocLive();
  FcPattern *p = FcPatternCreate();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ref, 1);
  // The count goes from 1 to 2, so the first destroy only lowers it to 1 and the second one frees
  // the pattern.
  FcPatternReference(p);
  EXPECT_EQ(p->ref, 2);
  FcPatternDestroy(p);
  // Still held once: readable and writable.
  EXPECT_EQ(p->ref, 1);
  EXPECT_EQ(FcPatternAddString(p, FC_FAMILY, U("Kept")), 1);
  FcChar8 *s = nullptr;
  EXPECT_EQ(FcPatternGetString(p, FC_FAMILY, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "Kept");
  FcPatternDestroy(p);
  EXPECT_EQ(FcAllocLive(), live);

  // Null is accepted by both calls. There is no result to compare, so the test passes if they
  // return.
  FcPatternReference(nullptr);
  FcPatternDestroy(nullptr);
}

TEST(PatternLifecycle, CreateFailsWhenMemoryRunsOut) {
  long live = FcAllocLive();
  // The argument 1 makes the next allocation fail and 0 switches the failing off. It is switched
  // off before the checks, so that nothing they allocate can be hit.
  FcAllocFailAt(1);
  FcPattern *p = FcPatternCreate();
  FcAllocFailAt(0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(PatternLifecycle, DestroyReleasesEveryOwnedString) {
  long live = FcAllocLive();
  FcPattern *p = FcPatternCreate();
  ASSERT_NE(p, nullptr);
  FcPatternAddString(p, FC_FAMILY, U("Family"));
  FcPatternAddString(p, FC_STYLE, U("Bold"));
  // The second family replaces the first, so this covers two releases: the replaced copy when the
  // new one is stored, and the current copies in the destroy. A leak of either leaves the count
  // above the starting one.
  FcPatternAddString(p, FC_FAMILY, U("Family Two"));
  FcPatternDestroy(p);
  EXPECT_EQ(FcAllocLive(), live);
}

// ---- creation values -----------------------------------------------------------

TEST(PatternCreate, ReadsTheCreationValues) {
  PatternPtr p;
  ASSERT_NE(p.get(), nullptr);
  const struct {
    const char *name;
    FcBool value;
  } bools[] = {{"hinting", 1},  {"antialias", 1},      {"embeddedbitmap", 1}, {"outline", 1},
               {"embolden", 0}, {"verticallayout", 0}, {"autohint", 0}};
  for (const auto &row : bools) {
    // The result starts at a value the object does not have, so a getter that reports a match
    // without writing is caught. The loops below do the same with -1.
    FcBool b = -1;
    EXPECT_EQ(FcPatternGetBool(p.get(), row.name, 0, &b), FcResultMatch) << row.name;
    EXPECT_EQ(b, row.value) << row.name;
  }
  for (const char *name : kIntNames) {
    int i = -1;
    EXPECT_EQ(FcPatternGetInteger(p.get(), name, 0, &i), FcResultMatch) << name;
    EXPECT_EQ(i, 0) << name;
  }
  for (const char *name : kDoubleNames) {
    double d = -1;
    EXPECT_EQ(FcPatternGetDouble(p.get(), name, 0, &d), FcResultMatch) << name;
    EXPECT_EQ(d, 0.0) << name;
  }
  // One pointer serves all three names. It is still null after the loop, so none of the refused
  // reads wrote to it.
  FcChar8 *s = nullptr;
  for (const char *name : {"family", "style", "file"}) {
    EXPECT_EQ(FcPatternGetString(p.get(), name, 0, &s), FcResultNoMatch) << name;
  }
  EXPECT_EQ(s, nullptr);
  // The index is kept in the catalogue record, so a pattern without an entry has none to give,
  // unlike the other integer objects, which read as 0.
  int index = -1;
  EXPECT_EQ(FcPatternGetInteger(p.get(), FC_INDEX, 0, &index), FcResultNoMatch);
  EXPECT_EQ(index, -1);
  FT_Face face = nullptr;
  EXPECT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, &face), FcResultNoMatch);
  EXPECT_EQ(p->lang, nullptr);
  EXPECT_EQ(p->lang_set, nullptr);
  EXPECT_EQ(p->entry, nullptr);
}

// ---- order of tests in the getters ---------------------------------------------

// Every getter, called with one object it knows and a value index.
struct GetterCase {
  // The callback hides the result type of each getter, so one loop can drive all five. It reports
  // the result code and, through the flag, whether the getter wrote to its output.
  const char *what;
  std::function<FcResult(const FcPattern *, int id, bool *written)> get;
};

// Each callback puts a marker in the output and looks afterwards whether it is still there. This
// works only while the stored value differs from the marker: weight and size start at 0, hinting
// at 1, and none of them is 12345.
std::vector<GetterCase> Getters() {
  return {
      {"integer",
       [](const FcPattern *p, int id, bool *written) {
         int v = 12345;
         FcResult r = FcPatternGetInteger(p, FC_WEIGHT, id, &v);
         *written = v != 12345;
         return r;
       }},
      {"double",
       [](const FcPattern *p, int id, bool *written) {
         double v = 12345;
         FcResult r = FcPatternGetDouble(p, FC_SIZE, id, &v);
         *written = v != 12345;
         return r;
       }},
      {"string",
       [](const FcPattern *p, int id, bool *written) {
         // The address of a local variable is the marker here, since no stored string can have
         // that address.
         FcChar8 marker = 0;
         FcChar8 *v = &marker;
         FcResult r = FcPatternGetString(p, FC_FAMILY, id, &v);
         *written = v != &marker;
         return r;
       }},
      {"bool",
       [](const FcPattern *p, int id, bool *written) {
         FcBool v = 12345;
         FcResult r = FcPatternGetBool(p, FC_HINTING, id, &v);
         *written = v != 12345;
         return r;
       }},
      {"ftface",
       [](const FcPattern *p, int id, bool *written) {
         // Face 3 is kept as the marker, so the tests that use this table store face 0.
         FT_Face v = FakeFace(3);
         FcResult r = FcPatternGetFTFace(p, FC_FT_FACE, id, &v);
         *written = v != FakeFace(3);
         return r;
       }},
  };
}

TEST(PatternGetters, ValueIndexIsTestedBeforeTheNameAndWritesNothing) {
  PatternPtr p;
  // Family and face have no value in a new pattern, so they are set here. Otherwise their getters
  // could not match at index 0 below.
  FcPatternAddString(p.get(), FC_FAMILY, U("Serif"));
  FcPatternAddFTFace(p.get(), FC_FT_FACE, FakeFace(0));
  for (const GetterCase &g : Getters()) {
    for (int id : {1, 3, -1}) {
      // The flag starts as the opposite of what is expected, so the check cannot pass unless the
      // callback really ran and set it.
      bool written = true;
      EXPECT_EQ(g.get(p.get(), id, &written), FcResultNoId) << g.what << " id " << id;
      EXPECT_FALSE(written) << g.what;
    }
    bool written = false;
    EXPECT_EQ(g.get(p.get(), 0, &written), FcResultMatch) << g.what;
    EXPECT_TRUE(written) << g.what;
  }
  // The index is tested before the name, too.
  int i = 7;
  // An unknown name with index 0 would give FcResultNoMatch. With index 2 the answer is
  // FcResultNoId, which shows that the name has not been looked at yet.
  EXPECT_EQ(FcPatternGetInteger(p.get(), "no such object", 2, &i), FcResultNoId);
  EXPECT_EQ(i, 7);
}

TEST(PatternGetters, NullPatternGivesNoMatchWhateverTheIndex) {
  for (const GetterCase &g : Getters()) {
    for (int id : {0, 1, 3}) {
      bool written = true;
      // An index of 1 or 3 gives FcResultNoId on a real pattern but FcResultNoMatch here, so the
      // test for a null pattern has to come before the one for the index.
      EXPECT_EQ(g.get(nullptr, id, &written), FcResultNoMatch) << g.what << " id " << id;
      EXPECT_FALSE(written) << g.what;
    }
  }
}

TEST(PatternGetters, NullResultPointerIsRefused) {
  // The objects read below all have a value and the index is 0, so the null output pointer is the
  // only possible reason for a refusal.
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Serif"));
  FcPatternAddFTFace(p.get(), FC_FT_FACE, FakeFace(0));
  EXPECT_EQ(FcPatternGetInteger(p.get(), FC_WEIGHT, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetDouble(p.get(), FC_SIZE, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetString(p.get(), FC_FAMILY, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetBool(p.get(), FC_HINTING, 0, nullptr), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, nullptr), FcResultNoMatch);
}

// ---- object names --------------------------------------------------------------

TEST(PatternNames, NamesAreComparedByteForByte) {
  PatternPtr p;
  // The snapshot is taken before any refused call. It must be released by hand, as no PatternPtr
  // holds it.
  FcPattern *before = FcPatternDuplicate(p.get());
  // These are near misses of real names: other letter case, a trailing space, one letter too few
  // and one too many. They would be accepted by a comparison that folds case or looks only at a
  // prefix.
  const char *const near_names[] = {"Weight", "SLANT",    "Size",     "pixelSize", "Hinting",
                                    "ANTIALIAS", "Family", "style ", "File",      "Index",
                                    "FTFace",    "Spacing", "weigh",  "weightx",   ""};
  for (const char *name : near_names) {
    // The outputs are preset to 9 so that a refused read which still writes is noticed.
    int i = 9;
    double d = 9;
    FcBool b = 9;
    FcChar8 *s = nullptr;
    FT_Face f = nullptr;
    EXPECT_EQ(FcPatternGetInteger(p.get(), name, 0, &i), FcResultNoMatch) << name;
    EXPECT_EQ(FcPatternGetDouble(p.get(), name, 0, &d), FcResultNoMatch) << name;
    EXPECT_EQ(FcPatternGetBool(p.get(), name, 0, &b), FcResultNoMatch) << name;
    EXPECT_EQ(FcPatternGetString(p.get(), name, 0, &s), FcResultNoMatch) << name;
    EXPECT_EQ(FcPatternGetFTFace(p.get(), name, 0, &f), FcResultNoMatch) << name;
    EXPECT_EQ(FcPatternAddInteger(p.get(), name, 200), 0) << name;
    EXPECT_EQ(FcPatternAddDouble(p.get(), name, 12.0), 0) << name;
    EXPECT_EQ(FcPatternAddBool(p.get(), name, 0), 0) << name;
    EXPECT_EQ(FcPatternAddString(p.get(), name, U("x")), 0) << name;
    EXPECT_EQ(FcPatternAddFTFace(p.get(), name, FakeFace(0)), 0) << name;
    EXPECT_EQ(i, 9);
    EXPECT_EQ(d, 9);
    EXPECT_EQ(b, 9);
  }
  EXPECT_TRUE(SameFields(before, p.get())) << "a refused add changed the pattern";
  FcPatternDestroy(before);
}

TEST(PatternNames, NullObjectNameIsNotAnObject) {
  PatternPtr p;
  int i = 0;
  FcChar8 *s = nullptr;
  // A null name is treated like an unknown one and gives a plain refusal, so the lookup must not
  // pass it to a string comparison.
  EXPECT_EQ(FcPatternGetInteger(p.get(), nullptr, 0, &i), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetString(p.get(), nullptr, 0, &s), FcResultNoMatch);
  EXPECT_EQ(FcPatternAddInteger(p.get(), nullptr, 1), 0);
  EXPECT_EQ(FcPatternAddString(p.get(), nullptr, U("x")), 0);
  EXPECT_EQ(FcPatternAddBool(p.get(), nullptr, 0), 0);
}

TEST(PatternNames, EachGetterKnowsOnlyItsOwnObjects) {
  PatternPtr p;
  // These stay uninitialised on purpose of the checks below, which look only at the result codes
  // and never read the outputs.
  int i;
  double d;
  FcBool b;
  FcChar8 *s;
  // A listed name of another type, and objects the record has no field for.
  EXPECT_EQ(FcPatternGetInteger(p.get(), FC_HINTING, 0, &i), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetInteger(p.get(), FC_SIZE, 0, &i), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetBool(p.get(), FC_WEIGHT, 0, &b), FcResultNoMatch);
  EXPECT_EQ(FcPatternGetDouble(p.get(), FC_WEIGHT, 0, &d), FcResultNoMatch);
  // The language can be stored as a string, but it is read back as a language set through
  // FcPatternGetLangSet, so the string getter does not know it.
  EXPECT_EQ(FcPatternGetString(p.get(), FC_LANG, 0, &s), FcResultNoMatch);
  EXPECT_EQ(FcPatternAddInteger(p.get(), "width", 100), 0);
  EXPECT_EQ(FcPatternAddInteger(p.get(), FC_ANTIALIAS, 0), 0);
  EXPECT_EQ(FcPatternAddBool(p.get(), FC_SLANT, 1), 0);
  EXPECT_EQ(FcPatternAddDouble(p.get(), FC_WEIGHT, 1), 0);
  // The file can be read through a linked entry but not added, because the pattern has no field
  // for it.
  EXPECT_EQ(FcPatternAddString(p.get(), FC_FILE, U("/x.ttf")), 0);
  EXPECT_EQ(FcPatternAddString(p.get(), "foundry", U("x")), 0);
  // The refused integer add above tried to store 0 in this boolean, so the creation value 1 shows
  // that it was left alone.
  EXPECT_EQ(p->antialias, 1);
}

TEST(PatternAdders, NullPatternIsRefused) {
  EXPECT_EQ(FcPatternAddInteger(nullptr, FC_WEIGHT, 1), 0);
  EXPECT_EQ(FcPatternAddDouble(nullptr, FC_SIZE, 1), 0);
  EXPECT_EQ(FcPatternAddString(nullptr, FC_FAMILY, U("x")), 0);
  // The language is checked apart from the family because storing it also fills a language set,
  // and the null pattern has to be refused before that work starts.
  EXPECT_EQ(FcPatternAddString(nullptr, FC_LANG, U("en")), 0);
  EXPECT_EQ(FcPatternAddBool(nullptr, FC_HINTING, 1), 0);
  EXPECT_EQ(FcPatternAddFTFace(nullptr, FC_FT_FACE, FakeFace(0)), 0);
}

// ---- values --------------------------------------------------------------------

TEST(PatternValues, EachObjectReachesItsOwnField) {
  PatternPtr p;
  // Distinct values, so that a name wired to the wrong field shows.
  int n = 1;
  // The five integers get 101 to 105, and because n runs on, the seven booleans get 106 to 112. No
  // two fields share a value.
  for (const char *name : kIntNames) EXPECT_EQ(FcPatternAddInteger(p.get(), name, 100 + n++), 1);
  for (const char *name : kBoolNames) EXPECT_EQ(FcPatternAddBool(p.get(), name, 100 + n++), 1);
  EXPECT_EQ(FcPatternAddDouble(p.get(), FC_PIXEL_SIZE, 16.5), 1);
  EXPECT_EQ(FcPatternAddDouble(p.get(), FC_SIZE, 12.25), 1);

  // The counter starts again so that the reading loops, which walk the same tables in the same
  // order, expect the values that were written.
  n = 1;
  for (const char *name : kIntNames) {
    int i = 0;
    EXPECT_EQ(FcPatternGetInteger(p.get(), name, 0, &i), FcResultMatch) << name;
    EXPECT_EQ(i, 100 + n++) << name;
  }
  for (const char *name : kBoolNames) {
    FcBool b = 0;
    EXPECT_EQ(FcPatternGetBool(p.get(), name, 0, &b), FcResultMatch) << name;
    EXPECT_EQ(b, 100 + n++) << name << ": booleans keep the integer given";
  }
  double d = 0;
  EXPECT_EQ(FcPatternGetDouble(p.get(), FC_PIXEL_SIZE, 0, &d), FcResultMatch);
  EXPECT_EQ(d, 16.5);
  EXPECT_EQ(FcPatternGetDouble(p.get(), FC_SIZE, 0, &d), FcResultMatch);
  EXPECT_EQ(d, 12.25);

  // The fields other parts of the library read directly.
  EXPECT_EQ(p->slant, 101);
  EXPECT_EQ(p->weight, 102);
  EXPECT_EQ(p->hint_style, 103);
  EXPECT_EQ(p->rgba, 104);
  EXPECT_EQ(p->spacing, 105);
  EXPECT_EQ(p->hinting, 106);
  EXPECT_EQ(p->outline, 112);
  EXPECT_EQ(p->pixel_size, 16.5);
  EXPECT_EQ(p->size, 12.25);
}

TEST(PatternValues, FreeTypeFaceIsBorrowed) {
  PatternPtr p;
  // Only the address is kept, and it comes back unchanged. The fake face is no real FreeType
  // object, so a pattern that tried to use or release it would go wrong here.
  EXPECT_EQ(FcPatternAddFTFace(p.get(), FC_FT_FACE, FakeFace(1)), 1);
  FT_Face f = nullptr;
  EXPECT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, &f), FcResultMatch);
  EXPECT_EQ(f, FakeFace(1));
  // Storing null clears it: a null face reads as no match.
  EXPECT_EQ(FcPatternAddFTFace(p.get(), FC_FT_FACE, nullptr), 1);
  EXPECT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, &f), FcResultNoMatch);
}

TEST(PatternStrings, AddReplacesWithThePatternsOwnCopy) {
  PatternPtr p;
  char first[] = "First";
  char second[] = "Second";
  EXPECT_EQ(FcPatternAddString(p.get(), FC_FAMILY, U(first)), 1);
  EXPECT_EQ(FcPatternAddString(p.get(), FC_FAMILY, U(second)), 1);
  second[0] = 'X';  // the caller's buffer is not the stored value
  FcChar8 *s = nullptr;
  ASSERT_EQ(FcPatternGetString(p.get(), FC_FAMILY, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "Second");
  // The text is equal but the address is not, so the caller may free or reuse its buffer after the
  // call.
  EXPECT_NE(C(s), second);

  EXPECT_EQ(FcPatternAddString(p.get(), FC_STYLE, U("Bold Italic")), 1);
  ASSERT_EQ(FcPatternGetString(p.get(), FC_STYLE, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "Bold Italic");
}

// The string passed in is the very copy that the add is about to replace. The adder has to copy it
// before it releases the old one, or it would read freed memory.
TEST(PatternStrings, AStringReadBackMayBeStoredAgain) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Same"));
  FcPatternAddString(p.get(), FC_STYLE, U("Oblique"));
  for (const char *object : {FC_FAMILY, FC_STYLE}) {
    FcChar8 *own = nullptr;
    ASSERT_EQ(FcPatternGetString(p.get(), object, 0, &own), FcResultMatch);
    // The text is saved in a separate string because the pointer in own may no longer be valid
    // once the add has replaced the copy.
    std::string text = C(own);
    EXPECT_EQ(FcPatternAddString(p.get(), object, own), 1) << object;
    FcChar8 *again = nullptr;
    ASSERT_EQ(FcPatternGetString(p.get(), object, 0, &again), FcResultMatch);
    EXPECT_EQ(C(again), text) << object;
  }
}

TEST(PatternStrings, NullStringIsRefusedAndChangesNothing) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Kept"));
  // The address is remembered as well as the text, so that a release followed by a new copy of the
  // same text would also show.
  FcChar8 *before = p->family;
  EXPECT_EQ(FcPatternAddString(p.get(), FC_FAMILY, nullptr), 0);
  EXPECT_EQ(FcPatternAddString(p.get(), FC_STYLE, nullptr), 0);
  EXPECT_EQ(FcPatternAddString(p.get(), FC_LANG, nullptr), 0);
  EXPECT_EQ(p->family, before);
  EXPECT_STREQ(C(p->family), "Kept");
  EXPECT_EQ(p->style, nullptr);
  EXPECT_EQ(p->lang, nullptr);
}

TEST(PatternStrings, FailedCopyLeavesTheFieldEmptyAndSucceeds) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Old"));
  // The count is taken while the old family is stored. The add then frees that copy and gets no
  // new one, so the count ends one lower.
  long live = FcAllocLive();
  FcAllocFailAt(1);
  // The return value does not tell that the copy failed: the call gives 1 and the family is null.
  // Code that depends on the string has to read it back.
  FcBool ok = FcPatternAddString(p.get(), FC_FAMILY, U("New"));
  FcAllocFailAt(0);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(p->family, nullptr);
  EXPECT_EQ(FcAllocLive(), live - 1) << "the old copy is released";
}

// ---- the entry link ------------------------------------------------------------

class PatternEntryLink : public ::testing::Test {
 protected:
  // The entry is declared before the pattern. Members are destroyed in reverse order, so the
  // pattern is gone before the record it points to is freed.
  TestEntry entry{"/fonts/DejaVu Sans.ttf", "DejaVu Sans", "Book", 2};
  PatternPtr linked;
  // The link is set straight in the field and takes no ownership, so the record is still freed
  // only by the TestEntry.
  void SetUp() override { linked.get()->entry = entry.e; }
};

TEST_F(PatternEntryLink, FileIndexFamilyAndStyleReadThroughTheLink) {
  FcChar8 *s = nullptr;
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_FILE, 0, &s), FcResultMatch);
  // EXPECT_EQ on character pointers compares addresses and not text, which is what proves that no
  // copy was made. The caller must not free the string or use it after the record is gone.
  EXPECT_EQ(C(s), entry.e->path) << "the entry's own string, not a copy";
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_FAMILY, 0, &s), FcResultMatch);
  EXPECT_EQ(C(s), entry.e->family);
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_STYLE, 0, &s), FcResultMatch);
  EXPECT_EQ(C(s), entry.e->style);
  int i = -1;
  ASSERT_EQ(FcPatternGetInteger(linked.get(), FC_INDEX, 0, &i), FcResultMatch);
  EXPECT_EQ(i, 2);
}

TEST_F(PatternEntryLink, OwnStringsWinOverTheEntryEvenWhenEmpty) {
  FcPatternAddString(linked.get(), FC_FAMILY, U(""));
  FcPatternAddString(linked.get(), FC_STYLE, U("Bold"));
  FcChar8 *s = nullptr;
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_FAMILY, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "");
  // The address shows that the result comes from the pattern's own field. The getter chooses by
  // whether that field is null, not by how long its text is.
  EXPECT_EQ(s, linked.get()->family);
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_STYLE, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "Bold");
  // "file" has no field of its own and cannot be added.
  EXPECT_EQ(FcPatternAddString(linked.get(), FC_FILE, U("/other.ttf")), 0);
  ASSERT_EQ(FcPatternGetString(linked.get(), FC_FILE, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "/fonts/DejaVu Sans.ttf");
}

TEST_F(PatternEntryLink, IndexWriteChangesTheSharedRecord) {
  PatternPtr other;
  other.get()->entry = entry.e;
  // A pattern has no index field of its own, so the write goes through the link into the record.
  EXPECT_EQ(FcPatternAddInteger(linked.get(), FC_INDEX, 5), 1);
  EXPECT_EQ(entry.e->index, 5);
  int i = -1;
  ASSERT_EQ(FcPatternGetInteger(other.get(), FC_INDEX, 0, &i), FcResultMatch);
  EXPECT_EQ(i, 5) << "every pattern linked to the record sees the new index";
}

TEST_F(PatternEntryLink, UnlinkedPatternRefusesIndexAndFile) {
  PatternPtr plain;
  // The snapshot shows that the refused index was not stored anywhere in the pattern. The record
  // of the fixture is checked too, since it is not linked to this pattern and must keep its 2.
  FcPattern *before = FcPatternDuplicate(plain.get());
  EXPECT_EQ(FcPatternAddInteger(plain.get(), FC_INDEX, 5), 0);
  EXPECT_TRUE(SameFields(before, plain.get()));
  FcPatternDestroy(before);
  int i = -1;
  EXPECT_EQ(FcPatternGetInteger(plain.get(), FC_INDEX, 0, &i), FcResultNoMatch);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(entry.e->index, 2);
}

TEST_F(PatternEntryLink, DuplicateSharesTheLinkAndDestroyLeavesTheEntry) {
  FcPattern *dup = FcPatternDuplicate(linked.get());
  ASSERT_NE(dup, nullptr);
  // The two patterns hold the same pointer, so an index written through one of them is seen by the
  // other.
  EXPECT_EQ(dup->entry, entry.e);
  FcPatternDestroy(dup);
  // Reading the record after the destroy shows that the pattern did not free it. If it had, the
  // TestEntry would free it a second time.
  EXPECT_STREQ(entry.e->family, "DejaVu Sans");
}

// ---- FcPatternGet ----------------------------------------------------------------

TEST(PatternGet, AntialiasIsAlwaysTrue) {
  PatternPtr p;
  // The stored value is 0 and the answer is still 1, so this call does not look at the field. That
  // is also why it can answer for a null pattern.
  FcPatternAddBool(p.get(), FC_ANTIALIAS, 0);
  for (const FcPattern *pattern : {static_cast<const FcPattern *>(p.get()),
                                   static_cast<const FcPattern *>(nullptr)}) {
    // The value starts with another type and a double in the union, so both the type and the
    // boolean have to be written for the checks to pass.
    FcValue v = ValueOfCode(FcTypeString);
    v.u.d = 3.5;
    ASSERT_EQ(FcPatternGet(pattern, FC_ANTIALIAS, 0, &v), FcResultMatch);
    EXPECT_EQ(v.type, FcTypeBool);
    EXPECT_EQ(v.u.b, 1);
  }
}

TEST(PatternGet, OrderOfRefusals) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Serif"));
  EXPECT_EQ(FcPatternGet(p.get(), FC_ANTIALIAS, 0, nullptr), FcResultNoMatch);
  // With an index of 1 the answer is still FcResultNoMatch and not FcResultNoId, so the null
  // output pointer is tested before the index.
  EXPECT_EQ(FcPatternGet(p.get(), FC_ANTIALIAS, 1, nullptr), FcResultNoMatch);
  FcValue v = ValueOfCode(FcTypeVoid);
  // The index comes next, before the name: an unknown name with index 1 gives FcResultNoId.
  EXPECT_EQ(FcPatternGet(p.get(), "no such object", 1, &v), FcResultNoId);
  // Antialias is the one object this call answers for. The others here give no match at index 0,
  // though the pattern does hold a family, a hinting and a weight that the typed getters can read.
  for (const char *name : {"family", "hinting", "Antialias", "weight"}) {
    EXPECT_EQ(FcPatternGet(p.get(), name, 0, &v), FcResultNoMatch) << name;
  }
  EXPECT_EQ(v.type, FcTypeVoid);
}

// ---- FcPatternAdd ----------------------------------------------------------------

TEST(PatternAdd, DispatchesOnTheTypeCode) {
  FcMatrix matrix = {1, 0, 0, 1};
  // One row holds a type code, an object name, a callback that sets the matching union member, the
  // expected return value and a check of the stored field. The code is a plain integer so that
  // rows can use numbers outside the known types.
  const struct Case {
    int32_t code;
    const char *object;
    std::function<void(FcValue &)> fill;
    FcBool result;
    std::function<bool(const FcPattern *)> stored;  // null: nothing changed
  } cases[] = {
      {FcTypeInteger, FC_WEIGHT, [](FcValue &v) { v.u.i = 200; }, 1,
       [](const FcPattern *p) { return p->weight == 200; }},
      {FcTypeDouble, FC_SIZE, [](FcValue &v) { v.u.d = 10.5; }, 1,
       [](const FcPattern *p) { return p->size == 10.5; }},
      {FcTypeString, FC_FAMILY, [](FcValue &v) { v.u.s = U("Mono"); }, 1,
       [](const FcPattern *p) { return p->family && strcmp(C(p->family), "Mono") == 0; }},
      {FcTypeBool, FC_HINTING, [](FcValue &v) { v.u.b = 0; }, 1,
       [](const FcPattern *p) { return p->hinting == 0; }},
      {FcTypeFTFace, FC_FT_FACE, [](FcValue &v) { v.u.f = FakeFace(2); }, 1,
       [](const FcPattern *p) { return p->ft_face == FakeFace(2); }},
      // Refused by the typed adder.
      {FcTypeInteger, "width", [](FcValue &v) { v.u.i = 100; }, 0, nullptr},
      {FcTypeDouble, FC_WEIGHT, [](FcValue &v) { v.u.d = 1; }, 0, nullptr},
      {FcTypeString, FC_FAMILY, [](FcValue &v) { v.u.s = nullptr; }, 0, nullptr},
      {FcTypeBool, FC_SIZE, [](FcValue &v) { v.u.b = 1; }, 0, nullptr},
      // No field for these values: accepted, nothing stored.
      {FcTypeVoid, FC_WEIGHT, [](FcValue &v) { v.u.i = 200; }, 1, nullptr},
      {FcTypeMatrix, "matrix", [&](FcValue &v) { v.u.m = &matrix; }, 1, nullptr},
      {FcTypeCharSet, "charset", [](FcValue &v) { v.u.c = nullptr; }, 1, nullptr},
      {FcTypeLangSet, FC_LANG, [](FcValue &v) { v.u.l = nullptr; }, 1, nullptr},
      {9, FC_WEIGHT, [](FcValue &v) { v.u.i = 200; }, 1, nullptr},
      {-1, FC_WEIGHT, [](FcValue &v) { v.u.i = 200; }, 1, nullptr},
      {0x7fffffff, FC_FAMILY, [](FcValue &v) { v.u.s = U("x"); }, 1, nullptr},
  };
  // Both functions and both values of append share one table, since neither is expected to alter
  // the outcome. The 16 rows run 4 times each, which makes 64 calls.
  for (auto add : {FcPatternAdd, FcPatternAddWeak}) {
    for (const Case &c : cases) {
      for (FcBool append : {0, 1}) {
        // Each call gets a fresh pattern, so a value stored by one row cannot hide or fake a
        // change in the next.
        PatternPtr p;
        FcPattern *before = FcPatternDuplicate(p.get());
        FcValue v = ValueOfCode(c.code);
        c.fill(v);
        EXPECT_EQ(add(p.get(), c.object, v, append), c.result) << c.code << " " << c.object;
        // A return value of 1 does not prove that something was stored. The row with FcTypeVoid
        // and 200 for the weight returns 1 and leaves the weight at 0, which only the comparison
        // with the snapshot can show.
        if (c.stored) {
          EXPECT_TRUE(c.stored(p.get())) << c.code << " " << c.object;
        } else {
          EXPECT_TRUE(SameFields(before, p.get()))
              << c.code << " " << c.object << " changed the pattern";
        }
        FcPatternDestroy(before);
      }
    }
  }
}

// The refusal of a null pattern comes from the typed adders. A charset has no such adder, so the
// pattern is not looked at and the call returns 1.
TEST(PatternAdd, NullPatternFailsOnlyForTypedValues) {
  FcValue v = ValueOfCode(FcTypeInteger);
  v.u.i = 1;
  EXPECT_EQ(FcPatternAdd(nullptr, FC_WEIGHT, v, 1), 0);
  v = ValueOfCode(FcTypeCharSet);
  EXPECT_EQ(FcPatternAdd(nullptr, "charset", v, 1), 1);
}

// ---- FcPatternBuild ------------------------------------------------------------

class PatternBuild : public vmtest::StartedLibraryTest {};

TEST_F(PatternBuild, BuildsANewPattern) {
  long live = FcAllocLive();
  // The list is made of triples of name, type and value, and a null pointer where a name is due
  // ends it. Variable arguments are not converted to the expected type: the size has to be written
  // 12.0, since 12 would be passed as an int, and the end has to be a pointer, not a plain 0.
  FcPattern *p = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Helvetica", FC_SIZE,
                                FcTypeDouble, 12.0, (char *)nullptr);
  ASSERT_NE(p, nullptr);
  FcChar8 *s = nullptr;
  ASSERT_EQ(FcPatternGetString(p, FC_FAMILY, 0, &s), FcResultMatch);
  EXPECT_STREQ(C(s), "Helvetica");
  double d = 0;
  ASSERT_EQ(FcPatternGetDouble(p, FC_SIZE, 0, &d), FcResultMatch);
  EXPECT_EQ(d, 12.0);
  EXPECT_EQ(p->ref, 1);
  FcPatternDestroy(p);
  // The count has to return to its old value, so the call may leave nothing allocated besides the
  // pattern and its strings.
  EXPECT_EQ(FcAllocLive(), live);
}

TEST_F(PatternBuild, ReadsEachValueByItsType) {
  FcMatrix matrix = {1, 0, 0, 1};
  // Values of every width in a row: a value read with the wrong type would
  // shift every later triple.
  FcPattern *p = FcPatternBuild(nullptr,
                                FC_WEIGHT, FcTypeInteger, 200,
                                FC_PIXEL_SIZE, FcTypeDouble, 17.5,
                                "matrix", FcTypeMatrix, &matrix,
                                FC_EMBOLDEN, FcTypeBool, 1,
                                "charset", FcTypeCharSet, (FcCharSet *)nullptr,
                                FC_FT_FACE, FcTypeFTFace, FakeFace(1),
                                FC_LANG, FcTypeLangSet, (FcLangSet *)nullptr,
                                FC_STYLE, FcTypeString, "Bold",
                                FC_SLANT, FcTypeInteger, 100,
                                (char *)nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->weight, 200);
  EXPECT_EQ(p->pixel_size, 17.5);
  EXPECT_EQ(p->embolden, 1);
  EXPECT_EQ(p->ft_face, FakeFace(1));
  EXPECT_STREQ(C(p->style), "Bold");
  // The slant is the ninth and last triple, so its 100 is stored only if the eight before it were
  // all read and accepted.
  EXPECT_EQ(p->slant, 100);
  // The language set is passed as null and has no adder, so the triple is accepted and the field
  // stays null.
  EXPECT_EQ(p->lang_set, nullptr);
  FcPatternDestroy(p);
}

// The width of a value after an unknown code is unknown, so nothing after
// it can be read safely: the build stops there.  In the second list a
// reader that went on would take the double as an object name.
TEST_F(PatternBuild, StopsAtAnUnknownTypeCode) {
  long live = FcAllocLive();
  // The weight is already stored when the reader meets code 42. The half-filled pattern is then
  // released and the caller gets null, so there is nothing for it to free.
  EXPECT_EQ(FcPatternBuild(nullptr, FC_WEIGHT, FcTypeInteger, 80, "anything", 42, 1.5,
                           FC_SLANT, FcTypeInteger, 100, (char *)nullptr),
            nullptr);
  EXPECT_EQ(FcPatternBuild(nullptr, "other", -3, 7.25, FC_SIZE, FcTypeDouble, 9.0, (char *)nullptr),
            nullptr);
  // Code 9 is accepted by FcPatternAdd, where the value comes as a complete FcValue, but here it
  // ends the build, because the reader would have to know how wide the argument is.
  EXPECT_EQ(FcPatternBuild(nullptr, "other", 9, "x", (char *)nullptr), nullptr);
  EXPECT_EQ(FcAllocLive(), live) << "the pattern made for the call is released";

  PatternPtr orig;
  EXPECT_EQ(FcPatternBuild(orig.get(), FC_WEIGHT, FcTypeInteger, 200, "x", 1000, 3.0,
                           FC_SLANT, FcTypeInteger, 100, (char *)nullptr),
            nullptr);
  EXPECT_EQ(orig.get()->ref, 1) << "orig is not destroyed";
  // The triple before the unknown code stays in orig: a failed build does not undo what it has
  // already added.
  EXPECT_EQ(orig.get()->weight, 200);
  EXPECT_EQ(orig.get()->slant, 0) << "nothing after the unknown code";
}

TEST_F(PatternBuild, FailsWithoutOrigAndReleasesWhatItMade) {
  long live = FcAllocLive();
  // Two triples succeed before the integer adder refuses "width", so the pattern and its family
  // copy both have to be released.
  EXPECT_EQ(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Helvetica", FC_SIZE, FcTypeDouble,
                           12.0, "width", FcTypeInteger, 100, (char *)nullptr),
            nullptr);
  // FcTypeVoid makes a build fail, although FcPatternAdd returns 1 for the same code.
  EXPECT_EQ(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Helvetica", FC_WEIGHT, FcTypeVoid,
                           (char *)nullptr),
            nullptr);
  // The first null is the value of the string and the second one ends the list.
  EXPECT_EQ(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, (char *)nullptr, (char *)nullptr),
            nullptr)
      << "a null string is refused";
  EXPECT_EQ(FcAllocLive(), live);
}

TEST_F(PatternBuild, FailureKeepsOrigWithTheValuesAddedBefore) {
  PatternPtr orig;
  FcPatternAddInteger(orig.get(), FC_SLANT, 110);
  // The family is stored, the void triple fails, and the size is never reached. The family and the
  // earlier slant of 110 stay, so a caller that gets null back may hold a changed pattern.
  EXPECT_EQ(FcPatternBuild(orig.get(), FC_FAMILY, FcTypeString, "Times", FC_WEIGHT, FcTypeVoid,
                           FC_SIZE, FcTypeDouble, 30.0, (char *)nullptr),
            nullptr);
  EXPECT_EQ(orig.get()->ref, 1) << "orig is not destroyed";
  EXPECT_STREQ(C(orig.get()->family), "Times");
  EXPECT_EQ(orig.get()->slant, 110);
  EXPECT_EQ(orig.get()->size, 0.0) << "nothing after the failing triple";

  EXPECT_EQ(FcPatternBuild(orig.get(), "foundry", FcTypeString, "x", (char *)nullptr), nullptr);
  EXPECT_STREQ(C(orig.get()->family), "Times");
}

TEST_F(PatternBuild, FillsOrigAndReturnsIt) {
  PatternPtr orig;
  FcPatternAddString(orig.get(), FC_FAMILY, U("Courier"));
  EXPECT_EQ(FcPatternBuild(orig.get(), FC_SPACING, FcTypeInteger, 100, (char *)nullptr),
            orig.get());
  EXPECT_EQ(orig.get()->spacing, 100);
  EXPECT_STREQ(C(orig.get()->family), "Courier");
  // With no triples at all the call is still a success and hands orig back as it is.
  EXPECT_EQ(FcPatternBuild(orig.get(), (char *)nullptr), orig.get());
}

TEST_F(PatternBuild, AllocationFailures) {
  FcPattern *p = nullptr;
  // The first callback runs with allocation n made to fail, and the second gets n and whether a
  // failure took place. Here allocation 1 is the pattern, 2 the family copy and 3 the style copy.
  ForEachAllocFailure(
      [&] {
        p = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Helvetica", FC_STYLE, FcTypeString,
                           "Bold", FC_WEIGHT, FcTypeInteger, 200, (char *)nullptr);
      },
      [&](long n, bool failed) {
        if (failed && n == 1) {
          EXPECT_EQ(p, nullptr);
          return;
        }
        // From the second allocation on the build succeeds even when one fails, because
        // FcPatternAddString returns 1 for a failed copy. With n at 2 the family is null, while
        // the style and the weight of 200 are in place.
        ASSERT_NE(p, nullptr) << n;
        // A failed string copy leaves only that field empty.
        EXPECT_EQ(p->family == nullptr, failed && n == 2);
        EXPECT_EQ(p->style == nullptr, failed && n == 3);
        EXPECT_EQ(p->weight, 200);
        // Every run that got this far made its own pattern, so each one is released before the
        // next run.
        FcPatternDestroy(p);
      });
}

TEST(PatternBuildStart, StartsTheLibraryOnlyWhenNotStarted) {
  vmtest::ScopedHome home;  // an empty font registration
  // The library is stopped first so that no current configuration is left from an earlier test.
  // The temporary home is already in place, so the start below uses that one.
  FcFini();
  ASSERT_EQ(FcConfigGetCurrent(), nullptr);
  // No start is called here. The configuration that exists afterwards can only come from the build
  // itself.
  FcPattern *p = FcPatternBuild(nullptr, FC_WEIGHT, FcTypeInteger, 80, (char *)nullptr);
  ASSERT_NE(p, nullptr);
  FcConfig *token = FcConfigGetCurrent();
  EXPECT_NE(token, nullptr);
  // A second start would hand out a new token.
  EXPECT_EQ(FcPatternBuild(p, FC_SLANT, FcTypeInteger, 100, (char *)nullptr), p);
  EXPECT_EQ(FcConfigGetCurrent(), token);
  // The second build returned the same pattern, so one destroy is enough. The library is then
  // stopped again, before the temporary home goes away.
  FcPatternDestroy(p);
  FcFini();
}

// ---- duplication ---------------------------------------------------------------

TEST(PatternDuplicate, CopiesEveryValueAndOwnsItsStrings) {
  PatternPtr src;
  FcPatternAddString(src.get(), FC_FAMILY, U("Source Family"));
  FcPatternAddString(src.get(), FC_STYLE, U("Italic"));
  FcPatternAddInteger(src.get(), FC_WEIGHT, 200);
  FcPatternAddInteger(src.get(), FC_SPACING, 100);
  FcPatternAddDouble(src.get(), FC_PIXEL_SIZE, 20);
  FcPatternAddBool(src.get(), FC_OUTLINE, 0);
  FcPatternAddFTFace(src.get(), FC_FT_FACE, FakeFace(0));
  // The source is raised to a count of 3, so that a duplicate which copied the count along with
  // the other fields would not have the expected 1.
  FcPatternReference(src.get());
  FcPatternReference(src.get());

  FcPattern *dup = FcPatternDuplicate(src.get());
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->ref, 1);
  EXPECT_NE(dup->family, src.get()->family);
  EXPECT_STREQ(C(dup->family), "Source Family");
  EXPECT_NE(dup->style, src.get()->style);
  EXPECT_STREQ(C(dup->style), "Italic");
  // The face is checked by itself because FcPatternEqual does not compare it.
  EXPECT_EQ(dup->ft_face, FakeFace(0));
  EXPECT_TRUE(FcPatternEqual(dup, src.get()));
  EXPECT_EQ(dup->spacing, 100);
  EXPECT_EQ(dup->outline, 0);

  // Independent: changing or releasing one leaves the other.
  FcPatternAddString(dup, FC_FAMILY, U("Changed"));
  FcPatternAddInteger(dup, FC_WEIGHT, 80);
  EXPECT_STREQ(C(src.get()->family), "Source Family");
  EXPECT_EQ(src.get()->weight, 200);
  FcPatternDestroy(dup);
  // This reads the source after the duplicate has released its strings. A shared style would be
  // freed memory by now.
  EXPECT_STREQ(C(src.get()->style), "Italic");
  // Two destroys undo the two references taken above. The last one belongs to the PatternPtr.
  FcPatternDestroy(src.get());
  FcPatternDestroy(src.get());
}

TEST(PatternDuplicate, NullGivesNull) { EXPECT_EQ(FcPatternDuplicate(nullptr), nullptr); }

// A null value is never equal to the expected text, so a field lost to a failed copy gives false
// and does not reach strcmp.
bool Is(const FcChar8 *value, const char *expected) {
  return value && strcmp(C(value), expected) == 0;
}

// Null stands for a pattern without a readable language set, so a caller can test the result as a
// pointer.
FcLangSet *LangSetOf(const FcPattern *p) {
  FcLangSet *ls = nullptr;
  return FcPatternGetLangSet(p, FC_LANG, 0, &ls) == FcResultMatch ? ls : nullptr;
}

// A duplicate made while allocation n fails: the record is allocation 1
// (no duplicate at all), then each string in turn, the language set last.
// A failed copy leaves only its own object unset, and the source intact.
TEST(PatternDuplicate, AllocationFailures) {
  // A loss names one object, the range of allocations whose failure should unset it, and a check
  // of whether it is unset. The weight has the range 1 to 0, which holds no number, so it must
  // survive each failure that still gives a duplicate.
  struct Loss {
    const char *what;
    long first, last;  // the failing allocations that lose it (none: first > last)
    std::function<bool(const FcPattern *)> lost;
  };
  // The language set runs from 3 to LONG_MAX, so whichever allocation fails from the third on, the
  // whole set must be missing and not half filled. The language string before it is allocation 2.
  struct Case {
    const char *name;
    std::function<void(FcPattern *)> fill;
    std::vector<Loss> losses;
  } cases[] = {
      {"family, style and weight",
       [](FcPattern *p) {
         FcPatternAddString(p, FC_FAMILY, U("Family"));
         FcPatternAddString(p, FC_STYLE, U("Style"));
         FcPatternAddInteger(p, FC_WEIGHT, 50);
       },
       {{"family", 2, 2, [](const FcPattern *p) { return !Is(p->family, "Family"); }},
        {"style", 3, 3, [](const FcPattern *p) { return !Is(p->style, "Style"); }},
        {"weight", 1, 0, [](const FcPattern *p) { return p->weight != 50; }}}},
      {"language",
       [](FcPattern *p) { FcPatternAddString(p, FC_LANG, U("x-klingon")); },
       {{"language", 2, 2, [](const FcPattern *p) { return !Is(p->lang, "x-klingon"); }},
        {"language set", 3, LONG_MAX,
         [](const FcPattern *p) {
           return !LangSetOf(p) || FcLangSetHasLang(LangSetOf(p), U("x-klingon")) != FcLangEqual;
         }}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PatternPtr src;
    c.fill(src.get());
    FcPattern *dup = nullptr;
    // The same source is duplicated in every run, so damage done by one failure would show in
    // later runs or in the check after them.
    ForEachAllocFailure([&] { dup = FcPatternDuplicate(src.get()); },
                        [&](long n, bool failed) {
                          if (failed && n == 1) {
                            EXPECT_EQ(dup, nullptr);
                            return;
                          }
                          ASSERT_NE(dup, nullptr) << n;
                          // The two sides must agree in both directions, so an object that is lost
                          // without cause fails as well. With allocation 2 failing in the first
                          // case, the family is lost while style and weight are not.
                          for (const Loss &loss : c.losses)
                            EXPECT_EQ(loss.lost(dup), failed && n >= loss.first && n <= loss.last)
                                << loss.what << ", allocation " << n << " failing";
                          EXPECT_EQ(dup->ref, 1);
                          FcPatternDestroy(dup);
                        });
    // The checks are run once more on the source, where nothing may be lost after all the failed
    // copies.
    for (const Loss &loss : c.losses) EXPECT_FALSE(loss.lost(src.get())) << loss.what;
  }
}

// ---- comparison ----------------------------------------------------------------

TEST(PatternEqual, NullAndSamePointer) {
  PatternPtr p;
  // Two null pointers count as equal, and a null against a pattern does not, whichever side it is
  // on.
  EXPECT_EQ(FcPatternEqual(nullptr, nullptr), 1);
  EXPECT_EQ(FcPatternEqual(p.get(), p.get()), 1);
  EXPECT_EQ(FcPatternEqual(p.get(), nullptr), 0);
  EXPECT_EQ(FcPatternEqual(nullptr, p.get()), 0);
}

TEST(PatternEqual, ComparesTheDescribingFields) {
  // Sizes are compared with an absolute bound of 2 to the power of -52, about 2.2e-16, that does
  // not grow with the value. Doubles near 12 are about 1.8e-15 apart, so this neighbour is already
  // past the bound and counts as different, while 0 and 1e-16 count as equal.
  const double next_after_12 = nextafter(12.0, 13.0);
  const struct Case {
    const char *what;
    std::function<void(FcPattern *a, FcPattern *b)> set;
    FcBool equal;
  } cases[] = {
      {"fresh patterns", [](FcPattern *, FcPattern *) {}, 1},
      {"family differing in case",
       [](FcPattern *a, FcPattern *b) {
         FcPatternAddString(a, FC_FAMILY, U("DejaVu Sans"));
         FcPatternAddString(b, FC_FAMILY, U("dejavu SANS"));
       },
       1},
      {"family differing in text",
       [](FcPattern *a, FcPattern *b) {
         FcPatternAddString(a, FC_FAMILY, U("DejaVu Sans"));
         FcPatternAddString(b, FC_FAMILY, U("DejaVu Serif"));
       },
       0},
      {"family a prefix of the other",
       [](FcPattern *a, FcPattern *b) {
         // The texts agree for the whole length of the shorter one, so a comparison that stops
         // there would call them equal.
         FcPatternAddString(a, FC_FAMILY, U("Sans"));
         FcPatternAddString(b, FC_FAMILY, U("Sans Mono"));
       },
       0},
      {"family set on one side",
       [](FcPattern *a, FcPattern *) { FcPatternAddString(a, FC_FAMILY, U("")); }, 0},
      {"style differing in case",
       [](FcPattern *a, FcPattern *b) {
         FcPatternAddString(a, FC_STYLE, U("Bold"));
         FcPatternAddString(b, FC_STYLE, U("BOLD"));
       },
       1},
      {"style set on one side",
       [](FcPattern *, FcPattern *b) { FcPatternAddString(b, FC_STYLE, U("Bold")); }, 0},
      {"non-ASCII bytes are not folded",
       [](FcPattern *a, FcPattern *b) {
         // The last bytes, 0xa9 and 0x89, are 0x20 apart, the same distance as between upper and
         // lower case in ASCII. Folding must be limited to ASCII letters, or these two would
         // match.
         FcPatternAddString(a, FC_FAMILY, U("\xc3\xa9"));
         FcPatternAddString(b, FC_FAMILY, U("\xc3\x89"));
       },
       0},
      {"weight", [](FcPattern *a, FcPattern *) { FcPatternAddInteger(a, FC_WEIGHT, 200); }, 0},
      {"slant", [](FcPattern *a, FcPattern *) { FcPatternAddInteger(a, FC_SLANT, 100); }, 0},
      {"spacing", [](FcPattern *a, FcPattern *) { FcPatternAddInteger(a, FC_SPACING, 100); }, 0},
      {"hintstyle", [](FcPattern *a, FcPattern *) { FcPatternAddInteger(a, FC_HINT_STYLE, 1); },
       0},
      {"rgba", [](FcPattern *a, FcPattern *) { FcPatternAddInteger(a, FC_RGBA, 1); }, 0},
      {"size 0 and 1e-16", [](FcPattern *a, FcPattern *) { FcPatternAddDouble(a, FC_SIZE, 1e-16); },
       1},
      {"size 0 and 1e-15", [](FcPattern *a, FcPattern *) { FcPatternAddDouble(a, FC_SIZE, 1e-15); },
       0},
      {"size 0 and the bound itself",
       [](FcPattern *a, FcPattern *) { FcPatternAddDouble(a, FC_SIZE, ldexp(1.0, -52)); }, 1},
      {"size 0 and just above the bound",
       [](FcPattern *a, FcPattern *) {
         // The bound itself still counts as equal, as the row above shows. This is the smallest
         // double beyond it, so the pair fixes both the limit and the fact that it is inclusive.
         FcPatternAddDouble(a, FC_SIZE, nextafter(ldexp(1.0, -52), 1.0));
       },
       0},
      {"size 1e-15 and 0, other order",
       [](FcPattern *, FcPattern *b) { FcPatternAddDouble(b, FC_SIZE, 1e-15); }, 0},
      {"size 12 and the next double",
       [&](FcPattern *a, FcPattern *b) {
         FcPatternAddDouble(a, FC_SIZE, 12.0);
         FcPatternAddDouble(b, FC_SIZE, next_after_12);
       },
       0},
      {"size NaN against a number",
       [](FcPattern *a, FcPattern *b) {
         // A comparison with NaN is false, so the test for a difference above the bound does not
         // succeed and the two sizes pass as equal.
         FcPatternAddDouble(a, FC_SIZE, NAN);
         FcPatternAddDouble(b, FC_SIZE, 12.0);
       },
       1},
      {"pixel size 1e-15",
       [](FcPattern *a, FcPattern *) { FcPatternAddDouble(a, FC_PIXEL_SIZE, 1e-15); }, 0},
      {"pixel size 1e-16",
       [](FcPattern *a, FcPattern *) { FcPatternAddDouble(a, FC_PIXEL_SIZE, 1e-16); }, 1},
      {"bool stored as 2 against 1",
       [](FcPattern *a, FcPattern *) { FcPatternAddBool(a, FC_HINTING, 2); }, 0},
      {"face, lang and entry are not compared",
       [](FcPattern *a, FcPattern *b) {
         FcPatternAddFTFace(a, FC_FT_FACE, FakeFace(0));
         FcPatternAddFTFace(b, FC_FT_FACE, FakeFace(1));
         a->entry = reinterpret_cast<FcFontEntry *>(FakeFace(2));
       },
       1},
      {"reference counts are not compared",
       [](FcPattern *a, FcPattern *) { FcPatternReference(a); }, 1},
  };
  for (const Case &c : cases) {
    PatternPtr a, b;
    c.set(a.get(), b.get());
    EXPECT_EQ(FcPatternEqual(a.get(), b.get()), c.equal) << c.what;
    // Each row is also checked with the sides swapped, so a comparison that looks at only one side
    // for null, or at the sign of a difference, is caught.
    EXPECT_EQ(FcPatternEqual(b.get(), a.get()), c.equal) << c.what << " (swapped)";
    // One row sets an entry that is no real record, so the link is cleared before the pattern is
    // released. The loop after it gives back extra references, which leaves the one that the
    // PatternPtr drops.
    a.get()->entry = nullptr;
    while (a.get()->ref > 1) FcPatternDestroy(a.get());
  }
  // Every boolean object takes part.
  for (const char *name : kBoolNames) {
    PatternPtr a, b;
    // The creation values are 0 or 1 depending on the object, and 7 differs from both, so one
    // value serves for all the names.
    FcPatternAddBool(a.get(), name, 7);
    EXPECT_EQ(FcPatternEqual(a.get(), b.get()), 0) << name;
  }
}

TEST(PatternDel, ChangesNothingAndSucceeds) {
  // The call reports success but the family stays readable, so a caller cannot use it to clear a
  // value. It returns 1 for a null pattern and a null name as well.
  PatternPtr p;
  FcPatternAddString(p.get(), FC_FAMILY, U("Kept"));
  EXPECT_EQ(FcPatternDel(p.get(), FC_FAMILY), 1);
  EXPECT_STREQ(C(p.get()->family), "Kept");
  EXPECT_EQ(FcPatternDel(nullptr, nullptr), 1);
}

}  // namespace
