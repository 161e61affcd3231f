#include "catalogue/cache_profile.hh"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "base/alloc.hh"
#include "platform/file_status.hh"
#include "catalogue/catalogue.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"

namespace {

using vmtest::MemoryPlatform;
using vmtest::ScopedEnv;

constexpr const char *kApp = kCacheApplication;

TEST(CacheKey, FormatsPathBackslashAndAtLeastFourDigits) {
  struct Case {
    const char *path;
    long index;
    const char *key;
  } cases[] = {
      {"C:\\PSFONTS\\TIMES.TTF", 0, "C:\\PSFONTS\\TIMES.TTF\\0000"},
      {"C:\\PSFONTS\\TIMES.TTF", 12, "C:\\PSFONTS\\TIMES.TTF\\0012"},
      {"C:\\PSFONTS\\TIMES.TTF", 12345, "C:\\PSFONTS\\TIMES.TTF\\12345"},
      {"/usr/share/fonts/a.ttf", 3, "/usr/share/fonts/a.ttf\\0003"},
      {"a", 2147483647, "a\\2147483647"},
      {"a", -5, "a\\-005"},
      {"", 0, "\\0000"},
  };
  for (const Case &c : cases) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, c.path, c.index);
    EXPECT_STREQ(key, c.key);
  }
}

// The hash at the end of a long key is part of every such key stored:
// these keys must never change, or the records of long paths miss and
// every user's cache of them starts cold.
TEST(CacheKey, HashedKeysAreFrozen) {
  const std::string dir = "/usr/share/fonts/truetype/" + std::string(100, 'd');
  struct Case {
    std::string path;
    long index;
    const char *tail;  // what follows the kept prefix of the path
  } cases[] = {
      {dir + "/Sans.ttf", 0, "\\#841a23654760743c"},
      {dir + "/Sans.ttf", 1, "\\#f08596c0afbea827"},
      {dir + "/Serif.ttf", 0, "\\#47f4068943fe4936"},
      // Shorter than the prefix kept, but too long with the index.
      {"/fonts/" + std::string(97, 'f') + ".ttc", LONG_MAX, "\\#5a59025e75556ed7"},
  };
  for (const Case &c : cases) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, c.path.c_str(), c.index);
    std::string prefix = c.path.substr(0, std::min<size_t>(c.path.size(), 109));
    EXPECT_EQ(key, prefix + c.tail) << c.path << " face " << c.index;
  }
}

// Keys that fit 127 characters are the plain format; a longer one keeps
// the path's first 109 bytes and ends in "\#" and a hash of the whole path
// and index, so that no two faces share it.
TEST(CacheKey, KeysThatWouldBeCutEndInAHashOfPathAndIndex) {
  std::set<std::string> hashed;
  size_t expected_hashed = 0;
  for (size_t length : {0, 1, 121, 122, 123, 126, 127, 128, 200, 259}) {
    for (char last : {'p', 'q'}) {
      std::string path = std::string(length, 'p');
      if (length) path.back() = last;
      for (long index : {0L, 7L, 12345L, -5L}) {
        SCOPED_TRACE(testing::Message() << length << " " << last << " " << index);
        char key[kCacheKeySize];
        memset(key, 'x', sizeof key);
        FcCacheKeyFormat(key, sizeof key, path.c_str(), index);
        char plain[512];
        int n = snprintf(plain, sizeof plain, "%s\\%04ld", path.c_str(), index);
        if (n < (int)kCacheKeySize) {
          EXPECT_STREQ(key, plain);
          continue;
        }
        ASSERT_EQ(strlen(key), kCacheKeySize - 1);
        EXPECT_EQ(std::string(key, 111), path.substr(0, 109) + "\\#");
        EXPECT_EQ(strspn(key + 111, "0123456789abcdef"), 16u);
        hashed.insert(key);
        expected_hashed++;
      }
    }
  }
  EXPECT_EQ(hashed.size(), expected_hashed) << "hashed keys collide";
  // An index of 20 characters beside a path shorter than the kept prefix:
  // the key takes the whole path and nothing past its end.
  std::string short_path(107, 'p');
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, short_path.c_str(), LONG_MIN);
  EXPECT_EQ(std::string(key, 109), short_path + "\\#");
  EXPECT_EQ(strlen(key), 109u + 16u);
  char tiny[1] = {'x'};
  FcCacheKeyFormat(tiny, sizeof tiny, "path", 1);
  EXPECT_EQ(tiny[0], 0);
}

