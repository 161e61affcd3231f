#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "base/strings.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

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
  EXPECT_EQ(FcAllocLive(), live + 1);
  FcFree(copy);
  EXPECT_EQ(FcAllocLive(), live);
  EXPECT_EQ(FcStrCopy(nullptr), nullptr);
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrCopy(U("x")), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(StringHash, RotatesAndXors) {
  const std::string wraps = "\x80" + std::string(25, '\x01');
  struct Case {
    const char *s;
    uint32_t hash;
  } const cases[] = {
      {"", 0},
      {"a", 0x61},
      {"abc", 0x123},
      {"\xff\xff", 0x101},  // bytes count as 0..255, never sign-extended
      // The top bit of the first byte rotates round into bit 0.
      {wraps.c_str(), 0x1fffffe},
  };
  for (const Case &c : cases) EXPECT_EQ(FcStringHash(U(c.s)), c.hash) << c.s;
  EXPECT_EQ(FcStringHash(nullptr), 0u);
}

TEST(StrStaticName, InternsByExactText) {
  char a[] = "static-name-test";
  char b[] = "static-name-test";
  const FcChar8 *pa = FcStrStaticName(U(a));
  const FcChar8 *pb = FcStrStaticName(U(b));
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, U(a));
  a[0] = 'X';  // the interned copy does not follow the caller's buffer
  EXPECT_STREQ(reinterpret_cast<const char *>(pa), "static-name-test");
  EXPECT_NE(FcStrStaticName(U("Static-name-test")), pa);  // case matters
  EXPECT_EQ(FcStrStaticName(nullptr), nullptr);
}

TEST(StrStaticName, KeepsBucketNeighboursApart) {
  const char *first = "A";   // 65 % 31 == 3
  const char *second = "b";  // 98 % 31 == 5
  const char *third = "\"";  // 34 % 31 == 3, same bucket as "A"
  ASSERT_EQ(FcStringHash(U(first)) % 31, FcStringHash(U(third)) % 31);
  const FcChar8 *p1 = FcStrStaticName(U(first));
  const FcChar8 *p3 = FcStrStaticName(U(third));
  const FcChar8 *p2 = FcStrStaticName(U(second));
  EXPECT_NE(p1, p3);
  EXPECT_STREQ(reinterpret_cast<const char *>(p1), first);
  EXPECT_STREQ(reinterpret_cast<const char *>(p3), third);
  EXPECT_EQ(FcStrStaticName(U(first)), p1);
  EXPECT_EQ(FcStrStaticName(U(third)), p3);
  EXPECT_EQ(FcStrStaticName(U(second)), p2);
}

TEST(StrStaticName, FailedNodeLeavesTheChainUsable) {
  const char *text = "static-name-after-failure";
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrStaticName(U(text)), nullptr);
  FcAllocFailAt(0);
  const FcChar8 *p = FcStrStaticName(U(text));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FcStrStaticName(U(text)), p);
}

std::vector<std::string> Contents(FcStrSet *set) {
  std::vector<std::string> out;
  for (int i = 0; i < set->num; i++) out.push_back(reinterpret_cast<char *>(set->strs[i]));
  return out;
}

TEST(StrSet, Lifecycle) {
  long live = FcAllocLive();
  FcStrSet *set = FcStrSetCreate();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->ref, 1);
  EXPECT_EQ(set->num, 0);
  EXPECT_EQ(set->size, 0);
  EXPECT_EQ(set->strs, nullptr);
  FcStrList *list = FcStrListCreate(set);  // the list's reference
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(set->ref, 2);
  FcStrListDone(list);
  EXPECT_EQ(set->ref, 1);
  FcStrSetDestroy(set);
  FcStrSetDestroy(nullptr);
  FcStrListDone(nullptr);
  EXPECT_EQ(FcAllocLive(), live);

  FcChar8 text[] = "constant";
  FcChar8 *strs[] = {text, nullptr};
  FcStrSet constant = {-1, 1, 1, strs};
  FcStrSetDestroy(&constant);  // a constant set is never released
  EXPECT_EQ(constant.ref, -1);
  EXPECT_EQ(constant.strs, strs);
}

