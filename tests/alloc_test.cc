#include <gtest/gtest.h>
#include <string.h>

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

// A large block is an ordinary one: counted, refused at the chosen call,
// writable end to end, whether or not its start is page-aligned.
TEST(Alloc, LargeBlocksAreOrdinaryBlocks) {
  long live = FcAllocLive();
  FcAllocFailAt(1);
  EXPECT_EQ(FcAllocLarge(3u << 20), nullptr);
  FcAllocFailAt(0);
  for (size_t size : {size_t{1}, size_t{4096}, (size_t{2} << 20) + 17, size_t{5} << 20}) {
    unsigned char *block = (unsigned char *)FcAllocLarge(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(FcAllocLive(), live + 1);
    memset(block, 0x5A, size);
    EXPECT_EQ(block[size - 1], 0x5A);
    FcFree(block);
  }
  EXPECT_EQ(FcAllocLive(), live);
}
