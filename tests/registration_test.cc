// The font registration: reading it (through the platform in force) and
// editing it in the user profile's file, alone and from several processes:
// racing loads, and killed in the middle of a transaction.  The race
// rounds are few here; VORMASK_RACE_ROUNDS (scripts/race.sh) raises them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/alloc.hh"
#include "platform/platform.hh"
#include "platform/user_profile.hh"
#include "registration/registration.hh"
#include "support/alloc_failure.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::MemoryPlatform;

// An owned copy of one list entry, so that entries can be compared after the list they came from
// has been freed.
struct Listed {
  std::string key, value, path;
  bool operator==(const Listed &o) const {
    return key == o.key && value == o.value && path == o.path;
  }
};

// gtest prints failing comparisons through this operator, which makes a mismatch show key, value
// and path as text.
std::ostream &operator<<(std::ostream &os, const Listed &l) {
  return os << "{" << l.key << ", " << l.value << ", " << l.path << "}";
}

FcStoreStatus Read(std::vector<Listed> *out) {
  FcRegistrationList list;
  FcStoreStatus status = FcRegistrationRead(&list);
  EXPECT_EQ(list.status, status);
  for (size_t i = 0; i < list.count; i++)
    out->push_back({list.fonts[i].key, list.fonts[i].value, list.fonts[i].path});
  FcRegistrationListFree(&list);
  return status;
}

