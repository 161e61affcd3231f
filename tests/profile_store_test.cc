// The system's profile stores on SQLite and the user profile.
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
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "support/alloc_failure.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "platform/user_profile.hh"

namespace {

constexpr const char *kApp = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";

const FcPlatformOps &Sys() { return *FcPlatformSystem(); }

// The keys of a listing that ends with `error` (0: read in full).
std::vector<std::string> Keys(FcProfile profile, const char *app, uint32_t error = 0) {
  size_t size = Sys().key_list_size(profile, app);
  std::string buffer(size, '\x7f');
  Sys().query_string(profile, app, nullptr, nullptr, &buffer[0], size);
  EXPECT_EQ(Sys().last_error(), error);
  std::vector<std::string> keys;
  for (const char *p = buffer.c_str(); *p; p += keys.back().size() + 1) keys.push_back(p);
  return keys;
}

bool Put(FcProfile profile, const char *app, const std::string &key, const std::string &value) {
  return Sys().write_data(profile, app, key.c_str(), value.data(), value.size()) == 1;
}

// The raw value of a key, or "<absent>".
std::string Get(FcProfile profile, const char *app, const std::string &key) {
  char buffer[1024];
  size_t size = sizeof buffer;
  if (!Sys().query_data(profile, app, key.c_str(), buffer, &size)) return "<absent>";
  return std::string(buffer, size);
}

std::string String(FcProfile profile, const char *app, const char *key, const char *fallback) {
  char buffer[256];
  Sys().query_string(profile, app, key, fallback, buffer, sizeof buffer);
  return buffer;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// SQLite's file change counter: every committed transaction adds one.
unsigned ChangeCounter(const std::string &path) {
  std::string bytes = vmtest::ReadFile(path);
  if (bytes.size() < 28) return 0;
  const unsigned char *p = (const unsigned char *)bytes.data() + 24;
  return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

class ProfileStore : public ::testing::Test {
 protected:
  vmtest::ScopedHome home;
  std::string file = home.path("fccache.ini");
};

TEST_F(ProfileStore, NewFileIsMarkedAndHoldsRawValues) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  ASSERT_TRUE(Exists(file)) << "the store exists as soon as it is opened";
  std::string record("\0\1\2record\0tail", 14);
  ASSERT_TRUE(Put(p, kApp, "C:\\F\\A.TTF\\0000", record));
  ASSERT_TRUE(Put(p, kApp, "empty", ""));
  Sys().close_profile(p);

  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Int("PRAGMA application_id"), 0x564D534B);
  EXPECT_EQ(probe.Int("PRAGMA user_version"), 1);
  EXPECT_EQ(probe.Int("PRAGMA page_size"), 16384);
  EXPECT_EQ(probe.Column("SELECT sql FROM sqlite_master WHERE name = 'profile'"),
            std::vector<std::string>{
                "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, "
                "data BLOB NOT NULL, PRIMARY KEY(application, key))"});
  EXPECT_EQ(probe.Column("SELECT data FROM profile WHERE key = 'C:\\F\\A.TTF\\0000'"),
            std::vector<std::string>{record});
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

  p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Get(p, kApp, "b"), "longer value than before");
  ASSERT_TRUE(Put(p, kApp, "a", "rewritten"));
  ASSERT_TRUE(Put(p, kApp, "d", "new"));
  // A deleted key that comes back is a new key: it goes to the end.
  ASSERT_EQ(Sys().write_data(p, kApp, "b", nullptr, 0), 1);
  ASSERT_TRUE(Put(p, kApp, "b", "again"));
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"a", "c", "d", "b"}));
  Sys().close_profile(p);

  p = Sys().open_profile(file.c_str());
  EXPECT_EQ(Keys(p, kApp), (std::vector<std::string>{"a", "c", "d", "b"}));
  EXPECT_EQ(Get(p, kApp, "a"), "rewritten");
  EXPECT_EQ(Get(p, kApp, "b"), "again");
  Sys().close_profile(p);
}

