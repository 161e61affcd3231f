// The user profile: where it lives, how it is read and written, and what
// it refuses.
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hh"
#include "platform/user_profile.hh"
#include "support/alloc_failure.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "support/system_profiles.hh"

namespace {

using namespace vmtest::profiles;

// SQLite never treats a blob as equal to a text value, so a plain text match on the key would miss
// rows whose name is a blob. A write would then add a second row, and a delete would remove
// nothing while the old row stayed listed.
TEST(UserProfile, NamesStoredAsBlobsAreRewrittenAndDeletedInPlace) {
  vmtest::ScopedHome home;
  {
    vmtest::SqliteProbe shell(home.user_ini());
    ASSERT_TRUE(shell.Exec(kBlobNamedRows)) << shell.error();
  }
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Blob", "Gone", "Text"}));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Blob", "/new.ttf"));
  ASSERT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Gone", nullptr, 0), kStoreOk);
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Blob", "Text"}));
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Blob", ""), "/new.ttf");
  vmtest::SqliteProbe probe(home.user_ini());
  // A row that was deleted and inserted again would get a higher rowid and come after Text. Blob
  // still coming first shows that its own row was updated.
  EXPECT_EQ(probe.Column("SELECT key || '=' || data FROM profile ORDER BY rowid"),
            (std::vector<std::string>{"Blob=/new.ttf", "Text=/t.ttf"}));
  FcUserProfileRelease();
}

struct LocationCase {
  const char *name;
  // xdg wins over relative_xdg when both are set; with neither, XDG_CONFIG_HOME is given null.
  // HOME is set in every row, so a row that expects another place also shows that HOME ranks below
  // it.
  bool user_ini, xdg, relative_xdg;
  const char *home_suffix;  // appended to HOME
  const char *expected;     // relative to the temporary directory
};

// The first row sets USER_INI and XDG_CONFIG_HOME together, because only a row with both can show
// which one is asked first.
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
    // Declared before the ScopedEnv objects, so it is destroyed after them and each variable is
    // put back while the directory's owner is still alive.
    vmtest::ScopedHome home;
    std::string dir = home.dir();
    vmtest::ScopedEnv ini("USER_INI", c.user_ini ? (dir + "/named.ini").c_str() : nullptr);
    vmtest::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg            ? (dir + "/xdg").c_str()
                                             : c.relative_xdg ? "relative/xdg"
                                                              : nullptr);
    vmtest::ScopedEnv env_home("HOME", (dir + "/home" + c.home_suffix).c_str());
    char path[4096];
    ASSERT_TRUE(FcUserProfilePath(path, sizeof path));
    // The comparison is on the exact string: with HOME ending in "/", the path must still hold a
    // single slash before .config.
    EXPECT_EQ(std::string(path), dir + "/" + c.expected);
    // The test makes no directory for the profile itself, so this write succeeds only if the
    // missing parents, such as xdg/vormask, are created on the way.
    ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
    EXPECT_TRUE(Exists(dir + "/" + c.expected));
    EXPECT_FALSE(Exists(dir + "/relative"));
  }
  vmtest::ScopedEnv ini("USER_INI", nullptr);
  vmtest::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  vmtest::ScopedEnv env_home("HOME", nullptr);
  char path[4096];
  // With all three variables given null there is no place for a profile. The lookup, the listing
  // and the write must each report that, not fall back to the working directory.
  EXPECT_FALSE(FcUserProfilePath(path, sizeof path));
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts", kStoreFailed).empty());
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "Font", "/f.ttf"));
}

TEST(UserProfile, MissingProfileListsNothingAndReadsDoNotCreateIt) {
  vmtest::ScopedHome home;
  vmtest::ScopedEnv ini("USER_INI", home.path("cfg/user.ini").c_str());
  // An empty list has size 1, not 0. The allocation test below uses the same value to recognise a
  // listing that came back without keys.
  EXPECT_EQ(Sys().key_list_size(kUserProfile, "PM_Fonts"), 1u);
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts").empty());
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Font", "default"), "default");
  EXPECT_EQ(Get(kUserProfile, "PM_Fonts", "Font"), "<absent>");
  // Null data with size 0 is a delete. Deleting a key that is not there counts as success, and it
  // must not bring the file into being.
  EXPECT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Font", nullptr, 0), kStoreOk);
  // Checking the parent directory covers the file as well: without cfg there can be no
  // cfg/user.ini.
  EXPECT_FALSE(Exists(home.path("cfg")));
}

