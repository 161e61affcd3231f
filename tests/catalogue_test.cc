#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "base/alloc.hh"
#include "catalogue/catalogue.hh"

namespace {

FcFontEntry Record(int i) {
  FcFontEntry record;
  memset(&record, 0, sizeof record);
  snprintf(record.path, sizeof record.path, "/fonts/%d.ttf", i);
  snprintf(record.family, sizeof record.family, "Family %d", i);
  snprintf(record.style, sizeof record.style, i % 2 ? "Bold" : "Regular");
  record.index = i;
  record.stored_next = 0xFFFFFFFFu;  // a stored value's slot is not carried over
  return record;
}

TEST(CatalogueObject, CreateReferenceReleaseAndNull) {
  long live = FcAllocLive();
  FcCatalogue *catalogue = FcCatalogueCreate(4);
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(catalogue->ref, 1);
  EXPECT_EQ(FcCatalogueFirst(catalogue), nullptr);
  FcCatalogueReference(catalogue);
  FcFontEntry record = Record(0);
  ASSERT_NE(FcCatalogueAppend(catalogue, &record), nullptr);
  FcCatalogueRelease(catalogue);
  EXPECT_EQ(catalogue->ref, 1);
  EXPECT_STREQ(FcCatalogueFirst(catalogue)->family, "Family 0");
  FcCatalogueRelease(catalogue);
  EXPECT_EQ(FcAllocLive(), live);
  FcCatalogueReference(nullptr);
  FcCatalogueRelease(nullptr);
  EXPECT_EQ(FcCatalogueFirst(nullptr), nullptr);
}

// Far more entries than the arena was sized for: they spread over several
// chunks, keep their order along the links and never move.
TEST(CatalogueObject, EntriesKeepOrderAndAddressesAcrossChunks) {
  for (size_t expected : {0, 1, 3, 16, 17, 500}) {
    SCOPED_TRACE(expected);
    FcCatalogue *catalogue = FcCatalogueCreate(expected);
    ASSERT_NE(catalogue, nullptr);
    std::vector<FcFontEntry *> appended;
    for (int i = 0; i < 300; i++) {
      FcFontEntry record = Record(i);
      appended.push_back(FcCatalogueAppend(catalogue, &record));
      ASSERT_NE(appended.back(), nullptr);
    }
    EXPECT_EQ(catalogue->count, 300u);
    EXPECT_EQ(catalogue->tail, appended.back());
    int i = 0;
    for (FcFontEntry *e = FcCatalogueFirst(catalogue); e; e = e->next, i++) {
      ASSERT_LT(i, 300);
      EXPECT_EQ(e, appended[i]);
      EXPECT_EQ(e->index, i);
      EXPECT_EQ(e->stored_next, 0u);
      char family[32];
      snprintf(family, sizeof family, "FAMILY %d", i);
      EXPECT_EQ(e->keys.family_length, strlen(family));
      EXPECT_EQ(e->keys.style_flags, i % 2 ? (uint32_t)kStyleBold : 0u);
    }
    EXPECT_EQ(i, 300);
    FcCatalogueRelease(catalogue);
  }
}

// Records read into reserved slots join in the order they are adopted, not
// the order they were read; a slot never adopted is no entry; a slot
// adopted twice (one file registered twice) gives a second entry, a copy.
TEST(CatalogueObject, ReservedSlotsJoinInAdoptionOrder) {
  long live = FcAllocLive();
  FcCatalogue *catalogue = FcCatalogueCreate(2);
  ASSERT_NE(catalogue, nullptr);
  std::vector<FcFontEntry *> slots;
  for (int i = 0; i < 40; i++) {
    FcFontEntry record = Record(i);
    slots.push_back(FcCatalogueReserve(catalogue));
    ASSERT_NE(slots.back(), nullptr);
    memcpy(slots.back(), &record, kEntryStoredSize);
  }
  EXPECT_EQ(FcCatalogueFirst(catalogue), nullptr);
  FcFontEntry fresh = Record(99);
  const std::vector<FcFontEntry *> joined = {
      FcCatalogueAdopt(catalogue, slots[30]), FcCatalogueAppend(catalogue, &fresh),
      FcCatalogueAdopt(catalogue, slots[3]), FcCatalogueAdopt(catalogue, slots[30])};
  EXPECT_EQ(joined[0], slots[30]);
  EXPECT_EQ(joined[2], slots[3]);
  ASSERT_NE(joined[3], nullptr);
  EXPECT_NE(joined[3], slots[30]) << "a second adoption is a copy";
  std::vector<int> order;
  for (FcFontEntry *e = FcCatalogueFirst(catalogue); e; e = e->next) {
    order.push_back(e->index);
    EXPECT_EQ(e->stored_next, 0u);
    EXPECT_EQ(e->keys.family_length, strlen(e->family));
  }
  EXPECT_EQ(order, (std::vector<int>{30, 99, 3, 30}));
  EXPECT_EQ(catalogue->count, 4u);
  EXPECT_EQ(catalogue->tail, joined[3]);
  FcCatalogueRelease(catalogue);
  EXPECT_EQ(FcAllocLive(), live);
}

// An arena that cannot grow refuses the entry and stays whole: what was
// appended stays linked, and a later append succeeds.
TEST(CatalogueObject, AppendWithoutMemoryLeavesTheCatalogueWhole) {
  long live = FcAllocLive();
  FcCatalogue *catalogue = FcCatalogueCreate(1);
  ASSERT_NE(catalogue, nullptr);
  int appended = 0;
  for (int i = 0; i < 16; i++) {
    FcFontEntry record = Record(appended);
    ASSERT_NE(FcCatalogueAppend(catalogue, &record), nullptr);
    appended++;
  }
  FcFontEntry record = Record(appended);
  FcAllocFailAt(1);
  EXPECT_EQ(FcCatalogueAppend(catalogue, &record), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(catalogue->count, 16u);
  EXPECT_EQ(catalogue->tail->index, 15);
  EXPECT_EQ(catalogue->tail->next, nullptr);
  ASSERT_NE(FcCatalogueAppend(catalogue, &record), nullptr);
  EXPECT_EQ(catalogue->tail->index, 16);
  FcCatalogueRelease(catalogue);
  EXPECT_EQ(FcAllocLive(), live);

  FcAllocFailAt(1);
  EXPECT_EQ(FcCatalogueCreate(4), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
}

}  // namespace
