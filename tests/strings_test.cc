#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "base/strings.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StrCmpIgnoreCase, OrdersIgnoringAsciiCase) {
  struct Case {
    const char *a, *b;
    int sign;
  } const cases[] = {
      {"", "", 0},
      {"Arial", "arial", 0},
      {"DEJAVU SANS", "dejavu sans", 0},
      {"abc", "abd", -1},
      {"ABD", "abc", 1},
      {"abc", "ab", 1},       // a prefix sorts first
      {"ab", "ABC", -1},
      {"a b", "ab", -1},      // blanks are compared, not skipped
      {"[", "a", -1},         // '[' is above 'Z' but below 'a'
      {"_", "A", -1},         // letters fold to lower case before comparing
      {"\xC4", "\xE4", -1},   // bytes above 127 do not fold
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Sign(FcStrCmpIgnoreCase(U(c.a), U(c.b))), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so each row also checks the opposite order.
    EXPECT_EQ(Sign(FcStrCmpIgnoreCase(U(c.b), U(c.a))), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(StrCmpIgnoreCase, NullSortsFirst) {
  EXPECT_EQ(FcStrCmpIgnoreCase(nullptr, nullptr), 0);
  EXPECT_LT(FcStrCmpIgnoreCase(nullptr, U("")), 0);
  EXPECT_GT(FcStrCmpIgnoreCase(U("a"), nullptr), 0);
}

TEST(StrStrIgnoreCase, FindsNeedlesIgnoringAsciiCase) {
  struct Case {
    const char *haystack;
    const char *needle;
    int position;  // -1: not found
  } cases[] = {
      {"DejaVu Sans Bold", "bold", 12}, {"DejaVu Sans Bold", "BOLDER", -1},
      {"DejaVu Sans Bold", "", 0},      {"", "", 0},
      {"", "a", -1},                    {"abc", "ABC", 0},
      {"ab", "abc", -1},                {"aaab", "AAB", 1},
      {"Semi-Bold", "-b", 4},           {"x\xc4y", "\xe4", -1},
      {"x\xc4y", "\xc4Y", 1},           {"Light Italic", "t i", 4},
      {"a[b", "A{B", -1},               {"`", "@", -1},
  };
  for (const Case &c : cases) {
    // A match is a pointer into the haystack itself. For "aaab" and "AAB" the try at 0 fails on
    // the third letter, and the search must restart at 1 to succeed.
    const char *found = FcStrStrIgnoreCase(c.haystack, c.needle);
    if (c.position < 0)
      EXPECT_EQ(found, nullptr) << c.haystack << " / " << c.needle;
    else
      EXPECT_EQ(found, c.haystack + c.position) << c.haystack << " / " << c.needle;
  }
  EXPECT_EQ(FcStrStrIgnoreCase(nullptr, "a"), nullptr);
  EXPECT_EQ(FcStrStrIgnoreCase("a", nullptr), nullptr);
}

TEST(StrCopy, CopiesThroughTheAllocator) {
  long live = FcAllocLive();
  FcChar8 *copy = FcStrCopy(U("Times New Roman"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(reinterpret_cast<char *>(copy), "Times New Roman");
  // The copy is exactly one block, which the caller releases with FcFree.
  EXPECT_EQ(FcAllocLive(), live + 1);
  FcFree(copy);
  EXPECT_EQ(FcAllocLive(), live);
  EXPECT_EQ(FcStrCopy(nullptr), nullptr);
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrCopy(U("x")), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

}  // namespace
