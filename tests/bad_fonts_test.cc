// The committed corpus of broken fonts (tests/fonts/bad, written by
// fuzz/make_corpora): each file is queried and loaded, and must be refused
// or catalogued as the table says, without a crash or a leak.
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "support/catalogue_faces.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

// What a file gives: the count FcFreeTypeQuery reports for face 0 (0 when
// it cannot be opened) and the faces the load catalogues.
struct Outcome {
  int query_count;
  std::vector<std::string> families;
  bool operator==(const Outcome &o) const {
    return query_count == o.query_count && families == o.families;
  }
};

void PrintTo(const Outcome &o, std::ostream *out) {
  *out << "count " << o.query_count << ", faces {";
  for (const std::string &f : o.families) *out << " '" << f << "'";
  *out << " }";
}

// FreeType refuses the file: nothing is queried or catalogued.
const Outcome kRefused = {0, {}};
// FreeType opens the face but neither the name table nor FreeType gives a
// family: queried, never catalogued.
const Outcome kNoFamily = {1, {}};
// FreeType does without the broken table: catalogued as if whole.
const Outcome kWhole = {1, {"Broken Sans"}};

const std::map<std::string, Outcome> kExpected = {
    {"empty.ttf", kRefused},
    {"cut_in_offset_table.ttf", kRefused},
    {"cut_in_table_directory.ttf", kRefused},
    {"every_offset_zero.ttf", kRefused},
    {"cut_before_cmap.ttf", kRefused},
    {"cut_before_glyf.ttf", kRefused},
    {"cut_before_head.ttf", kRefused},
    {"cut_before_maxp.ttf", kNoFamily},
    {"cut_before_name.ttf", kNoFamily},
    {"cut_inside_cmap.ttf", kRefused},
    {"cut_inside_glyf.ttf", kRefused},
    {"cut_inside_head.ttf", kRefused},
    {"cut_inside_maxp.ttf", kNoFamily},
    {"cut_inside_name.ttf", kNoFamily},
    {"length_huge_cmap.ttf", kWhole},
    {"length_huge_glyf.ttf", kWhole},
    {"length_huge_head.ttf", kRefused},
    {"length_huge_maxp.ttf", kWhole},
    {"length_huge_name.ttf", kNoFamily},
    {"offset_beyond_end_cmap.ttf", kWhole},
    {"offset_beyond_end_glyf.ttf", kWhole},
    {"offset_beyond_end_head.ttf", kRefused},
    {"offset_beyond_end_maxp.ttf", kWhole},
    {"offset_beyond_end_name.ttf", kNoFamily},
    {"zero_length_cmap.ttf", kWhole},
    {"zero_length_glyf.ttf", kWhole},
    {"zero_length_head.ttf", kRefused},
    {"zero_length_maxp.ttf", kWhole},
    {"zero_length_name.ttf", kNoFamily},
    // Collections whose face count lies or whose offsets are wrong: the
    // faces that open are catalogued, the others left out.
    {"collection_count_0.ttc", kRefused},
    {"collection_count_200.ttc", kRefused},
    {"collection_count_2147483647.ttc", kRefused},
    {"collection_count_3.ttc", {3, {"Broken Pair", "Broken Pair"}}},
    {"collection_cut_after_header.ttc", kRefused},
    {"collection_second_offset_at_header.ttc", {2, {"Broken Pair"}}},
    {"collection_second_offset_beyond_end.ttc", {2, {"Broken Pair"}}},
};

std::vector<std::string> CorpusFiles(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BadFonts, EachIsRefusedOrLoadedAsDocumented) {
  const char *source = getenv("VORMASK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/tests/fonts/bad";
  std::vector<std::string> names = CorpusFiles(dir);
  ASSERT_GE(names.size(), 20u) << dir;
  for (const std::string &name : names) {
    vmtest::ScopedHome home;
    std::string path = home.path(name);
    ASSERT_TRUE(vmtest::WriteFile(path, vmtest::ReadFile(dir + "/" + name)));
    long live = FcAllocLive();
    Outcome got;
    {
      vmtest::MemoryPlatform platform;
      platform.Register("Bad", path);
      ASSERT_EQ(FcInit(), 1);
      got.query_count = -1;
      FcPattern *p = FcFreeTypeQuery((const FcChar8 *)path.c_str(), 0, nullptr, &got.query_count);
      FcPatternDestroy(p);
      for (const vmtest::CataloguedFace &face : vmtest::CatalogueFaces())
        got.families.push_back(face.family);
      FcFini();
    }
    EXPECT_EQ(FcAllocLive(), live) << name;
    auto expected = kExpected.find(name);
    if (expected == kExpected.end()) {
      ADD_FAILURE() << name << " is not in the table; it gives " << testing::PrintToString(got);
      continue;
    }
    EXPECT_EQ(got, expected->second) << name;
  }
}

}  // namespace