TEST_F(ProfileStore, NamesCompareByteForByte) {
  FcProfile p = Sys().open_profile(file.c_str());
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"Key", "upper"}, {"key", "lower"}, {"key ", "space"}, {"K\xc3\xa9y", "utf8"}};
  for (const auto &w : writes) ASSERT_TRUE(Put(p, kApp, w.first, w.second));
  ASSERT_TRUE(Put(p, "pm_fonts_fontconfig_cache_v1.3_with_gcc", "Key", "other app"));
  Sys().close_profile(p);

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
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(
        "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, "
        "data BLOB NOT NULL, PRIMARY KEY(application, key));"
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
    ASSERT_TRUE(shell.Exec(
        "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, "
        "data BLOB NOT NULL, PRIMARY KEY(application, key));"
        "INSERT INTO profile VALUES('PM_Fonts', 'First', '/fonts/1.ttf');"
        "INSERT INTO profile VALUES('PM_Fonts', '', '/fonts/empty.ttf');"
        "INSERT INTO profile VALUES('PM_Fonts', 'Last', '/fonts/2.ttf');"))
        << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, "PM_Fonts"), (std::vector<std::string>{"First", "Last"}));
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
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "", "/f.ttf"));
  EXPECT_FALSE(Exists(home.user_ini()));
}

// Programs that pass bytes for every column (Python's sqlite3 with bytes
// objects, or CAST in the shell) store names as BLOBs.  Such a key is the
// same key: a rewrite updates its row in place and a delete removes it.
constexpr char kBlobNamedRows[] =
    "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(application, key));"
    "INSERT INTO profile VALUES(CAST('PM_Fonts' AS BLOB), CAST('Blob' AS BLOB), '/b.ttf');"
    "INSERT INTO profile VALUES('PM_Fonts', CAST('Gone' AS BLOB), '/g.ttf');"
    "INSERT INTO profile VALUES('PM_Fonts', 'Text', '/t.ttf');";

