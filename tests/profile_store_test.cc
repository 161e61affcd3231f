// The system's profile stores on SQLite.
#include <fcntl.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "platform/platform.hh"
#include "platform/user_profile.hh"
#include "support/alloc_failure.hh"
#include "support/faulty_vfs.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "support/system_profiles.hh"

namespace {

using namespace vmtest::profiles;

// Drives the SQLite profile stores through Sys() and compares what they report with what a
// separate SqliteProbe finds in the same file. The tests rest on one life cycle: an open handle
// holds its writes, shows them to its own reads at once, and commits them together at close, so
// the file is inspected after close_profile. Probes also play the other program, making foreign
// files, holding exclusive locks or committing rows while a store is open. Further tests kill
// writers, fail allocations and run two processes against one file.
constexpr const char *kApp = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";
constexpr long kBoundUs = 1500 * 1000L;  // the stores' lock wait bound

class ProfileStore : public ::testing::Test {
 protected:
  // Has to stay above file, whose initialiser calls home.path: members are initialised in the
  // order they are declared.
  vmtest::ScopedHome home;
  std::string file = home.path("fccache.ini");
};

TEST_F(ProfileStore, NewFileIsMarkedAndHoldsRawValues) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  ASSERT_TRUE(Exists(file)) << "the store exists as soon as it is opened";
  // The length 14 covers three control bytes, six letters, a NUL and four letters. Without it the
  // string would end at the leading NUL and be empty.
  std::string record("\0\1\2record\0tail", 14);
  ASSERT_TRUE(Put(p, kApp, "C:\\F\\A.TTF\\0000", record));
  ASSERT_TRUE(Put(p, kApp, "empty", ""));
  Sys().close_profile(p);

  vmtest::SqliteProbe probe(file);
  // The same number appears in decimal, as 1447908171, in the SQL of the tests below.
  EXPECT_EQ(probe.Int("PRAGMA application_id"), 0x564D534B);
  EXPECT_EQ(probe.Int("PRAGMA user_version"), 1);
  EXPECT_EQ(probe.Int("PRAGMA page_size"), 16384);
  EXPECT_EQ(probe.Column("SELECT sql FROM sqlite_master WHERE name = 'profile'"),
            std::vector<std::string>{VM_PROFILE_TABLE});
  EXPECT_EQ(probe.Column("SELECT data FROM profile WHERE key = 'C:\\F\\A.TTF\\0000'"),
            std::vector<std::string>{record});
  // Values are bound as blobs even when empty, so the empty value is a blob of length 0 and not
  // NULL or text.
  EXPECT_EQ(probe.Column("SELECT typeof(data) FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"blob", "blob"}));
  EXPECT_EQ(probe.Int("SELECT length(data) FROM profile WHERE key = 'empty'"), 0);
}

TEST_F(ProfileStore, KeysListInInsertionOrderAndRewritesKeepTheirPlace) {
  FcProfile p = Sys().open_profile(file.c_str());
  for (const char *k : {"b", "a", "c"}) ASSERT_TRUE(Put(p, kApp, k, k));
  ASSERT_TRUE(Put(p, kApp, "b", "longer value than before"));
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"b", "a", "c"}));
  Sys().close_profile(p);

  // A second handle has to take the order from the file, so this checks that the rewrite of b kept
  // its row there too.
  p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Get(p, kApp, "b"), "longer value than before");
  ASSERT_TRUE(Put(p, kApp, "a", "rewritten"));
  ASSERT_TRUE(Put(p, kApp, "d", "new"));
  // A deleted key that comes back is a new key: it goes to the end.
  ASSERT_EQ(Sys().write_data(p, kApp, "b", nullptr, 0), kStoreOk);
  ASSERT_TRUE(Put(p, kApp, "b", "again"));
  // From b, a, c: a is rewritten in place, d is appended, and b is deleted and comes back last.
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"a", "c", "d", "b"}));
  Sys().close_profile(p);

  // The delete and the later write of b must reach the file as a delete and a new row. Folding
  // them into one rewrite would put b first again here.
  p = Sys().open_profile(file.c_str());
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"a", "c", "d", "b"}));
  EXPECT_EQ(Get(p, kApp, "a"), "rewritten");
  EXPECT_EQ(Get(p, kApp, "b"), "again");
  Sys().close_profile(p);
}

TEST_F(ProfileStore, NamesCompareByteForByte) {
  FcProfile p = Sys().open_profile(file.c_str());
  // The keys differ only in case, a trailing space or bytes outside ASCII. A collation such as
  // SQLite's NOCASE would merge the first two, and RTRIM would merge "key" with "key ".
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"Key", "upper"}, {"key", "lower"}, {"key ", "space"}, {"K\xc3\xa9y", "utf8"}};
  for (const auto &w : writes) ASSERT_TRUE(Put(p, kApp, w.first, w.second));
  ASSERT_TRUE(Put(p, "pm_fonts_fontconfig_cache_v1.3_with_gcc", "Key", "other app"));
  Sys().close_profile(p);

  // Reopened so that the names are matched against the file and not against writes still held by
  // the handle.
  p = Sys().open_profile(file.c_str());
  for (const auto &w : writes) EXPECT_EQ(Get(p, kApp, w.first), w.second) << w.first;
  EXPECT_EQ(Get(p, kApp, "KEY"), "<absent>");
  EXPECT_EQ(Get(p, "pm_fonts_fontconfig_cache_v1.3_with_gcc", "Key"), "other app");
  EXPECT_EQ(Keys(p, "pm_fonts_fontconfig_cache_v1.3_with_gcc"),
            std::vector<std::string>{"Key"});
  Sys().close_profile(p);
}

