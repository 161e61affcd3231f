// The face coverage that FcPatternGetCharSet gives a matched pattern and
// FcFreeTypeCharSet a client's face, and the tests, counts, copies and
// edits of a set, in the compat copy.
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "lang/charset.hh"
#include "pattern/pattern.hh"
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
  // Both members are ready before this body runs, so the font can be written into the scratch home
  // and catalogue entry 0 pointed at it. The match comes last because the pattern it returns takes
  // its coverage from that entry's file. A failed match leaves match_ null, which callers can
  // assert on.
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
  // The pattern goes first, while the catalogue and the home directory still exist, since members
  // are destroyed after this body.
  ~OneFace() { FcPatternDestroy(match_); }
  FcPattern *match() const { return match_; }
  const std::string &dir() const { return home_.dir(); }

 private:
  // Declared before fonts_, so the home is set up before the catalogue and taken down after it.
  vmtest::ScopedHome home_;
  vmtest::FixtureCatalogue fonts_{{"Covered", "Regular"}};
  FcPattern *match_;
};

TEST(FaceCharSet, IsTheCoverageOfTheFace) {
  // Two neighbours in one page, one character further up the BMP and one beyond it, so the
  // coverage spans several pages and needs more than 16 bits.
  OneFace face({'A', 'B', 0x4E00, 0x1F600});
  ASSERT_NE(face.match(), nullptr);
  FcCharSet *cs = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &cs), FcResultMatch);
  // The misses sit beside the hits: '@' is one below 'A', 'C' one above 'B', and 0x4E01 and
  // 0x1F601 one above theirs. 0x1000041 is 0x1000000 + 'A', so a lookup that dropped the bits
  // above the low 24 would wrongly find it.
  struct Case {
    FcChar32 ucs4;
    FcBool covered;
  } cases[] = {{'A', FcTrue},  {'B', FcTrue},       {0x1F600, FcTrue}, {0x4E00, FcTrue},
               {'C', FcFalse}, {'@', FcFalse},      {0x4E01, FcFalse}, {0x1F601, FcFalse},
               {0, FcFalse},   {0x1000041, FcFalse}};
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

// Each face of a catalogue keeps a set of its own, however many faces are
// asked about and in whatever order.
TEST(FaceCharSet, EachOfManyFacesKeepsItsOwnSet) {
  // The faces cover one character each, from 'A' (0x41) for row 0 to 0x86 for row 69.
  constexpr int kFaces = 70;
  vmtest::ScopedHome home;
  // All rows carry the same family and style, so names cannot tell the faces apart; only the entry
  // behind a pattern can.
  std::vector<vmtest::FaceRow> rows(kFaces, {"Many", "Regular"});
  vmtest::FixtureCatalogue fonts(rows);
  for (int i = 0; i < kFaces; i++) {
    vmtest::FaceSpec spec;
    spec.family = "Many";
    spec.chars = {(uint32_t)('A' + i)};
    const std::string path = home.path(std::to_string(i) + ".ttf");
    ASSERT_TRUE(vmtest::WriteFile(path, vmtest::BuildFont(spec)));
    FcStrCopyBounded(fonts.entry(i)->path, kEntryPathSize, path.c_str());
  }
  PatternPtr everything(FcPatternCreate());
  // An empty pattern restricts nothing, so the list should hold one pattern for each of the 70
  // faces. The deleter frees the set and its patterns on every exit, early assertion returns
  // included.
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> listed(
      FcFontList(nullptr, everything.get(), nullptr), FcFontSetDestroy);
  ASSERT_TRUE(listed && listed->nfont == kFaces);
  std::vector<FcCharSet *> first(kFaces);
  // The first pass asks in ascending order and records each pointer; the second asks in descending
  // order (n = 0 gives i = 69) and must get the recorded pointers back. The last comparison
  // therefore only tests something in the second pass.
  for (int pass = 0; pass < 2; pass++) {
    for (int n = 0; n < kFaces; n++) {
      const int i = pass ? kFaces - 1 - n : n;
      SCOPED_TRACE(i);
      FcCharSet *cs = nullptr;
      ASSERT_EQ(FcPatternGetCharSet(listed->fonts[i], FC_CHARSET, 0, &cs), FcResultMatch);
      // The list need not follow the catalogue's order, so the expected character comes from the
      // row of the pattern's own entry, not from i.
      const int row = fonts.RowOf(((const FcPattern *)listed->fonts[i])->entry);
      EXPECT_TRUE(FcCharSetHasChar(cs, (FcChar32)('A' + row)));
      // This is the character of the next row's face, so a set mixed up with its neighbour's would
      // show here.
      EXPECT_FALSE(FcCharSetHasChar(cs, (FcChar32)('A' + row + 1)));
      if (pass == 0) first[i] = cs;
      EXPECT_EQ(cs, first[i]);
    }
  }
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
  // The values are filled in by hand and only borrow the two pointers; the type tag tells the
  // comparison to read u.c. The sets come from different sources, so equality has to rest on their
  // contents and not on the pointers.
  FcValue a{}, b{};
  a.type = b.type = FcTypeCharSet;
  a.u.c = from_face;
  b.u.c = parsed;
  EXPECT_TRUE(FcValueEqual(a, b));
  // Only the parsed set belongs to the client. Destroying null must do nothing, and a null set has
  // no characters.
  FcCharSetDestroy(parsed);
  FcCharSetDestroy(nullptr);
  EXPECT_FALSE(FcCharSetHasChar(nullptr, 'A'));
}