TEST_F(ProfileStore, NamesStoredAsBlobsAreRewrittenAndDeletedInPlace) {
  {
    vmtest::SqliteProbe shell(file);
    ASSERT_TRUE(shell.Exec(kBlobNamedRows)) << shell.error();
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Keys(p, "PM_Fonts"), (std::vector<std::string>{"Blob", "Gone", "Text"}));
  ASSERT_TRUE(Put(p, "PM_Fonts", "Blob", "/new.ttf"));
  ASSERT_EQ(Sys().write_data(p, "PM_Fonts", "Gone", nullptr, 0), 1);
  Sys().close_profile(p);

  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Column("SELECT key || '=' || data FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"Blob=/new.ttf", "Text=/t.ttf"}));
}

TEST(UserProfile, NamesStoredAsBlobsAreRewrittenAndDeletedInPlace) {
  vmtest::ScopedHome home;
  {
    vmtest::SqliteProbe shell(home.user_ini());
    ASSERT_TRUE(shell.Exec(kBlobNamedRows)) << shell.error();
  }
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Blob", "Gone", "Text"}));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Blob", "/new.ttf"));
  ASSERT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Gone", nullptr, 0), 1);
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Blob", "Text"}));
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Blob", ""), "/new.ttf");
  vmtest::SqliteProbe probe(home.user_ini());
  EXPECT_EQ(probe.Column("SELECT key || '=' || data FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"Blob=/new.ttf", "Text=/t.ttf"}));
  FcUserProfileRelease();
}

TEST_F(ProfileStore, EmptyDatabaseBecomesAStore) {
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
    {"other application id",
     "PRAGMA application_id = 1234; CREATE TABLE profile(application TEXT NOT NULL, key TEXT "
     "NOT NULL, data BLOB NOT NULL, PRIMARY KEY(application, key))",
     nullptr},
    {"a newer format of ours",
     "PRAGMA application_id = 1447908171; PRAGMA user_version = 2; CREATE TABLE "
     "profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, "
     "PRIMARY KEY(application, key))",
     nullptr},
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
    for (const char *left : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(Exists(path + left)) << left;
  }
  EXPECT_EQ(Sys().open_profile(home.dir().c_str()), kProfileNone) << "a directory";
}

TEST_F(ProfileStore, MissingDirectoryIsNotCreated) {
  std::string path = home.path("no/such/dir/fccache.ini");
  EXPECT_EQ(Sys().open_profile(path.c_str()), kProfileNone);
  EXPECT_FALSE(Exists(home.path("no")));
}

TEST_F(ProfileStore, WritesAreSeenAtOnceAndCommittedAtCloseInOneTransaction) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  unsigned counter = ChangeCounter(file);
  for (int i = 0; i < 100; i++) ASSERT_TRUE(Put(p, kApp, "key" + std::to_string(i), "v"));
  ASSERT_TRUE(Put(p, kApp, "key7", "seven"));
  ASSERT_EQ(Sys().write_data(p, kApp, "key8", nullptr, 0), 1);
  EXPECT_EQ(Get(p, kApp, "key7"), "seven");
  EXPECT_EQ(Get(p, kApp, "key8"), "<absent>");
  EXPECT_EQ(Keys(p, kApp).size(), 99u);
  {
    vmtest::SqliteProbe other(file);
    EXPECT_EQ(other.Int("SELECT count(*) FROM profile"), 0) << "nothing reaches the file early";
  }
  Sys().close_profile(p);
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
  ASSERT_EQ(Sys().write_data(mine, kApp, "gone", nullptr, 0), 1);
  ASSERT_TRUE(Put(mine, kApp, "mine", "2"));
  {
    // Someone else commits while this store is open.
    vmtest::SqliteProbe other(file);
    ASSERT_TRUE(other.Exec("INSERT INTO profile VALUES('" + std::string(kApp) +
                           "', 'theirs', 'x')"));
  }
  Sys().close_profile(mine);
  vmtest::SqliteProbe probe(file);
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
      if (mine <= 0) _exit(2);
      for (int i = 0; i < 300; i++)
        Put(mine, kApp, "child" + std::to_string(c) + "-" + std::to_string(i), "v");
      if (write(opened[1], "o", 1) != 1) _exit(3);
      char g;
      if (read(go[0], &g, 1) != 1) _exit(4);
      Sys().close_profile(mine);
      _exit(0);
    }
  }
  Await(opened[0]);
  Await(opened[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);

  vmtest::SqliteProbe probe(file);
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
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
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
    std::string record(632, 'r');
    for (int i = 0; i < 3000; i++) Put(mine, kApp, "new" + std::to_string(i), record);
    Put(mine, kApp, "kept", "new");
    if (write(closing[1], "c", 1) != 1) _exit(3);
    Sys().close_profile(mine);
    _exit(0);
  }
  Await(closing[0]);
  // Kill it as soon as its rollback journal shows the commit under way.
  bool killed_in_commit = false;
  int status = 0;
  for (;;) {
    if (Exists(file + "-journal")) {
      kill(child, SIGKILL);
      killed_in_commit = true;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  if (killed_in_commit) {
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
    EXPECT_TRUE((count == 1 && kept == "old") || (count == 3001 && kept == "new")) << count;
  }
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(ProfileStore, NamesAreFileNamesNeverSpecialDatabaseNames) {
  for (const char *name : {":memory:", "file:cache.ini?mode=memory", "file:x.ini"}) {
    SCOPED_TRACE(name);
    FcProfile p = Sys().open_profile(name);
    ASSERT_GT(p, 0);
    ASSERT_TRUE(Put(p, kApp, "k", "v"));
    Sys().close_profile(p);
    // The current directory is the temporary home.
    vmtest::SqliteProbe probe(home.path(name));
    EXPECT_EQ(probe.Column("SELECT data FROM profile"), std::vector<std::string>{"v"});
  }
}

TEST_F(ProfileStore, HeldLockMakesCloseDropItsWritesWithoutHanging) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "kept", "value"));
  Sys().close_profile(p);

  FcProfile mine = Sys().open_profile(file.c_str());
  ASSERT_GT(mine, 0);
  ASSERT_TRUE(Put(mine, kApp, "dropped", "v"));
  vmtest::SqliteProbe holder(file);
  ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
  alarm(60);  // a hang fails the run instead of stalling it
  Sys().close_profile(mine);
  // Opening while the lock is held gives an empty view that still works.
  FcProfile blind = Sys().open_profile(file.c_str());
  EXPECT_GT(blind, 0);
  EXPECT_TRUE(Keys(blind, kApp).empty());
  ASSERT_TRUE(Put(blind, kApp, "later", "v"));
  alarm(0);
  ASSERT_TRUE(holder.Exec("COMMIT"));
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
    size_t written = Sys().query_string(p, kApp, nullptr, nullptr, &buffer[0], c.size);
    EXPECT_EQ(buffer.substr(0, written), c.listing);
    EXPECT_EQ(Sys().last_error(), c.size < 18 ? (uint32_t)kErrorBufferTooSmall : 0u);
  }
  Sys().close_profile(p);
}