// A list takes no reference on a constant set: two lists walking it at
// once must not bring the count to 0 and release data nobody allocated.
TEST(StrList, WalksAConstantSetWithoutReleasingIt) {
  long live = FcAllocLive();
  FcChar8 text[] = "constant";
  FcChar8 *strs[] = {text, nullptr};
  FcStrSet constant = {-1, 1, 1, strs};
  FcStrList *first = FcStrListCreate(&constant);
  FcStrList *second = FcStrListCreate(&constant);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(constant.ref, -1);
  EXPECT_EQ(FcStrListNext(first), text);
  EXPECT_EQ(FcStrListNext(second), text);
  FcStrListDone(first);
  FcStrListDone(second);
  EXPECT_EQ(constant.ref, -1);
  EXPECT_EQ(constant.strs, strs);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(StrSet, GrowsOneSlotPerNewString) {
  FcStrSet *set = FcStrSetCreate();
  const char *adds[] = {"en", "fr", "de"};
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(FcStrSetAdd(set, U(adds[i])));
    EXPECT_EQ(set->num, i + 1);
    EXPECT_EQ(set->size, i + 1);
    EXPECT_EQ(set->strs[i + 1], nullptr);
  }
  EXPECT_EQ(Contents(set), (std::vector<std::string>{"en", "fr", "de"}));
  FcStrSetDestroy(set);
}

TEST(StrSet, DuplicatesSucceedButAreStoredOnce) {
  long live = FcAllocLive();
  FcStrSet *set = FcStrSetCreate();
  EXPECT_TRUE(FcStrSetAdd(set, U("x-klingon")));
  EXPECT_TRUE(FcStrSetAdd(set, U("x-klingon")));
  EXPECT_TRUE(FcStrSetAdd(set, U("X-Klingon")));  // case matters
  EXPECT_EQ(Contents(set), (std::vector<std::string>{"x-klingon", "X-Klingon"}));
  EXPECT_EQ(set->size, 2);
  EXPECT_TRUE(FcStrSetMember(set, U("X-Klingon")));
  EXPECT_FALSE(FcStrSetMember(set, U("x-KLINGON")));
  EXPECT_FALSE(FcStrSetMember(set, U("x-kling")));
  FcStrSetDestroy(set);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(StrSet, FailedAddLeavesTheSetAsItWas) {
  FcStrSet *set = FcStrSetCreate();
  ASSERT_TRUE(FcStrSetAdd(set, U("one")));
  long live = FcAllocLive();
  // Allocation 1 is the copy, 2 the grown array.
  for (long n = 1;; n++) {
    FcAllocFailAt(n);
    FcBool ok = FcStrSetAdd(set, U("two"));
    bool failed = FcAllocCalls() >= n;
    FcAllocFailAt(0);
    if (!failed) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << "failure at " << n;
    EXPECT_EQ(FcAllocLive(), live) << "failure at " << n;
    EXPECT_EQ(Contents(set), std::vector<std::string>{"one"});
    EXPECT_EQ(set->size, 1);
    EXPECT_EQ(set->strs[1], nullptr);
  }
  EXPECT_EQ(Contents(set), (std::vector<std::string>{"one", "two"}));
  FcStrSetDestroy(set);
}

TEST(StrSet, CreateFailuresReturnNull) {
  long live = FcAllocLive();
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrSetCreate(), nullptr);
  FcAllocFailAt(0);
  FcStrSet *set = FcStrSetCreate();
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrListCreate(set), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(set->ref, 1);  // a failed list takes no reference
  FcStrSetDestroy(set);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(StrList, OutlivesTheCreatorsReference) {
  long live = FcAllocLive();
  FcStrSet *set = FcStrSetCreate();
  FcStrSetAdd(set, U("ja"));
  FcStrSetAdd(set, U("ko"));
  FcStrList *list = FcStrListCreate(set);
  FcStrSetDestroy(set);  // the list keeps the set alive
  std::vector<std::string> walked;
  while (FcChar8 *s = FcStrListNext(list)) walked.push_back(reinterpret_cast<char *>(s));
  EXPECT_EQ(walked, (std::vector<std::string>{"ja", "ko"}));
  EXPECT_EQ(FcStrListNext(list), nullptr);
  EXPECT_GT(FcAllocLive(), live);
  FcStrListDone(list);
  EXPECT_EQ(FcAllocLive(), live);
}

TEST(StrList, EmptySetEndsAtOnceAndStaysEnded) {
  FcStrSet *set = FcStrSetCreate();
  FcStrList *list = FcStrListCreate(set);
  EXPECT_EQ(FcStrListNext(list), nullptr);
  EXPECT_EQ(FcStrListNext(list), nullptr);
  EXPECT_EQ(list->n, 0);
  FcStrListDone(list);
  FcStrSetDestroy(set);
}

TEST(StrList, ReturnsTheSetsOwnCopies) {
  FcStrSet *set = FcStrSetCreate();
  FcStrSetAdd(set, U("th"));
  FcStrList *list = FcStrListCreate(set);
  EXPECT_EQ(FcStrListNext(list), set->strs[0]);
  FcStrListDone(list);
  FcStrSetDestroy(set);
}

}  // namespace
