// Store files under hostile or unlucky shapes: links and other users'
// files in shared places, foreign databases with a hot journal, files much
// longer than their rows, stores written by thousands of programs, and a
// lock held across a whole load (its waits measured as the sleeps SQLite
// asks for, not with a clock).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.hh"
#include "platform/named_store.hh"
#include "platform/user_profile.hh"
#include "registration/registration.hh"
#include "support/catalogue_faces.hh"
#include "support/faulty_vfs.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

namespace {

constexpr const char *kApp = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";

const FcPlatformOps &Sys() { return *FcPlatformSystem(); }

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool Put(FcProfile profile, const char *app, const std::string &key, const std::string &value) {
  return Sys().write_data(profile, app, key.c_str(), value.data(), value.size()) == kStoreOk;
}

// Rows 1..n of a column `value`, for INSERT ... SELECT.
std::string Series(int n) {
  return "(WITH RECURSIVE s(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM s WHERE value < " +
         std::to_string(n) + ") SELECT value FROM s)";
}

// A store holding one key.
void MakeStore(const std::string &path) {
  FcProfile p = Sys().open_profile(path.c_str());
  ASSERT_GT(p, 0);
  ASSERT_TRUE(Put(p, kApp, "k", "v"));
  Sys().close_profile(p);
}

class StoreFile : public testing::Test {
 protected:
  void TearDown() override { FcUserProfileRelease(); }
  vmtest::ScopedHome home;
  std::string file = home.path("fccache.ini");
};

struct UnsafeCase {
  const char *name;
  void (*make)(const std::string &path, const std::string &dir);
};

const UnsafeCase kUnsafe[] = {
    {"dangling link",
     [](const std::string &path, const std::string &dir) {
       ASSERT_EQ(symlink((dir + "/elsewhere.ini").c_str(), path.c_str()), 0);
     }},
    {"link to a store",
     [](const std::string &path, const std::string &dir) {
       MakeStore(dir + "/real.ini");
       ASSERT_EQ(symlink((dir + "/real.ini").c_str(), path.c_str()), 0);
     }},
    {"another user's store",
     [](const std::string &path, const std::string &) {
       MakeStore(path);
       ASSERT_EQ(chown(path.c_str(), geteuid() + 4242, (gid_t)-1), 0);
     }},
    {"writable by others",
     [](const std::string &path, const std::string &) {
       MakeStore(path);
       ASSERT_EQ(chmod(path.c_str(), 0666), 0);
     }},
    {"writable by the group",
     [](const std::string &path, const std::string &) {
       MakeStore(path);
       ASSERT_EQ(chmod(path.c_str(), 0660), 0);
     }},
};

// A shared directory ($TEMP, the current one) may hold a store planted by
// someone else: it is neither followed, created through, nor read.
TEST_F(StoreFile, LinksAndStoresOthersCanWriteAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  for (const UnsafeCase &c : kUnsafe) {
    SCOPED_TRACE(c.name);
    std::string dir = vmtest::MakeTempDir("unsafe");
    std::string path = dir + "/fccache.ini";
    c.make(path, dir);
    if (HasFatalFailure()) return;
    std::string before = vmtest::ReadFile(path);
    EXPECT_EQ(Sys().open_profile(path.c_str()), kProfileNone);
    EXPECT_FALSE(Exists(dir + "/elsewhere.ini"));
    EXPECT_EQ(vmtest::ReadFile(path), before);
  }
}

// Runs `sql` in a transaction of another process that dies before it
// commits or rolls back; a tiny page cache spills the changes into the
// file first, so a hot journal is left beside it.
void InterruptedWrite(const std::string &path, const std::string &sql) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string all = "PRAGMA cache_size = 2; BEGIN; " + sql;
    _exit(sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(Exists(path + "-journal"));
}

// Makes `path` a foreign database of a few hundred KiB whose last write
// was interrupted.
void MakeForeignWithHotJournal(const std::string &path) {
  {
    vmtest::SqliteProbe maker(path);
    ASSERT_TRUE(maker.Exec("CREATE TABLE notes(body BLOB); "
                           "INSERT INTO notes SELECT randomblob(4000) FROM " + Series(100)))
        << maker.error();
  }
  InterruptedWrite(path, "DELETE FROM notes; INSERT INTO notes SELECT randomblob(10) FROM " +
                             Series(2000));
}

TEST_F(StoreFile, ForeignDatabaseWithAHotJournalIsLeftByteIdentical) {
  MakeForeignWithHotJournal(file);
  if (HasFatalFailure()) return;
  std::string before = vmtest::ReadFile(file), journal = vmtest::ReadFile(file + "-journal");
  EXPECT_EQ(Sys().open_profile(file.c_str()), kProfileNone);
  // The same file as the user profile: not read, not written.
  vmtest::ScopedEnv ini("USER_INI", file.c_str());
  const FcStoreTable *view = nullptr;
  EXPECT_EQ(FcUserProfileLoad(&view), kStoreForeign);
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
  EXPECT_EQ(vmtest::ReadFile(file), before);
  EXPECT_EQ(vmtest::ReadFile(file + "-journal"), journal);
}

// A store of ours with a hot journal is recovered by the real open.
TEST_F(StoreFile, OwnStoreWithAHotJournalIsRolledBack) {
  MakeStore(file);
  InterruptedWrite(file, "INSERT INTO profile SELECT 'other', value, randomblob(2000) FROM " +
                             Series(500));
  if (HasFatalFailure()) return;
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  EXPECT_EQ(Sys().key_list_size(p, kApp), 3u);  // "k" and the end
  EXPECT_EQ(Sys().key_list_size(p, "other"), 1u);
  Sys().close_profile(p);
}

struct LongFileCase {
  const char *name;
  const char *sql;     // run on the store after its one key
  off_t extend_to;     // then the file is made this long (0: as it is)
};

// A store whose file is far longer than its rows reads into memory sized
// from the rows.
TEST_F(StoreFile, ReadingCostsTheRowsNotTheFileLength) {
  const LongFileCase cases[] = {
      {"a large value deleted", "INSERT INTO profile VALUES('big', 'x', zeroblob(32000000)); "
                                "DELETE FROM profile WHERE application = 'big'", 0},
      {"a sparse tail", "", 256 << 20},
  };
  for (const LongFileCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = vmtest::MakeTempDir("long") + "/fccache.ini";
    MakeStore(path);
    {
      vmtest::SqliteProbe probe(path);
      ASSERT_TRUE(probe.Exec(c.sql)) << probe.error();
    }
    if (c.extend_to) {
      ASSERT_EQ(truncate(path.c_str(), c.extend_to), 0);
    }
    FcProfile p = Sys().open_profile(path.c_str());
    ASSERT_GT(p, 0);
    EXPECT_EQ(Sys().key_list_size(p, kApp), 3u);
    const FcStoreTable *table = nullptr;
    ASSERT_EQ(FcStoreRows(p, &table), kStoreOk);
    EXPECT_LT(table->arena_size, (size_t)1 << 20);
    Sys().close_profile(p);
  }
}

TEST_F(StoreFile, ACommitGivesBackFreePagesWhenTheyExceedHalfTheFile) {
  MakeStore(file);
  {
    vmtest::SqliteProbe probe(file);
    ASSERT_TRUE(probe.Exec("INSERT INTO profile VALUES('big', 'x', zeroblob(4000000)); "
                           "DELETE FROM profile WHERE application = 'big'"));
    ASSERT_GT(probe.Int("PRAGMA freelist_count") * 2, probe.Int("PRAGMA page_count"));
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_TRUE(Put(p, kApp, "new", "v"));
  Sys().close_profile(p);
  vmtest::SqliteProbe probe(file);
  EXPECT_EQ(probe.Int("PRAGMA freelist_count"), 0);
  EXPECT_LT(vmtest::ReadFile(file).size(), 100000u);
  EXPECT_EQ(probe.Column("SELECT key FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"k", "new"}));
}

// Many applications, as a store shared by thousands of programs holds:
// each is found and lists its own keys.
TEST_F(StoreFile, ThousandsOfApplicationsEachFindTheirKeys) {
  constexpr int kApps = 5000;
  {
    vmtest::SqliteProbe maker(file);
    ASSERT_TRUE(
        maker.Exec(VM_PROFILE_TABLE
                   "; "
                   "INSERT INTO profile SELECT 'app ' || value, 'key', CAST(value AS BLOB) FROM " +
                   Series(kApps)));
  }
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  for (int i = 1; i <= kApps; i += 499) {
    std::string app = "app " + std::to_string(i);
    char value[16] = {};
    size_t size = sizeof value - 1;
    ASSERT_TRUE(Sys().query_data(p, app.c_str(), "key", value, &size)) << app;
    EXPECT_EQ(std::string(value), std::to_string(i));
    EXPECT_EQ(Sys().key_list_size(p, app.c_str()), 5u);
  }
  ASSERT_TRUE(Put(p, "app 9999", "key", "new"));
  EXPECT_EQ(Sys().key_list_size(p, "app 9999"), 5u);
  Sys().close_profile(p);
}

// A user profile locked for longer than the bound: the write says so.
TEST_F(StoreFile, WriteToALockedUserProfileReportsTheLock) {
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
  vmtest::SqliteProbe holder(home.user_ini());
  ASSERT_TRUE(holder.Exec("BEGIN IMMEDIATE"));
  alarm(60);
  EXPECT_EQ(Sys().write_data(kUserProfile, kApp, "k", "v", 1), kStoreBusy);
  alarm(0);
  ASSERT_TRUE(holder.Exec("COMMIT"));
}

constexpr long kBoundUs = 1500 * 1000L;  // the stores' lock wait bound

// A store locked at open waits once; its close, still locked, does not
// wait again.
TEST_F(StoreFile, AStoreLockedAtOpenIsWaitedForOnce) {
  vmtest::FaultyVfs vfs;
  MakeStore(file);
  vmtest::SqliteProbe holder(file);
  ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
  vfs.FailAt(vmtest::IoOp::kRead, 0);
  alarm(60);
  FcProfile p = Sys().open_profile(file.c_str());
  ASSERT_GT(p, 0);
  long at_open = vfs.SleptMicroseconds();
  ASSERT_TRUE(Put(p, kApp, "later", "v"));
  Sys().close_profile(p);
  alarm(0);
  EXPECT_GE(at_open, kBoundUs / 2);
  EXPECT_LE(at_open, kBoundUs);
  EXPECT_EQ(vfs.SleptMicroseconds(), at_open) << "the close waited again";
  ASSERT_TRUE(holder.Exec("COMMIT"));
}

// With the cache in a user profile that another program keeps locked for
// writing, a whole load waits at most one bound, however many faces it
// would have written.
TEST_F(StoreFile, ALoadWaitsOneBoundForALockedUserProfileCache) {
  vmtest::FaultyVfs vfs;
  // No cache profile can be opened anywhere: the cache lives in the user
  // profile.
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  std::vector<FcRegistrationAdd> fonts;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; i++) paths.push_back(home.path("f" + std::to_string(i) + ".ttf"));
  for (size_t i = 0; i < paths.size(); i++) {
    ASSERT_TRUE(vmtest::WriteFont(paths[i], vmtest::Face("Face " + std::to_string(i))));
    fonts.push_back({"", paths[i].c_str(), {}, kAddRefused});
  }
  ASSERT_EQ(FcRegistrationAddBatch(fonts.data(), fonts.size()), kStoreOk);
  vmtest::SqliteProbe holder(home.user_ini());
  ASSERT_TRUE(holder.Exec("BEGIN IMMEDIATE"));
  vfs.FailAt(vmtest::IoOp::kRead, 0);
  alarm(60);
  ASSERT_EQ(FcInit(), 1);
  EXPECT_EQ(vmtest::CatalogueFaces().size(), paths.size());
  FcFini();
  alarm(0);
  EXPECT_LE(vfs.SleptMicroseconds(), kBoundUs);
  ASSERT_TRUE(holder.Exec("COMMIT"));
}

}  // namespace