TEST_F(ProfileStore, DataQueriesNeverDeliverACutValue) {
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "k", std::string(700, 'x')));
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
  EXPECT_EQ(Sys().write_data(p, kApp, "k", nullptr, 5), 0) << "null data with a size";
  EXPECT_EQ(Get(p, kApp, "k").size(), 700u);
  Sys().close_profile(p);
}

TEST_F(ProfileStore, HandlesAreSmallAndReused) {
  std::vector<FcProfile> open;
  for (int i = 0; i < 64; i++) {
    FcProfile p = Sys().open_profile(home.path("s" + std::to_string(i)).c_str());
    if (p == kProfileNone) break;
    EXPECT_GT(p, 0);
    EXPECT_LE(p, 64);
    open.push_back(p);
  }
  ASSERT_FALSE(open.empty());
  ASSERT_LT(open.size(), 64u) << "the table of open stores is bounded";
  Sys().close_profile(open[0]);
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
        put = p > 0 && Put(p, kApp, "added", "v");
      },
      [&](long n, bool) {
        if (p > 0) {
          EXPECT_EQ(Keys(p, kApp).size(), put ? 201u : 200u) << n;
          Sys().write_data(p, kApp, "added", nullptr, 0);
          Sys().close_profile(p);
        }
        EXPECT_EQ(vmtest::ReadFile(file), before) << n;
      });
}

// ---- file status -----------------------------------------------------------

uint64_t Le(const unsigned char *p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

struct Status {
  unsigned char block[kFileStatusSize];
  uint32_t tag32() const { return (uint32_t)Le(block + 48, 4); }
  uint64_t tag64() const { return Le(block + 64, 8); }
};

Status StatusOf(const std::string &path) {
  Status s;
  memset(s.block, 0xAA, sizeof s.block);
  EXPECT_EQ(Sys().file_status(path.c_str(), s.block), 0) << path;
  return s;
}

void SetMtime(const std::string &path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileStatus, ChangeValuesMoveOnRewriteInPlaceAndOnReplaceByRename) {
  vmtest::ScopedHome home;
  std::string font = home.path("font.ttf");
  ASSERT_TRUE(vmtest::WriteFile(font, "first contents"));
  SetMtime(font, 1000000000, 5);
  Status original = StatusOf(font);
  EXPECT_EQ(original.tag64(), 1000000000ull * 1000000000ull + 5);
  EXPECT_EQ(Le(original.block + 32, 8), 14u) << "size";
  for (size_t i = kStatusEnd; i < kFileStatusSize; i++)
    EXPECT_EQ(original.block[i], 0) << "byte " << i;
  Status again = StatusOf(font);
  EXPECT_EQ(memcmp(original.block, again.block, 80), 0) << "stable while unchanged";

  // Same size, rewritten in place, with a distinct modification time.
  {
    int fd = open(font.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "FIRST", 5, 0), 5);
    close(fd);
  }
  SetMtime(font, 1000000000, 6);
  Status rewritten = StatusOf(font);
  EXPECT_NE(rewritten.tag64(), original.tag64());

  // Replaced by a rename: same size and the very same modification time.
  std::string fresh = home.path("font.tmp");
  ASSERT_TRUE(vmtest::WriteFile(fresh, "other contents"));
  SetMtime(fresh, 1000000000, 6);
  ASSERT_EQ(rename(fresh.c_str(), font.c_str()), 0);
  Status replaced = StatusOf(font);
  EXPECT_EQ(replaced.tag64(), rewritten.tag64());
  EXPECT_NE(replaced.tag32(), rewritten.tag32());
}

