// The contract of the profile services, run against the system's own
// services and against the in-memory stand-in the other tests use, so the
// stand-in can never accept what the system refuses or deliver what it
// would not.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/platform.hh"
#include "platform/store_table.hh"
#include "platform/user_profile.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"

namespace {

// Runs the same assertions once per Services value against the function table that FcPlatform
// returns. The fixture opens a store in a temporary home before each test and closes it
// afterwards; tests write with Put or write_data and compare the exact bytes, sizes and statuses
// that listings, queries and scans give back. Scans and user profile edits call back into
// functions defined here, which get their state through a void pointer and record rows in order.
// Null data with size 0 is a delete, so an empty value has to arrive as a non-null pointer.
constexpr char kApp[] = "Application";

enum class Services { kSystem, kMemory };

// One store opened through the services under test.
class PlatformContract : public testing::TestWithParam<Services> {
 protected:
  // The in-memory platform is made before FcPlatform is called, because the table fetched here
  // stays in ops_ for the whole test. Swapping the two lines would let the memory run keep a table
  // fetched too early.
  void SetUp() override {
    if (GetParam() == Services::kMemory) memory_ = std::make_unique<vmtest::MemoryPlatform>();
    ops_ = FcPlatform();
    store_ = ops_->open_profile(home_.path("store.ini").c_str());
    // An opened store has a positive handle. The fatal assertion in the set-up keeps the test body
    // from running without one.
    ASSERT_GT(store_, 0);
  }
  // The store is closed through ops_ while the platform that ops_ was fetched from is still alive.
  // Only then is memory_ dropped, and the user profile is released last so that the next test
  // starts fresh.
  void TearDown() override {
    ops_->close_profile(store_);
    memory_.reset();
    FcUserProfileRelease();
  }

  // value.data() is not null even for an empty string, so Put with "" stores an empty value and
  // can never turn into a delete.
  bool Put(FcProfile p, const char *app, const char *key, const std::string &value) {
    return ops_->write_data(p, app, key, value.data(), value.size()) == kStoreOk;
  }
  // The listing of `app` into `size` bytes, up to the empty name that ends
  // it; *status (when given) what the listing reported.  Nothing after
  // the empty name may be written.
  std::string List(FcProfile p, const char *app, size_t size, FcStoreStatus *status = nullptr) {
    // The filler 0x7f occurs in no key used here, so bytes the listing left alone can be told from
    // the NULs it wrote.
    std::string buffer(size, '\x7f');
    FcStoreStatus reported = ops_->list_keys(p, app, &buffer[0], size);
    if (status) *status = reported;
    // Walks from name to name, skipping each name and its NUL. For "a\0b\0\0" it goes 0, 2, 4 and
    // stops at the empty name. strnlen keeps the walk inside the buffer when a terminator is
    // missing.
    size_t end = 0;
    while (end < size && buffer[end]) end += strnlen(&buffer[end], size - end) + 1;
    // The NUL of the empty name counts as part of the listing, so it is included in the result.
    // With size 0 there is none and the result is an empty string.
    if (end < size) end++;
    EXPECT_EQ(buffer.find_first_not_of('\x7f', end), std::string::npos) << "written past the end";
    return buffer.substr(0, end);
  }