TEST_F(ProfileStore, FileFromOtherToolsIsAcceptedWithTextAndBlobValues) {
  {
    // The probe has a block of its own, so its connection is closed before the store opens the
    // file.
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(
        VM_PROFILE_TABLE
        ";"
        "INSERT INTO profile VALUES('PM_Fonts', 'Text Font', '/fonts/text.ttf');"
        "INSERT INTO profile VALUES('PM_Fonts', 'Blob Font', CAST('/fonts/blob.ttf' AS BLOB));"))
        << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, "PM_Fonts"), (std::vector<std::string>{"Text Font", "Blob Font"}));
  EXPECT_EQ(String(p, "PM_Fonts", "Text Font", "-"), "/fonts/text.ttf");
  EXPECT_EQ(String(p, "PM_Fonts", "Blob Font", "-"), "/fonts/blob.ttf");
  EXPECT_EQ(Get(p, "PM_Fonts", "Text Font"), "/fonts/text.ttf") << "no terminator";
  EXPECT_EQ(String(p, "PM_Fonts", "Missing", "fallback"), "fallback");
  // The row must be updated in place. SQLite's REPLACE would delete it and insert a new one with a
  // higher rowid, and the order checked below would turn round.
  ASSERT_TRUE(Put(p, "PM_Fonts", "Text Font", "/fonts/other.ttf"));
  Sys().close_profile(p);

  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Int("PRAGMA application_id"), 0) << "a foreign file keeps its marks";
  EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"Text Font", "Blob Font"}));
}

// An empty name ends a listing, so an empty key written by another tool
// is left out of it instead of hiding every key after it.
TEST_F(ProfileStore, EmptyKeyIsLeftOutOfTheListingAndHidesNothing) {
  {
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(VM_PROFILE_TABLE
                           ";"
                           "INSERT INTO profile VALUES('PM_Fonts', 'First', '/fonts/1.ttf');"
                           "INSERT INTO profile VALUES('PM_Fonts', '', '/fonts/empty.ttf');"
                           "INSERT INTO profile VALUES('PM_Fonts', 'Last', '/fonts/2.ttf');"))
        << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, "PM_Fonts"), (std::vector<std::string>{"First", "Last"}));
  // "First" and "Last" take 6 and 5 bytes with their NULs, plus 1 for the final empty name. The
  // empty key adds nothing, so the size agrees with the listing.
  EXPECT_EQ(Sys().key_list_size(p, "PM_Fonts"), 6u + 5u + 1u);
  // Nor can one be written: it would end the listing, and reads back as
  // nothing once the store is opened again.
  ASSERT_TRUE(Put(p, kApp, "A", "a"));
  EXPECT_FALSE(Put(p, kApp, "", "empty key"));
  EXPECT_FALSE(Put(p, "", "k", "empty application"));
  ASSERT_TRUE(Put(p, kApp, "B", "b"));
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Get(p, kApp, ""), "<absent>");
  Sys().close_profile(p);
  // A refused write must not create the user profile either, so the name has to be checked before
  // any file is made.
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "", "/f.ttf"));
  EXPECT_FALSE(Exists(home.user_ini()));
}