std::map<std::string, std::string> ReadMap() {
  std::vector<Listed> listed;
  EXPECT_EQ(Read(&listed), kStoreOk);
  std::map<std::string, std::string> by_key;
  for (const Listed &l : listed) by_key[l.key] = l.value;
  return by_key;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The name doubles as the key under which the value is registered.
struct CompletionCase {
  const char *name;
  std::string value;
  std::string path;  // empty: left out
};

TEST(RegistrationRead, CompletesDrivesAndLeavesOutPathsThatDoNotFit) {
  const CompletionCase cases[] = {
      {"drive added", "\\PSFONTS\\TIMES.TTF", "D:\\PSFONTS\\TIMES.TTF"},
      {"drive kept", "c:\\fonts\\a.ttf", "c:\\fonts\\a.ttf"},
      {"absolute", "/usr/share/fonts/a.ttf", "/usr/share/fonts/a.ttf"},
      {"258 bytes fit", "/" + Repeat('a', 257), "/" + Repeat('a', 257)},
      {"259 bytes fit", "/" + Repeat('a', 258), "/" + Repeat('a', 258)},
      {"260 bytes do not", "/" + Repeat('a', 259), ""},
      {"256 with a drive fit", "\\" + Repeat('a', 255), "D:\\" + Repeat('a', 255)},
      {"257 with a drive fit", "\\" + Repeat('a', 256), "D:\\" + Repeat('a', 256)},
      {"258 with a drive do not", "\\" + Repeat('a', 257), ""},
      {"a long value is listed whole", "/" + Repeat('b', 5000), ""},
      {"empty", "", ""},
      {"after the long value", "/fonts/after.ttf", "/fonts/after.ttf"},
  };
  MemoryPlatform platform;
  platform.boot_drive = 4;
  std::vector<Listed> expected;
  for (const CompletionCase &c : cases) {
    platform.Register(c.name, c.value);
    expected.push_back({c.name, c.value, c.path});
  }
  std::vector<Listed> listed;
  EXPECT_EQ(Read(&listed), kStoreOk);
  EXPECT_EQ(listed, expected);
}

// One scan gives every key with its value: no listing, no query per key.
TEST(RegistrationRead, ReadsTheProfileInOneScan) {
  MemoryPlatform platform;
  for (int i = 0; i < 300; i++) platform.Register("Font " + std::to_string(i), "/f.ttf");
  std::vector<Listed> listed;
  EXPECT_EQ(Read(&listed), kStoreOk);
  EXPECT_EQ(listed.size(), 300u);
  EXPECT_EQ(platform.scans, 1);
  EXPECT_EQ(platform.data_queries, 0);
  EXPECT_TRUE(platform.listing_sizes.empty());
}

// A row with an empty key used to end the key listing and hide every key
// after it; now it is passed over alone.  Removed keys are not listed.
TEST(RegistrationRead, ListsEveryKeyAroundEmptyAndRemovedOnes) {
  MemoryPlatform platform;
  platform.Register("first", "/a.ttf");
  platform.Put(MemoryPlatform::kUser, kRegistrationApplication, "", "/empty-key.ttf");
  platform.Register("gone", "/gone.ttf");
  platform.Register("last", "/b.ttf");
  platform.Put(MemoryPlatform::kUser, "Other application", "other", "/other.ttf");
  platform.Erase(MemoryPlatform::kUser, kRegistrationApplication, "gone");
  std::vector<Listed> listed;
  EXPECT_EQ(Read(&listed), kStoreOk);
  EXPECT_EQ(listed,
            (std::vector<Listed>{{"first", "/a.ttf", "/a.ttf"}, {"last", "/b.ttf", "/b.ttf"}}));
}

// The load rewrites paths in place: each path is its own writable copy,
// and overwriting it whole changes no key, value or other path.
TEST(RegistrationRead, EachPathIsAWritableCopyOfItsOwn) {
  MemoryPlatform platform;
  std::vector<Listed> expected;
  for (int i = 0; i < 200; i++) {
    std::string value = (i % 2 ? "\\fonts\\" : "/fonts/") + Repeat('v', i) + ".OFM";
    platform.Register("key " + std::to_string(i), value);
    expected.push_back({"key " + std::to_string(i), value, (i % 2 ? "C:" : "") + value});
  }
  FcRegistrationList list;
  ASSERT_EQ(FcRegistrationRead(&list), kStoreOk);
  ASSERT_EQ(list.count, expected.size());
  for (size_t i = 0; i < list.count; i++) {
    EXPECT_EQ(list.fonts[i].path, expected[i].path) << i;
    memset(list.fonts[i].path, 'z', strlen(list.fonts[i].path));
  }
  for (size_t i = 0; i < list.count; i++) {
    EXPECT_EQ(list.fonts[i].key, expected[i].key);
    EXPECT_EQ(list.fonts[i].value, expected[i].value);
    EXPECT_EQ(list.fonts[i].path, Repeat('z', expected[i].path.size()));
  }
  FcRegistrationListFree(&list);
}

// What a load reads: the same paths, in the same order, without the keys
// and values.
TEST(RegistrationRead, ReadingPathsGivesEveryPathAlone) {
  MemoryPlatform platform;
  platform.Register("relative", "\\fonts\\a.ttf");
  platform.Register("absolute", "/fonts/b.ttf");
  platform.Register("too long", "/" + Repeat('x', kRegistrationPathSize));
  FcRegistrationList whole, paths;
  ASSERT_EQ(FcRegistrationRead(&whole), kStoreOk);
  ASSERT_EQ(FcRegistrationReadPaths(&paths), kStoreOk);
  ASSERT_EQ(paths.count, whole.count);
  EXPECT_EQ(paths.fonts, nullptr);
  for (size_t i = 0; i < paths.count; i++) EXPECT_STREQ(paths.paths[i], whole.fonts[i].path) << i;
  FcRegistrationListFree(&whole);
  FcRegistrationListFree(&paths);
}

TEST(RegistrationRead, ValueEndsAtItsFirstNul) {
  MemoryPlatform platform;
  platform.Register("nul", std::string("/a.ttf\0/b.ttf", 13));
  std::vector<Listed> listed;
  EXPECT_EQ(Read(&listed), kStoreOk);
  EXPECT_EQ(listed, (std::vector<Listed>{{"nul", "/a.ttf", "/a.ttf"}}));
}

// A scan that gives every row and then reports an error.
const FcPlatformOps *scanning_platform = nullptr;
FcStoreStatus scan_error_after_rows = kStoreOk;

FcStoreStatus ScanThenFail(FcProfile profile, const char *app, FcRowVisitor row, void *context) {
  scanning_platform->scan_data(profile, app, row, context);
  return scan_error_after_rows;
}

// Whether the scan fails at once or after giving rows, the list is empty
// and says why; nothing it gave is kept.
TEST(RegistrationRead, TellsWhyTheRegistrationCouldNotBeRead) {
  MemoryPlatform platform;
  for (int i = 0; i < 100; i++) platform.Register("Font " + std::to_string(i), "/f.ttf");
  FcPlatformOps after_rows = *FcPlatform();
  after_rows.scan_data = ScanThenFail;
  scanning_platform = FcPlatform();
  for (FcStoreStatus error : {kStoreFailed, kStoreBusy, kStoreForeign}) {
    for (bool rows_first : {false, true}) {
      SCOPED_TRACE(std::to_string(error) + (rows_first ? " after the rows" : " at once"));
      platform.listing_errors[MemoryPlatform::kUser] = error;
      if (rows_first) {
        platform.listing_errors.clear();
        scan_error_after_rows = error;
        FcPlatformSet(&after_rows);
      }
      long live = FcAllocLive();
      std::vector<Listed> listed;
      EXPECT_EQ(Read(&listed), error);
      EXPECT_TRUE(listed.empty());
      EXPECT_EQ(FcAllocLive(), live);
      FcPlatformSet(scanning_platform);
    }
  }
}

// Whatever allocation fails, the list holds a prefix of the registration
// and says so, also when no font could be listed.
TEST(RegistrationRead, AllocationFailuresGiveAPrefixThatSaysItIsCut) {
  MemoryPlatform platform;
  std::vector<Listed> all;
  for (int i = 0; i < 100; i++) {
    std::string key = "Font number " + std::to_string(i);
    // One value larger than a text block, amid the others.
    std::string value = "/fonts/" + Repeat('x', i == 40 ? 6000 : 40) + std::to_string(i) + ".ttf";
    platform.Register(key, value);
    all.push_back({key, value, i == 40 ? "" : value});
  }
  std::vector<Listed> listed;
  FcStoreStatus status = kStoreOk;
  std::set<std::pair<FcStoreStatus, bool>> seen;  // (status, nothing listed)
  vmtest::ForEachAllocFailure(
      [&] { listed.clear(); }, [&] { status = Read(&listed); },
      [&](long n, bool failed) {
        ASSERT_LE(listed.size(), all.size());
        EXPECT_TRUE(std::equal(listed.begin(), listed.end(), all.begin())) << n;
        seen.insert({status, listed.empty()});
        if (!failed) {
          EXPECT_EQ(status, kStoreOk);
          EXPECT_EQ(listed, all);
          return;
        }
        EXPECT_EQ(status, kStoreCut) << n;
      });
  EXPECT_EQ(seen, (std::set<std::pair<FcStoreStatus, bool>>{
                      {kStoreOk, false}, {kStoreCut, true}, {kStoreCut, false}}));
}

// Edits on a real user profile in a temporary home.
class RegistrationEdit : public testing::Test {
 protected:
  void TearDown() override { FcUserProfileRelease(); }

  FcStoreStatus Add(std::vector<FcRegistrationAdd> *items) {
    return FcRegistrationAddBatch(items->data(), items->size());
  }
  static FcRegistrationAdd Item(const char *hint, const char *path) {
    return {hint, path, {}, kAddRefused};
  }

  vmtest::ScopedHome home_;
};

TEST_F(RegistrationEdit, AddChoosesFreeKeysAndKeepsWhatIsRegistered) {
  std::string long_path = "/" + Repeat('p', 259);
  std::vector<FcRegistrationAdd> first = {Item("Sans", "/f/sans.ttf"), Item("Sans", "/f/sans2.ttf"),
                                          Item("", "/f/nameless.ttf")};
  ASSERT_EQ(Add(&first), kStoreOk);
  std::vector<FcRegistrationAdd> second = {
      Item("Other name", "/f/sans.ttf"),  // registered already
      Item("Sans", "/f/sans3.ttf"),       // "Sans" and "Sans #2" are taken
      Item("Sans", long_path.c_str()),    // does not fit
      Item("Sans", ""),
      Item("Twice", "/f/twice.ttf"),
      Item("Twice again", "/f/twice.ttf"),  // the same path within one batch
  };
  ASSERT_EQ(Add(&second), kStoreOk);
  const struct {
    const FcRegistrationAdd &item;
    FcAddOutcome outcome;
    const char *key;
  } expected[] = {
      {first[0], kAddAdded, "Sans"},          {first[1], kAddAdded, "Sans #2"},
      {first[2], kAddAdded, "nameless.ttf"},  {second[0], kAddRegistered, "Sans"},
      {second[1], kAddAdded, "Sans #3"},      {second[2], kAddRefused, ""},
      {second[3], kAddRefused, ""},           {second[4], kAddAdded, "Twice"},
      {second[5], kAddRegistered, "Twice"},
  };
  for (const auto &e : expected) {
    EXPECT_EQ(e.item.outcome, e.outcome) << e.item.path;
    EXPECT_STREQ(e.item.key, e.key) << e.item.path;
  }
  EXPECT_EQ(ReadMap(), (std::map<std::string, std::string>{{"Sans", "/f/sans.ttf"},
                                                           {"Sans #2", "/f/sans2.ttf"},
                                                           {"Sans #3", "/f/sans3.ttf"},
                                                           {"Twice", "/f/twice.ttf"},
                                                           {"nameless.ttf", "/f/nameless.ttf"}}));
}

// Keys taken by others in between are skipped; none is chosen twice.
TEST_F(RegistrationEdit, SuffixesSkipKeysTakenByOthers) {
  std::vector<FcRegistrationAdd> taken = {Item("Sans", "/f/a.ttf"), Item("Sans #3", "/f/b.ttf"),
                                          Item("Sans #5", "/f/c.ttf")};
  ASSERT_EQ(Add(&taken), kStoreOk);
  std::vector<FcRegistrationAdd> items = {Item("Sans", "/f/1.ttf"), Item("Sans", "/f/2.ttf"),
                                          Item("Sans", "/f/3.ttf"), Item("Serif", "/f/4.ttf")};
  ASSERT_EQ(Add(&items), kStoreOk);
  std::vector<std::string> keys;
  for (const FcRegistrationAdd &i : items) keys.push_back(i.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Sans #2", "Sans #4", "Sans #6", "Serif"}));
}

TEST_F(RegistrationEdit, LongHintsAreCutOnACharacterBoundaryToMakeRoomForTheSuffix) {
  // 42 three-byte characters: 126 bytes; with " #2" only 124 fit, which
  // would end inside the 42nd character.
  std::string hint;
  for (int i = 0; i < 42; i++) hint += "\xE2\x82\xAC";
  std::vector<FcRegistrationAdd> items = {Item(hint.c_str(), "/f/1.ttf"),
                                          Item(hint.c_str(), "/f/2.ttf")};
  ASSERT_EQ(Add(&items), kStoreOk);
  EXPECT_EQ(std::string(items[0].key), hint);
  EXPECT_EQ(std::string(items[1].key), hint.substr(0, 123) + " #2");
}

TEST_F(RegistrationEdit, RemoveByKeyPathAndDirectory) {
  std::vector<FcRegistrationAdd> items = {
      Item("A", "/fonts/a.ttf"),    Item("B", "/fonts/sub/b.ttf"), Item("C", "/fonts/sub/c.ttf"),
      Item("D", "/fontsbis/d.ttf"), Item("E", "/other/e.ttf"),     Item("F", "\\f\\f.ttf")};
  ASSERT_EQ(Add(&items), kStoreOk);
  std::vector<FcRegistrationRemove> remove = {{kRemoveKey, "A", 0},
                                              {kRemovePath, "/other/e.ttf", 0},
                                              {kRemoveBelow, "/fonts/sub/", 0},
                                              {kRemoveKey, "missing", 0},
                                              {kRemovePath, "C:\\f\\f.ttf", 0}};
  FcRegistrationList removed;
  ASSERT_EQ(FcRegistrationRemoveBatch(remove.data(), remove.size(), &removed), kStoreOk);
  std::vector<Listed> listed;
  for (size_t i = 0; i < removed.count; i++)
    listed.push_back({removed.fonts[i].key, removed.fonts[i].value, removed.fonts[i].path});
  FcRegistrationListFree(&removed);
  EXPECT_EQ(listed, (std::vector<Listed>{{"A", "/fonts/a.ttf", "/fonts/a.ttf"},
                                         {"B", "/fonts/sub/b.ttf", "/fonts/sub/b.ttf"},
                                         {"C", "/fonts/sub/c.ttf", "/fonts/sub/c.ttf"},
                                         {"E", "/other/e.ttf", "/other/e.ttf"},
                                         {"F", "\\f\\f.ttf", "C:\\f\\f.ttf"}}));
  EXPECT_EQ(remove[0].removed, 1u);
  EXPECT_EQ(remove[1].removed, 1u);
  EXPECT_EQ(remove[2].removed, 2u);
  EXPECT_EQ(remove[3].removed, 0u);
  EXPECT_EQ(remove[4].removed, 1u);
  EXPECT_EQ(ReadMap(), (std::map<std::string, std::string>{{"D", "/fontsbis/d.ttf"}}));
}

// Whatever allocation fails, a removal either lists and removes every
// match or removes nothing and lists nothing.
TEST_F(RegistrationEdit, RemovalThatRunsOutOfMemoryRemovesNothing) {
  std::vector<std::string> paths;
  for (int i = 0; i < 80; i++)
    paths.push_back((i % 8 ? "/fonts/sub/" : "/kept/") + Repeat('n', 30) + std::to_string(i));
  std::vector<FcRegistrationAdd> items;
  for (const std::string &p : paths) items.push_back(Item("Font", p.c_str()));
  ASSERT_EQ(Add(&items), kStoreOk);
  std::map<std::string, std::string> all = ReadMap(), kept;
  for (const auto &[key, value] : all)
    if (value.rfind("/kept/", 0) == 0) kept[key] = value;
  std::vector<FcRegistrationRemove> remove = {{kRemoveBelow, "/fonts", 0}};
  FcRegistrationList removed;
  FcStoreStatus status = kStoreOk;
  int refused = 0;
  vmtest::ForEachAllocFailure(
      [&] { ASSERT_EQ(Add(&items), kStoreOk); },
      [&] { status = FcRegistrationRemoveBatch(remove.data(), remove.size(), &removed); },
      [&](long n, bool failed) {
        SCOPED_TRACE(n);
        size_t count = removed.count;
        std::string last = count ? removed.fonts[count - 1].path : "";
        FcRegistrationListFree(&removed);
        FcUserProfileRelease();
        if (status != kStoreOk) {
          refused++;
          EXPECT_TRUE(failed);
          EXPECT_EQ(count, 0u);
          EXPECT_EQ(remove[0].removed, 0u);
          EXPECT_EQ(ReadMap(), all);
          return;
        }
        EXPECT_EQ(count, all.size() - kept.size());
        EXPECT_EQ(remove[0].removed, count);
        EXPECT_EQ(last, paths.back());
        EXPECT_EQ(ReadMap(), kept);
      });
  // The list grows while rows are deleted (several font arrays and text
  // blocks), so some refusals come after deletions that must be undone.
  EXPECT_GE(refused, 6);
}

// One transaction removes, then adds: the additions see the keys freed by
// the removals, and the removals never touch what the same edit adds.
TEST_F(RegistrationEdit, OneEditRemovesThenAdds) {
  std::vector<FcRegistrationAdd> items = {Item("Sans", "/fonts/old.ttf"),
                                          Item("Serif", "/fonts/serif.ttf")};
  ASSERT_EQ(Add(&items), kStoreOk);
  std::vector<FcRegistrationRemove> remove = {{kRemoveBelow, "/fonts", 0}};
  std::vector<FcRegistrationAdd> add = {Item("Sans", "/fonts/new.ttf"),
                                        Item("Serif", "/fonts/serif.ttf")};
  FcRegistrationList removed;
  ASSERT_EQ(FcRegistrationEditBatch(remove.data(), remove.size(), add.data(), add.size(), &removed),
            kStoreOk);
  std::vector<std::string> keys;
  for (size_t i = 0; i < removed.count; i++) keys.push_back(removed.fonts[i].key);
  FcRegistrationListFree(&removed);
  EXPECT_EQ(keys, (std::vector<std::string>{"Sans", "Serif"}));
  EXPECT_EQ(remove[0].removed, 2u);
  EXPECT_STREQ(add[0].key, "Sans");
  EXPECT_EQ(add[0].outcome, kAddAdded);
  EXPECT_STREQ(add[1].key, "Serif");
  EXPECT_EQ(add[1].outcome, kAddAdded);
  EXPECT_EQ(ReadMap(), (std::map<std::string, std::string>{{"Sans", "/fonts/new.ttf"},
                                                           {"Serif", "/fonts/serif.ttf"}}));
}

// A store whose text is UTF-16 holds names that no UTF-8 name matches:
// a font added there would never be listed, so it is no store of ours.
TEST_F(RegistrationEdit, AForeignProfileIsNeverReadOrWritten) {
  const std::vector<std::pair<std::string, std::string>> fonts = {{"Font", "/f.ttf"}};
  const struct {
    const char *name;
    const char *encoding;  // null: a text file
  } cases[] = {{"a text file", nullptr},
               {"our table in UTF-16le", "UTF-16le"},
               {"our table in UTF-16be", "UTF-16be"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(home_.user_ini().c_str());
    ASSERT_TRUE(c.encoding ? vmtest::WriteRegistration(home_.user_ini(), fonts, c.encoding)
                           : vmtest::WriteFile(home_.user_ini(), "[PM_Fonts]\nFont=/f.ttf\n"));
    const std::string before = vmtest::ReadFile(home_.user_ini());
    std::vector<Listed> listed;
    EXPECT_EQ(Read(&listed), kStoreForeign);
    std::vector<FcRegistrationAdd> items = {Item("A", "/a.ttf")};
    EXPECT_EQ(Add(&items), kStoreForeign);
    std::vector<FcRegistrationRemove> remove = {{kRemoveKey, "Font", 0}};
    FcRegistrationList removed;
    EXPECT_EQ(FcRegistrationRemoveBatch(remove.data(), remove.size(), &removed), kStoreForeign);
    EXPECT_EQ(removed.count, 0u);
    EXPECT_EQ(vmtest::ReadFile(home_.user_ini()), before);
  }
}

// Several processes add fonts under the same key names at once.  Each
// reports the key it got per path; afterwards every reported registration
// is there, and nothing else is.
TEST_F(RegistrationEdit, ConcurrentAddersNeverOverwriteEachOther) {
  constexpr int kAdders = 6, kFonts = 20;
  std::vector<int> pipes;
  std::vector<pid_t> children;
  for (int a = 0; a < kAdders; a++) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      std::vector<std::string> paths;
      for (int f = 0; f < kFonts; f++)
        paths.push_back("/adder" + std::to_string(a) + "/font" + std::to_string(f) + ".ttf");
      std::vector<FcRegistrationAdd> items;
      for (int f = 0; f < kFonts; f++)
        items.push_back(Item(f % 2 ? "Odd" : "Even", paths[f].c_str()));
      if (FcRegistrationAddBatch(items.data(), items.size()) != kStoreOk) _exit(1);
      std::string report;
      for (const FcRegistrationAdd &i : items)
        if (i.outcome == kAddAdded) report += std::string(i.key) + "\t" + i.path + "\n";
      _exit(write(fds[1], report.data(), report.size()) == (ssize_t)report.size() ? 0 : 2);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    children.push_back(pid);
  }
  std::map<std::string, std::string> reported;
  size_t lines = 0;
  for (int a = 0; a < kAdders; a++) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipes[a], chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)n);
    close(pipes[a]);
    int status = 0;
    ASSERT_EQ(waitpid(children[a], &status, 0), children[a]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "adder " << a;
    for (size_t at = 0; at < text.size();) {
      size_t tab = text.find('\t', at), end = text.find('\n', at);
      reported[text.substr(at, tab - at)] = text.substr(tab + 1, end - tab - 1);
      lines++;
      at = end + 1;
    }
  }
  EXPECT_EQ(lines, (size_t)kAdders * kFonts);
  EXPECT_EQ(reported.size(), lines) << "two adders reported one key";
  EXPECT_EQ(ReadMap(), reported);
}