// Where the profile is opened, for one environment.
struct LocationCase {
  const char *name;
  const char *home;  // null: unset
  const char *temp;
  std::vector<std::string> refused;
  std::vector<std::string> expect_opened;
  bool expect_user_profile;
};

class ProfileLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(ProfileLocation, OpensTheFirstCandidateThatWorks) {
  const LocationCase &c = GetParam();
  vmtest::ScopedHome home;
  MemoryPlatform platform;
  for (const auto &name : c.refused) platform.refused.insert(name);
  ScopedEnv h("HOME", c.home);
  ScopedEnv t("TEMP", c.temp);
  FcCacheProfile cache = FcCacheProfileOpen();
  EXPECT_EQ(platform.opened, c.expect_opened);
  EXPECT_EQ(cache.handle == kUserProfile, c.expect_user_profile);
  FcCacheProfileClose(&cache);
  EXPECT_EQ(platform.closed.size(), c.expect_user_profile ? 0u : 1u);
}

const std::string kLongHome = "/" + std::string(250, 'd');

INSTANTIATE_TEST_SUITE_P(
    Environment, ProfileLocation,
    testing::Values(
        LocationCase{"HomeWithoutSlash", "/home/u", "/tmp", {}, {"/home/u/fccache.ini"}, false},
        LocationCase{"HomeWithSlash", "/home/u/", "/tmp", {}, {"/home/u/fccache.ini"}, false},
        LocationCase{
            "HomeEndingInBackslash", "/home/u\\", nullptr, {}, {"/home/u\\/fccache.ini"}, false},
        LocationCase{"EmptyHome", "", "/tmp", {}, {"fccache.ini"}, false},
        LocationCase{"NoHome", nullptr, "/tmp", {}, {"/tmp/fccache.ini"}, false},
        LocationCase{"HomeRefused",
                     "/home/u",
                     "/tmp",
                     {"/home/u/fccache.ini"},
                     {"/home/u/fccache.ini", "/tmp/fccache.ini"},
                     false},
        LocationCase{"HomeTooLong", kLongHome.c_str(), "/tmp", {}, {"/tmp/fccache.ini"}, false},
        LocationCase{"NeitherSet", nullptr, nullptr, {}, {"fccache.ini"}, false},
        LocationCase{"AllRefused",
                     "/home/u",
                     "/tmp",
                     {"/home/u/fccache.ini", "/tmp/fccache.ini", "fccache.ini"},
                     {"/home/u/fccache.ini", "/tmp/fccache.ini", "fccache.ini"},
                     true}),
    [](const testing::TestParamInfo<LocationCase> &info) { return info.param.name; });

TEST(ProfileLocation, LongestHomeThatFitsIsUsed) {
  vmtest::ScopedHome home;
  MemoryPlatform platform;
  // 259 characters in all: the longest name the 260-byte buffer holds.
  std::string dir = "/" + std::string(259 - 1 - strlen("/fccache.ini"), 'h');
  ScopedEnv h("HOME", dir.c_str());
  FcCacheProfile cache = FcCacheProfileOpen();
  ASSERT_EQ(platform.opened.size(), 1u);
  EXPECT_EQ(platform.opened[0], dir + "/fccache.ini");
  EXPECT_EQ(platform.opened[0].size(), 259u);
  FcCacheProfileClose(&cache);
}

