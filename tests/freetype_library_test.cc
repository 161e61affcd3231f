// FreeType's large blocks within a series of faces: kept for the next face
// (at most eight), handed out only where they fit, and all freed when the
// series ends; outside a series every block goes back at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/alloc.hh"
#include "catalogue/freetype_library.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"

namespace {

TEST(FreeTypeSeries, LargeBlocksAreKeptForTheNextFaceAndFreedAtTheEnd) {
  vmtest::ScopedHome home;
  std::string path = home.path("face.ttf");
  ASSERT_TRUE(vmtest::WriteFont(path, vmtest::Face("Kept")));
  FT_Library library;
  ASSERT_EQ(FcFreeTypeStart(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  FT_Memory memory = face->memory;
  long live = FcAllocLive();

  void *block = memory->alloc(memory, 100000);
  memory->free(memory, block);
  EXPECT_EQ(FcAllocLive(), live) << "no series: freed at once";

  FcFreeTypeSeriesBegin();
  block = memory->alloc(memory, 100000);
  memory->free(memory, block);
  EXPECT_EQ(FcAllocLive(), live + 1) << "kept";
  void *again = memory->alloc(memory, 90000);
  EXPECT_EQ(again, block) << "a kept block serves a request it holds";
  EXPECT_EQ(FcAllocLive(), live + 1);
  memory->free(memory, again);
  void *large = memory->alloc(memory, 300000);
  EXPECT_NE(large, block) << "too small for the request";
  memory->free(memory, large);
  EXPECT_EQ(FcAllocLive(), live + 2);
  void *fitting = memory->alloc(memory, 70000);
  EXPECT_EQ(fitting, block) << "the smallest that holds it, not one twice its size";
  memory->free(memory, fitting);
  void *small = memory->alloc(memory, 1000);
  EXPECT_NE(small, block) << "small requests are not served from kept blocks";
  memory->free(memory, small);
  EXPECT_EQ(FcAllocLive(), live + 2);

  std::vector<void *> many;
  for (int i = 0; i < 10; i++) many.push_back(memory->alloc(memory, 500000 + i));
  for (void *b : many) memory->free(memory, b);
  EXPECT_EQ(FcAllocLive(), live + 8) << "at most eight kept";
  FcFreeTypeSeriesEnd();
  EXPECT_EQ(FcAllocLive(), live);

  FT_Done_Face(face);
  FcFreeTypeStop(library);
}

}  // namespace
