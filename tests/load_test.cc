#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/alloc.hh"
#include "catalogue/cache_profile.hh"
#include "catalogue/codeset.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "platform/platform.hh"
#include "support/alloc_failure.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::CataloguedFace;
using vmtest::CatalogueFaces;
using vmtest::Face;
using vmtest::FaceSpec;
using vmtest::MemoryPlatform;

// A private home with the in-memory platform; every test ends finalised.
class Catalogue : public testing::Test {
 protected:
  void TearDown() override {
    FcFreeTypeInitFailForTest(false);
    FcAllocFailAt(0);
    FcFini();
  }

  std::string Font(const std::string &name, const FaceSpec &face = FaceSpec()) {
    std::string path = home_.path(name);
    EXPECT_TRUE(vmtest::WriteFont(path, face)) << path;
    return path;
  }
  std::string Collection(const std::string &name, const std::vector<FaceSpec> &faces) {
    std::string path = home_.path(name);
    EXPECT_TRUE(vmtest::WriteFile(path, vmtest::BuildCollection(faces))) << path;
    return path;
  }
  std::vector<CataloguedFace> Load() {
    EXPECT_EQ(FcInit(), 1);
    return CatalogueFaces();
  }
  // A warm load after the one before: the same faces, no file opened and
  // FreeType not started.
  void ExpectWarmLoadOpensNothing(const std::vector<CataloguedFace> &faces) {
    FcFini();
    long opens = FcFreeTypeOpenCalls();
    EXPECT_EQ(Load(), faces);
    EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
    EXPECT_EQ(FcState().freetype, nullptr);
  }
  std::vector<std::string> CacheKeys() { return platform_.Keys(cache_, kCacheApplication); }
  std::string Stored(const std::string &path, int index) {
    return platform_.Get(cache_, kCacheApplication, path + "\\" + Index(index));
  }
  static std::string Index(int i) {
    char digits[16];
    snprintf(digits, sizeof digits, "%04d", i);
    return digits;
  }

  vmtest::ScopedHome home_;
  MemoryPlatform platform_;
  std::string cache_ = home_.path("fccache.ini");
};

// The load queries statuses in slices of 1024 files, each while the one
// before is scanned, the third in the answers of the first: on either
// side of a slice's end, and after a path left out, each file is judged
// by its own status (a neighbour's would drop a font or let a folder or a
// missing file through).
TEST_F(Catalogue, LargeRegistrationKeepsEachStatusWithItsFile) {
  std::string font = Font("font.ttf", Face("Linked"));
  std::string folder = home_.path("folder.ttf");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const size_t kFiles = 2048 + 6;
  std::vector<std::string> fonts;
  long named = 0;
  for (size_t i = 0; i < kFiles; i++) {
    std::string key = "key " + std::to_string(i);
    std::string path = home_.path("link-" + std::to_string(i) + ".ttf");
    if (i == 5) {
      platform_.Register(key, "/" + std::string(300, 'x') + ".ttf");  // too long: left out
      continue;
    }
    named++;
    if (i == 0 || i == 2049) {
      platform_.Register(key, home_.path("missing.ttf"));
    } else if (i == 6 || i == 2047) {
      platform_.Register(key, folder);
    } else {
      ASSERT_EQ(symlink(font.c_str(), path.c_str()), 0);
      platform_.Register(key, path);
      fonts.push_back(path);
    }
  }
  for (int load = 0; load < 2; load++) {
    SCOPED_TRACE(load ? "warm" : "cold");
    long batches = platform_.status_batches, statuses = platform_.status_queries;
    std::vector<std::string> paths;
    for (const CataloguedFace &face : Load()) paths.push_back(face.path);
    EXPECT_EQ(paths, fonts);
    EXPECT_EQ(platform_.status_batches - batches, 3);
    EXPECT_EQ(platform_.status_queries - statuses, named);
    FcFini();
  }
}

TEST_F(Catalogue, FilesInRegistrationOrderAndFacesInIndexOrder) {
  std::string single = Font("single.ttf", Face("Alpha", "Book"));
  std::string ttc = Collection(
      "three.ttc", {Face("Beta", "Regular"), Face("Beta", "Bold"), Face("Beta", "Italic")});
  platform_.Register("Zeta", single);
  platform_.Register("Able", ttc);
  platform_.Register("Again", single);
  std::vector<CataloguedFace> expected = {
      {single, 0, "Alpha", "Book"}, {ttc, 0, "Beta", "Regular"},  {ttc, 1, "Beta", "Bold"},
      {ttc, 2, "Beta", "Italic"},   {single, 0, "Alpha", "Book"},
  };
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(CacheKeys(), (std::vector<std::string>{single + "\\0000", ttc + "\\0000",
                                                   ttc + "\\0001", ttc + "\\0002"}));
  EXPECT_EQ(FcState().catalogue->tail->next, nullptr);
  EXPECT_EQ(strcmp(FcState().catalogue->tail->path, single.c_str()), 0);
}

// A registered value, the file the test writes (relative to the home
// directory, which is the current one), and the path catalogued.
struct PathCase {
  const char *value;
  uint32_t boot_drive;
  const char *file;
  const char *catalogued;  // null: nothing
};

