/*
 * Checks how a font set grows, fails and releases what it holds, and that building an object set
 * yields an empty one. Failure tests call FcAllocFailAt(n) to make the nth allocation after it
 * fail, and switch that off with FcAllocFailAt(0) before they go on. Leak checks take
 * FcAllocLive() before the first object is made and expect the same value once everything is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "pattern/pattern.hh"
#include "vormask/fontconfig.h"

namespace {

TEST(FontSet, NewSetIsEmpty) {
  FcFontSet *set = FcFontSetCreate();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 0);
  EXPECT_EQ(set->sfont, 0);
  EXPECT_EQ(set->fonts, nullptr);
  FcFontSetDestroy(set);
  FcFontSetDestroy(nullptr);
}

TEST(FontSet, CreateReportsExhaustedMemory) {
  FcAllocFailAt(1);
  FcFontSet *set = FcFontSetCreate();
  FcAllocFailAt(0);
  EXPECT_EQ(set, nullptr);
}

TEST(FontSet, GrowsInStepsOf32) {
  const long live = FcAllocLive();
  FcFontSet *set = FcFontSetCreate();
  struct Step {
    int adds_before;
    int capacity_after;
  } steps[] = {{0, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}};
  // One set is carried through the rows, so adds_before must not fall from row to row. After the
  // third row the set holds 33 patterns; the fourth tops it up to 63, and its own add fills slot
  // 64 without growing.
  for (const Step &s : steps) {
    while (set->nfont < s.adds_before) ASSERT_TRUE(FcFontSetAdd(set, FcPatternCreate()));
    ASSERT_TRUE(FcFontSetAdd(set, FcPatternCreate()));
    EXPECT_EQ(set->nfont, s.adds_before + 1);
    EXPECT_EQ(set->sfont, s.capacity_after) << "after add " << s.adds_before + 1;
  }
  for (int i = 0; i < set->nfont; i++) EXPECT_NE(set->fonts[i], nullptr);
  FcFontSetDestroy(set);
  EXPECT_EQ(FcAllocLive(), live) << "destroying the set releases every pattern";
}

TEST(FontSet, FailedGrowthLeavesTheSetAsItWas) {
  FcFontSet *set = FcFontSetCreate();
  FcPattern *kept[32];
  for (FcPattern *&p : kept) {
    p = FcPatternCreate();
    ASSERT_TRUE(FcFontSetAdd(set, p));
  }
  // The 32 adds filled the capacity exactly, so the next add has to allocate and meets the forced
  // failure. The saved pointer shows that the old array is still in use afterwards.
  FcPattern **array = set->fonts;
  FcPattern *extra = FcPatternCreate();
  FcAllocFailAt(1);
  EXPECT_FALSE(FcFontSetAdd(set, extra));
  FcAllocFailAt(0);
  EXPECT_EQ(set->nfont, 32);
  EXPECT_EQ(set->sfont, 32);
  EXPECT_EQ(set->fonts, array);
  for (int i = 0; i < 32; i++) EXPECT_EQ(set->fonts[i], kept[i]);
  EXPECT_EQ(extra->ref, 1) << "the caller keeps its reference";

  // The first growth of a new set fails the same way.
  FcFontSet *fresh = FcFontSetCreate();
  FcAllocFailAt(1);
  EXPECT_FALSE(FcFontSetAdd(fresh, extra));
  FcAllocFailAt(0);
  EXPECT_EQ(fresh->nfont, 0);
  EXPECT_EQ(fresh->sfont, 0);
  EXPECT_EQ(fresh->fonts, nullptr);

  // Success hands the reference to the set, so extra is not destroyed separately here.
  EXPECT_TRUE(FcFontSetAdd(set, extra)) << "a later add succeeds";
  EXPECT_EQ(set->sfont, 64);
  FcFontSetDestroy(fresh);
  FcFontSetDestroy(set);
}

TEST(FontSet, AddingToNoSetFails) {
  FcPattern *p = FcPatternCreate();
  EXPECT_FALSE(FcFontSetAdd(nullptr, p));
  FcPatternDestroy(p);
}

TEST(FontSet, HoldsOneReferencePerSlot) {
  const long live = FcAllocLive();
  FcPattern *shared = FcPatternCreate();
  FcPattern *mine = FcPatternCreate();
  FcPatternReference(mine);  // one for the caller, one for the set
  FcPatternReference(shared);  // two slots hold it
  FcFontSet *set = FcFontSetCreate();
  ASSERT_TRUE(FcFontSetAdd(set, shared));
  // A null pattern is accepted and takes a slot, so destroying the set must cope with empty slots.
  ASSERT_TRUE(FcFontSetAdd(set, nullptr));
  ASSERT_TRUE(FcFontSetAdd(set, shared));
  ASSERT_TRUE(FcFontSetAdd(set, mine));
  EXPECT_EQ(set->fonts[0], shared) << "patterns are not copied";
  EXPECT_EQ(shared->ref, 2) << "adding takes no reference";
  FcFontSetDestroy(set);
  // This has to be an ASSERT: the lines below use the pattern, which is only valid if the set
  // dropped just its own reference.
  ASSERT_EQ(mine->ref, 1);
  FcPatternAddString(mine, FC_FAMILY, (const FcChar8 *)"still here");
  FcPatternDestroy(mine);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(ObjectSet, BuildAlwaysGivesAnEmptySet) {
  const long live = FcAllocLive();
  FcObjectSet *named = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, (char *)nullptr);
  FcObjectSet *none = FcObjectSetBuild(nullptr);
  for (FcObjectSet *os : {named, none}) {
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->nobject, 0);
    EXPECT_EQ(os->sobject, 0);
    EXPECT_EQ(os->objects, nullptr);
    FcObjectSetDestroy(os);
  }
  FcObjectSetDestroy(nullptr);
  EXPECT_EQ(FcAllocLive(), live);

  FcAllocFailAt(1);
  EXPECT_EQ(FcObjectSetBuild(FC_FAMILY, (char *)nullptr), nullptr);
  FcAllocFailAt(0);
}

}  // namespace
