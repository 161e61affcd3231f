// The configuration token, rescan interval, blanks and string lists of
// the compat copy.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "support/alloc_failure.hh"
#include "support/fixture_catalogue.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "support/pattern_helpers.hh"
#include "vormask/compat.h"

namespace {

using vmtest::C;

// Reads from the list's current position to its end, copying each string out. The list is left at
// the end, so a second call needs FcStrListFirst before it, or it returns an empty vector.
std::vector<std::string> Drain(FcStrList *list) {
  std::vector<std::string> out;
  while (FcChar8 *s = FcStrListNext(list)) out.push_back(C(s));
  return out;
}

TEST(ConfigToken, StandsForTheRunningLibraryAndIgnoresOthers) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Book"}};
  FcConfig *current = FcConfigGetCurrent();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(FcInitLoadConfig(), current);
  EXPECT_EQ(FcInitLoadConfigAndFonts(), current);
  EXPECT_EQ(FcConfigReference(nullptr), current);
  EXPECT_EQ(FcConfigReference(current), current);
  // The address of a plain int serves as a pointer the library never handed out. FcConfigReference
  // must give it back as it came, and the check of the int at the end shows that neither call
  // wrote through it.
  int not_a_token = 0;
  FcConfig *foreign = (FcConfig *)&not_a_token;
  EXPECT_EQ(FcConfigReference(foreign), foreign);
  FcConfigDestroy(foreign);
  // Dropping every reference, and more, does not stop the library.
  for (int i = 0; i < 8; i++) FcConfigDestroy(i % 2 ? current : nullptr);
  EXPECT_EQ(FcConfigGetCurrent(), current);
  // A match made after the surplus destroys shows that the library still works, not merely that
  // the token keeps its value.
  vmtest::PatternPtr request(FcNameParse(vmtest::U("DejaVu Sans")));
  FcResult result;
  vmtest::PatternPtr match(FcFontMatch(current, request.get(), &result));
  EXPECT_NE(match.get(), nullptr);
  EXPECT_EQ(not_a_token, 0);
}

// Not running, the calls start the library as FcInit does; when it cannot
// start (no memory for the registration's first read) they return null.
TEST(ConfigToken, StartsTheLibraryOrReturnsNull) {
  vmtest::ScopedHome home;
  vmtest::MemoryPlatform platform;
  platform.Register("font", home.path("font.ttf"));
  // Stops the library so that the first start below begins from the stopped state.
  FcFini();
  using Start = FcConfig *(*)();
  // The casts give the two functions and the lambda one pointer type, which the braced list needs.
  for (Start start : {Start(FcInitLoadConfig), Start(FcInitLoadConfigAndFonts),
                      Start([] { return FcConfigReference(nullptr); })}) {
    FcConfig *token = start();
    EXPECT_NE(token, nullptr);
    EXPECT_EQ(token, FcConfigGetCurrent());
    FcConfigDestroy(token);
    // Stopped again, since a library still running would return its token without the start that
    // has to fail.
    FcFini();
    FcAllocFailAt(1);
    EXPECT_EQ(start(), nullptr);
    // Lifts the failure before the next start function takes its turn, which must succeed first.
    FcAllocFailAt(0);
    FcFini();
  }
}

TEST(ConfigToken, RescanIntervalStaysThirtySeconds) {
  struct Case {
    int seconds;
    FcBool accepted;
  } cases[] = {{0, FcTrue}, {30, FcTrue}, {3600, FcTrue}, {-1, FcFalse}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    // Accepting a value does not store it: 3600 returns FcTrue, yet the interval still reads 30.
    // Only the negative value is turned down.
    EXPECT_EQ(FcConfigSetRescanInterval(nullptr, c.seconds), c.accepted);
    EXPECT_EQ(FcConfigGetRescanInterval(nullptr), 30);
  }
  EXPECT_EQ(FcConfigGetBlanks(nullptr), nullptr);
}