TEST_F(Catalogue, RegisteredValuesAreCompletedAndRewritten) {
  const PathCase cases[] = {
      {"\\PSFONTS\\TIMES.TTF", 3, "C:\\PSFONTS\\TIMES.TTF", "C:\\PSFONTS\\TIMES.TTF"},
      {"\\PSFONTS\\TIMES.TTF", 4, "D:\\PSFONTS\\TIMES.TTF", "D:\\PSFONTS\\TIMES.TTF"},
      {"\\PSFONTS\\TIMES.TTF", 4, "C:\\PSFONTS\\TIMES.TTF", nullptr},
      {"E:\\FONTS\\A.TTF", 3, "E:\\FONTS\\A.TTF", "E:\\FONTS\\A.TTF"},
      {"C:\\PSFONTS\\COUR.OFM", 3, "C:\\PSFONTS\\COUR.PFB", "C:\\PSFONTS\\COUR.PFB"},
      {"C:\\PSFONTS\\COUR.OFM", 3, "C:\\PSFONTS\\COUR.OFM", nullptr},
      {"c:\\fonts\\a.ofm", 3, "c:\\fonts\\a.PfB", "c:\\fonts\\a.PfB"},
      {"\\F.oFm", 3, "C:\\F.PFB", "C:\\F.PFB"},
      {".ofm", 3, ".PfB", ".PfB"},
      {"OFM", 3, "OFM", "OFM"},
      {"plain.ttf", 3, "plain.ttf", "plain.ttf"},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.value);
    vmtest::ScopedHome home;
    MemoryPlatform platform;
    platform.boot_drive = c.boot_drive;
    ASSERT_TRUE(vmtest::WriteFont(home.path(c.file), Face("Fam")));
    platform.Register("Font", c.value);
    ASSERT_EQ(FcInit(), 1);
    std::vector<CataloguedFace> faces = CatalogueFaces();
    std::vector<std::string> keys = platform.Keys(home.path("fccache.ini"), kCacheApplication);
    FcFini();
    if (!c.catalogued) {
      EXPECT_TRUE(faces.empty());
      EXPECT_TRUE(keys.empty());
      continue;
    }
    EXPECT_EQ(faces, (std::vector<CataloguedFace>{{c.catalogued, 0, "Fam", "Regular"}}));
    EXPECT_EQ(keys, std::vector<std::string>{std::string(c.catalogued) + "\\0000"});
  }
}

TEST_F(Catalogue, FaceWithoutStyleNameIsRegular) {
  FaceSpec face;
  face.names = {vmtest::WinName(1, "Nameless Style")};
  std::string path = Font("nostyle.ttf", face);
  platform_.Register("F", path);
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "Nameless Style", "Regular"}}));
}

// Whether the stored value is a record that remembers a failure.
bool RemembersFailure(const std::string &stored) {
  if (stored.size() != kEntryStoredSize) return false;
  FcFontEntry record;
  memcpy(&record, stored.data(), kEntryStoredSize);
  return !FcFontEntryIsFace(&record);
}

// A face without a family is left out, and so is a file that is no font;
// either is remembered for the file's status, so that a warm load opens
// nothing, and the purge keeps what remembers it.
TEST_F(Catalogue, FaceWithoutAnyFamilyIsLeftOutAndRemembered) {
  FaceSpec face;
  face.name_table = false;
  std::string nameless = Font("nameless.ttf", face);
  std::string named = Font("named.ttf", Face("Named"));
  platform_.Register("A", nameless);
  platform_.Register("B", named);
  std::vector<CataloguedFace> faces = Load();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].path, named);
  EXPECT_EQ(CacheKeys(), (std::vector<std::string>{nameless + "\\0000", named + "\\0000"}));
  EXPECT_TRUE(RemembersFailure(Stored(nameless, 0)));
  EXPECT_FALSE(RemembersFailure(Stored(named, 0)));
  ExpectWarmLoadOpensNothing(faces);
  EXPECT_EQ(CacheKeys().size(), 2u);
}

TEST_F(Catalogue, UnreadableFilesYieldNothing) {
  std::string good = Font("good.ttf", Face("Good"));
  std::string later_bad = Font("later-bad.ttf", Face("Bad"));
  std::string missing = home_.path("missing.ttf");
  platform_.Register("good", good);
  platform_.Register("bad", later_bad);
  platform_.Register("missing", missing);
  ASSERT_EQ(Load().size(), 2u);
  FcFini();
  ASSERT_TRUE(vmtest::WriteFile(later_bad, "not a font at all, just some bytes"));
  platform_.Put(cache_, kCacheApplication, missing + "\\0000", std::string(632, 'm'));
  std::vector<CataloguedFace> faces = Load();
  EXPECT_EQ(faces, (std::vector<CataloguedFace>{{good, 0, "Good", "Regular"}}));
  // The missing file loses its key; the file that is no font is remembered.
  EXPECT_EQ(CacheKeys(), (std::vector<std::string>{good + "\\0000", later_bad + "\\0000"}));
  EXPECT_TRUE(RemembersFailure(Stored(later_bad, 0)));
  ExpectWarmLoadOpensNothing(faces);
}

TEST_F(Catalogue, UnregisteredFontLosesAllItsKeys) {
  std::string ttc = Collection("two.ttc", {Face("Two"), Face("Two", "Bold")});
  std::string other = Font("other.ttf", Face("Other"));
  platform_.Register("two", ttc);
  platform_.Register("other", other);
  ASSERT_EQ(Load().size(), 3u);
  FcFini();
  platform_.Erase(MemoryPlatform::kUser, "PM_Fonts", "two");
  ASSERT_EQ(Load().size(), 1u);
  EXPECT_EQ(platform_.deleted, (std::vector<std::string>{ttc + "\\0000", ttc + "\\0001"}));
}

TEST_F(Catalogue, EmptyRegistrationPurgesEveryCacheKey) {
  platform_.Put(cache_, kCacheApplication, "a\\0000", std::string(632, 0));
  platform_.Put(cache_, kCacheApplication, "b\\0003", "short");
  platform_.Put(cache_, "Other application", "kept", "x");
  EXPECT_TRUE(Load().empty());
  EXPECT_NE(FcConfigGetCurrent(), nullptr);
  EXPECT_TRUE(CacheKeys().empty());
  EXPECT_EQ(platform_.deleted, (std::vector<std::string>{"a\\0000", "b\\0003"}));
  EXPECT_TRUE(platform_.Has(cache_, "Other application", "kept"));
}

// A registration that cannot be read says nothing about which cache keys
// are stale: the load succeeds with an empty catalogue, purges nothing and
// keeps the load time, so the next load reloads and finds its cache whole.
TEST_F(Catalogue, UnreadableRegistrationLeavesTheCacheAlone) {
  std::string path = Font("kept.ttf", Face("Kept"));
  platform_.Register("kept", path);
  ASSERT_EQ(Load().size(), 1u);
  FcFini();
  for (FcStoreStatus error : {kStoreBusy, kStoreFailed, kStoreForeign}) {
    SCOPED_TRACE(error);
    platform_.listing_errors[MemoryPlatform::kUser] = error;
    platform_.clock += 100;
    time_t before = FcState().load_time;
    EXPECT_TRUE(Load().empty());
    EXPECT_EQ(CacheKeys(), std::vector<std::string>{path + "\\0000"});
    EXPECT_EQ(FcState().load_time, before);
    FcFini();
    platform_.listing_errors.clear();
    long opens = FcFreeTypeOpenCalls();
    EXPECT_EQ(Load().size(), 1u);
    EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
    FcFini();
  }
}