// A fresh profile with the given cache keys, opened through the library.
class CacheStore : public testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.dir().c_str(), 1);
    cache_ = FcCacheProfileOpen();
    store_ = platform_.opened.at(0);
  }
  void TearDown() override {
    FcCacheProfileClose(&cache_);
    FcCatalogueRelease(catalogue_);
  }

  void PutKeys(const std::vector<std::string> &keys) {
    for (const auto &k : keys) platform_.Put(store_, kApp, k, "x");
  }
  // The rows as a load reads them, records into a catalogue's arena.
  void ReadRows() {
    FcCatalogueRelease(catalogue_);
    FcCacheProfileClose(&cache_);
    cache_ = FcCacheProfileOpen();
    catalogue_ = FcCatalogueCreate(4);
    ASSERT_NE(catalogue_, nullptr);
    FcCacheRead(&cache_, catalogue_);
  }

  vmtest::ScopedHome home_;
  MemoryPlatform platform_;
  FcCacheProfile cache_ = {kProfileNone, false, {}};
  FcCatalogue *catalogue_ = nullptr;
  std::string store_;
};

std::vector<std::string> ManyKeys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) keys.push_back("/fonts/family-" + std::to_string(i) + ".ttf\\0000");
  return keys;
}

// A 632-byte record for path and index, status change values as given.
FcFontEntry Record(const std::string &path, int32_t index, uint32_t tag32 = 7, uint64_t tag64 = 9) {
  FcFontEntry e;
  memset(&e, 0, sizeof e);
  snprintf(e.path, sizeof e.path, "%s", path.c_str());
  memcpy(e.status + kStatusChange32, &tag32, 4);
  memcpy(e.status + kStatusChange64, &tag64, 8);
  strcpy(e.family, "Family");
  strcpy(e.style, "Style");
  e.index = index;
  return e;
}

std::string Bytes(const FcFontEntry &e) { return std::string((const char *)&e, kEntryStoredSize); }

TEST_F(CacheStore, LookupAcceptsOnlyWholeRecordsOfTheSameFace) {
  const std::string path = home_.path("a.ttf");
  FcFontEntry good = Record(path, 1);
  FcFontEntry other_index = Record(path, 2);
  FcFontEntry other_path = Record(path + "x", 1);
  std::string bytes = Bytes(good);
  struct Case {
    const char *name;
    std::string stored;  // empty: no key
    bool accepted;
  } cases[] = {
      {"absent", "", false},
      {"whole", bytes, true},
      {"short", bytes.substr(0, 631), false},
      {"long", bytes + "z", false},
      {"other face index", Bytes(other_index), false},
      {"other path under a cut key", Bytes(other_path), false},
  };
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path.c_str(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform_.Erase(store_, kApp, key);
    if (!c.stored.empty()) platform_.Put(store_, kApp, key, c.stored);
    ReadRows();
    const FcFontEntry *found = FcCacheLookup(&cache_, path.c_str(), 1);
    EXPECT_EQ(found != nullptr, c.accepted);
    if (found) {
      EXPECT_EQ(Bytes(*found), bytes);
    }
  }
}

TEST_F(CacheStore, LookupTerminatesStoredNames) {
  const std::string path = home_.path("a.ttf");
  FcFontEntry stored = Record(path, 0);
  memset(stored.family, 'F', sizeof stored.family);
  memset(stored.style, 'S', sizeof stored.style);
  stored.stored_next = 0xDEADBEEF;
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path.c_str(), 0);
  platform_.Put(store_, kApp, key, Bytes(stored));
  ReadRows();
  const FcFontEntry *found = FcCacheLookup(&cache_, path.c_str(), 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(strlen(found->family), 127u);
  EXPECT_EQ(strlen(found->style), 127u);
  EXPECT_EQ(found->stored_next, 0u);
}

TEST_F(CacheStore, StoreWritesExactly632Bytes) {
  FcFontEntry e = Record("/f.ttf", 4);
  FcCacheStore(&cache_, "/f.ttf", 4, &e);
  EXPECT_EQ(platform_.Get(store_, kApp, "/f.ttf\\0004"), Bytes(e));
}