// The pixel size follows the size at 75 dpi when the request names none.
TEST(ConfigToken, DefaultPixelSizeFollowsTheSize) {
  // A 0 in the first two columns means the property is not added. Pixels are size * 75 / 72, so 9
  // gives 9.375, and a missing size becomes 12 and gives 12.5. A pixel size in the request stays,
  // as 20 does beside size 10. Sizes -4 and NaN are left in the pattern, but their pixel size is
  // that of 12.
  struct Case {
    double size, pixel_size, want_size, want_pixel_size;
  } cases[] = {
      {0, 0, 12, 12.5}, {9, 0, 9, 9.375}, {24, 0, 24, 25},
      {10, 20, 10, 20}, {-4, 0, -4, 12.5}, {NAN, 0, NAN, 12.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    vmtest::PatternPtr p(FcPatternCreate());
    if (c.size != 0) FcPatternAddDouble(p.get(), FC_SIZE, c.size);
    if (c.pixel_size != 0) FcPatternAddDouble(p.get(), FC_PIXEL_SIZE, c.pixel_size);
    FcDefaultSubstitute(p.get());
    double size = 0, pixel_size = 0;
    ASSERT_EQ(FcPatternGetDouble(p.get(), FC_SIZE, 0, &size), FcResultMatch);
    ASSERT_EQ(FcPatternGetDouble(p.get(), FC_PIXEL_SIZE, 0, &pixel_size), FcResultMatch);
    // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
    if (isnan(c.want_size)) {
      EXPECT_TRUE(isnan(size));
    } else {
      EXPECT_EQ(size, c.want_size);
    }
    EXPECT_EQ(pixel_size, c.want_pixel_size);
  }
}

// No rules and no other root: a pattern comes back as it went in, whatever
// the font pattern beside it and the kind.
TEST(ConfigToken, SubstitutesNothingUnderNoOtherRoot) {
  vmtest::FixtureCatalogue fonts{{"DejaVu Sans", "Book"}};
  for (FcConfig *config : {(FcConfig *)nullptr, FcConfigGetCurrent()}) {
    EXPECT_EQ(FcConfigGetSysRoot(config), nullptr);
    for (FcMatchKind kind : {FcMatchPattern, FcMatchFont, FcMatchScan}) {
      SCOPED_TRACE(kind);
      vmtest::PatternPtr p(FcNameParse(vmtest::U("DejaVu Sans-12:bold")));
      // Substitution works on the pattern in place, so a copy taken beforehand is what it is
      // compared with.
      vmtest::PatternPtr before(FcPatternDuplicate(p.get()));
      vmtest::PatternPtr font(FcNameParse(vmtest::U("Other:italic")));
      EXPECT_EQ(FcConfigSubstituteWithPat(config, p.get(), font.get(), kind), FcTrue);
      EXPECT_TRUE(FcPatternEqual(p.get(), before.get()));
      EXPECT_EQ(FcConfigSubstituteWithPat(config, p.get(), nullptr, kind), FcTrue);
      EXPECT_TRUE(FcPatternEqual(p.get(), before.get()));
    }
  }
}

// The tags of a language set, walked by a list that outlives the set.
TEST(StrList, WalksACopyOfTheSet) {
  // Language tags come out sorted, whatever the order they were added in; the x- tags follow in
  // the order added. "JA" repeats "ja" in another case and adds nothing.
  struct Case {
    std::vector<std::string> added, tags;
  } cases[] = {
      {{}, {}},
      {{"fr", "en"}, {"en", "fr"}},
      {{"x-b", "ja", "x-a", "JA"}, {"ja", "x-b", "x-a"}},
  };
  for (const Case &c : cases) {
    FcLangSet *ls = FcLangSetCreate();
    for (const std::string &tag : c.added) FcLangSetAdd(ls, vmtest::U(tag.c_str()));
    FcStrSet *langs = FcLangSetGetLangs(ls);
    FcLangSetDestroy(ls);
    ASSERT_NE(langs, nullptr);
    FcStrList *list = FcStrListCreate(langs);
    // The set goes before the first read, so the list must hold what it needs by itself.
    FcStrSetDestroy(langs);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Drain(list), c.tags);
    FcStrListFirst(list);
    EXPECT_EQ(Drain(list), c.tags);
    FcStrListDone(list);
  }
  EXPECT_EQ(FcLangSetGetLangs(nullptr), nullptr);
  EXPECT_EQ(FcStrListCreate(nullptr), nullptr);
  FcStrSetDestroy(nullptr);
}

