#include <gtest/gtest.h>

#include "base/alloc.hh"

TEST(Alloc, FailsAtTheChosenCall) {
  FcAllocFailAt(2);
  void *a = FcAlloc(8);
  void *b = FcAlloc(8);
  void *c = FcAlloc(8);
  FcAllocFailAt(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  FcFree(a);
  FcFree(c);
}