TEST_F(ProfileStore, NamesStoredAsBlobsAreRewrittenAndDeletedInPlace) {
  {
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(kBlobNamedRows)) << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, "PM_Fonts"), (std::vector<std::string>{"Blob", "Gone", "Text"}));
  // SQLite never treats a BLOB as equal to TEXT, even with the same bytes. A write or delete that
  // looked the name up as text alone would miss these rows.
  ASSERT_TRUE(Put(p, "PM_Fonts", "Blob", "/new.ttf"));
  ASSERT_EQ(Sys().write_data(p, "PM_Fonts", "Gone", nullptr, 0), kStoreOk);
  Sys().close_profile(p);

  vmtest::SqliteProbe probe(file);
  // Exactly two rows must remain: a missed rewrite would leave a second row for Blob, and a missed
  // delete would leave Gone.
  EXPECT_EQ(probe.Column("SELECT key || '=' || data FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"Blob=/new.ttf", "Text=/t.ttf"}));
}
// What a scan gives: (key, value) in order.
using Rows = std::vector<std::pair<std::string, std::string>>;

// Visitor whose context must be a Rows. It returns true for each row, so the scan runs to its end.
bool Collect(void *context, const char *key, size_t key_length, const void *data, size_t size) {
  ((Rows *)context)->emplace_back(std::string(key, key_length),
                                  std::string((const char *)data, size));
  return true;
}

// error is the status the scan is expected to report. The rows are returned whatever the status,
// so a caller that expects a failure can check that none were delivered.
Rows Scan(FcProfile profile, const char *app, FcStoreStatus error = kStoreOk) {
  Rows rows;
  EXPECT_EQ(Sys().scan_data(profile, app, Collect, &rows), error);
  return rows;
}

// What a listing and a data query per listed key give.
Rows Listed(FcProfile profile, const char *app) {
  Rows rows;
  for (const std::string &key : Keys(profile, app)) rows.emplace_back(key, Get(profile, app, key));
  return rows;
}

struct ForeignRowsCase {
  const char *name;
  const char *rows;  // INSERT statements into the profile table
  Rows scanned;      // of PM_Fonts
};

// Rows that other programs can write: a scan, whether it streams from the
// file or not, gives exactly what the listing gives.
const ForeignRowsCase kForeignRows[] = {
    {"plain rows among other applications",
     "INSERT INTO profile VALUES('PM_Fonts', 'A', '/a');"
     "INSERT INTO profile VALUES('Other', 'A', '/other');"
     "INSERT INTO profile VALUES('PM_Fonts', 'B', '/b');",
     {{"A", "/a"}, {"B", "/b"}}},
    {"a key stored as TEXT and as BLOB: its first place, its later value",
     "INSERT INTO profile VALUES('PM_Fonts', 'Dup', '/first');"
     "INSERT INTO profile VALUES('PM_Fonts', 'Other', '/o');"
     "INSERT INTO profile VALUES('PM_Fonts', CAST('Dup' AS BLOB), '/second');",
     {{"Dup", "/second"}, {"Other", "/o"}}},
    {"an application stored as TEXT and as BLOB",
     "INSERT INTO profile VALUES('PM_Fonts', 'A', '1');"
     "INSERT INTO profile VALUES(CAST('PM_Fonts' AS BLOB), 'B', '2');"
     "INSERT INTO profile VALUES(CAST('PM_Fonts' AS BLOB), 'A', '3');",
     {{"A", "3"}, {"B", "2"}}},
    {"names with a NUL inside, and an empty key",
     "INSERT INTO profile VALUES('PM_Fonts', CAST(x'41004200' AS TEXT), '/nul');"
     "INSERT INTO profile VALUES(CAST(x'504D5F466F6E74730078' AS TEXT), 'A', '/app');"
     "INSERT INTO profile VALUES('PM_Fonts', '', '/empty');"
     "INSERT INTO profile VALUES('PM_Fonts', 'Kept', '/kept');",
     {{"Kept", "/kept"}}},
    {"values stored as text, numbers and empty blobs",
     "INSERT INTO profile VALUES('PM_Fonts', 'T', 'text');"
     "INSERT INTO profile VALUES('PM_Fonts', 'N', 42);"
     "INSERT INTO profile VALUES('PM_Fonts', 'E', x'');",
     {{"T", "text"}, {"N", "42"}, {"E", ""}}},
};

TEST_F(ProfileStore, ScansOfRowsOtherProgramsWroteGiveWhatTheListingGives) {
  for (const ForeignRowsCase &c : kForeignRows) {
    SCOPED_TRACE(c.name);
    // Each set of rows is read both as an opened store and as the user profile, which is used
    // without being opened.
    for (const std::string &path : {home.path(std::string("store-") + c.name), home.user_ini()}) {
      // The user profile has the same path in each case, so the file of the case before must go,
      // or creating the table would fail.
      unlink(path.c_str());
      {
        vmtest::SqliteProbe shell(path);
        ASSERT_TRUE(shell.Exec(std::string(VM_PROFILE_TABLE ";") + c.rows)) << shell.error();
      }
      bool user = path == home.user_ini();
      FcProfile p = user ? kUserProfile : Sys().open_profile(path.c_str());
      ASSERT_NE(p, kProfileNone);
      // The scan comes before the listing so that it is the first read of the file. For the key
      // stored as both TEXT and BLOB, two rows in the file must come out as one: "Dup" in the
      // first place with "/second".
      EXPECT_EQ(Scan(p, "PM_Fonts"), c.scanned) << (user ? "user profile" : "store");
      EXPECT_EQ(Listed(p, "PM_Fonts"), c.scanned) << (user ? "user profile" : "store");
      // The user profile's scan may use the copy the listing made.
      EXPECT_EQ(Scan(p, "PM_Fonts"), c.scanned) << (user ? "user profile" : "store");
      if (!user) Sys().close_profile(p);
      // Lets go of the user profile, so that the next case reads the file written for it and not
      // rows kept from this one.
      FcUserProfileRelease();
    }
  }
}

// A scan that is the first read of a store streams the rows: nothing is
// copied, whatever the store holds; a scan of the user profile allocates
// only for opening the file.
TEST_F(ProfileStore, AScanBeforeAnyWriteCopiesNoRow) {
  FcProfile p = Sys().open_profile(file.c_str());
  std::vector<std::pair<std::string, std::string>> fonts;
  for (int i = 0; i < 500; i++) {
    ASSERT_TRUE(Put(p, kApp, "key" + std::to_string(i), "value"));
    fonts.emplace_back("Font " + std::to_string(i), "/f" + std::to_string(i) + ".ttf");
  }
  // Closing and reopening gives a handle with no pending writes; with some held, the scan would
  // have to combine them with the rows of the file.
  Sys().close_profile(p);
  ASSERT_TRUE(vmtest::WriteRegistration(home.user_ini(), fonts));
  p = Sys().open_profile(file.c_str());
  // Called after the store is open and right before the scan, so that the count read below is for
  // the scan alone. No allocation is made to fail: all 500 rows must still arrive.
  FcAllocFailAt(0);
  EXPECT_EQ(Scan(p, kApp).size(), 500u);
  EXPECT_EQ(FcAllocCalls(), 0) << "the store";
  FcAllocFailAt(0);
  EXPECT_EQ(Scan(kUserProfile, "PM_Fonts").size(), 500u);
  // The user profile is opened by the scan itself, which is why a few allocations are allowed here
  // and none above. The limit does not grow with the 500 rows.
  EXPECT_LE(FcAllocCalls(), 2) << "the user profile";
  Sys().close_profile(p);
}

// Opening, scanning and closing a store writes nothing to it.
TEST_F(ProfileStore, AStoreOnlyScannedIsLeftByteIdentical) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "k", "v"));
  Sys().close_profile(p);
  std::string before = vmtest::ReadFile(file);
  // First a handle that is opened and closed unread, then one that is scanned; neither may write.
  p = Sys().open_profile(file.c_str());
  Sys().close_profile(p);
  p = Sys().open_profile(file.c_str());
  EXPECT_EQ(Scan(p, kApp), (Rows{{"k", "v"}}));
  Sys().close_profile(p);
  // Comparing whole files also catches a commit that stores the same rows again, since SQLite
  // raises the change counter in the file header.
  EXPECT_EQ(vmtest::ReadFile(file), before);
}