  vmtest::ScopedHome home_;
  std::unique_ptr<vmtest::MemoryPlatform> memory_;
  // Borrowed from FcPlatform; the fixture never frees it.
  const FcPlatformOps *ops_ = nullptr;
  FcProfile store_ = kProfileNone;
};

struct DataCase {
  const char *name;
  const char *key;
  size_t capacity;  // the buffer's size; SIZE_MAX: a size query (null buffer)
  int result;
  size_t size;      // delivered, or the value's size for a size query
};

// The stored value is 6 bytes with a NUL inside.
TEST_P(PlatformContract, DataQueriesDeliverWholeValuesOrNothing) {
  // The length is given because a string built from the literal alone would end at the NUL and
  // hold just "ab".
  const std::string value("ab\0cd!", 6);
  ASSERT_TRUE(Put(store_, kApp, "k", value));
  const DataCase cases[] = {
      {"larger buffer", "k", 10, 1, 6},
      {"exact buffer", "k", 6, 1, 6},
      {"one byte short: never a cut value", "k", 5, 0, 0},
      {"size query", "k", SIZE_MAX, 1, 6},
      {"absent key", "nope", 10, 0, 0},
      {"absent key, size query", "nope", SIZE_MAX, 0, 0},
  };
  for (const DataCase &c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16] = {};
    bool query = c.capacity == SIZE_MAX;
    // The size goes in as the capacity and comes back as the bytes delivered. A capacity of 5 for
    // the 6-byte value comes back as 0 with result 0, while a size query starts at 0 and comes
    // back as 6.
    size_t size = query ? 0 : c.capacity;
    EXPECT_EQ(ops_->query_data(store_, kApp, c.key, query ? nullptr : buffer, &size), c.result);
    EXPECT_EQ(size, c.size);
    if (c.result == 1 && !query) {
      EXPECT_EQ(std::string(buffer, size), value);
    }
  }
  // Even a size query needs a place for the size: without one the result is 0 although the key
  // exists. A null application is likewise answered with 0.
  size_t ignored = 0;
  EXPECT_EQ(ops_->query_data(store_, kApp, "k", nullptr, nullptr), 0);
  EXPECT_EQ(ops_->query_data(store_, nullptr, "k", nullptr, &ignored), 0);
}

struct StringCase {
  const char *name;
  const char *key;
  const char *fallback;
  size_t size;
  std::string text;
  // Counts the terminator, so "hello" gives 6.
  size_t written;
};

TEST_P(PlatformContract, StringQueriesCutAndTerminate) {
  ASSERT_TRUE(Put(store_, kApp, "k", "hello"));
  ASSERT_TRUE(Put(store_, kApp, "nul", std::string("ab\0cd", 5)));
  const StringCase cases[] = {
      {"fits", "k", "-", 16, "hello", 6},
      {"cut to size - 1", "k", "-", 3, "he", 3},
      {"ends at the value's NUL", "nul", "-", 16, "ab", 3},
      {"absent: the fallback", "nope", "fallback", 16, "fallback", 9},
      {"absent, no fallback: empty", "nope", nullptr, 16, "", 1},
  };
  for (const StringCase &c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    // Filled with a byte that is not NUL, so a missing terminator shows up as extra text and does
    // not pass by luck.
    memset(buffer, 0x7f, sizeof buffer);
    EXPECT_EQ(ops_->query_string(store_, kApp, c.key, c.fallback, buffer, c.size), c.written);
    EXPECT_EQ(std::string(buffer), c.text);
  }
  // With size 0 there is no room even for a terminator, so the call must report 0 and leave the
  // buffer as it was.
  char buffer[4] = {'x', 'x', 'x', 0};
  EXPECT_EQ(ops_->query_string(store_, kApp, "k", "-", buffer, 0), 0u);
  EXPECT_STREQ(buffer, "xxx");
}

TEST_P(PlatformContract, WritesRefuseWhatCouldNotBeReadBack) {
  // The last case has null data with size 3, which is neither a value nor the delete request that
  // null data with size 0 makes.
  const struct {
    const char *name;
    const char *app;
    const char *key;
    const void *data;
    size_t size;
  } refused[] = {
      {"empty application", "", "k", "v", 1},
      {"null application", nullptr, "k", "v", 1},
      {"empty key", kApp, "", "v", 1},
      {"null key", kApp, nullptr, "v", 1},
      {"no data with a size", kApp, "k", nullptr, 3},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ops_->write_data(store_, c.app, c.key, c.data, c.size), kStoreFailed);
  }
  // A listing of just the empty name shows that none of the refused writes left a key behind.
  EXPECT_EQ(List(store_, kApp, 64), std::string("\0", 1));
  EXPECT_EQ(ops_->write_data(store_ + 7, kApp, "k", "v", 1), kStoreFailed) << "a handle not open";
  // An empty value is a value; deleting makes the key absent.
  ASSERT_TRUE(Put(store_, kApp, "empty", ""));
  size_t size = 4;
  char buffer[4];
  // The result, not the size, tells an empty value from an absent key: both give size 0, but the
  // first returns 1 and the second 0.
  EXPECT_EQ(ops_->query_data(store_, kApp, "empty", buffer, &size), 1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ops_->write_data(store_, kApp, "empty", nullptr, 0), kStoreOk);
  size = 4;
  EXPECT_EQ(ops_->query_data(store_, kApp, "empty", buffer, &size), 0);
}