TEST_F(Catalogue, CaseDifferingKeySurvivesThePurge) {
  std::string path = Font("case.ttf", Face("Case"));
  platform_.Register("case", path);
  std::string variant = path + "\\0000";
  for (char &c : variant) c = (char)toupper((unsigned char)c);
  platform_.Put(cache_, kCacheApplication, variant, "variant");
  ASSERT_EQ(Load().size(), 1u);
  EXPECT_TRUE(platform_.Has(cache_, kCacheApplication, variant));
}

TEST_F(Catalogue, UnchangedFilesComeFromTheCache) {
  std::string ttc = Collection("c.ttc", {Face("Cached"), Face("Cached", "Bold")});
  platform_.Register("c", ttc);
  std::vector<CataloguedFace> cold = Load();
  FcFini();
  long opens = FcFreeTypeOpenCalls();
  long writes = platform_.data_writes;
  EXPECT_EQ(Load(), cold);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
  EXPECT_EQ(platform_.data_writes, writes);
}

// Only the two change values count: everything else of a stored record
// may differ, and it is used as stored.  But a face record with an empty
// family (an earlier library stored unconvertible names so) is never
// taken: the face is filled again and its key overwritten.
TEST_F(Catalogue, AcceptedRecordIsUsedAsStoredUnlessItHasNoFamily) {
  struct Case {
    std::string stored_family;
    CataloguedFace loaded;
  };
  std::string path = Font("stored.ttf", Face("Original"));
  const Case cases[] = {{"Stored Family", {path, 0, "Stored Family", "Stored Style"}},
                        {"", {path, 0, "Original", "Regular"}}};
  platform_.Register("s", path);
  Load();
  for (const Case &c : cases) {
    FcFini();
    std::string record = Stored(path, 0);
    ASSERT_EQ(record.size(), 632u);
    memset(&record[368], 0, 128);
    memcpy(&record[368], c.stored_family.c_str(), c.stored_family.size() + 1);
    memcpy(&record[496], "Stored Style", 13);
    for (size_t i = 260; i < 260 + 96; i++)
      if ((i < 308 || i >= 312) && (i < 324 || i >= 332)) record[i] ^= 0x5A;
    platform_.Put(cache_, kCacheApplication, path + "\\0000", record);
    EXPECT_EQ(Load(), std::vector<CataloguedFace>{c.loaded}) << c.stored_family;
  }
  EXPECT_EQ(Stored(path, 0).substr(368, 9), std::string("Original") + '\0');
}

// A family converter that the system cannot open now (no descriptor or
// memory left) counts as a refused allocation: the face is neither
// catalogued nor stored, nor remembered as nameless, and the next load
// gives it its family.
TEST_F(Catalogue, ConverterRefusedByTheSystemStoresNothingForTheFace) {
  FaceSpec face = Face("");
  face.names = {vmtest::WinNameRaw(1, 2, 1041, "\x93\xFA\x96\x7B"), vmtest::WinName(2, "Regular")};
  std::string path = Font("sjis.ttf", face);
  platform_.Register("s", path);
  FcConverterFailForTest(EMFILE);
  std::vector<CataloguedFace> refused = Load();
  FcConverterFailForTest(0);
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(CacheKeys().empty());
  FcFini();
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "\xE6\x97\xA5\xE6\x9C\xAC", "Regular"}}));
}

TEST_F(Catalogue, CachedFamilyStaysUntilTheFileChanges) {
  FaceSpec face;
  face.names = {vmtest::WinName(1, "English Name", 1033), vmtest::WinName(1, "Japanese Name", 1041),
                vmtest::WinName(2, "Regular", 1033)};
  std::string path = Font("languages.ttf", face);
  platform_.Register("l", path);
  ASSERT_EQ(Load().at(0).family, "English Name");
  FcFini();
  vmtest::ScopedEnv lang("LANG", "ja_JP.UTF-8");
  EXPECT_EQ(Load().at(0).family, "English Name");
  FcFini();
  platform_.status_bump[path] = 1;
  EXPECT_EQ(Load().at(0).family, "Japanese Name");
}

TEST_F(Catalogue, ChangedStatusRefillsTheRecord) {
  std::string path = Font("changing.ttf", Face("Before"));
  platform_.Register("c", path);
  Load();
  FcFini();
  std::string stored = Stored(path, 0);
  stored.replace(368, 7, "Edited\0", 7);
  platform_.Put(cache_, kCacheApplication, path + "\\0000", stored);
  platform_.status_bump[path] = 1;
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "Before", "Regular"}}));
  std::string refilled = Stored(path, 0);
  ASSERT_EQ(refilled.size(), 632u);
  EXPECT_STREQ(refilled.c_str() + 368, "Before");
}

// A file rewritten within the timestamp tick of the load that cached it
// shows the same status afterwards.  Its record was filled while the file
// was not older than the load, so the next load opens the file again; the
// record that load fills stands from then on.
TEST_F(Catalogue, RecordOfAFileChangedInTheTickOfItsLoadIsCheckedAgain) {
  std::string path = Font("racy.ttf", Face("Before"));
  platform_.Register("r", path);
  platform_.status_fixed[path] = {7, (uint64_t)platform_.clock * 1000000000u};
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "Before", "Regular"}}));
  FcFini();
  ASSERT_TRUE(vmtest::WriteFont(path, Face("Latter")));  // same size, same status
  platform_.clock += 1;
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "Latter", "Regular"}}));
  FcFini();
  long opens = FcFreeTypeOpenCalls();
  platform_.clock += 1;
  EXPECT_EQ(Load().size(), 1u);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
}