// The first read of a store, whichever call makes it, is bounded by the
// lock wait: the store then reads as empty and says why, keeps what was
// written, and its close does not wait again.
TEST_F(ProfileStore, AStoreLockedAtItsFirstReadIsWaitedForOnce) {
  const struct {
    const char *name;
    bool write_first;
    bool scan;
  } cases[] = {
      {"a scan", false, true},
      {"a listing after a write", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(file.c_str());
    FcProfile p = Sys().open_profile(file.c_str());
    ASSERT_TRUE(Put(p, kApp, "kept", "v"));
    Sys().close_profile(p);
    vmtest::FaultyVfs vfs;
    // Opened before the lock is taken, so the lock is first met by the read below and not by the
    // open.
    p = Sys().open_profile(file.c_str());
    if (c.write_first) {
      ASSERT_TRUE(Put(p, kApp, "written", "w"));
    }
    vmtest::SqliteProbe holder(file);
    // An exclusive transaction on a database with a rollback journal keeps other connections from
    // reading as well as writing.
    ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
    vfs.FailAt(vmtest::IoOp::kRead, 0);
    alarm(60);
    if (c.scan)
      EXPECT_TRUE(Scan(p, kApp, kStoreBusy).empty());
    else
      EXPECT_TRUE(Keys(p, kApp, kStoreBusy).empty());
    // Taken before the close, so that comparing it with the total afterwards shows whether the
    // close slept too.
    long waited = vfs.SleptMicroseconds();
    // The handle still answers from its own writes, although the rows in the file are out of reach
    // and "kept" reads as absent.
    EXPECT_EQ(Get(p, kApp, "written"), c.write_first ? "w" : "<absent>");
    EXPECT_EQ(Get(p, kApp, "kept"), "<absent>") << "read as empty";
    ASSERT_TRUE(Put(p, kApp, "later", "v"));
    Sys().close_profile(p);
    alarm(0);
    // The wait has to lie between 750,000 and 1,500,000 microseconds: long enough to be a real
    // wait, and never beyond the bound.
    EXPECT_GE(waited, kBoundUs / 2);
    EXPECT_LE(waited, kBoundUs);
    EXPECT_EQ(vfs.SleptMicroseconds(), waited) << "the close waited again";
    ASSERT_TRUE(holder.Exec("COMMIT"));
    // Neither "written" nor "later" is in the file: the handle was closed while the lock was still
    // held, and its writes were given up.
    EXPECT_EQ(holder.Column("SELECT key FROM profile ORDER BY rowid"),
              std::vector<std::string>{"kept"});
  }
}

TEST_F(ProfileStore, EmptyDatabaseBecomesAStore) {
  // SQLite takes a file of zero bytes for an empty database. Opening it as a store adds the table
  // and the marks, unlike a file that already holds the table, whose application id stays as it
  // was.
  vmtest::WriteFile(file, "");
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  ASSERT_TRUE(Put(p, kApp, "k", "v"));
  Sys().close_profile(p);
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Int("PRAGMA application_id"), 0x564D534B);
  EXPECT_EQ(probe.Column("SELECT data FROM profile"), std::vector<std::string>{"v"});
}

// Each case leaves a file that is not a store; opening it must fail and
// leave every byte, and no journal behind.
struct RefusedCase {
  const char *name;
  const char *sql;       // run on a fresh database, or null
  const char *contents;  // raw file contents when sql is null
};

// 1447908171 is the 0x564D534B a new store is marked with. The newer format therefore has the
// right id and table and is refused for user_version 2 alone, while id 1234 is refused although
// the table is right. The UTF-16be case has both marks right and is refused for its encoding.
const RefusedCase kRefused[] = {
    {"text file", nullptr, "[PM_Fonts]\nkey=value\n"},
    {"binary junk", nullptr, "SQLite format 3\0garbage garbage garbage garbage"},
    {"other schema", "CREATE TABLE fonts(name TEXT, path TEXT); INSERT INTO fonts VALUES('a','b')",
     nullptr},
    {"profile with other columns",
     "CREATE TABLE profile(application TEXT, key TEXT, value BLOB, "
     "PRIMARY KEY(application, key))",
     nullptr},
    {"profile without its key", "CREATE TABLE profile(application TEXT, key TEXT, data BLOB)",
     nullptr},
    {"profile as a view", "CREATE VIEW profile AS SELECT 1 AS application, 2 AS key, 3 AS data",
     nullptr},
    {"other schema in WAL mode",
     "PRAGMA journal_mode = WAL; CREATE TABLE fonts(name TEXT); INSERT INTO fonts VALUES('a')",
     nullptr},
    // Names must compare byte for byte: "Key" and "key" are two keys.
    {"profile keyed ignoring case",
     "CREATE TABLE profile(application TEXT NOT NULL, key TEXT COLLATE NOCASE NOT NULL, "
     "data BLOB NOT NULL, PRIMARY KEY(application, key))",
     nullptr},
    {"profile key with its own collation",
     "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, "
     "PRIMARY KEY(application COLLATE RTRIM, key))",
     nullptr},
    {"other application id", "PRAGMA application_id = 1234; " VM_PROFILE_TABLE, nullptr},
    {"a newer format of ours",
     "PRAGMA application_id = 1447908171; PRAGMA user_version = 2; " VM_PROFILE_TABLE, nullptr},
    // Names are matched as UTF-8 bytes: in UTF-16 text no key would be found.
    {"our table in UTF-16le",
     "PRAGMA encoding = 'UTF-16le'; " VM_PROFILE_TABLE
     "; INSERT INTO profile VALUES('a', 'k', 'v')",
     nullptr},
    {"our marks and table in UTF-16be",
     "PRAGMA encoding = 'UTF-16be'; PRAGMA application_id = 1447908171; "
     "PRAGMA user_version = 1; " VM_PROFILE_TABLE,
     nullptr},
    {"an empty database in UTF-16le",
     "PRAGMA encoding = 'UTF-16le'; CREATE TABLE t(a); DROP TABLE t", nullptr},
};

