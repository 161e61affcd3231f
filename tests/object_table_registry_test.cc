// The registry is built once per process, so it is checked in a program of
// its own, before anything else has built it.
#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "pattern/object_table.hh"

namespace {

// Built from the process's own storage: with every allocation refused the
// first lookup still indexes every row, and nothing is left for FcFini to
// release (valgrind would report a heap registry as still reachable).
TEST(ObjectRegistry, IsBuiltWithoutAllocating) {
  long live = FcAllocLive();
  FcAllocFailAt(1, true);
  for (const FcObjectType &row : kObjectTable)
    EXPECT_EQ(FcNameGetObjectType(row.object), &row) << row.object;
  EXPECT_EQ(FcAllocCalls(), 0);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

}  // namespace