// The scale of the race loops: 3 in the suite, VORMASK_RACE_ROUNDS when set.
int Rounds() {
  // atoi gives 0 for text that is not a number, so an unset, unreadable, zero or negative setting
  // ends as 3.
  const char *text = getenv("VORMASK_RACE_ROUNDS");
  int rounds = text ? atoi(text) : 0;
  return rounds > 0 ? rounds : 3;
}

// A store that does not exist counts as intact. A sound database answers with the single row "ok";
// otherwise the rows describe problems, and a lone one is returned so that the failing check
// prints it.
std::string Integrity(const std::string &path) {
  if (access(path.c_str(), F_OK) != 0) return "ok";
  vmtest::SqliteProbe probe(path);
  std::vector<std::string> rows = probe.Column("PRAGMA integrity_check");
  return rows.size() == 1 ? rows[0] : "not one row";
}

// Counts rows with SQL instead of going through FcRegistrationRead, so the result does not depend
// on the code under test.
size_t RegistrationRows(const std::string &path) {
  vmtest::SqliteProbe probe(path);
  return (size_t)probe.Int("SELECT count(*) FROM profile WHERE application = 'PM_Fonts'");
}

// Runs `body` in a child process; its result is the exit status (0: ok).
pid_t Spawn(const std::function<int()> &body) {
  // The child works on its own copy of the test's memory, so bodies may capture by reference, but
  // nothing they change reaches the parent except through the exit status and the files. _exit
  // skips the child's copy of `home_`, whose destructor belongs to the parent.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// A death by signal becomes 128 plus its number, so SIGKILL reads as 137 and cannot be confused
// with the small codes the bodies return.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RegistrationRaces : public testing::Test {
 protected:
  void TearDown() override { FcUserProfileRelease(); }

  // `count` fonts whose family names their owner and number.
  std::vector<std::string> Fonts(const std::string &owner, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++) {
      std::string family = owner + " " + std::to_string(i);
      paths.push_back(home_.path(owner + "-" + std::to_string(i) + ".ttf"));
      // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
      EXPECT_TRUE(vmtest::WriteFont(paths.back(), vmtest::Face(family)));
      // Must be filled before the loaders are forked: they look paths up in the copy of this map
      // they inherit.
      family_of_[paths.back()] = family;
    }
    return paths;
  }

  // Every face of a load is a font of ours with its own family name.
  bool LoadIsConsistent() {
    // Returns a bool because it runs in child processes, whose gtest failures would not reach the
    // parent. The number of faces is left unchecked, since registrars may have removed any of the
    // fonts at that moment; even an empty load is consistent. A mismatch does not end the loop
    // early, so FcFini follows every successful FcInit.
    if (FcInit() != 1) return false;
    bool ok = true;
    for (const vmtest::CataloguedFace &face : vmtest::CatalogueFaces()) {
      auto known = family_of_.find(face.path);
      ok &= known != family_of_.end() && known->second == face.family && face.index == 0;
    }
    FcFini();
    return ok;
  }

  vmtest::ScopedHome home_;
  std::map<std::string, std::string> family_of_;
};