TEST_F(ProfileStore, OtherFilesAreRefusedAndLeftByteIdentical) {
  for (const RefusedCase &c : kRefused) {
    SCOPED_TRACE(c.name);
    std::string path = home.path(std::string("refused-") + c.name);
    if (c.sql) {
      vmtest::SqliteProbe maker(path);
      ASSERT_TRUE(maker.Exec(c.sql)) << maker.error();
    } else {
      ASSERT_TRUE(vmtest::WriteFile(path, std::string(c.contents, strlen(c.contents) + 1)));
    }
    std::string before = vmtest::ReadFile(path);
    EXPECT_EQ(Sys().open_profile(path.c_str()), kProfileNone);
    EXPECT_EQ(vmtest::ReadFile(path), before);
    // These are the side files SQLite makes for a rollback journal and for WAL mode. One left
    // behind would be a trace of the refused open even with the main file unchanged.
    for (const char *left : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(Exists(path + left)) << left;
  }
  EXPECT_EQ(Sys().open_profile(home.dir().c_str()), kProfileNone) << "a directory";
}

// The views that take a schema beyond its file's first page.
std::string ViewsBeyondTheFirstPage() {
  std::string views;
  // Each statement begins with its separator, so the result can be appended to VM_PROFILE_TABLE,
  // which ends without one.
  for (int i = 0; i < 100; i++) views += "; CREATE VIEW v" + std::to_string(i) + " AS SELECT 1";
  return views;
}

// Our table in other words, or beyond the first page: the columns, the
// key and its collation are what make a store, not the text the table was
// made with nor where its schema lies.
TEST_F(ProfileStore, OurTableWrittenInOtherWordsIsAStore) {
  const std::string tables[] = {
      "create table \"profile\" ( Application text not null, KEY text not null, "
      "data blob not null, primary key (application, key) )",
      "CREATE TABLE profile(application TEXT NOT NULL, key TEXT COLLATE BINARY NOT NULL, "
      "data BLOB NOT NULL, PRIMARY KEY(application COLLATE BINARY, key))",
      VM_PROFILE_TABLE + ViewsBeyondTheFirstPage(),
  };
  int n = 0;
  for (const std::string &table : tables) {
    SCOPED_TRACE(table.substr(0, 120));
    // Each table is tried without marks, as another tool would leave it, and with the marks of a
    // store. Neither may change whether it is accepted.
    for (const char *marks :
         {"", "PRAGMA application_id = 1447908171; PRAGMA user_version = 1; "}) {
      std::string path = home.path("other-words-" + std::to_string(n++));
      {
        vmtest::SqliteProbe shell(path);
        ASSERT_TRUE(shell.Exec(std::string(marks) + table +
                               "; INSERT INTO profile VALUES('PM_Fonts', 'Font', '/f.ttf')"))
            << shell.error();
      }
      // The same bytes are put in place as the user profile. The release after it makes the scan
      // read this file and not what was held from the previous round.
      ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), vmtest::ReadFile(path)));
      FcUserProfileRelease();
      EXPECT_EQ(Scan(kUserProfile, "PM_Fonts"), (Rows{{"Font", "/f.ttf"}})) << "user profile";
      FcProfile p = Sys().open_profile(path.c_str());
      ASSERT_GT(p, 0);
      EXPECT_EQ(Scan(p, "PM_Fonts"), (Rows{{"Font", "/f.ttf"}}));
      // Being readable is not enough: a write must also find the table and its key however they
      // were spelled, and append its row.
      ASSERT_TRUE(Put(p, "PM_Fonts", "Other", "/o.ttf"));
      Sys().close_profile(p);
      vmtest::SqliteProbe probe(path);
      EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
                (std::vector<std::string>{"Font", "Other"}));
    }
  }
}

TEST_F(ProfileStore, MissingDirectoryIsNotCreated) {
  std::string path = home.path("no/such/dir/fccache.ini");
  EXPECT_EQ(Sys().open_profile(path.c_str()), kProfileNone);
  // Checks the first missing directory, so no part of the path can have been made.
  EXPECT_FALSE(Exists(home.path("no")));
}

TEST_F(ProfileStore, WritesAreSeenAtOnceAndCommittedAtCloseInOneTransaction) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  // Read after the open, since opening a new file already writes the table and the marks. SQLite
  // raises this counter once per committed write transaction.
  unsigned counter = ChangeCounter(file);
  for (int i = 0; i < 100; i++) ASSERT_TRUE(Put(p, kApp, "key" + std::to_string(i), "v"));
  ASSERT_TRUE(Put(p, kApp, "key7", "seven"));
  ASSERT_EQ(Sys().write_data(p, kApp, "key8", nullptr, 0), kStoreOk);
  EXPECT_EQ(Get(p, kApp, "key7"), "seven");
  EXPECT_EQ(Get(p, kApp, "key8"), "<absent>");
  // 100 keys less the deleted key8 make 99; rewriting key7 adds none.
  EXPECT_EQ(Keys(p, kApp).size(), 99u);
  {
    vmtest::SqliteProbe other(file);
    EXPECT_EQ(other.Int("SELECT count(*) FROM profile"), 0) << "nothing reaches the file early";
  }
  Sys().close_profile(p);
  // The 101 writes and the delete must cost a single transaction; committing them one by one would
  // raise the counter far more.
  EXPECT_EQ(ChangeCounter(file), counter + 1);
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Int("SELECT count(*) FROM profile"), 99);
}