TEST(StrList, RunsOutOfMemoryCleanly) {
  // Built outside the callback, so that the failures fall only on the two calls under test.
  FcLangSet *ls = FcLangSetCreate();
  for (const char *tag : {"en", "de", "x-one", "x-two"}) FcLangSetAdd(ls, vmtest::U(tag));
  FcStrSet *langs = nullptr;
  FcStrList *list = nullptr;
  vmtest::ForEachAllocFailure(
      [&] {
        langs = FcLangSetGetLangs(ls);
        // If the set could not be made, langs is null and so is the list, so one check of the list
        // covers a failure in either call.
        list = FcStrListCreate(langs);
      },
      [&](long n, bool failed) {
        EXPECT_EQ(list == nullptr, failed) << n;
        if (list) {
          EXPECT_EQ(Drain(list), (std::vector<std::string>{"de", "en", "x-one", "x-two"})) << n;
        }
        FcStrListDone(list);
        // Needed even when the list is null: the set may have been made before the list failed.
        FcStrSetDestroy(langs);
      });
  FcLangSetDestroy(ls);
}

class FontDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *paths[] = {"/a/x.ttf", "/b/y.ttf", "/a/z.ttf", "/root.ttf", "/b/c/w.otf"};
    // Each fixture entry gets the path at its own index, so paths needs at least as many items as
    // there are fonts.
    for (size_t i = 0; i < fonts.size(); i++)
      FcStrCopyBounded(fonts.entry(i)->path, kEntryPathSize, paths[i]);
  }
  vmtest::FixtureCatalogue fonts{{"A", "Book"}, {"B", "Book"}, {"C", "Book"}, {"D", "Book"},
                                 {"E", "Book"}};
};

TEST_F(FontDirs, ListsEachFolderOnceInCatalogueOrder) {
  // "/a/z.ttf" adds nothing after "/a/x.ttf", "/root.ttf" yields "/" rather than an empty name,
  // and "/b/c" counts apart from its parent "/b".
  const std::vector<std::string> folders = {"/a", "/b", "/", "/b/c"};
  FcStrList *list = FcConfigGetFontDirs(nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Drain(list), folders);
  EXPECT_EQ(FcStrListNext(list), nullptr);
  FcStrListFirst(list);
  EXPECT_EQ(Drain(list), folders);
  FcStrListDone(list);
  // No configuration files still means a list, an empty one, not null.
  FcStrList *files = FcConfigGetConfigFiles(nullptr);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(FcStrListNext(files), nullptr);
  FcStrListDone(files);
  EXPECT_EQ(FcStrListNext(nullptr), nullptr);
  FcStrListFirst(nullptr);
  FcStrListDone(nullptr);
}

TEST_F(FontDirs, RunOutOfMemoryCleanly) {
  for (auto get : {FcConfigGetFontDirs, FcConfigGetConfigFiles}) {
    FcStrList *list = get(nullptr);
    ASSERT_NE(list, nullptr);
    // The full length without failures: 4 for the folders, 0 for the configuration files.
    size_t whole = Drain(list).size();
    FcStrListDone(list);
    vmtest::ForEachAllocFailure([&] { list = get(nullptr); },
                                [&](long n, bool failed) {
                                  if (failed) {
                                    // Running out of memory must give null, never a shortened list
                                    // that a caller would take for complete.
                                    EXPECT_EQ(list, nullptr) << n;
                                  } else {
                                    EXPECT_EQ(Drain(list).size(), whole);
                                  }
                                  FcStrListDone(list);
                                });
  }
}

}  // namespace