// One purge: listed keys, catalogue record keys (path, index), keys left.
struct PurgeCase {
  const char *name;
  std::vector<std::string> listed;
  std::vector<std::pair<std::string, int>> records;
  std::vector<std::string> deleted;
};

const PurgeCase kPurgeCases[] = {
    {"empty catalogue deletes everything", {"a\\0000", "b\\0001"}, {}, {"a\\0000", "b\\0001"}},
    {"claimed keys stay", {"a\\0000", "b\\0000", "c\\0000"}, {{"b", 0}}, {"a\\0000", "c\\0000"}},
    {"case-insensitive claim", {"A\\0000", "b\\0000"}, {{"a", 0}}, {"b\\0000"}},
    {"one strike per record, first in list",
     {"x\\0000", "X\\0000", "y\\0000"},
     {{"x", 0}},
     {"X\\0000", "y\\0000"}},
    {"two records strike both", {"x\\0000", "X\\0000"}, {{"x", 0}, {"X", 0}}, {}},
    {"unlisted records change nothing", {"a\\0000"}, {{"z", 0}, {"a", 0}}, {}},
    {"face index is part of the key", {"a\\0000", "a\\0001"}, {{"a", 1}}, {"a\\0000"}},
};

class Purge : public CacheStore, public testing::WithParamInterface<int> {};

// The records of the catalogue, linked as a catalogue links them.
std::vector<FcFontEntry> Linked(const std::vector<std::pair<std::string, int>> &faces) {
  std::vector<FcFontEntry> records;
  for (const auto &r : faces) records.push_back(Record(r.first, r.second));
  for (size_t i = 0; i + 1 < records.size(); i++) records[i].next = &records[i + 1];
  if (!records.empty()) records.back().next = nullptr;
  return records;
}

TEST_P(Purge, DeletesUnclaimedKeysInListingOrder) {
  const PurgeCase &c = kPurgeCases[GetParam()];
  PutKeys(c.listed);
  ReadRows();
  std::vector<FcFontEntry> records = Linked(c.records);
  EXPECT_TRUE(FcCachePurge(&cache_, records.empty() ? nullptr : &records[0]));
  EXPECT_EQ(platform_.deleted, c.deleted);
}