TEST_F(ProfileStore, CloseAppliesTheWritesToTheFileAsItIsThen) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "old", "1"));
  ASSERT_TRUE(Put(p, kApp, "gone", "1"));
  Sys().close_profile(p);

  FcProfile mine = Sys().open_profile(file.c_str());
  // Both changes stay with the handle while the other program commits below, so the close meets a
  // file that differs from the one it opened.
  ASSERT_EQ(Sys().write_data(mine, kApp, "gone", nullptr, 0), kStoreOk);
  ASSERT_TRUE(Put(mine, kApp, "mine", "2"));
  {
    // Someone else commits while this store is open.
    vmtest::SqliteProbe other(file);
    ASSERT_TRUE(other.Exec("INSERT INTO profile VALUES('" + std::string(kApp) +
                           "', 'theirs', 'x')"));
  }
  Sys().close_profile(mine);
  vmtest::SqliteProbe probe(file);
  // "gone" is deleted, "theirs" survives, and "mine" comes after it because its row is inserted at
  // the close. Writing back the state seen at the open would lose "theirs".
  EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"old", "theirs", "mine"}));
}

// Waits for one byte on a pipe.
void Await(int fd) {
  char c;
  ASSERT_EQ(read(fd, &c, 1), 1);
}

TEST_F(ProfileStore, TwoProcessesLoadingAtOnceLoseNothing) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "shared", "before"));
  // Closed before the fork, because an SQLite connection must not be carried into a child process.
  Sys().close_profile(p);

  // Both children open before either closes, then both close at once.
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; c++) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      FcProfile mine = Sys().open_profile(file.c_str());
      // _exit ends the child without running destructors or the rest of the test program, which
      // belong to the parent. The distinct codes show up in the status printed by the parent.
      if (mine <= 0) _exit(2);
      for (int i = 0; i < 300; i++)
        Put(mine, kApp, "child" + std::to_string(c) + "-" + std::to_string(i), "v");
      // Sent once the store is open and the writes are held, so the parent knows that this child
      // has nothing left to do but close.
      if (write(opened[1], "o", 1) != 1) _exit(3);
      char g;
      if (read(go[0], &g, 1) != 1) _exit(4);
      Sys().close_profile(mine);
      _exit(0);
    }
  }
  // Each child writes one byte, so two reads wait for both of them.
  Await(opened[0]);
  Await(opened[0]);
  // One byte for each child lets both go at once, so their commits compete for the lock and one
  // has to wait for the other.
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);

  vmtest::SqliteProbe probe(file);
  // One shared key and 300 from each child make 601. The key names contain the child's number, so
  // no write of one can replace a write of the other.
  EXPECT_EQ(probe.Int("SELECT count(*) FROM profile"), 601);
  EXPECT_EQ(probe.Int("SELECT count(*) FROM profile WHERE key LIKE 'child0-%'"), 300);
  EXPECT_EQ(probe.Int("SELECT count(*) FROM profile WHERE key LIKE 'child1-%'"), 300);
}

TEST_F(ProfileStore, KilledWriterLeavesTheFileAsBefore) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "kept", "value"));
  Sys().close_profile(p);
  std::string before = vmtest::ReadFile(file);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FcProfile mine = Sys().open_profile(file.c_str());
    for (int i = 0; i < 500; i++) Put(mine, kApp, "lost" + std::to_string(i), "v");
    Put(mine, kApp, "kept", "overwritten");
    // SIGKILL cannot be caught, so no close and no clean-up runs, and the writes held by the
    // handle die with the process.
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure the child really was killed; a normal exit would not test what the lines below
  // check.
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(vmtest::ReadFile(file), before);
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(probe.Column("SELECT data FROM profile"), std::vector<std::string>{"value"});
}

