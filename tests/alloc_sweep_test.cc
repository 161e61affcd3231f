// Every exported entry point that allocates, run with each of its
// allocations failing in turn (FreeType's own memory included once it
// comes from our allocator): no crash, no leak, and the documented
// failure result, after which the same call without a failure works.
// Each case records its number of failure points as the test property
// "failure_points ENTRY" (docs/reliability.md lists them).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/cache_profile.hh"
#include "catalogue/library_state.hh"
#include "support/alloc_failure.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

const FcChar8 *U(const char *s) { return (const FcChar8 *)s; }

std::string Family(const FcPattern *p) {
  FcChar8 *s = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch) return "<unset>";
  return (const char *)s;
}

// A registration of a single font and a two-face collection, loaded once
// so that the cache holds their records.
class Sweep : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vmtest::WriteFont(single_, vmtest::Face("Sweep Sans", "Bold")));
    ASSERT_TRUE(
        vmtest::WriteFile(pair_, vmtest::BuildCollection({vmtest::Face("Sweep Serif"),
                                                          vmtest::Face("Sweep Serif", "Italic")})));
    platform_.Register("single", single_);
    platform_.Register("pair", pair_);
    ASSERT_EQ(FcInit(), 1);
    whole_ = vmtest::CatalogueFaces();
    ASSERT_EQ(whole_.size(), 3u);
  }
  void TearDown() override {
    FcAllocFailAt(0);
    FcFini();
  }

  // Runs the sweep and records how many allocations it failed.
  void Run(const std::string &entry, const std::function<void()> &setup,
           const std::function<void()> &step,
           const std::function<void(long n, bool failed)> &check) {
    long points = 0;
    vmtest::ForEachAllocFailure(setup, step, [&](long n, bool failed) {
      SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failing" : " (none failed)"));
      if (failed) points++;
      check(n, failed);
    });
    RecordProperty("failure_points " + entry, (int)points);
    EXPECT_GT(points, 0) << "the entry point allocates";
  }

  FcPattern *Request() {
    FcPattern *p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, U("Sweep Serif"));
    FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ITALIC);
    return p;
  }

  vmtest::ScopedHome home_;
  vmtest::MemoryPlatform platform_;
  std::string single_ = home_.path("single.ttf");
  std::string pair_ = home_.path("pair.ttc");
  std::string cache_ = home_.path("fccache.ini");
  std::vector<vmtest::CataloguedFace> whole_;
};

// A load fails only when its first buffer cannot be had; otherwise it
// succeeds with the faces it could catalogue, in order, and the next load
// is whole.
void CheckLoad(FcBool result, const std::vector<vmtest::CataloguedFace> &whole) {
  std::vector<vmtest::CataloguedFace> faces = vmtest::CatalogueFaces();
  if (result) {
    size_t j = 0;
    for (const vmtest::CataloguedFace &face : faces) {
      while (j < whole.size() && !(whole[j] == face)) j++;
      EXPECT_LT(j, whole.size()) << face;
    }
  }
  FcFini();
  EXPECT_EQ(FcInit(), 1);
  EXPECT_EQ(vmtest::CatalogueFaces(), whole);
  FcFini();
}

TEST_F(Sweep, FcInitWarm) {
  FcBool result = 0;
  FcFini();
  Run(
      "FcInit warm", [] {}, [&] { result = FcInit(); },
      [&](long, bool) { CheckLoad(result, whole_); });
}

TEST_F(Sweep, FcInitCold) {
  FcBool result = 0;
  FcFini();
  Run(
      "FcInit cold",
      [&] {
        for (const std::string &key : platform_.Keys(cache_, kCacheApplication))
          platform_.Erase(cache_, kCacheApplication, key);
      },
      [&] { result = FcInit(); }, [&](long, bool) { CheckLoad(result, whole_); });
}

TEST_F(Sweep, FcInitReinitializeAndBringUptoDate) {
  // Warm, as each check leaves it: the library holds no FreeType instance.
  FcFini();
  ASSERT_EQ(FcInit(), 1);
  for (bool bring : {false, true}) {
    FcBool result = 0;
    Run(
        bring ? "FcInitBringUptoDate" : "FcInitReinitialize", [&] { FcState().load_time = 0; },
        [&] { result = bring ? FcInitBringUptoDate() : FcInitReinitialize(); },
        [&](long, bool) {
          // The token is made before the reload: a failure there leaves it null.
          CheckLoad(result, whole_);
          EXPECT_EQ(FcInit(), 1);
        });
  }
}