// Registrars add and remove their own fonts under one shared key hint
// while loaders load.  A registrar's own outcomes are known exactly, so a
// key lost to or overwritten by another shows up as a wrong count.
TEST_F(RegistrationRaces, LoadersAndRegistrarsRaceWithoutLosingAnything) {
  constexpr int kRegistrars = 3, kLoaders = 3, kFonts = 4;
  const int rounds = 2 * Rounds();
  std::vector<std::vector<std::string>> owned;
  for (int r = 0; r < kRegistrars; r++) owned.push_back(Fonts("Race" + std::to_string(r), kFonts));
  std::vector<pid_t> children;
  for (int r = 0; r < kRegistrars; r++) {
    children.push_back(Spawn([&, r] {
      for (int round = 0; round < rounds; round++) {
        std::vector<FcRegistrationAdd> adds;
        for (const std::string &p : owned[r]) adds.push_back({"Race", p.c_str(), {}, kAddRefused});
        if (FcRegistrationAddBatch(adds.data(), adds.size()) != kStoreOk) return 1;
        for (const FcRegistrationAdd &a : adds)
          if (a.outcome != kAddAdded) return 2;
        if (round == rounds - 1) break;  // end registered
        std::vector<FcRegistrationRemove> removes;
        for (const std::string &p : owned[r]) removes.push_back({kRemovePath, p.c_str(), 0});
        FcRegistrationList removed;
        FcStoreStatus status = FcRegistrationRemoveBatch(removes.data(), removes.size(), &removed);
        size_t count = removed.count;
        FcRegistrationListFree(&removed);
        if (status != kStoreOk) return 3;
        if (count != owned[r].size()) return 4;
      }
      return 0;
    }));
  }
  for (int l = 0; l < kLoaders; l++) {
    children.push_back(Spawn([&] {
      for (int round = 0; round < rounds * 2; round++)
        if (!LoadIsConsistent()) return 5;
      return 0;
    }));
  }
  for (size_t c = 0; c < children.size(); c++) EXPECT_EQ(Wait(children[c]), 0) << "child " << c;
  EXPECT_EQ(Integrity(home_.user_ini()), "ok");
  EXPECT_EQ(Integrity(home_.path("fccache.ini")), "ok");
  EXPECT_EQ(RegistrationRows(home_.user_ini()), (size_t)kRegistrars * kFonts);
  // A warm load now equals a load without any cache.
  ASSERT_EQ(FcInit(), 1);
  std::vector<vmtest::CataloguedFace> warm = vmtest::CatalogueFaces();
  FcFini();
  unlink(home_.path("fccache.ini").c_str());
  ASSERT_EQ(FcInit(), 1);
  EXPECT_EQ(vmtest::CatalogueFaces(), warm);
  FcFini();
  EXPECT_EQ(warm.size(), (size_t)kRegistrars * kFonts);
}