TEST_F(Catalogue, ShortStoredValueIsRefusedAndRefilled) {
  std::string path = Font("short.ttf", Face("Short"));
  platform_.Register("s", path);
  platform_.Put(cache_, kCacheApplication, path + "\\0000", std::string(631, 'x'));
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{path, 0, "Short", "Regular"}}));
  std::string stored = Stored(path, 0);
  ASSERT_EQ(stored.size(), 632u);
  EXPECT_EQ(stored.substr(0, path.size() + 1), path + std::string(1, '\0'));
  EXPECT_EQ(stored.substr(628, 4), std::string(4, '\0'));
}

TEST_F(Catalogue, FailedStatusAfterLookupSkipsTheFace) {
  std::string path = Font("nostat.ttf", Face("NoStat"));
  platform_.Register("n", path);
  Load();
  FcFini();
  platform_.status_fails.insert(path);
  long writes = platform_.data_writes;
  EXPECT_TRUE(Load().empty());
  EXPECT_EQ(platform_.data_writes, writes);
  EXPECT_TRUE(CacheKeys().empty());
}

// Below a directory of 130 characters the plain keys would be cut to one
// for every face of both files: each face keeps a key of its own, so the
// next load takes every face from the cache.
TEST_F(Catalogue, FacesBelowALongDirectoryKeepKeysOfTheirOwn) {
  std::string dir = home_.path(std::string(130, 'd'));
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string ttc = dir + "/faces.ttc";
  ASSERT_TRUE(vmtest::WriteFile(
      ttc, vmtest::BuildCollection({Face("Cut", "Zero"), Face("Cut", "One"), Face("Cut", "Two")})));
  std::string linked = dir + "/linked.ttc";
  ASSERT_EQ(link(ttc.c_str(), linked.c_str()), 0);  // same file status
  platform_.Register("a", ttc);
  platform_.Register("b", linked);
  std::vector<CataloguedFace> expected;
  for (const std::string &p : {ttc, linked})
    for (int i = 0; i < 3; i++)
      expected.push_back({p, i, "Cut", i == 0 ? "Zero" : i == 1 ? "One" : "Two"});
  EXPECT_EQ(Load(), expected);
  ExpectWarmLoadOpensNothing(expected);
  EXPECT_EQ(CacheKeys().size(), 6u);
}

TEST_F(Catalogue, NonRegularFilesAreNeverOpened) {
  std::string fifo = home_.path("pipe.ttf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading and writing, so that a wrong open fails instead of hanging.
  int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  std::string dir = home_.path("folder.ttf");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string good = Font("good.ttf", Face("Good"));
  platform_.Register("pipe", fifo);
  platform_.Register("dir", dir);
  platform_.Register("dev", "/dev/null");
  platform_.Register("good", good);
  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load().size(), 1u);
  EXPECT_EQ(FcFreeTypeOpenCalls() - opens, 1);  // the good file's face, which counts too
  close(held);
}

// A path of exactly `length` characters naming a font file to be written;
// directories below `base` are made as needed.
std::string PathOfLength(const std::string &base, size_t length) {
  std::string path = base;
  mkdir(path.c_str(), 0700);
  while (path.size() + 1 + 100 + 9 < length) {
    path += "/" + std::string(100, 'n');
    mkdir(path.c_str(), 0700);
  }
  size_t rest = length - path.size() - 1 - 4;
  path += "/" + std::string(rest, 'f') + ".ttf";
  return path;
}

TEST_F(Catalogue, PathsLongerThanTheRecordAreLeftOut) {
  std::string fits = PathOfLength(home_.dir(), 259);
  std::string too_long = PathOfLength(home_.dir(), 260);
  ASSERT_TRUE(vmtest::WriteFont(fits, Face("Fits")));
  ASSERT_TRUE(vmtest::WriteFont(too_long, Face("Long")));
  // Relative to the current directory, after the drive: 2 + 257 fits.
  std::string relative = PathOfLength("C:\\d", 259);
  std::string relative_long = PathOfLength("C:\\d", 260);
  ASSERT_TRUE(vmtest::WriteFont(relative, Face("Drive")));
  ASSERT_TRUE(vmtest::WriteFont(relative_long, Face("Drive Long")));
  platform_.Register("fits", fits);
  platform_.Register("long", too_long);
  platform_.Register("relative", relative.substr(2));
  platform_.Register("relative long", relative_long.substr(2));
  std::vector<CataloguedFace> faces = Load();
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].path, fits);
  EXPECT_EQ(faces[1].path, relative);
}

TEST_F(Catalogue, ReloadTiming) {
  std::string path = Font("t.ttf");
  platform_.Register("t", path);
  FcState().load_time = 0;  // as in a process that never loaded
  platform_.clock = 5000;
  ASSERT_EQ(FcInitBringUptoDate(), 1);  // load time 0: always due
  ASSERT_EQ(FcState().load_time, 5000);
  size_t opens = platform_.opened.size();
  platform_.clock = 5030;
  EXPECT_EQ(FcInitBringUptoDate(), 1);
  EXPECT_EQ(platform_.opened.size(), opens);
  platform_.clock = 5031;
  EXPECT_EQ(FcInitBringUptoDate(), 1);
  EXPECT_EQ(platform_.opened.size(), opens + 1);
  EXPECT_EQ(FcState().load_time, 5031);
  EXPECT_EQ(CatalogueFaces().size(), 1u);
}

TEST_F(Catalogue, TokenLifecycle) {
  platform_.Register("t", Font("t.ttf"));
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  ASSERT_EQ(FcInit(), 1);
  FcConfig *first = FcConfigGetCurrent();
  EXPECT_NE(first, nullptr);
  ASSERT_EQ(FcInitReinitialize(), 1);
  EXPECT_NE(FcConfigGetCurrent(), nullptr);
  EXPECT_NE(FcConfigGetCurrent(), first);
  EXPECT_EQ(CatalogueFaces().size(), 1u);
  FcFini();
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  EXPECT_EQ(FcState().freetype, nullptr);
  EXPECT_TRUE(CatalogueFaces().empty());
  // Within 30 seconds of the last load: nothing is reloaded, even now.
  size_t opens = platform_.opened.size();
  EXPECT_EQ(FcInitBringUptoDate(), 1);
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  EXPECT_TRUE(CatalogueFaces().empty());
  EXPECT_EQ(platform_.opened.size(), opens);
  EXPECT_EQ(FcConfigUptoDate(nullptr), 1);
  EXPECT_EQ(FcConfigUptoDate((FcConfig *)first), 1);
}