TEST_P(PlatformContract, ListingsHoldWholeKeysInOrderAndReportACut) {
  for (const char *k : {"beta", "alpha", "gamma"}) ASSERT_TRUE(Put(store_, kApp, k, k));
  ASSERT_TRUE(Put(store_, kApp, "beta", "rewritten keeps its place"));
  EXPECT_EQ(ops_->key_list_size(store_, kApp), 5u + 6u + 6u + 1u);
  // A name is listed only if its NUL and the final empty name fit too. With 17 bytes, beta and
  // alpha take 11, and gamma would need 6 more plus 1, which makes 18, so the listing ends after
  // 12 bytes. With 6 bytes beta fits exactly.
  const struct {
    size_t size;
    std::string listing;
    FcStoreStatus status;
  } cases[] = {
      {18, std::string("beta\0alpha\0gamma\0\0", 18), kStoreOk},
      {17, std::string("beta\0alpha\0\0", 12), kStoreCut},
      {6, std::string("beta\0\0", 6), kStoreCut},
      {1, std::string("\0", 1), kStoreCut},
      {0, std::string(), kStoreOk},  // nothing written at all
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    FcStoreStatus status = kStoreFailed;
    EXPECT_EQ(List(store_, kApp, c.size, &status), c.listing);
    EXPECT_EQ(status, c.status);
  }
  FcStoreStatus status = kStoreFailed;
  EXPECT_EQ(List(store_, "absent application", 8, &status), std::string("\0", 1));
  EXPECT_EQ(status, kStoreOk);
  // status still holds kStoreOk from the listing before, so kStoreFailed has to come from this
  // call.
  EXPECT_EQ(List(store_ + 7, kApp, 8, &status), std::string("\0", 1));
  EXPECT_EQ(status, kStoreFailed) << "a handle not open";
  EXPECT_EQ(ops_->key_list_size(store_, "absent application"), 1u);
}

// What a scan gives, key by key: (key, value) in order.
using Rows = std::vector<std::pair<std::string, std::string>>;

struct ScanSink {
  Rows rows;
  // The default lets a scan run to its end.
  size_t stop_after = SIZE_MAX;
};

// Visitor for scans, whose context must be a ScanSink. It copies the row first and then decides
// whether to go on: with stop_after 1 the first row makes the count 1, 1 < 1 is false, and the
// scan ends with that row kept.
bool Collect(void *context, const char *key, size_t key_length, const void *data, size_t size) {
  ScanSink *sink = (ScanSink *)context;
  EXPECT_EQ(strlen(key), key_length) << "keys are terminated";
  sink->rows.emplace_back(std::string(key, key_length), std::string((const char *)data, size));
  return sink->rows.size() < sink->stop_after;
}

TEST_P(PlatformContract, ScansGiveWhatAListingAndDataQueriesGive) {
  for (const char *k : {"beta", "alpha", "gamma"}) ASSERT_TRUE(Put(store_, kApp, k, k));
  ASSERT_TRUE(Put(store_, kApp, "beta", std::string("re\0written", 10)));
  ASSERT_TRUE(Put(store_, kApp, "empty", ""));
  ASSERT_TRUE(Put(store_, "Other", "other", "x"));
  ASSERT_EQ(ops_->write_data(store_, kApp, "alpha", nullptr, 0), kStoreOk);
  // Expected are beta in its first place with its later value, then gamma, then the key with the
  // empty value. The deleted alpha and the row of the other application must not appear.
  ScanSink sink;
  EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &sink), kStoreOk);
  EXPECT_EQ(sink.rows,
            (Rows{{"beta", std::string("re\0written", 10)}, {"gamma", "gamma"}, {"empty", ""}}));

  ScanSink first;
  first.stop_after = 1;
  EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &first), kStoreOk)
      << "an early stop is no error";
  EXPECT_EQ(first.rows.size(), 1u);
  ScanSink none;
  EXPECT_EQ(ops_->scan_data(store_, "absent application", Collect, &none), kStoreOk);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(ops_->scan_data(store_ + 7, kApp, Collect, &none), kStoreFailed) << "a handle not open";

  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
  // The sink is reused on purpose: the single row expected below also shows that the scan of the
  // unopened handle visited nothing.
  EXPECT_EQ(ops_->scan_data(kUserProfile, "PM_Fonts", Collect, &none), kStoreOk);
  EXPECT_EQ(none.rows, (Rows{{"Font", "/f.ttf"}}));
}