TEST_F(ProfileStore, WriterKilledWhileCommittingLeavesOneStateOrTheOther) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "kept", "old"));
  Sys().close_profile(p);

  int closing[2];
  ASSERT_EQ(pipe(closing), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FcProfile mine = Sys().open_profile(file.c_str());
    // 3000 records of 632 bytes are about 1.9 MB, which makes the commit long enough for the
    // parent to have a chance of catching it.
    std::string record(632, 'r');
    for (int i = 0; i < 3000; i++) Put(mine, kApp, "new" + std::to_string(i), record);
    Put(mine, kApp, "kept", "new");
    if (write(closing[1], "c", 1) != 1) _exit(3);
    Sys().close_profile(mine);
    _exit(0);
  }
  // Waits until the child has held all its writes and is about to close, because the commit starts
  // no earlier.
  Await(closing[0]);
  // Kill it as soon as its rollback journal shows the commit under way.
  bool killed_in_commit = false;
  int status = 0;
  // Polls until either the journal appears, and the child is killed, or the child has finished by
  // itself. In the second case waitpid has already collected it, which is why killed_in_commit
  // decides about the wait below.
  for (;;) {
    if (Exists(file + "-journal")) {
      kill(child, SIGKILL);
      killed_in_commit = true;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  if (killed_in_commit) {
    // Collecting the killed child makes sure that it has ended and its file locks are gone before
    // the store is opened again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  close(closing[0]);
  close(closing[1]);

  // The next opener rolls the half-done commit back (or sees it complete).
  FcProfile after = Sys().open_profile(file.c_str());
  ASSERT_GT(after, 0);
  size_t count = Keys(after, kApp).size();
  std::string kept = Get(after, kApp, "kept");
  Sys().close_profile(after);
  if (killed_in_commit) {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(kept, "old");
  } else {
    // A child that finished by itself may leave either whole state: the old single key, or 1 +
    // 3000 = 3001 keys with "kept" rewritten. A mix, such as 3001 keys with the old value, fails.
    EXPECT_TRUE((count == 1 && kept == "old") || (count == 3001 && kept == "new")) << count;
  }
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(ProfileStore, NamesAreFileNamesNeverSpecialDatabaseNames) {
  // SQLite gives ":memory:" and names starting with "file:" a meaning of their own when URIs are
  // enabled. A store has to treat them as plain file names.
  for (const char *name : {":memory:", "file:cache.ini?mode=memory", "file:x.ini"}) {
    SCOPED_TRACE(name);
    FcProfile p = Sys().open_profile(name);
    ASSERT_GT(p, 0);
    ASSERT_TRUE(Put(p, kApp, "k", "v"));
    Sys().close_profile(p);
    // The current directory is the temporary home.
    vmtest::SqliteProbe probe(home.path(name));
    // Finding the value shows that a real file of that name was written; a database in memory
    // would have vanished with the close.
    EXPECT_EQ(probe.Column("SELECT data FROM profile"), std::vector<std::string>{"v"});
  }
}

TEST_F(ProfileStore, HeldLockMakesCloseDropItsWritesWithoutHanging) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "kept", "value"));
  Sys().close_profile(p);

  FcProfile mine = Sys().open_profile(file.c_str());
  ASSERT_GT(mine, 0);
  // Held by the handle while the lock is taken by another connection, so the close below is the
  // first step to need the lock for writing.
  ASSERT_TRUE(Put(mine, kApp, "dropped", "v"));
  vmtest::SqliteProbe holder(file);
  ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
  alarm(60);  // a hang fails the run instead of stalling it
  Sys().close_profile(mine);
  // Opening while the lock is held gives an empty view that says why and
  // still takes writes.
  FcProfile blind = Sys().open_profile(file.c_str());
  // Unlike a foreign file, a store that is merely locked still gives a handle.
  EXPECT_GT(blind, 0);
  EXPECT_TRUE(Keys(blind, kApp, kStoreBusy).empty());
  ASSERT_TRUE(Put(blind, kApp, "later", "v"));
  alarm(0);
  ASSERT_TRUE(holder.Exec("COMMIT"));
  // This close comes after the lock is released, so "later" is committed even though the handle
  // never saw the rows in the file. "dropped" stays lost, because its handle closed while the lock
  // was held.
  Sys().close_profile(blind);

  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"kept", "later"}));
}

// A foreign file is recognised without its lock, so even while another
// program holds it no handle is given and nothing can reach it.
TEST_F(ProfileStore, ForeignStoreLockedAtOpenIsRefusedWithoutWaiting) {
  std::string path = home.path("foreign.db");
  vmtest::SqliteProbe holder(path);
  ASSERT_TRUE(holder.Exec("CREATE TABLE fonts(name TEXT); INSERT INTO fonts VALUES('a')"));
  std::string before = vmtest::ReadFile(path);
  ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
  alarm(60);  // a hang fails the run instead of stalling it
  EXPECT_EQ(Sys().open_profile(path.c_str()), kProfileNone);
  alarm(0);
  ASSERT_TRUE(holder.Exec("COMMIT"));
  // The holder changed nothing in its transaction, so its commit leaves the file as it was and any
  // difference would come from the open.
  EXPECT_EQ(vmtest::ReadFile(path), before);
  EXPECT_EQ(holder.Int("SELECT count(*) FROM sqlite_master WHERE name = 'profile'"), 0);
}

TEST_F(ProfileStore, ListingReportsTheSizeItNeedsAndCutsAtWholeKeys) {
  FcProfile p = Sys().open_profile(file.c_str());
  for (const char *k : {"alpha", "beta", "gamma"}) ASSERT_TRUE(Put(p, kApp, k, "v"));
  EXPECT_EQ(Sys().key_list_size(p, kApp), 6u + 5u + 6u + 1u);
  EXPECT_EQ(Sys().key_list_size(p, "no such app"), 1u);

  // Whole keys only, and always the final empty name.
  struct Case {
    size_t size;
    std::string listing;
  };
  // A key needs room for its NUL and for the final empty name. With 17 bytes, alpha and beta take
  // 11 and gamma would bring the total to 18, so it is left out. With 7 alpha just fits; with 6 it
  // does not, and the listing is empty.
  const Case cases[] = {
      {18, std::string("alpha\0beta\0gamma\0\0", 18)},
      {17, std::string("alpha\0beta\0\0", 12)},
      {7, std::string("alpha\0\0", 7)},
      {6, std::string("\0", 1)},
      {1, std::string("\0", 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::string buffer(c.size, '\x7f');
    EXPECT_EQ(Sys().list_keys(p, kApp, &buffer[0], c.size), c.size < 18 ? kStoreCut : kStoreOk);
    EXPECT_EQ(buffer.substr(0, c.listing.size()), c.listing);
    // The rest of the buffer must still hold the filler, so a cut listing may not leave part of a
    // key behind its end.
    EXPECT_EQ(buffer.find_first_not_of('\x7f', c.listing.size()), std::string::npos);
  }
  Sys().close_profile(p);
}

TEST_F(ProfileStore, DataQueriesNeverDeliverACutValue) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "k", std::string(700, 'x')));
  // Smaller than the 700-byte value, so the query must return 0 and set the size to 0, not fill
  // the buffer with the first 632 bytes.
  char buffer[632];
  size_t size = sizeof buffer;
  EXPECT_EQ(Sys().query_data(p, kApp, "k", buffer, &size), 0);
  EXPECT_EQ(size, 0u);
  size = 0;
  EXPECT_EQ(Sys().query_data(p, kApp, "k", nullptr, &size), 1) << "size query";
  EXPECT_EQ(size, 700u);
  size = 10;
  EXPECT_EQ(Sys().query_data(p, kApp, "absent", buffer, &size), 0);
  EXPECT_EQ(size, 0u);
  // Null data deletes only with size 0. With a size the call is refused, and the check after it
  // shows that the stored value was not deleted.
  EXPECT_EQ(Sys().write_data(p, kApp, "k", nullptr, 5), kStoreFailed) << "null data with a size";
  EXPECT_EQ(Get(p, kApp, "k").size(), 700u);
  Sys().close_profile(p);
}

