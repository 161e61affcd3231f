// The registry is built once per process, so its allocation failures are
// checked in a program of their own, before anything else has built it.
#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "pattern/object_table.hh"

namespace {

// Rows indexed so far, looked up while every allocation fails so that the
// lookup cannot index more.
int RowsFound() {
  FcAllocFailAt(1, true);
  int found = 0;
  for (const FcObjectType &row : kObjectTable)
    if (FcNameGetObjectType(row.object) == &row) found++;
  FcAllocFailAt(0);
  return found;
}

TEST(ObjectRegistry, BuildInterruptedByEveryAllocationFailureResumes) {
  long live = FcAllocLive();
  ASSERT_EQ(RowsFound(), 0);
  // A parse that cannot build the registry fails rather than skip
  // elements it would not recognise.
  FcAllocFailAt(1, true);
  EXPECT_EQ(FcNameParse(reinterpret_cast<const FcChar8 *>("Sans:weight=bold")), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
  for (int indexed = 0; indexed < kObjectTableRows; indexed++) {
    SCOPED_TRACE(indexed);
    // The first allocation succeeds, the second fails: one more row each
    // time, and the call that indexes the last row completes the build.
    FcAllocFailAt(2, true);
    EXPECT_EQ(FcObjectInit(), indexed + 1 == kObjectTableRows ? FcTrue : FcFalse);
    FcAllocFailAt(0);
    EXPECT_EQ(FcAllocLive(), live + indexed + 1);
    EXPECT_EQ(RowsFound(), indexed + 1);
  }
  FcAllocFailAt(1, true);
  EXPECT_TRUE(FcObjectInit());
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live + kObjectTableRows);
  EXPECT_EQ(RowsFound(), kObjectTableRows);
}

}  // namespace