INSTANTIATE_TEST_SUITE_P(Cases, Purge, testing::Range(0, (int)std::size(kPurgeCases)),
                         [](const testing::TestParamInfo<int> &info) {
                           std::string name = kPurgeCases[info.param].name;
                           for (char &ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

TEST_F(CacheStore, PurgeOfALargeListingKeepsEveryClaimedKey) {
  std::vector<std::string> keys = ManyKeys(3000);
  PutKeys(keys);
  ReadRows();
  std::vector<std::pair<std::string, int>> even;
  for (int i = 0; i < 3000; i += 2) even.push_back({"/fonts/family-" + std::to_string(i) + ".ttf", 0});
  std::vector<FcFontEntry> records = Linked(even);
  EXPECT_TRUE(FcCachePurge(&cache_, &records[0]));
  std::vector<std::string> odd;
  for (int i = 1; i < 3000; i += 2) odd.push_back(keys[i]);
  EXPECT_EQ(platform_.deleted, odd);
}

// Keys the load wrote come after those it read, in the order written, and
// are purged like them when no entry claims them.
TEST_F(CacheStore, KeysWrittenByTheLoadArePurgedAfterThoseRead) {
  PutKeys({"b\\0000", "a\\0000"});
  ReadRows();
  FcFontEntry written = Record("c", 0);
  FcCacheStore(&cache_, "c", 0, &written);
  FcCacheStore(&cache_, "a", 0, &written);  // rewrites a key read: keeps its place
  FcFontEntry other = Record("d", 0);
  FcCacheStore(&cache_, "d", 0, &other);
  std::vector<FcFontEntry> records = Linked({{"a", 0}});
  EXPECT_TRUE(FcCachePurge(&cache_, &records[0]));
  EXPECT_EQ(platform_.deleted, (std::vector<std::string>{"b\\0000", "c\\0000", "d\\0000"}));
}

// A rewritten key no longer holds the record read: a second lookup of the
// face (a file registered twice) must not take the stale one.
TEST_F(CacheStore, ARewrittenKeyIsNotLookedUpAgain) {
  const std::string path = home_.path("a.ttf");
  FcFontEntry stored = Record(path, 0);
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path.c_str(), 0);
  platform_.Put(store_, kApp, key, Bytes(stored));
  ReadRows();
  ASSERT_NE(FcCacheLookup(&cache_, path.c_str(), 0), nullptr);
  FcCacheStore(&cache_, path.c_str(), 0, &stored);
  EXPECT_EQ(FcCacheLookup(&cache_, path.c_str(), 0), nullptr);
}

// A record stored under the key its own path and index give, under a key
// of another case, under another face's key, or with a path that fills its
// field: each is looked up, and purged, by the key the store holds.
TEST_F(CacheStore, EveryRecordIsFoundAndPurgedByTheKeyStored) {
  auto key_of = [](const std::string &path, int32_t index) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, path.c_str(), index);
    return std::string(key);
  };
  const std::string a = home_.path("a.ttf"), b = home_.path("b.ttf"), c = home_.path("c.ttf");
  std::string upper = key_of(b, 0);
  for (char &ch : upper) ch = (char)toupper((unsigned char)ch);
  FcFontEntry unterminated = Record(a, 2);
  memset(unterminated.path, 'p', sizeof unterminated.path);
  const std::vector<std::pair<std::string, FcFontEntry>> stored = {
      {key_of(a, 0), Record(a, 0)},
      {upper, Record(b, 0)},
      {key_of(c, 0), Record(a, 1)},
      {key_of(a, 1), Record(a, 1)},
      {key_of(a, 2), unterminated},
  };
  std::vector<std::string> keys;
  for (const auto &[key, record] : stored) {
    platform_.Put(store_, kApp, key, Bytes(record));
    keys.push_back(key);
  }
  ReadRows();
  EXPECT_NE(FcCacheLookup(&cache_, a.c_str(), 0), nullptr);
  EXPECT_NE(FcCacheLookup(&cache_, a.c_str(), 1), nullptr);
  EXPECT_EQ(FcCacheLookup(&cache_, b.c_str(), 0), nullptr);  // a key differs in case
  EXPECT_EQ(FcCacheLookup(&cache_, c.c_str(), 0), nullptr);  // another face's record
  EXPECT_EQ(FcCacheLookup(&cache_, a.c_str(), 2), nullptr);
  std::vector<FcFontEntry> claimed = Linked({{a, 1}});
  EXPECT_TRUE(FcCachePurge(&cache_, &claimed[0]));
  EXPECT_EQ(platform_.deleted, (std::vector<std::string>{keys[0], keys[1], keys[2], keys[4]}));
}

// The record a load takes claims, like any other, the first key in listing
// order that equals its own ignoring case: not always the key it was read
// under.
// Lookups mostly follow the listing order; in any other order, or asked
// twice, each still finds its own face's record.
TEST_F(CacheStore, LookupsInAnyOrderFindEachFace) {
  const std::string a = home_.path("a.ttf"), b = home_.path("b.ttf");
  const std::pair<std::string, int32_t> faces[] = {{a, 0}, {a, 1}, {b, 0}, {b, 1}};
  for (const auto &[path, index] : faces) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, path.c_str(), index);
    platform_.Put(store_, kApp, key, Bytes(Record(path, index)));
  }
  ReadRows();
  for (int order : {0, 0, 1, 2, 3, 1, 0, 3, 3, 2}) {
    SCOPED_TRACE(order);
    const auto &[path, index] = faces[order];
    FcFontEntry *found = FcCacheLookup(&cache_, path.c_str(), index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path, path);
    EXPECT_EQ(found->index, index);
  }
  EXPECT_EQ(FcCacheLookup(&cache_, a.c_str(), 2), nullptr);
}

