// Application fonts of the compat copy: added for the process alone, kept
// across loads until cleared.
#include <sys/stat.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/alloc_failure.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::C;
using vmtest::PatternPtr;
using vmtest::U;

// Each test starts with the library stopped and a home folder of its own, so it chooses when the
// first load happens. Expected results are compared by file path: Font writes a face and returns
// its path, and Listed and Matched report which paths the catalogue holds or picks.
class AppFonts : public ::testing::Test {
 protected:
  void SetUp() override { FcFini(); }
  void TearDown() override {
    // Added fonts outlive a load, so stopping the library is not enough: without this clear they
    // would still be there in the next test.
    FcConfigAppFontClear(nullptr);
    FcFini();
  }

  // The check is EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in
  // a function that returns a string.
  std::string Font(const std::string &name, const std::string &family) {
    vmtest::FaceSpec spec;
    spec.family = family;
    std::string path = home.path(name);
    EXPECT_TRUE(vmtest::WriteFile(path, vmtest::BuildFont(spec)));
    return path;
  }

  // The files of the faces the library lists.
  std::set<std::string> Listed() {
    // A set drops order and repeats, so a file with several faces counts once and tests need not
    // know the listing order.
    std::set<std::string> files;
    FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int i = 0; set && i < set->nfont; i++) {
      FcChar8 *file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
        files.insert(C(file));
    }
    FcFontSetDestroy(set);
    return files;
  }

  std::string Matched(const char *family) {
    PatternPtr request(FcNameParse(U(family)));
    FcResult result;
    PatternPtr match(FcFontMatch(nullptr, request.get(), &result));
    FcChar8 *file = nullptr;
    // No match and a match without a file both give the empty string, so comparing with "" means
    // no font file was found.
    if (!match.get() || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
      return "";
    return C(file);
  }

  vmtest::ScopedHome home;
};

TEST_F(AppFonts, AddedFileIsCataloguedUntilCleared) {
  const std::string font = Font("app.ttf", "App Sans");
  ASSERT_TRUE(vmtest::WriteFile(home.path("not-a-font.ttf"), "not a font"));
  ASSERT_TRUE(FcInit());
  // A file that is not a font, a missing file and a null path are each refused, and the empty
  // listing afterwards shows that none left a trace.
  EXPECT_FALSE(FcConfigAppFontAddFile(nullptr, U(home.path("not-a-font.ttf").c_str())));
  EXPECT_FALSE(FcConfigAppFontAddFile(nullptr, U(home.path("missing.ttf").c_str())));
  EXPECT_FALSE(FcConfigAppFontAddFile(nullptr, nullptr));
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(FcConfigAppFontAddFile(nullptr, U(font.c_str())));
  // Adding the same path again also reports success.
  EXPECT_TRUE(FcConfigAppFontAddFile(nullptr, U(font.c_str())));
  EXPECT_EQ(Listed(), std::set<std::string>{font});
  EXPECT_EQ(Matched("App Sans"), font);
  // Kept across a reload, and never written to the user profile.
  ASSERT_TRUE(FcInitReinitialize());
  EXPECT_EQ(Matched("App Sans"), font);
  struct stat st;
  // stat returns nonzero when the file does not exist, which is the result wanted here.
  EXPECT_NE(stat(home.user_ini().c_str(), &st), 0) << "the user profile was written";
  FcConfigAppFontClear(nullptr);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Matched("App Sans"), "");
}

// Added before the library starts, the font joins its first load.
TEST_F(AppFonts, AddedBeforeTheStartJoinsTheFirstLoad) {
  const std::string font = Font("early.ttf", "Early Serif");
  // SetUp stopped the library, so this call runs before any load; FcInit must then pick the path
  // up.
  EXPECT_TRUE(FcConfigAppFontAddFile(nullptr, U(font.c_str())));
  ASSERT_TRUE(FcInit());
  EXPECT_EQ(Matched("Early Serif"), font);
}

TEST_F(AppFonts, AddedFolderIsWalked) {
  ASSERT_EQ(mkdir(home.path("fonts").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.path("fonts/deeper").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.path("empty").c_str(), 0700), 0);
  // The folders are made first because Font writes straight into them; b.ttf sits one level deeper
  // to show that the walk descends.
  const std::string a = Font("fonts/a.ttf", "Dir A"), b = Font("fonts/deeper/b.ttf", "Dir B");
  ASSERT_TRUE(vmtest::WriteFile(home.path("fonts/readme.txt"), "text"));
  ASSERT_TRUE(FcInit());
  // A folder that holds no font is refused just like one that does not exist.
  EXPECT_FALSE(FcConfigAppFontAddDir(nullptr, U(home.path("empty").c_str())));
  EXPECT_FALSE(FcConfigAppFontAddDir(nullptr, U(home.path("nowhere").c_str())));
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(FcConfigAppFontAddDir(nullptr, U(home.path("fonts").c_str())));
  // The text file beside a.ttf neither fails the call nor appears in the listing.
  EXPECT_EQ(Listed(), (std::set<std::string>{a, b}));
  EXPECT_EQ(Matched("Dir B"), b);
}

