#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/cache_profile.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/library_state.hh"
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

std::vector<FaceSpec> Styles(const std::string &family, const std::vector<std::string> &styles) {
  std::vector<FaceSpec> faces;
  for (const auto &s : styles) faces.push_back(Face(family, s));
  return faces;
}

// A single font and a three-face collection, loaded once so that the
// cache holds every record.
class WarmStart : public testing::Test {
 protected:
  void SetUp() override {
    single_ = home_.path("single.ttf");
    ttc_ = home_.path("three.ttc");
    ASSERT_TRUE(vmtest::WriteFont(single_, Face("Single")));
    WriteCollection(Styles("Three", {"Regular", "Bold", "Italic"}));
    platform_.Register("single", single_);
    platform_.Register("three", ttc_);
    cold_ = Load();
    ASSERT_EQ(cold_.size(), 4u);
  }
  void TearDown() override { FcFini(); }

  void WriteCollection(const std::vector<FaceSpec> &faces) {
    ASSERT_TRUE(vmtest::WriteFile(ttc_, vmtest::BuildCollection(faces)));
  }
  std::vector<CataloguedFace> Load() {
    FcFini();
    EXPECT_EQ(FcInit(), 1);
    return CatalogueFaces();
  }
  std::string Key(const std::string &path, int index) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, path.c_str(), index);
    return key;
  }
  std::string Stored(const std::string &path, int index) {
    return platform_.Get(cache_, kCacheApplication, Key(path, index));
  }

  vmtest::ScopedHome home_;
  MemoryPlatform platform_;
  std::string cache_ = home_.path("fccache.ini");
  std::string single_, ttc_;
  std::vector<CataloguedFace> cold_;
};

TEST_F(WarmStart, UnchangedFilesAreNotOpenedAtAll) {
  long opens = FcFreeTypeOpenCalls();
  long statuses = platform_.status_queries;
  long batches = platform_.status_batches;
  long queries = platform_.data_queries;
  long scans = platform_.scans;
  size_t listings = platform_.listing_sizes.size();
  long writes = platform_.data_writes;
  EXPECT_EQ(Load(), cold_);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
  EXPECT_EQ(platform_.status_queries - statuses, 2);  // one per file
  EXPECT_EQ(platform_.status_batches - batches, 1);   // all of them in one batch
  // The registration and the cache are read in one scan each: no
  // listing, no query per font or face.
  EXPECT_EQ(platform_.data_queries - queries, 0);
  EXPECT_EQ(platform_.scans - scans, 2);
  EXPECT_EQ(platform_.listing_sizes.size(), listings);
  EXPECT_EQ(platform_.data_writes, writes);
  EXPECT_TRUE(platform_.deleted.empty());
}

// A file registered twice is catalogued twice, warm as cold: each entry
// its own, so that a face index written through one pattern leaves the
// other entry as it was.
TEST_F(WarmStart, AFileRegisteredTwiceGivesTwoEntriesOfItsOwn) {
  platform_.Register("three again", ttc_);
  std::vector<CataloguedFace> cold = Load();
  ASSERT_EQ(cold.size(), 7u);
  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load(), cold);
  EXPECT_EQ(FcFreeTypeOpenCalls(), opens);
  std::vector<const FcFontEntry *> entries;
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next)
    entries.push_back(e);
  ASSERT_EQ(entries.size(), 7u);
  for (int i = 0; i < 3; i++) EXPECT_NE(entries[1 + i], entries[4 + i]);
}

TEST_F(WarmStart, FaceZeroRecordCarriesTheFaceCount) {
  std::string record = Stored(ttc_, 0);
  ASSERT_EQ(record.size(), 632u);
  const char *block = record.data() + 260;
  EXPECT_EQ(std::string(block + 96, 4), "VMfc");
  int32_t count;
  memcpy(&count, block + 100, 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(block + 104, 4), std::string(4, '\0'));
  memcpy(&count, Stored(single_, 0).data() + 260 + 100, 4);
  EXPECT_EQ(count, 1);
}

// A change between the loads, the catalogue expected after it, and the
// FreeType opens the second load makes.  A face 0 filled anew is opened
// once, which also counts the faces; a file whose face 0 does not open is
// opened once more to count them.
struct FallbackCase {
  const char *name;
  std::function<void(WarmStart &)> change;
  std::vector<std::string> ttc_styles;  // styles of the collection's records
  long opens;
  long opens_after;  // in the load after that one
  size_t remembered = 0;  // failures the cache remembers beside the faces
};

void PrintTo(const FallbackCase &c, std::ostream *out) { *out << c.name; }

class WarmStartFallback : public WarmStart, public testing::WithParamInterface<FallbackCase> {
 public:
  void EraseFaceZero() { platform_.Erase(cache_, kCacheApplication, Key(ttc_, 0)); }
  void EraseFaceOne() { platform_.Erase(cache_, kCacheApplication, Key(ttc_, 1)); }
  void DropFaceCount() {
    std::string record = Stored(ttc_, 0);
    memset(&record[260 + 96], 0, 12);
    platform_.Put(cache_, kCacheApplication, Key(ttc_, 0), record);
  }
  void Rewrite(const std::string &bytes) {
    ASSERT_TRUE(vmtest::WriteFile(ttc_, bytes));
    platform_.status_bump[ttc_] = 1;  // even within one timestamp tick
  }
  void Bump() { platform_.status_bump[ttc_] = 1; }
  void FailStatus() { platform_.status_fails.insert(ttc_); }
};