// A load that cannot make its first key list buffer fails without
// touching the token of the load before it; the FreeType instance that
// load started stays.
TEST_F(Catalogue, FirstListingBufferFailureKeepsTheEarlierToken) {
  platform_.Register("f", Font("f.ttf", Face("Earlier")));
  ASSERT_EQ(FcInit(), 1);
  FcConfig *token = FcConfigGetCurrent();
  FcCatalogue *earlier = FcState().catalogue;
  FcCatalogueReference(earlier);
  FT_Library earlier_freetype = FcState().freetype;
  ASSERT_NE(earlier_freetype, nullptr);
  FcAllocFailAt(1);
  EXPECT_EQ(FcInit(), 0);
  FcAllocFailAt(0);
  EXPECT_EQ(FcConfigGetCurrent(), token);
  EXPECT_TRUE(CatalogueFaces().empty());
  EXPECT_EQ(FcState().freetype, earlier_freetype);
  EXPECT_EQ(platform_.opened.size(), platform_.closed.size());
  // The library dropped its reference; ours keeps the entries as they were.
  EXPECT_EQ(earlier->ref, 1);
  EXPECT_STREQ(earlier->head->family, "Earlier");
  FcCatalogueRelease(earlier);
}

// Without memory for the new token the reload still runs, and ends with no
// token at all: the one its load made is released, not kept.
TEST_F(Catalogue, ReinitializeWithoutMemoryForItsTokenEndsWithNone) {
  platform_.Register("f", Font("f.ttf"));
  ASSERT_EQ(FcInitReinitialize(), 1);
  ASSERT_EQ(FcInitReinitialize(), 1);  // warm: FreeType is not started
  long live = FcAllocLive();  // among them the token and the one record
  FcAllocFailAt(1);
  EXPECT_EQ(FcInitReinitialize(), 1);
  FcAllocFailAt(0);
  EXPECT_EQ(FcConfigGetCurrent(), nullptr);
  EXPECT_EQ(CatalogueFaces().size(), 1u);
  EXPECT_EQ(FcAllocLive(), live - 1);
}

// FreeType starts with the first face a load must read.  A warm start
// whose records are all current needs none, so FreeType that cannot
// start leaves it whole; a face that must be read is then left out as
// when descriptors run out: not stored, nothing purged, the load time
// kept, and the next load reads it.
TEST_F(Catalogue, FreeTypeThatCannotStartLeavesOutOnlyTheFacesToRead) {
  std::string kept = Font("kept.ttf", Face("Kept"));
  platform_.Register("kept", kept);
  const std::vector<CataloguedFace> warm = {{kept, 0, "Kept", "Regular"}};
  ASSERT_EQ(Load(), warm);
  FcFini();
  FcFreeTypeInitFailForTest(true);
  EXPECT_EQ(Load(), warm);
  EXPECT_EQ(FcState().freetype, nullptr);
  EXPECT_NE(FcConfigGetCurrent(), nullptr);

  std::string fresh = Font("fresh.ttf", Face("Fresh"));
  platform_.Register("fresh", fresh);
  platform_.Put(cache_, kCacheApplication, "stale\\0000", "x");
  platform_.clock += 100;
  time_t before = FcState().load_time;
  EXPECT_EQ(FcInitReinitialize(), 1);
  EXPECT_EQ(CatalogueFaces(), warm);
  EXPECT_EQ(FcState().load_time, before);
  EXPECT_TRUE(Stored(fresh, 0).empty());
  EXPECT_TRUE(platform_.Has(cache_, kCacheApplication, "stale\\0000"));

  FcFreeTypeInitFailForTest(false);
  const std::vector<CataloguedFace> both = {warm[0], {fresh, 0, "Fresh", "Regular"}};
  EXPECT_EQ(FcInitReinitialize(), 1);
  EXPECT_EQ(CatalogueFaces(), both);
  EXPECT_EQ(FcState().load_time, platform_.clock);
  EXPECT_FALSE(platform_.Has(cache_, kCacheApplication, "stale\\0000"));
}

// The second load replaces the first one's catalogue, FreeType instance
// and token, releasing each once nothing holds it.
TEST_F(Catalogue, SecondInitBuildsAfreshAndLeaksNothing) {
  std::string path = Font("twice.ttf", Face("Twice"));
  platform_.Register("t", path);
  long live = FcAllocLive();
  ASSERT_EQ(FcInit(), 1);
  FcCatalogue *first = FcState().catalogue;
  FcConfig *first_token = FcConfigGetCurrent();
  ASSERT_EQ(FcInit(), 1);
  EXPECT_NE(FcState().catalogue, first);
  EXPECT_NE(FcConfigGetCurrent(), first_token);
  EXPECT_EQ(CatalogueFaces().size(), 1u);
  FcFini();
  EXPECT_EQ(FcAllocLive(), live);
}

// What a pattern linked to a catalogue entry reads.
struct LinkedRead {
  std::string file, family, style;
  int index;
  bool operator==(const LinkedRead &o) const {
    return file == o.file && family == o.family && style == o.style && index == o.index;
  }
};

