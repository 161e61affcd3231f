#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "base/str_set.hh"
#include "support/alloc_failure.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

// Copies the first num entries in array order, so comparing the result also checks that insertion
// order is kept.
std::vector<std::string> Contents(FcStrSet *set) {
  std::vector<std::string> out;
  for (int i = 0; i < set->num; i++) out.push_back(reinterpret_cast<char *>(set->strs[i]));
  return out;
}

TEST(StrSet, Lifecycle) {
  long live = FcAllocLive();
  FcStrSet *set = FcStringSetCreate();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->num, 0);
  EXPECT_EQ(set->size, 0);
  EXPECT_EQ(set->strs, nullptr);
  FcStringSetDestroy(set);
  FcStringSetDestroy(nullptr);
  EXPECT_EQ(FcAllocLive(), live);
}

// The array doubles, so that a set filled from outside input (a name with
// thousands of lang tags) costs linear time; it always ends in a null.
TEST(StrSet, GrowsGeometricallyAndStaysNullTerminated) {
  FcStrSet *set = FcStringSetCreate();
  int grows = 0;
  int last_size = 0;
  for (int i = 0; i < 1000; i++) {
    ASSERT_TRUE(FcStringSetAdd(set, U(("x-tag" + std::to_string(i)).c_str())));
    EXPECT_EQ(set->num, i + 1);
    EXPECT_GE(set->size, set->num);
    EXPECT_EQ(set->strs[set->num], nullptr);
    if (set->size != last_size) grows++;
    last_size = set->size;
  }
  EXPECT_LE(grows, 10);
  EXPECT_EQ(Contents(set)[0], "x-tag0");
  EXPECT_EQ(Contents(set)[999], "x-tag999");
  FcStringSetDestroy(set);
}

// Small sets are scanned and large ones hashed: membership and uniqueness
// must agree on both sides of the switch.
TEST(StrSet, MembershipHoldsAcrossSizes) {
  for (int count : {1, 8, 9, 17, 300}) {
    long live = FcAllocLive();
    FcStrSet *set = FcStringSetCreate();
    auto tag = [](int i) { return "t" + std::to_string(i); };
    for (int i = 0; i < count; i++) ASSERT_TRUE(FcStringSetAdd(set, U(tag(i).c_str())));
    for (int i = 0; i < count; i++) ASSERT_TRUE(FcStringSetAdd(set, U(tag(i).c_str())));
    EXPECT_EQ(set->num, count) << count;
    for (int i = 0; i < count; i++) EXPECT_TRUE(FcStringSetMember(set, U(tag(i).c_str()))) << count;
    EXPECT_FALSE(FcStringSetMember(set, U(tag(count).c_str()))) << count;
    EXPECT_FALSE(FcStringSetMember(set, U("T0"))) << count;
    EXPECT_FALSE(FcStringSetMember(set, U(""))) << count;
    FcStringSetDestroy(set);
    EXPECT_EQ(FcAllocLive(), live) << count;
  }
}

TEST(StrSet, DuplicatesSucceedButAreStoredOnce) {
  long live = FcAllocLive();
  FcStrSet *set = FcStringSetCreate();
  EXPECT_TRUE(FcStringSetAdd(set, U("x-klingon")));
  EXPECT_TRUE(FcStringSetAdd(set, U("x-klingon")));
  EXPECT_TRUE(FcStringSetAdd(set, U("X-Klingon")));  // case matters
  EXPECT_EQ(Contents(set), (std::vector<std::string>{"x-klingon", "X-Klingon"}));
  EXPECT_TRUE(FcStringSetMember(set, U("X-Klingon")));
  EXPECT_FALSE(FcStringSetMember(set, U("x-KLINGON")));
  EXPECT_FALSE(FcStringSetMember(set, U("x-kling")));
  FcStringSetDestroy(set);
  EXPECT_EQ(FcAllocLive(), live);
}

// Prefilled sizes where the add grows the array (4, 8) and builds (8) or
// grows (16) the index: every allocation of the add may fail.
TEST(StrSet, FailedAddLeavesTheSetAsItWas) {
  for (int prefill : {1, 4, 8, 16}) {
    FcStrSet *set = nullptr;
    FcBool ok = FcFalse;
    std::vector<std::string> before;
    for (int i = 0; i < prefill; i++) before.push_back("s" + std::to_string(i));
    vmtest::ForEachAllocFailure(
        [&] {
          set = FcStringSetCreate();
          for (const std::string &s : before) ASSERT_TRUE(FcStringSetAdd(set, U(s.c_str())));
        },
        [&] { ok = FcStringSetAdd(set, U("new")); },
        [&](long n, bool failed) {
          std::vector<std::string> expected = before;
          if (!failed) expected.push_back("new");
          EXPECT_EQ(ok, !failed) << prefill << " failure at " << n;
          EXPECT_EQ(Contents(set), expected) << prefill << " failure at " << n;
          EXPECT_EQ(set->strs[set->num], nullptr);
          for (const std::string &s : expected) EXPECT_TRUE(FcStringSetMember(set, U(s.c_str())));
          EXPECT_EQ(FcStringSetMember(set, U("new")), !failed);
          FcStringSetDestroy(set);
        });
  }
}

TEST(StrSet, CreateFailuresReturnNull) {
  long live = FcAllocLive();
  FcAllocFailAt(1);
  EXPECT_EQ(FcStringSetCreate(), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

}  // namespace