// Whatever a store holds and was told before a scan, the scan and the
// queries after it give the same, and reopening gives it again.
TEST_P(PlatformContract, ScansSeeEveryWriteMadeSinceOpen) {
  for (const char *k : {"a", "b", "c", "d"}) ASSERT_TRUE(Put(store_, kApp, k, k));
  ASSERT_TRUE(Put(store_, "Other", "a", "other"));
  ops_->close_profile(store_);
  std::string name = home_.path("store.ini");
  // The cases build on each other, since each one starts from the rows the one before left in the
  // file. The fourth starts with a and c: new is appended, c is rewritten in place, and a is
  // deleted and added again, which gives c, new, a.
  const struct {
    const char *name;
    std::vector<std::pair<const char *, const char *>> writes;  // null value: delete
    Rows rows;
  } cases[] = {
      {"nothing written", {}, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}},
      {"deletes of keys the store holds but was not asked for",
       {{"b", nullptr}, {"d", nullptr}},
       {{"a", "a"}, {"c", "c"}}},
      {"a delete of a key it never held", {{"zz", nullptr}}, {{"a", "a"}, {"c", "c"}}},
      {"rewrites keep their place, a key deleted and written again moves last",
       {{"new", "1"}, {"c", "C"}, {"a", nullptr}, {"a", "A"}, {"new", "2"}},
       {{"c", "C"}, {"new", "2"}, {"a", "A"}}},
      {"written, deleted, written again", {{"x", "1"}, {"x", nullptr}, {"y", "y"}, {"x", "3"}},
       {{"c", "C"}, {"new", "2"}, {"a", "A"}, {"y", "y"}, {"x", "3"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    store_ = ops_->open_profile(name.c_str());
    ASSERT_GT(store_, 0);
    for (const auto &w : c.writes)
      ASSERT_EQ(w.second ? Put(store_, kApp, w.first, w.second)
                         : ops_->write_data(store_, kApp, w.first, nullptr, 0) == kStoreOk,
                true);
    // This scan sees writes still held by the open handle; the one after reopening sees what the
    // close stored. Both must give the same rows in the same order.
    ScanSink sink;
    EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &sink), kStoreOk);
    EXPECT_EQ(sink.rows, c.rows);
    ops_->close_profile(store_);
    store_ = ops_->open_profile(name.c_str());
    ScanSink reopened;
    EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &reopened), kStoreOk);
    EXPECT_EQ(reopened.rows, c.rows) << "after reopening";
    // The other application also has a key "a", so a delete or rewrite that ignored the
    // application would show here.
    ScanSink other;
    EXPECT_EQ(ops_->scan_data(store_, "Other", Collect, &other), kStoreOk);
    EXPECT_EQ(other.rows, (Rows{{"a", "other"}}));
    ops_->close_profile(store_);
  }
  // The loop leaves the store closed; it is opened again so that TearDown has a live handle to
  // close.
  store_ = ops_->open_profile(name.c_str());
}

// A scan leaves the store as it was for the queries and writes after it.
TEST_P(PlatformContract, QueriesAndWritesAfterAScanSeeTheWholeStore) {
  for (const char *k : {"a", "b"}) ASSERT_TRUE(Put(store_, kApp, k, k));
  ops_->close_profile(store_);
  // Reopening makes the scan below the first read through this handle.
  store_ = ops_->open_profile(home_.path("store.ini").c_str());
  ScanSink first;
  first.stop_after = 1;
  EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &first), kStoreOk);
  EXPECT_EQ(first.rows, (Rows{{"a", "a"}}));
  // The scan stopped after "a", yet the listing must hold both keys: a partial scan must not pass
  // for the whole store.
  EXPECT_EQ(List(store_, kApp, 16), std::string("a\0b\0\0", 5));
  char value[4] = {};
  size_t size = sizeof value;
  EXPECT_EQ(ops_->query_data(store_, kApp, "b", value, &size), 1);
  EXPECT_EQ(std::string(value, size), "b");
  ASSERT_TRUE(Put(store_, kApp, "c", "c"));
  ASSERT_EQ(ops_->write_data(store_, kApp, "a", nullptr, 0), kStoreOk);
  ScanSink after;
  EXPECT_EQ(ops_->scan_data(store_, kApp, Collect, &after), kStoreOk);
  EXPECT_EQ(after.rows, (Rows{{"b", "b"}, {"c", "c"}}));
}