// The cases are a pattern with no face behind it, an index past the single value, an object that
// is no character set, a null pattern and a null output. Only the index case reports FcResultNoId.
// Because cs is shared and checked once at the end, none of the calls may write it on failure.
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
  // The file is removed after the match but before the first question about coverage. The answer
  // is still FcResultMatch with a usable, empty set: an unreadable face is not an error to the
  // caller.
  ASSERT_EQ(unlink((face.dir() + "/covered.ttf").c_str()), 0);
  FcCharSet *cs = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &cs), FcResultMatch);
  EXPECT_FALSE(FcCharSetHasChar(cs, 'A'));
  // The same pointer must come back after this, so the set has to live as long as the pattern's
  // hold on the face, not as long as the library's state.
  FcFini();
  FcCharSet *after = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &after), FcResultMatch);
  EXPECT_EQ(after, cs);
}

TEST(FaceCharSet, RunsOutOfMemoryCleanly) {
  std::unique_ptr<OneFace> face;
  FcCharSet *cs = nullptr;
  FcResult result = FcResultNoMatch;
  // The first callable prepares a round, the second is the step whose allocations fail, and the
  // third checks and cleans up. The face is rebuilt in each round because it keeps its set: a face
  // reused after a success would answer without allocating anything.
  vmtest::ForEachAllocFailure(
      [&] {
        face.reset(new OneFace({'A', 0x4E00, 0x1F600}));
      },
      [&] { result = FcPatternGetCharSet(face->match(), FC_CHARSET, 0, &cs); },
      [&](long n, bool failed) {
        // cs is read only on a match, since after a failed call it may still hold the pointer from
        // an earlier round, whose face is gone.
        if (result == FcResultMatch) {
          EXPECT_TRUE(FcCharSetHasChar(cs, 0x4E00)) << n;
        } else {
          // An error is acceptable only in a round where an allocation really was refused.
          EXPECT_TRUE(failed) << n;
          EXPECT_EQ(result, FcResultOutOfMemory) << n;
        }
        face.reset();
      });
}

TEST(CharSetCount, CountsTheCodePoints) {
  OneFace face({'A', 'B', 0x4E00, 0x1F600});
  FcCharSet *from_face = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &from_face), FcResultMatch);
  FcCharSet *empty = FcCharSetNew();
  // 'A' alone, and all 256 code points of page 0x4E.
  FcCharSet *one = FcNameParseCharSet(U("   !!!!$     "));
  FcCharSet *page = FcCharSetNew();
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(page, nullptr);
  // The leaf comes from the library's allocator because page takes it over once it is placed; the
  // test frees only page. Setting every bit of the map makes all 256 code points of the page
  // present.
  FcCharLeaf *full = (FcCharLeaf *)FcAlloc(sizeof(FcCharLeaf));
  ASSERT_NE(full, nullptr);
  memset(full->map, 0xff, sizeof full->map);
  ASSERT_TRUE(FcCharSetPlaceLeaf(page, 0x4E00, full, 0));
  struct Case {
    const char *name;
    const FcCharSet *set;
    FcChar32 count;
  } cases[] = {
      {"null", nullptr, 0}, {"empty", empty, 0},          {"one", one, 1},
      {"page", page, 256},  {"the face's", from_face, 4},
  };
  for (const Case &c : cases) EXPECT_EQ(FcCharSetCount(c.set), c.count) << c.name;
  // The face's set is left out, as it belongs to the face and not to the client.
  for (FcCharSet *cs : {empty, one, page}) FcCharSetDestroy(cs);
}