TEST_F(Sweep, FcFontMatchListSortAndConfigGetFonts) {
  FcPattern *request = Request();
  FcPattern *match = nullptr;
  FcFontSet *set = nullptr;
  Run(
      "FcFontMatch", [] {},
      [&] {
        FcResult result;
        match = FcFontMatch(nullptr, request, &result);
      },
      [&](long, bool failed) {
        if (!failed) {
          EXPECT_EQ(Family(match), "Sweep Serif");
        }
        FcPatternDestroy(match);
      });
  const char *const kListings[] = {"FcFontList", "FcFontSort", "FcConfigGetFonts"};
  for (int which = 0; which < 3; which++) {
    Run(
        kListings[which], [] {},
        [&] {
          FcResult result;
          if (which == 0) set = FcFontList(nullptr, request, nullptr);
          if (which == 1) set = FcFontSort(nullptr, request, FcFalse, nullptr, &result);
          if (which == 2) set = FcConfigGetFonts(nullptr, FcSetSystem);
        },
        [&](long, bool failed) {
          if (!failed) {
            ASSERT_NE(set, nullptr);
          }
          if (set) {
            EXPECT_LE(set->nfont, 3);
          }
          FcFontSetDestroy(set);
        });
  }
  FcPatternDestroy(request);
}

// A failed string copy leaves that one field unset and the call goes on,
// as the pattern functions document; a clean run holds every value.
bool FamilyIsWholeOrUnset(const FcPattern *p) {
  return Family(p) == "Sweep Serif" || Family(p) == "<unset>";
}

TEST_F(Sweep, FcFreeTypeQuery) {
  FcPattern *p = nullptr;
  int count = -1;
  Run(
      "FcFreeTypeQuery", [&] { count = -1; },
      [&] { p = FcFreeTypeQuery((const FcChar8 *)pair_.c_str(), 1, nullptr, &count); },
      [&](long, bool failed) {
        if (!p) {
          EXPECT_TRUE(failed);
        }
        if (count == 0) {
          EXPECT_EQ(p, nullptr) << "an open that failed";
        }
        if (p) {
          EXPECT_EQ(count, 2);
          // Refused memory may leave a name unset, never a wrong one.
          EXPECT_TRUE(FamilyIsWholeOrUnset(p)) << Family(p);
          FcChar8 *style = nullptr;
          if (FcPatternGetString(p, FC_STYLE, 0, &style) == FcResultMatch) {
            EXPECT_STREQ((const char *)style, "Italic");
          }
        }
        if (!failed) {
          EXPECT_EQ(Family(p), "Sweep Serif");
        }
        FcPatternDestroy(p);
      });
}

TEST_F(Sweep, PatternsAndNames) {
  const FcChar8 *name = U("Sweep Serif-12:italic:lang=fr|x-sweep");
  // The object registry, made on first use, lives until the process ends.
  FcPatternDestroy(FcNameParse(name));
  FcPattern *p = nullptr;
  Run(
      "FcNameParse", [] {}, [&] { p = FcNameParse(name); },
      [&](long, bool failed) {
        if (p) {
          EXPECT_TRUE(FamilyIsWholeOrUnset(p));
        }
        if (!failed) {
          EXPECT_EQ(Family(p), "Sweep Serif");
        }
        FcPatternDestroy(p);
      });
  FcPattern *src = Request();
  FcPatternAddString(src, FC_LANG, U("x-sweep"));
  Run(
      "FcPatternDuplicate", [] {}, [&] { p = FcPatternDuplicate(src); },
      [&](long, bool failed) {
        if (p) {
          EXPECT_TRUE(FamilyIsWholeOrUnset(p));
        }
        if (!failed) {
          EXPECT_TRUE(FcPatternEqual(p, src));
        }
        FcPatternDestroy(p);
      });
  FcPatternDestroy(src);
  FcBool added = 0;
  Run(
      "FcPatternAddString", [&] { p = FcPatternCreate(); },
      [&] { added = FcPatternAddString(p, FC_STYLE, U("Bold")); },
      [&](long, bool failed) {
        FcChar8 *s = nullptr;
        bool held = FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch;
        if (held) {
          EXPECT_STREQ((const char *)s, "Bold");
        }
        if (!failed) {
          EXPECT_TRUE(added && held);
        }
        FcPatternDestroy(p);
      });
}

TEST_F(Sweep, SetsAndLanguageSets) {
  FcFontSet *set = nullptr;
  FcBool added = 0;
  FcPattern *p = nullptr;
  Run(
      "FcFontSetAdd",
      [&] {
        set = FcFontSetCreate();
        p = FcPatternCreate();
      },
      [&] { added = FcFontSetAdd(set, p); },
      [&](long, bool failed) {
        EXPECT_EQ(added, !failed);
        EXPECT_EQ(set->nfont, failed ? 0 : 1);
        if (failed) FcPatternDestroy(p);
        FcFontSetDestroy(set);
      });
  FcObjectSet *os = nullptr;
  Run(
      "FcObjectSetBuild", [] {},
      [&] { os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, (char *)nullptr); },
      [&](long, bool failed) {
        EXPECT_EQ(os == nullptr, failed);
        FcObjectSetDestroy(os);
      });
  FcLangSet *ls = nullptr;
  Run(
      "FcLangSetAdd", [&] { ls = FcLangSetCreate(); },
      [&] { added = FcLangSetAdd(ls, U("x-sweep")); },
      [&](long, bool failed) {
        EXPECT_EQ(added, !failed);
        EXPECT_EQ(FcLangSetHasLang(ls, U("x-sweep")) == FcLangEqual, !failed);
        FcLangSetDestroy(ls);
      });
}

}  // namespace