// A visitor may read the store it is given the rows of, even as the first
// read of that store.
struct QueryingSink {
  const FcPlatformOps *ops;
  FcProfile store;
  Rows rows;
};

// Ignores the value it is handed and records what its own query returns, so the rows compared
// afterwards test the nested query.
bool QueryEach(void *context, const char *key, size_t, const void *, size_t) {
  QueryingSink *sink = (QueryingSink *)context;
  char value[16];
  size_t size = sizeof value;
  EXPECT_EQ(sink->ops->query_data(sink->store, kApp, key, value, &size), 1) << key;
  sink->rows.emplace_back(key, std::string(value, size));
  return true;
}

TEST_P(PlatformContract, AVisitorMayQueryTheStoreItScans) {
  for (const char *k : {"a", "b"}) ASSERT_TRUE(Put(store_, kApp, k, k));
  ops_->close_profile(store_);
  store_ = ops_->open_profile(home_.path("store.ini").c_str());
  QueryingSink sink{ops_, store_, {}};
  EXPECT_EQ(ops_->scan_data(store_, kApp, QueryEach, &sink), kStoreOk);
  EXPECT_EQ(sink.rows, (Rows{{"a", "a"}, {"b", "b"}}));
  ASSERT_TRUE(Put(store_, kApp, "c", "c"));
  ops_->close_profile(store_);
  store_ = ops_->open_profile(home_.path("store.ini").c_str());
  EXPECT_EQ(List(store_, kApp, 16), std::string("a\0b\0c\0\0", 7)) << "the write after it kept";
}

TEST_P(PlatformContract, StoresWithoutANameAreNeverOpened) {
  EXPECT_EQ(ops_->open_profile(""), kProfileNone);
  EXPECT_EQ(ops_->open_profile(nullptr), kProfileNone);
  // A second store is another store.
  FcProfile other = ops_->open_profile(home_.path("other.ini").c_str());
  ASSERT_GT(other, 0);
  EXPECT_NE(other, store_);
  // The same application and key names are used in both stores, so a mix-up of handles would show
  // in the listing of the first.
  ASSERT_TRUE(Put(other, kApp, "k", "other"));
  EXPECT_EQ(List(store_, kApp, 8), std::string("\0", 1));
  ops_->close_profile(other);
}

TEST_P(PlatformContract, TheUserProfileReadsBackItsWrites) {
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
  EXPECT_EQ(List(kUserProfile, "PM_Fonts", 16), std::string("Font\0\0", 6));
  char value[16];
  // Six characters and the terminator make 7.
  EXPECT_EQ(ops_->query_string(kUserProfile, "PM_Fonts", "Font", "", value, sizeof value), 7u);
  EXPECT_STREQ(value, "/f.ttf");
  EXPECT_EQ(ops_->write_data(kUserProfile, "PM_Fonts", "Font", nullptr, 0), kStoreOk);
  EXPECT_EQ(List(kUserProfile, "PM_Fonts", 16), std::string("\0", 1));
}

// What an edit of the user profile saw and did.
struct EditRun {
  const FcPlatformOps *ops;
  FcStoreStatus outcome;  // what the editor returns
  Rows before, after;     // the rows of kApp it read at its start and its end
  // Both flags start at the opposite of what the commit test expects, so a flag that edit_insert
  // leaves unset fails that test.
  bool inserted_new = false, inserted_taken = true;
};

// Reads the rows as the running edit sees them. The table belongs to the caller, and its rows are
// copied into the sink before it is freed.
Rows EditedRows(EditRun *run, FcProfileEdit *edit) {
  FcStoreTable rows;
  FcStoreTableInit(&rows);
  EXPECT_EQ(run->ops->edit_rows(edit, kApp, &rows), kStoreOk);
  ScanSink sink;
  FcStoreTableScan(&rows, kApp, Collect, &sink);
  FcStoreTableFree(&rows);
  return sink.rows;
}