// A set the client owns is shared; a face's set is copied, and the copy
// outlives the face's catalogue.
TEST(CharSetCopy, SharesOwnedSetsAndCopiesFacesSets) {
  EXPECT_EQ(FcCharSetCopy(nullptr), nullptr);
  FcCharSet *owned = FcNameParseCharSet(U("   !!!!$     "));
  ASSERT_NE(owned, nullptr);
  // Copying a client's set returns the same pointer with one more hold, so the set must survive
  // the first destroy and takes two in all.
  FcCharSet *shared = FcCharSetCopy(owned);
  EXPECT_EQ(shared, owned);
  FcCharSetDestroy(owned);
  EXPECT_TRUE(FcCharSetHasChar(shared, 'A'));
  FcCharSetDestroy(shared);

  const std::vector<uint32_t> chars = {'A', 0x4E00, 0x1F600};
  FcCharSet *copy = nullptr;
  {
    // Leaving this block destroys the pattern and its catalogue, after FcFini has already run. The
    // copy is checked only afterwards, so anything it still shared with the face would be gone by
    // then.
    OneFace face(chars);
    FcCharSet *from_face = nullptr;
    ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &from_face), FcResultMatch);
    copy = FcCharSetCopy(from_face);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, from_face);
    FcFini();
  }
  EXPECT_EQ(FcCharSetCount(copy), chars.size());
  for (uint32_t c : chars) EXPECT_TRUE(FcCharSetHasChar(copy, c)) << c;
  EXPECT_FALSE(FcCharSetHasChar(copy, 'B'));
  FcCharSetDestroy(copy);
}

// With each allocation failing in turn, `make` gives either the whole set,
// of `count` code points, or null, and nothing leaks.
void ExpectWholeSetOrNone(const std::function<FcCharSet *()> &make, FcChar32 count) {
  // Each round overwrites cs with the result of make, so null always means that this round failed.
  // A round with a refused allocation may still return a set, but only a whole one; a partial set
  // fails on its count.
  FcCharSet *cs = nullptr;
  vmtest::ForEachAllocFailure([&] { cs = make(); },
                              [&](long n, bool failed) {
                                if (cs) {
                                  EXPECT_EQ(FcCharSetCount(cs), count) << n;
                                } else {
                                  EXPECT_TRUE(failed) << n;
                                }
                                // Runs in every round, null included, so that a successful round
                                // leaves nothing behind.
                                FcCharSetDestroy(cs);
                              });
}

TEST(CharSetCopy, RunsOutOfMemoryCleanly) {
  // The face and its set are made before any allocation is refused, so only the copy's own
  // allocations are put to the test.
  OneFace face({'A', 0x4E00, 0x1F600});
  FcCharSet *from_face = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &from_face), FcResultMatch);
  ExpectWholeSetOrNone([&] { return FcCharSetCopy(from_face); }, 3);
}

// Edits reach a set the client owns and every holder of it; constant sets
// (a face's, a language's) refuse them.
TEST(CharSetEdit, AddsAndRemovesInOwnedSetsOnly) {
  FcCharSet *owned = FcNameParseCharSet(U("   !!!!$     "));  // 'A'
  ASSERT_NE(owned, nullptr);
  // The copy is the same set under another hold. Edits go in through owned and are checked through
  // holder.
  FcCharSet *holder = FcCharSetCopy(owned);
  // The rows build on each other, starting from a count of 1 for 'A'. Adding 'B' gives 2 and
  // adding it again leaves 2; 0x1F600 and 0xFFFFFF bring it to 4. 0xFFFFFF is the highest code
  // point accepted, and 0x1000000 is refused with no change. Removing an absent character still
  // returns true: 'A' the second time and 0x4E00 both leave the count at 3.
  struct Case {
    bool add;
    FcChar32 ucs4;
    FcBool result;
    bool has;  // afterwards
    FcChar32 count;
  } cases[] = {
      {true, 'B', FcTrue, true, 2},         {true, 'B', FcTrue, true, 2},
      {true, 0x1F600, FcTrue, true, 3},     {true, 0xFFFFFF, FcTrue, true, 4},
      {true, 0x1000000, FcFalse, false, 4}, {false, 'A', FcTrue, false, 3},
      {false, 'A', FcTrue, false, 3},       {false, 0x4E00, FcTrue, false, 3},
      {false, 0x1F600, FcTrue, false, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.add) + " " + std::to_string(c.ucs4));
    FcBool result = c.add ? FcCharSetAddChar(owned, c.ucs4) : FcCharSetDelChar(owned, c.ucs4);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(FcCharSetHasChar(holder, c.ucs4), c.has);
    EXPECT_EQ(FcCharSetCount(holder), c.count);
  }
  FcCharSetDestroy(holder);
  FcCharSetDestroy(owned);

  OneFace face({'A'});
  FcCharSet *from_face = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(face.match(), FC_CHARSET, 0, &from_face), FcResultMatch);
  // The cast lets a language's set be passed to the editing calls, which have to refuse it
  // themselves.
  FcCharSet *english = (FcCharSet *)FcLangGetCharSet(U("en"));
  ASSERT_NE(english, nullptr);
  // For the face's set either edit would show in the count if it went through: 0x4E00 is absent
  // and 'A' is present. Null is refused in the same way, with a count of 0 before and after.
  for (FcCharSet *constant : {from_face, english, (FcCharSet *)nullptr}) {
    FcChar32 before = FcCharSetCount(constant);
    EXPECT_FALSE(FcCharSetAddChar(constant, 0x4E00));
    EXPECT_FALSE(FcCharSetDelChar(constant, 'A'));
    EXPECT_EQ(FcCharSetCount(constant), before);
  }
}