TEST_P(WarmStartFallback, CountsFacesAsBefore) {
  const FallbackCase &c = GetParam();
  c.change(*this);
  long opens = FcFreeTypeOpenCalls();
  std::vector<CataloguedFace> expected = {cold_[0]};
  for (size_t i = 0; i < c.ttc_styles.size(); i++)
    expected.push_back({ttc_, (int)i, "Three", c.ttc_styles[i]});
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(FcFreeTypeOpenCalls() - opens, c.opens);
  // The cache holds exactly the catalogued faces, each a whole record,
  // and the failures it remembers.
  std::vector<std::string> keys = platform_.Keys(cache_, kCacheApplication);
  EXPECT_EQ(keys.size(), expected.size() + c.remembered);
  for (const auto &face : expected) EXPECT_EQ(Stored(face.path, face.index).size(), 632u);
  // The load after it takes the shortcut again wherever it can.
  opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(FcFreeTypeOpenCalls() - opens, c.opens_after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WarmStartFallback,
    testing::Values(
        FallbackCase{"FaceZeroMissing",
                     [](WarmStart &t) { ((WarmStartFallback &)t).EraseFaceZero(); },
                     {"Regular", "Bold", "Italic"},
                     1,
                     0},
        FallbackCase{"FaceOneMissing",
                     [](WarmStart &t) { ((WarmStartFallback &)t).EraseFaceOne(); },
                     {"Regular", "Bold", "Italic"},
                     1,
                     0},
        FallbackCase{"FaceZeroWithoutCount",
                     [](WarmStart &t) { ((WarmStartFallback &)t).DropFaceCount(); },
                     {"Regular", "Bold", "Italic"},
                     1,
                     1},
        FallbackCase{"StatusChanged",
                     [](WarmStart &t) { ((WarmStartFallback &)t).Bump(); },
                     {"Regular", "Bold", "Italic"},
                     3,
                     0},
        FallbackCase{"StatusUnreadable",
                     [](WarmStart &t) { ((WarmStartFallback &)t).FailStatus(); },
                     {},
                     0,
                     0},
        FallbackCase{"ReplacedByGarbage",
                     [](WarmStart &t) { ((WarmStartFallback &)t).Rewrite(std::string(4096, 'g')); },
                     {},
                     2,
                     0,
                     1},
        FallbackCase{"GainedAFace",
                     [](WarmStart &t) {
                       ((WarmStartFallback &)t)
                           .Rewrite(vmtest::BuildCollection(
                               Styles("Three", {"Regular", "Bold", "Italic", "Black"})));
                     },
                     {"Regular", "Bold", "Italic", "Black"},
                     4,
                     0},
        FallbackCase{"LostAFace",
                     [](WarmStart &t) {
                       ((WarmStartFallback &)t)
                           .Rewrite(vmtest::BuildCollection(Styles("Three", {"Light", "Bold"})));
                     },
                     {"Light", "Bold"},
                     2,
                     0}),
    [](const testing::TestParamInfo<FallbackCase> &info) { return info.param.name; });

// A stored face count is outside input.  One far above the file's own is
// confirmed with FreeType at the first face that does not open, instead of
// trying every face it claims; the records stay those of the file.
TEST_F(WarmStart, StoredFaceCountAboveTheFilesIsConfirmedOnce) {
  std::string record = Stored(ttc_, 0);
  ASSERT_EQ(record.size(), 632u);
  int32_t claimed = 5000;
  memcpy(&record[260 + 100], &claimed, sizeof claimed);
  platform_.Put(cache_, kCacheApplication, Key(ttc_, 0), record);
  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load(), cold_);
  EXPECT_EQ(FcFreeTypeOpenCalls() - opens, 2);  // face 3, then the count
  EXPECT_EQ(platform_.Keys(cache_, kCacheApplication).size(), cold_.size());
}

// The failure of face 0 is remembered for the file's status with the
// file's face count, so that a warm load opens the file no more.
TEST_F(WarmStart, FileWhoseFaceZeroIsNeverCataloguedIsOpenedNoMore) {
  FaceSpec nameless;
  nameless.name_table = false;
  WriteCollection({nameless, Face("Three", "Bold"), Face("Three", "Italic")});
  platform_.status_bump[ttc_] = 1;
  std::vector<CataloguedFace> expected = {
      cold_[0], {ttc_, 1, "Three", "Bold"}, {ttc_, 2, "Three", "Italic"}};
  EXPECT_EQ(Load(), expected);
  long opens = FcFreeTypeOpenCalls();
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(FcFreeTypeOpenCalls() - opens, 0);
}

}  // namespace