LinkedRead ReadLinked(const FcPattern *p) {
  FcChar8 *file = nullptr, *family = nullptr, *style = nullptr;
  int index = -1;
  EXPECT_EQ(FcPatternGetString(p, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_EQ(FcPatternGetString(p, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_EQ(FcPatternGetString(p, FC_STYLE, 0, &style), FcResultMatch);
  EXPECT_EQ(FcPatternGetInteger(p, FC_INDEX, 0, &index), FcResultMatch);
  return {file ? (const char *)file : "", family ? (const char *)family : "",
          style ? (const char *)style : "", index};
}

// Patterns from matching, listing and sorting, and a duplicate, keep their
// catalogue alive across whatever drops the library's: each still reads
// what it read before, and writing "index" through one still reaches every
// pattern linked to the same entry.  Nothing is left once they are gone.
TEST_F(Catalogue, LinkedPatternsOutliveTheCatalogueTheyCameFrom) {
  std::string ttc = Collection("held.ttc", {Face("Held"), Face("Held", "Bold")});
  platform_.Register("held", ttc);
  struct Drop {
    const char *name;
    void (*run)(MemoryPlatform &);
  } drops[] = {
      {"FcFini", [](MemoryPlatform &) { FcFini(); }},
      {"FcInitReinitialize", [](MemoryPlatform &) { EXPECT_EQ(FcInitReinitialize(), 1); }},
      {"stale FcInitBringUptoDate",
       [](MemoryPlatform &p) {
         p.clock += 31;
         EXPECT_EQ(FcInitBringUptoDate(), 1);
       }},
      {"second FcInit", [](MemoryPlatform &) { EXPECT_EQ(FcInit(), 1); }},
  };
  for (const Drop &drop : drops) {
    SCOPED_TRACE(drop.name);
    long live = FcAllocLive();
    ASSERT_EQ(FcInit(), 1);
    FcPattern *request = FcPatternCreate();
    FcPatternAddString(request, FC_FAMILY, (const FcChar8 *)"Held");
    FcPatternAddInteger(request, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPattern *matched = FcFontMatch(nullptr, request, nullptr);
    FcFontSet *listed = FcFontList(nullptr, request, nullptr);
    FcFontSet *sorted = FcFontSort(nullptr, request, FcFalse, nullptr, nullptr);
    FcPatternDestroy(request);
    ASSERT_NE(matched, nullptr);
    ASSERT_TRUE(listed && listed->nfont == 2);
    ASSERT_TRUE(sorted && sorted->nfont == 1);
    FcPattern *duplicate = FcPatternDuplicate(listed->fonts[1]);
    const LinkedRead bold = {ttc, "Held", "Bold", 1};
    const LinkedRead regular = {ttc, "Held", "Regular", 0};
    drop.run(platform_);
    EXPECT_EQ(ReadLinked(matched), bold);
    EXPECT_EQ(ReadLinked(listed->fonts[0]), regular);
    EXPECT_EQ(ReadLinked(listed->fonts[1]), bold);
    EXPECT_EQ(ReadLinked(sorted->fonts[0]), bold);
    FcFontSetDestroy(listed);
    EXPECT_EQ(ReadLinked(duplicate), bold);
    EXPECT_EQ(FcPatternAddInteger(duplicate, FC_INDEX, 9), 1);
    EXPECT_EQ(ReadLinked(matched).index, 9);
    EXPECT_EQ(ReadLinked(sorted->fonts[0]).index, 9);
    FcPatternDestroy(matched);
    FcFontSetDestroy(sorted);
    FcPatternDestroy(duplicate);
    FcFini();
    EXPECT_EQ(FcAllocLive(), live);
  }
}

TEST_F(Catalogue, WithoutAnyProfileFileTheCacheLivesInTheUserProfile) {
  std::string path = Font("u.ttf", Face("User"));
  platform_.Register("u", path);
  platform_.refuse_every_open = true;
  EXPECT_EQ(Load().size(), 1u);
  EXPECT_EQ(platform_.opened.size(), 3u);
  EXPECT_TRUE(platform_.closed.empty());
  EXPECT_EQ(platform_.Get(MemoryPlatform::kUser, kCacheApplication, path + "\\0000").size(), 632u);
  // The next load takes it from there, and the purge works there too.
  FcFini();
  platform_.Put(MemoryPlatform::kUser, kCacheApplication, "stale\\0000", "x");
  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load().size(), 1u);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
  EXPECT_FALSE(platform_.Has(MemoryPlatform::kUser, kCacheApplication, "stale\\0000"));
  EXPECT_TRUE(platform_.Has(MemoryPlatform::kUser, "PM_Fonts", "u"));
}

// A cache store locked by another program makes a write wait its whole
// bound; once one has, the load writes nothing more to it (and deletes
// nothing), so a load never waits more than one bound.  The next load
// fills what was dropped.
TEST_F(Catalogue, AfterOneLockedCacheWriteTheLoadWritesNoMore) {
  std::string ttc = Collection("three.ttc", {Face("T"), Face("T", "Bold"), Face("T", "Italic")});
  platform_.Register("t", ttc);
  platform_.refuse_every_open = true;
  platform_.Put(MemoryPlatform::kUser, kCacheApplication, "stale\\0000", "x");
  platform_.locked.insert(MemoryPlatform::kUser);
  EXPECT_EQ(Load().size(), 3u);
  EXPECT_EQ(platform_.busy_writes, 1);
  FcFini();
  platform_.locked.clear();
  EXPECT_EQ(Load().size(), 3u);
  EXPECT_EQ(platform_.Keys(MemoryPlatform::kUser, kCacheApplication).size(), 3u);
}

// What a load that ran out of memory left behind.
struct LoadOutcome {
  const char *name;
  FcBool result;
  bool freetype;  // an instance is started
  bool all_faces;
  bool token;
  bool purged;  // the purge ran and the load time moved
  bool operator<(const LoadOutcome &o) const {
    return std::tie(result, freetype, all_faces, token, purged) <
           std::tie(o.result, o.freetype, o.all_faces, o.token, o.purged);
  }
};

// Every allocation of a load fails in turn, FreeType's own included, with
// a registration that outgrows the first room of its read and one file
// changed since the load before.  Nothing leaks, the catalogue keeps its
// order, the next load is whole, and each documented outcome is reached.
TEST_F(Catalogue, EveryAllocationFailureIsSurvived) {
  std::vector<CataloguedFace> expected;
  for (int i = 0; i < 40; i++) {
    std::string family = "Family " + std::to_string(i);
    std::string path = Font("font-with-a-long-name-" + std::to_string(i) + ".ttf", Face(family));
    platform_.Register("A registration key that is long enough " + std::to_string(i), path);
    expected.push_back({path, 0, family, "Regular"});
  }
  std::string ttc = Collection("two.ttc", {Face("Two"), Face("Two", "Bold")});
  platform_.Register("two", ttc);
  expected.push_back({ttc, 0, "Two", "Regular"});
  expected.push_back({ttc, 1, "Two", "Bold"});
  const LoadOutcome documented[] = {
      // FreeType starts with the changed file's first open.
      {"no room to read the registration: FreeType not started", 0, false, false, false, false},
      {"no entry, face or FreeType: the rest of that file is left out", 1, true, false, true, true},
      {"registration cut short: nothing purged, load time kept", 1, true, false, true, false},
      {"no purge listing: nothing purged, load time kept", 1, true, true, true, false},
      {"no token", 1, true, true, false, true},
      {"no failure", 1, true, true, true, true},
  };
  std::set<LoadOutcome> seen;
  long run = 0;
  time_t before = 0;
  FcBool result = 0;
  vmtest::ForEachAllocFailure(
      [&] {
        platform_.Erase(cache_, kCacheApplication, expected[++run % expected.size()].path + "\\0000");
        platform_.Put(cache_, kCacheApplication, "stale\\0000", "x");
        platform_.clock += 100;
        before = FcState().load_time;
      },
      [&] { result = FcInit(); },
      [&](long n, bool) {
        SCOPED_TRACE(n);
        std::vector<CataloguedFace> faces = CatalogueFaces();
        // The faces catalogued are the expected ones, in their order.
        for (size_t i = 0, j = 0; i < faces.size(); i++, j++) {
          while (j < expected.size() && !(expected[j] == faces[i])) j++;
          EXPECT_LT(j, expected.size()) << faces[i];
        }
        // A cache listing that could not grow purges only what it holds.
        bool purged = FcState().load_time == platform_.clock;
        if (!purged) {
          EXPECT_EQ(FcState().load_time, before);
          EXPECT_TRUE(platform_.Has(cache_, kCacheApplication, "stale\\0000"));
        }
        EXPECT_EQ(platform_.opened.size(), platform_.closed.size());
        LoadOutcome outcome = {"", result, FcState().freetype != nullptr, faces == expected,
                               FcConfigGetCurrent() != nullptr, purged};
        EXPECT_TRUE(std::any_of(std::begin(documented), std::end(documented),
                                [&](const LoadOutcome &d) { return !(d < outcome) && !(outcome < d); }))
            << "result " << result << " freetype " << outcome.freetype << " faces " << faces.size()
            << " token " << outcome.token << " purged " << purged;
        seen.insert(outcome);
        FcFini();
        // A record that could not be made is a miss next time, never a loss.
        EXPECT_EQ(Load(), expected);
        FcFini();
        EXPECT_EQ(CacheKeys().size(), expected.size());
      });
  for (const LoadOutcome &d : documented) EXPECT_EQ(seen.count(d), 1u) << d.name;
}

}  // namespace

// The descriptors of this process open on `path`.
std::vector<std::string> OpenDescriptorsNaming(const std::string &path) {
  std::vector<std::string> found;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return found;
  while (struct dirent *d = readdir(dir)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + d->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (path == target) found.push_back(d->d_name);
  }
  closedir(dir);
  return found;
}

// The same paths through the system's own services: the SQLite store,
// the user profile named by USER_INI and the real file status.
class CatalogueOnDisk : public testing::Test {
 protected:
  void TearDown() override { FcFini(); }
  void Register(const std::string &key, const std::string &path) {
    ASSERT_EQ(
        FcPlatform()->write_data(kUserProfile, "PM_Fonts", key.c_str(), path.c_str(), path.size()),
        kStoreOk);
  }
  void Unregister(const std::string &key) {
    FcPlatform()->write_data(kUserProfile, "PM_Fonts", key.c_str(), nullptr, 0);
  }
  std::vector<CataloguedFace> Load() {
    FcFini();
    EXPECT_EQ(FcInit(), 1);
    return CatalogueFaces();
  }
  std::vector<std::string> CacheKeys(const std::string &file) {
    FcProfile store = FcPlatform()->open_profile(file.c_str());
    EXPECT_NE(store, kProfileNone) << file;
    std::vector<char> buffer(FcPlatform()->key_list_size(store, kCacheApplication) + 1);
    FcPlatform()->list_keys(store, kCacheApplication, buffer.data(), buffer.size());
    FcPlatform()->close_profile(store);
    std::vector<std::string> keys;
    for (const char *k = buffer.data(); *k; k += strlen(k) + 1) keys.push_back(k);
    return keys;
  }

  vmtest::ScopedHome home_;
};

TEST_F(CatalogueOnDisk, ColdThenWarmThenChanged) {
  std::string single = home_.path("single.ttf");
  std::string ttc = home_.path("two.ttc");
  ASSERT_TRUE(vmtest::WriteFont(single, Face("Disk Single")));
  ASSERT_TRUE(vmtest::WriteFile(
      ttc, vmtest::BuildCollection({Face("Disk Two"), Face("Disk Two", "Bold")})));
  // Written long before the load, so that the first load's records stand.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, single.c_str(), old, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, ttc.c_str(), old, 0), 0);
  Register("single", single);
  Register("two", ttc);
  std::vector<CataloguedFace> expected = {{single, 0, "Disk Single", "Regular"},
                                          {ttc, 0, "Disk Two", "Regular"},
                                          {ttc, 1, "Disk Two", "Bold"}};
  EXPECT_EQ(Load(), expected);
  std::string cache = home_.path("fccache.ini");
  EXPECT_EQ(CacheKeys(cache),
            (std::vector<std::string>{single + "\\0000", ttc + "\\0000", ttc + "\\0001"}));

  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);

  // Rewritten in place with a new face count and a distinct time stamp.
  ASSERT_TRUE(vmtest::WriteFile(ttc, vmtest::BuildCollection({Face("Disk Two", "Light")})));
  struct timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ttc.c_str(), times, 0), 0);
  expected = {{single, 0, "Disk Single", "Regular"}, {ttc, 0, "Disk Two", "Light"}};
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(CacheKeys(cache), (std::vector<std::string>{single + "\\0000", ttc + "\\0000"}));

  Unregister("single");
  EXPECT_EQ(Load(), (std::vector<CataloguedFace>{{ttc, 0, "Disk Two", "Light"}}));
  EXPECT_EQ(CacheKeys(cache), std::vector<std::string>{ttc + "\\0000"});
}