TEST(CharSetEdit, AddRunsOutOfMemoryCleanly) {
  FcCharSet *cs = nullptr;
  FcBool added = FcFalse;
  vmtest::ForEachAllocFailure([&] { cs = FcCharSetNew(); },
                              [&] {
                                // 'A' lies in page 0 and the loop adds the first code point of
                                // pages 1 to 19 (0x100 to 0x1300), which makes 20 code points in
                                // 20 pages, so the set has to grow again and again. The loop stops
                                // at the first refusal.
                                added = FcCharSetAddChar(cs, 'A');
                                for (FcChar32 page = 1; added && page < 20; page++)
                                  added = FcCharSetAddChar(cs, page << 8);
                              },
                              [&](long n, bool failed) {
                                // Stricter than the copy tests: an add may not hide a refused
                                // allocation, so the result is true exactly when nothing failed.
                                EXPECT_EQ(added, !failed) << n;
                                if (!failed) {
                                  EXPECT_EQ(FcCharSetCount(cs), 20u) << n;
                                }
                                FcCharSetDestroy(cs);
                              });
}

// A face the client opened itself: its coverage, in a set the client owns,
// with the face's selected character map left alone.
class ClientFace : public ::testing::Test {
 protected:
  void SetUp() override {
    vmtest::FaceSpec spec;
    spec.family = "Opened";
    spec.chars = {'A', 'z', 0x4E00, 0x1F600};
    ASSERT_TRUE(vmtest::WriteFile(home.path("opened.ttf"), vmtest::BuildFont(spec)));
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, home.path("opened.ttf").c_str(), 0, &face), 0);
  }
  // GoogleTest calls this even when SetUp stopped at a failed assertion, hence the null checks.
  // The face goes before the library, because FT_Done_FreeType also destroys the faces still open
  // in it.
  void TearDown() override {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Outlives TearDown, so the font file is still there while FreeType has it open.
  vmtest::ScopedHome home;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(ClientFace, FreeTypeCharSetIsItsCoverage) {
  // Walking a face's characters goes through its selected character map, so the selection is noted
  // here and must be the same afterwards.
  FT_CharMap selected = face->charmap;
  FcCharSet *cs = FcFreeTypeCharSet(face, nullptr);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(face->charmap, selected);
  EXPECT_EQ(FcCharSetCount(cs), 4u);
  // The casts give the braced list a single element type, without which the loop could not deduce
  // it.
  for (FcChar32 c : {FcChar32('A'), FcChar32('z'), FcChar32(0x4E00), FcChar32(0x1F600)})
    EXPECT_TRUE(FcCharSetHasChar(cs, c)) << c;
  EXPECT_FALSE(FcCharSetHasChar(cs, 'B'));
  // The client's own: a copy shares it, and each destroy drops one.
  EXPECT_EQ(FcCharSetCopy(cs), cs);
  FcCharSetDestroy(cs);
  FcCharSetDestroy(cs);
  EXPECT_EQ(FcFreeTypeCharSet(nullptr, nullptr), nullptr);
}

TEST_F(ClientFace, FreeTypeCharSetRunsOutOfMemoryCleanly) {
  // SetUp has already opened the face, so only the building of the set meets refused allocations;
  // 4 is the number of characters SetUp put in the font.
  ExpectWholeSetOrNone([&] { return FcFreeTypeCharSet(face, nullptr); }, 4);
}

}  // namespace