TEST(FileStatus, MissingFileFailsWithAZeroBlock) {
  vmtest::ScopedHome home;
  unsigned char block[kFileStatusSize];
  memset(block, 0xAA, sizeof block);
  EXPECT_EQ(Sys().file_status(home.path("missing.ttf").c_str(), block), -1);
  for (unsigned char b : block) EXPECT_EQ(b, 0);
  EXPECT_EQ(Sys().boot_drive(), 3u);
}

// ---- the user profile ------------------------------------------------------

struct LocationCase {
  const char *name;
  bool user_ini, xdg, relative_xdg;
  const char *home_suffix;  // appended to HOME
  const char *expected;     // relative to the temporary directory
};

const LocationCase kLocations[] = {
    {"USER_INI first", true, true, false, "", "named.ini"},
    {"then XDG_CONFIG_HOME", false, true, false, "", "xdg/vormask/user.ini"},
    {"then HOME", false, false, false, "", "home/.config/vormask/user.ini"},
    {"relative XDG_CONFIG_HOME is ignored", false, false, true, "",
     "home/.config/vormask/user.ini"},
    {"HOME with a final slash", false, false, false, "/", "home/.config/vormask/user.ini"},
};

TEST(UserProfile, LocationFollowsTheEnvironmentAndWritesCreateDirectories) {
  for (const LocationCase &c : kLocations) {
    SCOPED_TRACE(c.name);
    vmtest::ScopedHome home;
    std::string dir = home.dir();
    vmtest::ScopedEnv ini("USER_INI", c.user_ini ? (dir + "/named.ini").c_str() : nullptr);
    vmtest::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg            ? (dir + "/xdg").c_str()
                                             : c.relative_xdg ? "relative/xdg"
                                                              : nullptr);
    vmtest::ScopedEnv env_home("HOME", (dir + "/home" + c.home_suffix).c_str());
    char path[4096];
    ASSERT_TRUE(FcUserProfilePath(path, sizeof path));
    EXPECT_EQ(std::string(path), dir + "/" + c.expected);
    ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
    EXPECT_TRUE(Exists(dir + "/" + c.expected));
    EXPECT_FALSE(Exists(dir + "/relative"));
  }
  vmtest::ScopedEnv ini("USER_INI", nullptr);
  vmtest::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  vmtest::ScopedEnv env_home("HOME", nullptr);
  char path[4096];
  EXPECT_FALSE(FcUserProfilePath(path, sizeof path));
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts", kErrorStoreUnreadable).empty());
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
}

TEST(UserProfile, MissingProfileListsNothingAndReadsDoNotCreateIt) {
  vmtest::ScopedHome home;
  vmtest::ScopedEnv ini("USER_INI", home.path("cfg/user.ini").c_str());
  EXPECT_EQ(Sys().key_list_size(kUserProfile, "PM_Fonts"), 1u);
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts").empty());
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Font", "default"), "default");
  EXPECT_EQ(Get(kUserProfile, "PM_Fonts", "Font"), "<absent>");
  EXPECT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Font", nullptr, 0), 1);
  EXPECT_FALSE(Exists(home.path("cfg")));
}