// After FcFini the library holds no memory and no descriptor of the user
// profile (the platform keeps a copy and the file open between loads).
TEST_F(CatalogueOnDisk, FiniReleasesEverythingTheProcessKept) {
  std::string path = home_.path("f.ttf");
  ASSERT_TRUE(vmtest::WriteFont(path, Face("Kept")));
  Register("f", path);
  FcFini();
  long live = FcAllocLive();
  EXPECT_EQ(Load().size(), 1u);
  // The registration is read in one pass over the file, which keeps no
  // descriptor of it; nor is the font's directory, held for the load's
  // status queries, kept.
  EXPECT_EQ(OpenDescriptorsNaming(home_.user_ini()), std::vector<std::string>{});
  EXPECT_EQ(OpenDescriptorsNaming(home_.dir()), std::vector<std::string>{});
  FcFini();
  EXPECT_EQ(FcAllocLive(), live);
  EXPECT_EQ(OpenDescriptorsNaming(home_.user_ini()), std::vector<std::string>{});
}

TEST_F(CatalogueOnDisk, CacheFollowsTempWhenHomeIsTooLong) {
  std::string path = home_.path("f.ttf");
  ASSERT_TRUE(vmtest::WriteFont(path, Face("Temp")));
  Register("f", path);
  std::string temp = home_.path("temp");
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  std::string long_home = "/" + std::string(255, 'h');
  vmtest::ScopedEnv h("HOME", long_home.c_str());
  vmtest::ScopedEnv t("TEMP", (temp + "/").c_str());
  EXPECT_EQ(Load().size(), 1u);
  EXPECT_EQ(CacheKeys(temp + "/fccache.ini"), std::vector<std::string>{path + "\\0000"});
}