TEST_F(ProfileStore, HandlesAreSmallAndReused) {
  std::vector<FcProfile> open;
  for (int i = 0; i < 64; i++) {
    FcProfile p = Sys().open_profile(home.path("s" + std::to_string(i)).c_str());
    // Opens until the table of handles is full, which is reported as kProfileNone. The checks
    // after the loop require that to happen after at least one open and before the 64th.
    if (p == kProfileNone) break;
    EXPECT_GT(p, 0);
    EXPECT_LE(p, 64);
    open.push_back(p);
  }
  ASSERT_FALSE(open.empty());
  ASSERT_LT(open.size(), 64u) << "the table of open stores is bounded";
  Sys().close_profile(open[0]);
  // The handle just closed is the only free one, so the next open has to return the same number.
  EXPECT_EQ(Sys().open_profile(file.c_str()), open[0]);
  Sys().close_profile(open[0]);
  for (size_t i = 1; i < open.size(); i++) Sys().close_profile(open[i]);
  Sys().close_profile(open[0]);  // closing twice is harmless
  EXPECT_EQ(Sys().query_data(open[0], kApp, "k", nullptr, nullptr), 0);
}

TEST_F(ProfileStore, OpenFailingForLackOfMemoryLeaksNothingAndChangesNothing) {
  FcProfile p = Sys().open_profile(file.c_str());
  for (int i = 0; i < 200; i++) ASSERT_TRUE(Put(p, kApp, "key" + std::to_string(i), "v"));
  Sys().close_profile(p);
  std::string before = vmtest::ReadFile(file);

  bool put = false;
  vmtest::ForEachAllocFailure(
      [&] {
        p = Sys().open_profile(file.c_str());
        // put stays false when the open failed, because the write is then not tried. The check
        // below uses it to expect 201 keys or 200.
        put = p > 0 && Put(p, kApp, "added", "v");
      },
      [&](long n, bool) {
        if (p > 0) {
          EXPECT_EQ(Keys(p, kApp).size(), put ? 201u : 200u) << n;
          // Deleting the key again before the close cancels the write, so the commit leaves the
          // file byte for byte as it was and each round starts from the same contents.
          Sys().write_data(p, kApp, "added", nullptr, 0);
          Sys().close_profile(p);
        }
        EXPECT_EQ(vmtest::ReadFile(file), before) << n;
      });
}

// A scan that has to read rows into memory (after a write, or over names
// stored as BLOBs) either gives them all or reports the store unreadable,
// and a store that could not be read commits nothing.
TEST_F(ProfileStore, ScansFailingForLackOfMemoryLeakNothingAndChangeNothing) {
  {
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(kBlobNamedRows)) << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  Rows written;
  for (int i = 0; i < 100; i++) {
    written.emplace_back("key" + std::to_string(i), "v");
    ASSERT_TRUE(Put(p, kApp, written.back().first, "v"));
  }
  Sys().close_profile(p);
  const std::string before = vmtest::ReadFile(file);
  // The user profile gets the same bytes, so the third case reads the BLOB names by way of the
  // user profile.
  ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), before));
  const Rows blob_named = {{"Blob", "/b.ttf"}, {"Gone", "/g.ttf"}, {"Text", "/t.ttf"}};
  const struct {
    const char *name;
    bool user, write_first;
    const char *app;
  } cases[] = {
      {"a store after a write", false, true, kApp},
      {"a store over BLOB names", false, false, "PM_Fonts"},
      {"the user profile over BLOB names", true, false, "PM_Fonts"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    FcStoreStatus error = kStoreOk;
    bool put = false;
    vmtest::ForEachAllocFailure(
        [&] {
          // The function runs many times, so rows from the round before must not be counted again.
          rows.clear();
          p = c.user ? kUserProfile : Sys().open_profile(file.c_str());
          if (p == kProfileNone) return;
          put = c.write_first && Put(p, kApp, "added", "v");
          error = Sys().scan_data(p, c.app, Collect, &rows);
          // The close belongs to the part run under failing allocations, so that a commit that
          // fails for lack of memory is covered too.
          if (!c.user) Sys().close_profile(p);
        },
        [&](long n, bool) {
          if (p == kProfileNone) return;
          Rows expected = c.write_first ? written : blob_named;
          if (put) expected.emplace_back("added", "v");
          // A scan that reports kStoreOk must have given all the rows, including "added" if its
          // write was accepted. One that ran out of memory must say kStoreFailed, so a partial
          // result can never pass for a complete one.
          if (error == kStoreOk) {
            EXPECT_EQ(rows, expected) << n;
          } else {
            EXPECT_EQ(error, kStoreFailed) << n;
          }
          // After a good scan the close may have committed "added", so the file is put back for
          // the next round. Otherwise there was no accepted write, or the store could not be read,
          // and in both cases the file must be unchanged.
          if (error == kStoreOk && put) {
            ASSERT_TRUE(vmtest::WriteFile(file, before));
          } else {
            EXPECT_EQ(vmtest::ReadFile(file), before) << n;
          }
        });
  }
}

}  // namespace