TEST(UserProfile, WritesAreCommittedAtOnceAndOutsideChangesAreSeen) {
  vmtest::ScopedHome home;
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "One", "/one.ttf"));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Two", "/two.ttf"));
  {
    vmtest::SqliteProbe probe(home.user_ini());
    EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
              (std::vector<std::string>{"One", "Two"}));
    ASSERT_TRUE(probe.Exec("UPDATE profile SET data = '/uno.ttf' WHERE key = 'One';"
                           "INSERT INTO profile VALUES('PM_Fonts', 'Three', '/three.ttf')"));
  }
  // A listing reads the changes; the keyed queries after it answer from
  // what it read.
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "One", ""), "/uno.ttf");
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Three", ""), "/three.ttf");
  ASSERT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Two", nullptr, 0), 1);
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"One", "Three"}));

  // A file put in its place by a rename is read at the next listing.
  std::string replacement = home.path("replacement.ini");
  {
    vmtest::SqliteProbe maker(replacement);
    ASSERT_TRUE(maker.Exec(
        "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT "
        "NULL, PRIMARY KEY(application, key)); INSERT INTO profile VALUES('PM_Fonts', "
        "'Replaced', '/r.ttf')"));
  }
  ASSERT_EQ(rename(replacement.c_str(), home.user_ini().c_str()), 0);
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), std::vector<std::string>{"Replaced"});
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Replaced", ""), "/r.ttf");

  // Another user profile file is read afresh when USER_INI moves.
  vmtest::ScopedEnv ini("USER_INI", home.path("other.ini").c_str());
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts").empty());
}

// In WAL mode a commit by another process goes to the -wal file and leaves
// the database file itself as it was until a checkpoint.
TEST(UserProfile, ChangesInWriteAheadLogModeAreSeenAtTheNextListing) {
  vmtest::ScopedHome home;
  vmtest::SqliteProbe other(home.user_ini());
  ASSERT_TRUE(other.Exec(
      "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE "
      "profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, PRIMARY "
      "KEY(application, key)); INSERT INTO profile VALUES('PM_Fonts', 'One', '/one.ttf')"))
      << other.error();
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), std::vector<std::string>{"One"});
  ASSERT_TRUE(other.Exec("INSERT INTO profile VALUES('PM_Fonts', 'Two', '/two.ttf')"));
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"One", "Two"}));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Three", "/three.ttf"));
  ASSERT_TRUE(other.Exec("DELETE FROM profile WHERE key = 'One'"));
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Two", "Three"}));
  FcUserProfileRelease();
}

TEST(UserProfile, ForeignFileIsNeitherReadNorOverwritten) {
  vmtest::ScopedHome home;
  ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), "[PM_Fonts]\nFont=/f.ttf\n"));
  const FcStoreTable *view = nullptr;
  EXPECT_EQ(FcUserProfileLoad(&view), kStoreForeign);
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts", kErrorStoreForeign).empty());
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "Font", "/g.ttf"));
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), "[PM_Fonts]\nFont=/f.ttf\n");
}

TEST(UserProfile, AllocationFailuresLeakNothingAndNeverHalfRead) {
  vmtest::ScopedHome home;
  for (int i = 0; i < 50; i++)
    ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font " + std::to_string(i), "/f.ttf"));
  size_t full = Sys().key_list_size(kUserProfile, "PM_Fonts");
  FcUserProfileRelease();
  FcStoreStatus status = kStoreOk;
  size_t listed = 0;
  vmtest::ForEachAllocFailure(
      [&] {
        const FcStoreTable *view = nullptr;
        status = FcUserProfileLoad(&view);
        listed = Sys().key_list_size(kUserProfile, "PM_Fonts");
      },
      [&](long n, bool) {
        // Either all 50 keys or, when the read failed, none.
        EXPECT_TRUE(listed == 1 || listed == full) << n;
        EXPECT_TRUE(status == kStoreOk || status == kStoreFailed) << n;
        FcUserProfileRelease();
      });

  std::string key;
  bool written = false;
  int runs = 0;
  vmtest::ForEachAllocFailure(
      [&] {
        key = "Added " + std::to_string(++runs);
        Keys(kUserProfile, "PM_Fonts");  // a copy for the write to follow
      },
      [&] { written = Put(kUserProfile, "PM_Fonts", key, "/a.ttf"); },
      [&](long, bool) {
        // What a write reports is what the file holds, and what is read back.
        vmtest::SqliteProbe probe(home.user_ini());
        EXPECT_EQ(probe.Int("SELECT count(*) FROM profile WHERE key = '" + key + "'"),
                  written ? 1 : 0);
        EXPECT_EQ(String(kUserProfile, "PM_Fonts", key.c_str(), "none"),
                  written ? "/a.ttf" : "none");
        FcUserProfileRelease();
      });
}

}  // namespace