namespace {

// Every descriptor the process may still open, taken while the load opens
// one font, as a program near its limit or status helpers holding folders
// open would take them.  In the transient case they are given back as
// soon as the load lets go of its status queries' descriptors (it
// finishes the batch under way or releases its own folder); in the
// lasting case only when the load opens another font.
struct DescriptorDrought {
  static std::string starved;  // the font whose opens find none free
  static bool lasting;
  static std::vector<int> taken;
  static bool given_back_by_the_load;

  static void TakeAll() {
    for (int fd; (fd = open("/", O_PATH | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  }
  static void GiveBack() {
    for (int fd : taken) close(fd);
    taken.clear();
  }
  static void AtMoment(const char *path, FcFreeTypeMoment moment) {
    if (moment != FcFreeTypeMoment::kBeforeOpen) return;
    if (path != starved)
      GiveBack();
    else if (lasting || !given_back_by_the_load)
      TakeAll();
  }
  static void LetGo() {
    if (lasting || taken.empty()) return;
    GiveBack();
    given_back_by_the_load = true;
  }
  static void Finish(FcStatusBatch *batch) {
    FcPlatformSystem()->file_status_finish(batch);
    LetGo();
  }
  static void Done(FcStatusCursor *cursor) {
    FcPlatformSystem()->file_status_done(cursor);
    LetGo();
  }
};
std::string DescriptorDrought::starved;
bool DescriptorDrought::lasting;
std::vector<int> DescriptorDrought::taken;
bool DescriptorDrought::given_back_by_the_load;

}  // namespace

// A font that cannot be opened for want of descriptors says nothing about
// the font: the load tries it again once its status queries hold none,
// and when that fails too, it purges nothing and keeps the load time, so
// that the next load is whole and its cache still is.
TEST_F(CatalogueOnDisk, FontOpenedShortOfDescriptorsIsTriedAgainOrLeavesTheLoadStale) {
  std::vector<std::string> paths;
  for (const char *name : {"a.ttf", "b.ttf", "c.ttf"}) {
    paths.push_back(home_.path(name));
    ASSERT_TRUE(vmtest::WriteFont(paths.back(), Face(std::string("Drought ") + name)));
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, paths.back().c_str(), old, 0), 0);
    Register(name, paths.back());
  }
  const std::vector<CataloguedFace> whole = Load();
  ASSERT_EQ(whole.size(), 3u);
  const std::string cache = home_.path("fccache.ini");
  const std::vector<std::string> keys = CacheKeys(cache);
  ASSERT_EQ(keys.size(), 3u);

  FcPlatformOps ops = *FcPlatformSystem();
  ops.file_status_finish = DescriptorDrought::Finish;
  ops.file_status_done = DescriptorDrought::Done;
  for (bool lasting : {false, true}) {
    SCOPED_TRACE(lasting ? "lasting" : "transient");
    // Changed since its record was stored, so that the load must open it.
    ASSERT_TRUE(vmtest::WriteFont(paths[1], Face("Drought b.ttf")));
    DescriptorDrought::starved = paths[1];
    DescriptorDrought::lasting = lasting;
    DescriptorDrought::given_back_by_the_load = false;
    FcPlatformSet(&ops);
    FcFreeTypeHookForTest(DescriptorDrought::AtMoment);
    FcState().load_time = 1000;
    std::vector<CataloguedFace> faces = Load();
    DescriptorDrought::GiveBack();
    FcFreeTypeHookForTest(nullptr);
    FcPlatformSet(nullptr);
    if (!lasting) {
      EXPECT_TRUE(DescriptorDrought::given_back_by_the_load);
      EXPECT_EQ(faces, whole);
      EXPECT_NE(FcState().load_time, 1000);
      continue;
    }
    EXPECT_EQ(faces, (std::vector<CataloguedFace>{whole[0], whole[2]}));
    EXPECT_EQ(FcState().load_time, 1000) << "the load counts as complete";
    EXPECT_EQ(CacheKeys(cache), keys) << "a key was purged";
    EXPECT_EQ(FcInitBringUptoDate(), 1);
    EXPECT_EQ(CatalogueFaces(), whole) << "the load after it";
  }
}
