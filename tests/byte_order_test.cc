/*
 * Checks byte-order loads and little-endian stores against one shared table of bytes and the
 * integers it spells.
 */
#include "base/byte_order.hh"

#include <gtest/gtest.h>
#include <string.h>

namespace {

// All differ, so a swapped pair shows; only 0xF8 has its high bit set.
const unsigned char kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};

TEST(ByteOrder, LoadsEitherOrder) {
  EXPECT_EQ(FcLoadLe32(kBytes), 0x04030201u);
  EXPECT_EQ(FcLoadLe64(kBytes), 0xF807060504030201ull);
  EXPECT_EQ(FcLoadBe32(kBytes), 0x01020304u);
  EXPECT_EQ(FcLoadBe32(kBytes + 4), 0x050607F8u);  // the top byte is not sign-extended
}

TEST(ByteOrder, StoresWhatItLoads) {
  unsigned char buffer[8];
  // No byte of kBytes is 0xAA, so one left unwritten fails the compare.
  memset(buffer, 0xAA, sizeof buffer);
  FcStoreLe32(buffer, 0x04030201u);
  EXPECT_EQ(memcmp(buffer, kBytes, 4), 0);
  EXPECT_EQ(buffer[4], 0xAA) << "wrote past 4 bytes";
  FcStoreLe64(buffer, 0xF807060504030201ull);
  EXPECT_EQ(memcmp(buffer, kBytes, 8), 0);
}

}  // namespace
