#include "base/hash.hh"

#include <gtest/gtest.h>
#include <string.h>

namespace {

// The published FNV-1a values: a wrong prime, offset or byte order shows.
TEST(Hash, GivesTheKnownValues) {
  struct Case {
    const char *s;
    uint32_t hash;
  } const cases[] = {
      {"", 0x811c9dc5u},
      {"a", 0xe40c292cu},
      {"foobar", 0xbf9cf968u},
      {"\xff\xff", 0xd11ebca3u},  // bytes count as 0..255, never sign-extended
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FcHashString(c.s), c.hash) << c.s;
    EXPECT_EQ(FcHashBytes(c.s, strlen(c.s)), c.hash) << c.s;
  }
}

// A hash continued from another start, or byte by byte, is the same walk.
TEST(Hash, ContinuesFromAnyStart) {
  EXPECT_EQ(FcHashBytes("bar", 3, FcHashBytes("foo", 3)), FcHashString("foobar"));
  uint32_t walked = kHashStart;
  for (const char *p = "foobar"; *p; p++) walked = FcHashByte(walked, (unsigned char)*p);
  EXPECT_EQ(walked, FcHashString("foobar"));
  EXPECT_NE(FcHashBytes("key", 3, kHashStart ^ 1u), FcHashBytes("key", 3));
}

}  // namespace