// A registrar killed at a random moment of its transaction leaves the
// registration as it was or with the whole batch, never a part of it.
TEST_F(RegistrationRaces, RegistrarKilledAnywhereLeavesAllOrNothing) {
  const int rounds = 4 * Rounds();
  std::vector<std::string> base = Fonts("Base", 2);
  std::vector<FcRegistrationAdd> first;
  for (const std::string &p : base) first.push_back({"Base", p.c_str(), {}, kAddRefused});
  ASSERT_EQ(FcRegistrationAddBatch(first.data(), first.size()), kStoreOk);
  std::vector<std::string> batch;
  for (int i = 0; i < 600; i++) batch.push_back("/fonts/killed/face" + std::to_string(i) + ".ttf");
  const char *fixed = getenv("VORMASK_RACE_SEED");
  unsigned seed = fixed ? (unsigned)strtoul(fixed, nullptr, 10) : (unsigned)time(nullptr);
  SCOPED_TRACE("VORMASK_RACE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  int whole = 0, none = 0;
  for (int round = 0; round < rounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t child = Spawn([&] {
      std::vector<FcRegistrationAdd> items;
      for (const std::string &p : batch) items.push_back({"Killed", p.c_str(), {}, kAddRefused});
      return FcRegistrationAddBatch(items.data(), items.size()) == kStoreOk ? 0 : 1;
    });
    usleep((useconds_t)(random() % 40000));
    kill(child, SIGKILL);
    Wait(child);
    EXPECT_EQ(Integrity(home_.user_ini()), "ok");
    size_t rows = RegistrationRows(home_.user_ini());
    EXPECT_TRUE(rows == base.size() || rows == base.size() + batch.size()) << rows;
    if (rows == base.size()) {
      none++;
    } else {
      whole++;
      // Back to the base registration for the next round.
      std::vector<FcRegistrationRemove> items = {{kRemoveBelow, "/fonts/killed", 0}};
      FcRegistrationList removed;
      ASSERT_EQ(FcRegistrationRemoveBatch(items.data(), items.size(), &removed), kStoreOk);
      EXPECT_EQ(removed.count, batch.size());
      FcRegistrationListFree(&removed);
    }
  }
  RecordProperty("killed_before_commit", none);
  RecordProperty("killed_after_commit", whole);
  std::vector<FcRegistrationAdd> again;
  for (const std::string &p : base) again.push_back({"Base", p.c_str(), {}, kAddRefused});
  ASSERT_EQ(FcRegistrationAddBatch(again.data(), again.size()), kStoreOk);
  for (const FcRegistrationAdd &a : again) EXPECT_EQ(a.outcome, kAddRegistered);
}

}  // namespace