// The editor callback: its return value decides whether the edit is committed. Reading the rows
// both before and after the changes shows what the edit sees of its own work.
FcStoreStatus InsertAndDelete(void *context, FcProfileEdit *edit) {
  EditRun *run = (EditRun *)context;
  run->before = EditedRows(run, edit);
  EXPECT_EQ(run->ops->edit_insert(edit, kApp, "new", "N", 1, &run->inserted_new), kStoreOk);
  // Inserting a key that is taken is no error: the call returns kStoreOk, reports false through
  // the flag and leaves the stored value alone.
  EXPECT_EQ(run->ops->edit_insert(edit, kApp, "a", "X", 1, &run->inserted_taken), kStoreOk);
  EXPECT_EQ(run->ops->edit_delete(edit, kApp, "b"), kStoreOk);
  EXPECT_EQ(run->ops->edit_delete(edit, kApp, "absent"), kStoreOk);
  run->after = EditedRows(run, edit);
  return run->outcome;
}

// An edit sees the rows as they are and its own changes, never changes a
// row that is there, and commits all of its changes or none.
TEST_P(PlatformContract, UserProfileEditsCommitWholeOrNotAtAll) {
  const Rows stored = {{"a", "A"}, {"b", "B"}};
  const Rows edited = {{"a", "A"}, {"new", "N"}};
  const struct {
    const char *name;
    FcStoreStatus outcome;
    Rows rows;  // afterwards
  } cases[] = {
      {"refused by the editor", kStoreFailed, stored},
      {"refused as busy", kStoreBusy, stored},
      {"committed", kStoreOk, edited},
  };
  // The committed case has to come last. The refused ones leave the rows as stored, so writing
  // them again changes nothing, but after the commit b is gone and new sits in its place.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto &row : stored)
      ASSERT_TRUE(Put(kUserProfile, kApp, row.first.c_str(), row.second));
    ScanSink listed;
    // Reading first means that rows kept from this read would show up in the last scan if a
    // committed edit did not replace them.
    ASSERT_EQ(ops_->scan_data(kUserProfile, kApp, Collect, &listed), kStoreOk) << "read first";
    EditRun run{ops_, c.outcome, {}, {}};
    EXPECT_EQ(ops_->edit_user_profile(1000, InsertAndDelete, &run), c.outcome);
    EXPECT_EQ(run.before, stored);
    // Holds for the refused cases too, because the edit sees its own changes until they are thrown
    // away.
    EXPECT_EQ(run.after, edited);
    EXPECT_TRUE(run.inserted_new);
    EXPECT_FALSE(run.inserted_taken) << "a key that is there is never written";
    ScanSink after;
    EXPECT_EQ(ops_->scan_data(kUserProfile, kApp, Collect, &after), kStoreOk);
    EXPECT_EQ(after.rows, c.rows);
  }
}

// A refused edit of a user profile that was not there leaves none.
TEST_P(PlatformContract, AnEditRefusedLeavesNoUserProfileBehind) {
  EditRun run{ops_, kStoreFailed, {}, {}};
  EXPECT_EQ(ops_->edit_user_profile(1000, InsertAndDelete, &run), kStoreFailed);
  EXPECT_TRUE(run.before.empty());
  // With no profile there, "a" is free, so its insert succeeds with "X" and lands after "new"; the
  // deletes find nothing.
  EXPECT_EQ(run.after, (Rows{{"new", "N"}, {"a", "X"}}));
  ScanSink after;
  EXPECT_EQ(ops_->scan_data(kUserProfile, kApp, Collect, &after), kStoreOk);
  EXPECT_TRUE(after.rows.empty());
  struct stat st;
  if (GetParam() == Services::kSystem) {
    EXPECT_NE(stat(home_.user_ini().c_str(), &st), 0) << "the file it made is gone";
  }
}

INSTANTIATE_TEST_SUITE_P(Services, PlatformContract,
                         testing::Values(Services::kSystem, Services::kMemory),
                         [](const testing::TestParamInfo<Services> &info) {
                           return info.param == Services::kSystem ? "System" : "Memory";
                         });

}  // namespace
