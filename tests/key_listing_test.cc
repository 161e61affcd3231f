/*
 * Fills a list of store keys with FcKeyListFill and walks it with FcKeyListNext, checking how the
 * buffer grows and what is left when it cannot. The fixture puts keys into the in-memory platform,
 * whose settings choose whether a listing reports its size and which error it gives. ListAll then
 * does one fill and one walk and hands back copies, which a test compares with what PutKeys
 * stored.
 */
#include "platform/key_listing.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/alloc.hh"
#include "support/memory_platform.hh"

namespace {

using vmtest::MemoryPlatform;

constexpr const char *kStore = "listed.ini";
constexpr const char *kApp = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";

// A store of the in-memory platform, open for the test's lifetime.
class KeyListing : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the profile is closed while platform_ still exists.
  ~KeyListing() override { FcPlatform()->close_profile(profile_); }

  std::vector<std::string> PutKeys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++) {
      keys.push_back("/fonts/family-" + std::to_string(i) + ".ttf\\0000");
      platform_.Put(kStore, kApp, keys.back(), "x");
    }
    return keys;
  }

  // Every key the listing gives, and the size its buffer ended at; the
  // listing must report `status`.
  std::vector<std::string> ListAll(const char *app, size_t *buffer_size,
                                   FcStoreStatus status = kStoreOk) {
    FcKeyList list = {(char *)FcAlloc(kKeyListStep), kKeyListStep};
    EXPECT_EQ(FcKeyListFill(&list, profile_, app), status);
    std::vector<std::string> keys;
    size_t offset = 0;
    while (const char *k = FcKeyListNext(&list, &offset)) keys.push_back(k);
    *buffer_size = list.size;
    // The fill may have replaced the buffer, so the one now in the list is freed; the keys were
    // copied out before.
    FcFree(list.buffer);
    return keys;
  }

  // Declared before profile_, since members are built in this order and the profile is opened
  // through the platform.
  MemoryPlatform platform_;
  FcProfile profile_ = FcPlatform()->open_profile(kStore);
};

TEST_F(KeyListing, GrowsOnceToTheReportedSize) {
  std::vector<std::string> keys = PutKeys(400);
  size_t size = 0;
  EXPECT_EQ(ListAll(kApp, &size), keys);
  EXPECT_EQ(size % kKeyListStep, 0u);
  // One try with a single step, then one with the reported size rounded up to whole steps.
  EXPECT_EQ(platform_.listing_sizes.size(), 2u);
}

TEST_F(KeyListing, GrowsInStepsWhenTheStoreReportsNoSize) {
  std::vector<std::string> keys = PutKeys(100);
  platform_.report_list_size = false;
  size_t size = 0;
  EXPECT_EQ(ListAll(kApp, &size), keys);
  // The tries ask for one step, then two, then three, until the keys fit.
  for (size_t i = 0; i < platform_.listing_sizes.size(); i++)
    EXPECT_EQ(platform_.listing_sizes[i], kKeyListStep * (i + 1));
}

TEST_F(KeyListing, ThatCannotGrowKeepsWhatFitted) {
  std::vector<std::string> keys = PutKeys(100);
  size_t size = 0;
  long live = FcAllocLive();
  FcAllocFailAt(2);  // the first buffer is made, growing it fails
  std::vector<std::string> listed = ListAll(kApp, &size, kStoreCut);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
  EXPECT_EQ(size, kKeyListStep);
  ASSERT_FALSE(listed.empty());
  ASSERT_LT(listed.size(), keys.size());
  EXPECT_EQ(listed, std::vector<std::string>(keys.begin(), keys.begin() + listed.size()));
}

TEST_F(KeyListing, OfAnEmptyApplicationIsEmpty) {
  size_t size = 0;
  EXPECT_TRUE(ListAll("No such application", &size).empty());
}

TEST_F(KeyListing, OfAStoreThatCannotBeReadIsEmptyAndSaysWhy) {
  // With keys stored, an empty result can only come from the error.
  PutKeys(100);
  for (FcStoreStatus status : {kStoreBusy, kStoreForeign, kStoreFailed}) {
    SCOPED_TRACE(status);
    platform_.listing_errors[kStore] = status;
    size_t size = 0;
    EXPECT_TRUE(ListAll(kApp, &size, status).empty());
    EXPECT_EQ(size, kKeyListStep) << "nothing to grow for";
  }
}

TEST(KeyListWalk, StopsAtKeysThatDoNotEndInsideTheBuffer) {
  // The keys start at offsets 0, 2 and 5; "de" reaches the end of the 7 bytes without a zero, so
  // it is not returned.
  char bytes[] = {'a', 0, 'b', 'c', 0, 'd', 'e'};
  FcKeyList list = {bytes, sizeof bytes};
  size_t offset = 0;
  EXPECT_STREQ(FcKeyListNext(&list, &offset), "a");
  EXPECT_STREQ(FcKeyListNext(&list, &offset), "bc");
  EXPECT_EQ(FcKeyListNext(&list, &offset), nullptr);
}

}  // namespace