// The index of keys is made for the first lookup out of listing order.
// Without memory for it that lookup finds nothing, and since a key may
// then be written twice, the load purges nothing.
TEST_F(CacheStore, WithoutMemoryForTheIndexNothingIsPurged) {
  const std::string a = home_.path("a.ttf"), b = home_.path("b.ttf");
  for (const std::string &path : {a, b}) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, path.c_str(), 0);
    platform_.Put(store_, kApp, key, Bytes(Record(path, 0)));
  }
  ReadRows();
  long live = FcAllocLive();
  FcAllocFailAt(1);
  EXPECT_EQ(FcCacheLookup(&cache_, b.c_str(), 0), nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(FcAllocLive(), live);
  FcFontEntry *taken = FcCacheLookup(&cache_, b.c_str(), 0);
  ASSERT_NE(taken, nullptr);
  taken->next = nullptr;
  EXPECT_FALSE(FcCachePurge(&cache_, taken));
  EXPECT_TRUE(platform_.deleted.empty());
}

// The faces are taken in another order than their keys are listed.
TEST_F(CacheStore, ATakenRecordClaimsTheFirstKeyEqualIgnoringCase) {
  const std::string a = home_.path("a.ttf"), b = home_.path("b.ttf");
  char key_a[kCacheKeySize], key_b[kCacheKeySize];
  FcCacheKeyFormat(key_a, sizeof key_a, a.c_str(), 0);
  FcCacheKeyFormat(key_b, sizeof key_b, b.c_str(), 0);
  std::string upper = key_a;
  for (char &ch : upper) ch = (char)toupper((unsigned char)ch);
  platform_.Put(store_, kApp, upper, Bytes(Record(a, 0)));
  platform_.Put(store_, kApp, key_b, Bytes(Record(b, 0)));
  platform_.Put(store_, kApp, key_a, Bytes(Record(a, 0)));
  ReadRows();
  FcFontEntry *taken_b = FcCacheLookup(&cache_, b.c_str(), 0);
  FcFontEntry *taken_a = FcCacheLookup(&cache_, a.c_str(), 0);
  ASSERT_NE(taken_a, nullptr);
  ASSERT_NE(taken_b, nullptr);
  taken_b->next = taken_a;
  taken_a->next = nullptr;
  EXPECT_TRUE(FcCachePurge(&cache_, taken_b));
  EXPECT_EQ(platform_.deleted, (std::vector<std::string>{key_a}));
}

// Rows that could not all be read leave the stale keys unknown: nothing is
// deleted, and the caller keeps its load time.
TEST_F(CacheStore, IncompleteRowsPurgeNothing) {
  PutKeys(ManyKeys(600));
  const struct {
    const char *name;
    long fail_at;    // 0: no allocation refused
    FcStoreStatus error;  // what the scan reports
  } cases[] = {
      {"memory for the rows ran out", 3, kStoreOk},
      {"the store could not be read", 0, kStoreFailed},
      {"the store was locked", 0, kStoreBusy},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    platform_.deleted.clear();
    if (c.error != kStoreOk) platform_.listing_errors[store_] = c.error;
    long live = FcAllocLive();
    FcAllocFailAt(c.fail_at);
    ReadRows();
    FcAllocFailAt(0);
    platform_.listing_errors.clear();
    EXPECT_FALSE(FcCachePurge(&cache_, nullptr));
    EXPECT_TRUE(platform_.deleted.empty());
    FcCacheProfileClose(&cache_);
    cache_ = {kProfileNone, false, {}};
    FcCatalogueRelease(catalogue_);
    catalogue_ = nullptr;
    EXPECT_EQ(FcAllocLive(), live);
  }
}

}  // namespace