// The application set belongs to the library: what a client adds stays in
// it until the fonts are cleared.
TEST_F(AppFonts, ApplicationSetKeepsWhatTheClientAdds) {
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetApplication);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nfont, 0);
  PatternPtr request(FcNameParse(U("Client Sans")));
  // The set takes ownership of the pattern it is given, while `request` still destroys its own, so
  // a duplicate is added to avoid freeing one pattern twice.
  ASSERT_TRUE(FcFontSetAdd(set, FcPatternDuplicate(request.get())));
  ASSERT_EQ(FcConfigGetFonts(nullptr, FcSetApplication), set);
  EXPECT_EQ(set->nfont, 1);
  EXPECT_TRUE(Listed().empty()) << "the system set lists a client's pattern";
  FcConfigAppFontClear(nullptr);
  // The set is fetched again rather than read through `set`, so the test does not depend on the
  // old pointer outliving the clear.
  FcFontSet *after = FcConfigGetFonts(nullptr, FcSetApplication);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->nfont, 0);
}

// A face read with FcFreeTypeQuery answers "file" and "index" as a listed
// one does, so that a client can register it with its own font database.
TEST_F(AppFonts, QueriedFaceAnswersItsFileAndIndex) {
  const std::string font = Font("queried.ttf", "Queried Serif");
  ASSERT_TRUE(FcInit());
  int count = 0;
  PatternPtr face(FcFreeTypeQuery(U(font.c_str()), 0, nullptr, &count));
  ASSERT_NE(face.get(), nullptr);
  EXPECT_EQ(count, 1);
  FcChar8 *file = nullptr, *family = nullptr;
  // Starting from -1, a call that leaves the index unset cannot pass for face 0.
  int index = -1;
  ASSERT_EQ(FcPatternGetString(face.get(), FC_FILE, 0, &file), FcResultMatch);
  EXPECT_EQ(C(file), font);
  EXPECT_EQ(FcPatternGetInteger(face.get(), FC_INDEX, 0, &index), FcResultMatch);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(FcPatternGetString(face.get(), FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_EQ(std::string(C(family)), "Queried Serif");
  // The file is not catalogued by being read.
  EXPECT_TRUE(Listed().empty());
  // Readable after the library stops: the pattern keeps its entry.
  FcFini();
  ASSERT_EQ(FcPatternGetString(face.get(), FC_FILE, 0, &file), FcResultMatch);
  EXPECT_EQ(C(file), font);
}

TEST_F(AppFonts, QueryRunsOutOfMemoryCleanly) {
  const std::string font = Font("queried.ttf", "Queried Serif");
  ASSERT_TRUE(FcInit());
  // FreeType starts with the first query and stays: start it first.
  FcPatternDestroy(FcFreeTypeQuery(U(font.c_str()), 0, nullptr, nullptr));
  FcPattern *face = nullptr;
  // The query is repeated with a different allocation failing each time, and the check also sees a
  // run in which none failed.
  vmtest::ForEachAllocFailure(
      [&] { face = FcFreeTypeQuery(U(font.c_str()), 0, nullptr, nullptr); },
      [&](long n, bool failed) {
        FcChar8 *file = nullptr;
        if (!failed) {
          ASSERT_NE(face, nullptr) << n;
          EXPECT_EQ(FcPatternGetString(face, FC_FILE, 0, &file), FcResultMatch) << n;
        } else if (face && FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch) {
          // With memory refused, the face may be null or lack its file, but a file that is present
          // must be the right one.
          EXPECT_EQ(C(file), font) << n;
        }
        FcPatternDestroy(face);
      });
}

TEST_F(AppFonts, AddRunsOutOfMemoryCleanly) {
  const std::string font = Font("app.ttf", "App Sans");
  FcBool added = FcFalse;
  vmtest::ForEachAllocFailure([&] { added = FcConfigAppFontAddFile(nullptr, U(font.c_str())); },
                              [&](long n, bool failed) {
                                if (!failed) {
                                  EXPECT_TRUE(added) << n;
                                }
                                // Clearing after each run lets the next one add the font afresh;
                                // otherwise it would find the path already added and might not
                                // reach the same allocations.
                                FcConfigAppFontClear(nullptr);
                              });
}

}  // namespace
