#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "base/str_set.hh"
#include "support/alloc_failure.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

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
  FcStrSetDestroy(set);
  FcStrSetDestroy(nullptr);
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
  FcStrSet *set = nullptr;
  FcBool ok = FcFalse;
  // Allocation 1 is the copy, 2 the grown array.
  vmtest::ForEachAllocFailure(
      [&] {
        set = FcStrSetCreate();
        ASSERT_TRUE(FcStrSetAdd(set, U("one")));
      },
      [&] { ok = FcStrSetAdd(set, U("two")); },
      [&](long n, bool failed) {
        if (failed) {
          EXPECT_FALSE(ok) << "failure at " << n;
          EXPECT_EQ(Contents(set), std::vector<std::string>{"one"});
          EXPECT_EQ(set->size, 1);
          EXPECT_EQ(set->strs[1], nullptr);
        } else {
          EXPECT_TRUE(ok);
          EXPECT_EQ(Contents(set), (std::vector<std::string>{"one", "two"}));
        }
        FcStrSetDestroy(set);
      });
}

TEST(StrSet, CreateFailuresReturnNull) {
  long live = FcAllocLive();
  FcAllocFailAt(1);
  EXPECT_EQ(FcStrSetCreate(), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

}  // namespace