TEST(UserProfile, WritesAreCommittedAtOnceAndOutsideChangesAreSeen) {
  vmtest::ScopedHome home;
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "One", "/one.ttf"));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Two", "/two.ttf"));
  {
    // A separate connection sees only committed rows, so finding both here proves that neither Put
    // left a transaction open for later.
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
  // The delete must touch only its own row. Writing back an older copy of the whole table would
  // lose Three and the new value of One.
  ASSERT_EQ(Sys().write_data(kUserProfile, "PM_Fonts", "Two", nullptr, 0), kStoreOk);
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"One", "Three"}));

  // A file put in its place by a rename is read at the next listing.
  std::string replacement = home.path("replacement.ini");
  {
    // The inner scope closes this connection before the rename, so the finished database is moved
    // with no connection left on it.
    vmtest::SqliteProbe maker(replacement);
    ASSERT_TRUE(maker.Exec(VM_PROFILE_TABLE
                           "; INSERT INTO profile VALUES('PM_Fonts', 'Replaced', '/r.ttf')"));
  }
  ASSERT_EQ(rename(replacement.c_str(), home.user_ini().c_str()), 0);
  // One and Three were rows of the file that was replaced, so seeing either here would mean the
  // old copy or an old open file was still in use.
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), std::vector<std::string>{"Replaced"});
  EXPECT_EQ(String(kUserProfile, "PM_Fonts", "Replaced", ""), "/r.ttf");

  // Another user profile file is read afresh when USER_INI moves.
  vmtest::ScopedEnv ini("USER_INI", home.path("other.ini").c_str());
  // Nothing has created other.ini, so the right answer is an empty list; Replaced would mean that
  // the copy was not tied to its path.
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts").empty());
}

// In WAL mode a commit by another process goes to the -wal file and leaves
// the database file itself as it was until a checkpoint.
TEST(UserProfile, ChangesInWriteAheadLogModeAreSeenAtTheNextListing) {
  vmtest::ScopedHome home;
  // Kept open to the end of the test: when the last connection to a database closes, SQLite
  // checkpoints the log into the main file, which would hide the case being tested.
  vmtest::SqliteProbe other(home.user_ini());
  ASSERT_TRUE(
      other.Exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; " VM_PROFILE_TABLE
                 "; INSERT INTO profile VALUES('PM_Fonts', 'One', '/one.ttf')"))
      << other.error();
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), std::vector<std::string>{"One"});
  ASSERT_TRUE(other.Exec("INSERT INTO profile VALUES('PM_Fonts', 'Two', '/two.ttf')"));
  // With automatic checkpoints off, Two is only in the -wal file, so a check of the main file's
  // size or time alone would miss it.
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"One", "Two"}));
  ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Three", "/three.ttf"));
  // This delete follows a write of our own, so noting our own commit must not hide a later one
  // from outside.
  ASSERT_TRUE(other.Exec("DELETE FROM profile WHERE key = 'One'"));
  EXPECT_EQ(Keys(kUserProfile, "PM_Fonts"), (std::vector<std::string>{"Two", "Three"}));
  FcUserProfileRelease();
}

TEST(UserProfile, ForeignFileIsNeitherReadNorOverwritten) {
  vmtest::ScopedHome home;
  // Plain ini text is not an SQLite database. It gets a status of its own, kStoreForeign, distinct
  // from kStoreFailed, and must stay byte for byte as it was.
  ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), "[PM_Fonts]\nFont=/f.ttf\n"));
  const FcStoreTable *view = nullptr;
  EXPECT_EQ(FcUserProfileLoad(&view), kStoreForeign);
  EXPECT_TRUE(Keys(kUserProfile, "PM_Fonts", kStoreForeign).empty());
  EXPECT_FALSE(Put(kUserProfile, "PM_Fonts", "Font", "/g.ttf"));
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), "[PM_Fonts]\nFont=/f.ttf\n");
}

TEST(UserProfile, AllocationFailuresLeakNothingAndNeverHalfRead) {
  vmtest::ScopedHome home;
  for (int i = 0; i < 50; i++)
    ASSERT_TRUE(Put(kUserProfile, "PM_Fonts", "Font " + std::to_string(i), "/f.ttf"));
  size_t full = Sys().key_list_size(kUserProfile, "PM_Fonts");
  // Drops the copy that the size query above made, so that the first run below has to read the
  // file again.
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
        // Each run must start without a copy; otherwise a later run could answer from an earlier
        // successful read and never reach the allocations under test.
        FcUserProfileRelease();
      });

  std::string key;
  bool written = false;
  int runs = 0;
  vmtest::ForEachAllocFailure(
      [&] {
        // A fresh key for each run, "Added 1", then "Added 2", keeps a row written by an earlier
        // run from being counted for this one.
        key = "Added " + std::to_string(++runs);
        Keys(kUserProfile, "PM_Fonts");  // a copy for the write to follow
      },
      [&] { written = Put(kUserProfile, "PM_Fonts", key, "/a.ttf"); },
      [&](long, bool) {
        // What a write reports is what the file holds, and what is read back.
        vmtest::SqliteProbe probe(home.user_ini());
        // The file is asked directly, past any copy in memory: a write that reported failure must
        // have left no row, and one that reported success exactly one.
        EXPECT_EQ(probe.Int("SELECT count(*) FROM profile WHERE key = '" + key + "'"),
                  written ? 1 : 0);
        EXPECT_EQ(String(kUserProfile, "PM_Fonts", key.c_str(), "none"),
                  written ? "/a.ttf" : "none");
        FcUserProfileRelease();
      });
}

}  // namespace
