/*
 * Checks reading patterns from font files and from faces that are already open. File queries need
 * a FreeType instance in FcState(), which ScopedFreeType installs for a test and FcInit provides
 * in normal use. Fonts are built in memory, written below a temporary home and then queried by
 * path and face index. The tests also pin what a query does not do: weight and slant keep their
 * defaults, and the file name is not recorded.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "support/alloc_failure.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

// A FreeType instance installed as the library's own for one test, as
// FcInit would, without loading a catalogue.
class ScopedFreeType {
 public:
  // The old pointer is saved before it is overwritten. Failure aborts because gtest's ASSERT
  // macros cannot be used in a constructor.
  ScopedFreeType() : saved_(FcState().freetype) {
    if (FT_Init_FreeType(&library_) != 0) abort();
    FcState().freetype = library_;
  }
  // The old pointer goes back first, so the shared state does not point at a library that is being
  // freed. FT_Done_FreeType also discards faces still open on it, so a test must close its faces
  // before this runs.
  ~ScopedFreeType() {
    FcState().freetype = saved_;
    FT_Done_FreeType(library_);
  }
  FT_Library library() const { return library_; }

 private:
  FT_Library saved_;
  FT_Library library_;
};

class FreeTypeQuery : public testing::Test {
 protected:
  // EXPECT is used because ASSERT needs a function that returns void. After a failed write the
  // path is still returned, and the query that follows fails too.
  std::string Write(const std::string &name, const std::string &bytes) {
    std::string path = home_.path(name);
    EXPECT_TRUE(vmtest::WriteFile(path, bytes));
    return path;
  }
  std::string Collection() {
    return Write("three.ttc", vmtest::BuildCollection({vmtest::Face("Alpha Sans", "Regular"),
                                                       vmtest::Face("Beta Serif", "Bold"),
                                                       vmtest::Face("Gamma Mono", "Italic")}));
  }

  // Tests place the files, links and pipes they make below this home, through home_.path().
  vmtest::ScopedHome home_;
};

// The result is a copy, so it stays valid after the pattern is destroyed. A lookup that does not
// match gives "<unset>", which tells a missing name from an empty one.
std::string Family(const FcPattern *p) {
  FcChar8 *s = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch) return "<unset>";
  return (const char *)s;
}

std::string Style(const FcPattern *p) {
  FcChar8 *s = nullptr;
  if (FcPatternGetString(p, FC_STYLE, 0, &s) != FcResultMatch) return "<unset>";
  return (const char *)s;
}

TEST_F(FreeTypeQuery, EachFaceOfACollection) {
  ScopedFreeType freetype;
  const std::string path = Collection();
  struct Case {
    int id;
    const char *family;
    const char *style;
  } cases[] = {{0, "Alpha Sans", "Regular"}, {1, "Beta Serif", "Bold"}, {2, "Gamma Mono", "Italic"}};
  for (const Case &c : cases) {
    // Starting from -1 shows that the query wrote the count, here the number of faces in the whole
    // file and not the index asked for.
    int count = -1;
    FcPattern *p = FcFreeTypeQuery((const FcChar8 *)path.c_str(), c.id, nullptr, &count);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Family(p), c.family);
    EXPECT_EQ(Style(p), c.style);
    EXPECT_EQ(p->weight, 100) << "defaults, not read from the face";
    EXPECT_EQ(p->slant, 0);
    EXPECT_EQ(p->pixel_size, 12.5);
    EXPECT_EQ(p->size, 12.0);
    EXPECT_EQ(p->ref, 1);
    FcChar8 *file = nullptr;
    EXPECT_EQ(FcPatternGetString(p, FC_FILE, 0, &file), FcResultNoMatch)
        << "the file is not recorded";
    FcPatternDestroy(p);
  }
}

TEST_F(FreeTypeQuery, OpenFailuresGiveCountZero) {
  ScopedFreeType freetype;
  const std::string collection = Collection();
  const std::string garbage = Write("garbage.ttf", "not a font at all");
  // Opening a pipe with no writer would block the caller for good.
  const std::string pipe = home_.path("pipe.ttf");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string directory = home_.path("folder.ttf");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // The collection has faces 0 to 2, so index 3 is the first one past the end. Even there the
  // count is 0 and not 3, so callers cannot learn the number of faces from a failed query.
  struct Case {
    const char *what;
    std::string path;
    int id;
  } cases[] = {
      {"missing file", home_.path("missing.ttf"), 0},
      {"face past the end", collection, 3},
      {"not a font", garbage, 0},
      {"a pipe", pipe, 0},
      {"a directory", directory, 0},
  };
  for (const Case &c : cases) {
    int count = -1;
    EXPECT_EQ(FcFreeTypeQuery((const FcChar8 *)c.path.c_str(), c.id, nullptr, &count), nullptr)
        << c.what;
    EXPECT_EQ(count, 0) << c.what;
  }
  int count = -1;
  EXPECT_EQ(FcFreeTypeQuery(nullptr, 0, nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(FreeTypeQuery, ReadsAFontThroughASymbolicLink) {
  ScopedFreeType freetype;
  const std::string link = home_.path("link.ttc");
  // Collection() writes the file and returns its path, which becomes the target of the link.
  ASSERT_EQ(symlink(Collection().c_str(), link.c_str()), 0);
  int count = -1;
  FcPattern *p = FcFreeTypeQuery((const FcChar8 *)link.c_str(), 1, nullptr, &count);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Family(p), "Beta Serif");
  FcPatternDestroy(p);
}

TEST_F(FreeTypeQuery, NullCountIsNotWritten) {
  ScopedFreeType freetype;
  const std::string path = Collection();
  FcPattern *p = FcFreeTypeQuery((const FcChar8 *)path.c_str(), 1, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Family(p), "Beta Serif");
  FcPatternDestroy(p);
  EXPECT_EQ(FcFreeTypeQuery((const FcChar8 *)"/missing.ttf", 0, nullptr, nullptr), nullptr);
}

TEST_F(FreeTypeQuery, NeedsTheLibrarysFreeTypeInstance) {
  const std::string path = Collection();
  // The fixture installs no FreeType instance by itself. This stops the test early if another test
  // left one behind, since the null result below would then prove nothing.
  ASSERT_EQ(FcState().freetype, nullptr);
  int count = -1;
  EXPECT_EQ(FcFreeTypeQuery((const FcChar8 *)path.c_str(), 0, nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);

  // Between FcInit and FcFini the same file can be read.
  vmtest::MemoryPlatform platform;  // nothing registered
  ASSERT_TRUE(FcInit());
  FcPattern *p = FcFreeTypeQuery((const FcChar8 *)path.c_str(), 2, nullptr, &count);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Style(p), "Italic");
  FcPatternDestroy(p);
  // FcFini takes the instance away again, so the file that was readable a moment ago now gives no
  // pattern and a count of 0.
  FcFini();
  count = -1;
  EXPECT_EQ(FcFreeTypeQuery((const FcChar8 *)path.c_str(), 0, nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(FreeTypeQuery, FailedAllocationsLeakNothing) {
  ScopedFreeType freetype;
  const std::string path = Collection();
  int count = -1;
  FcPattern *p = nullptr;
  // The first function resets the count before a run, the second makes the query, and the third
  // judges the result. When an allocation failed, a count of 3 may come with or without a pattern;
  // only a run with no failure must return one.
  vmtest::ForEachAllocFailure(
      [&] { count = -1; },
      [&] { p = FcFreeTypeQuery((const FcChar8 *)path.c_str(), 0, nullptr, &count); },
      [&](long n, bool failed) {
        // A face whose stream could not be made reads as an open failure:
        // count 0 and no pattern.
        if (count == 0)
          EXPECT_EQ(p, nullptr) << n;
        else
          EXPECT_EQ(count, 3) << n;
        if (!failed) {
          ASSERT_NE(p, nullptr);
          EXPECT_EQ(Family(p), "Alpha Sans");
        }
        // p can be null here after a failed run, and destroying null is harmless.
        FcPatternDestroy(p);
      });
}

// Queries on a face the caller opened and keeps.
class OpenFace : public FreeTypeQuery {
 protected:
  // The caller owns the returned face and must close it with FT_Done_Face before the fixture, and
  // with it the library, goes away.
  FT_Face Open(const vmtest::FaceSpec &face_spec) {
    const std::string path = Write("face.ttf", vmtest::BuildFont(face_spec));
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(freetype_.library(), path.c_str(), 0, &face), 0);
    return face;
  }
  // As a member of the derived class this is destroyed before home_, so FreeType is shut down
  // while the font files still exist.
  ScopedFreeType freetype_;
};

TEST_F(OpenFace, QueryFaceReadsNamesOnly) {
  vmtest::FaceSpec face_spec = vmtest::Face("Delta", "Bold Italic");
  // The face is made bold, italic and weight 700 on purpose: the pattern must still show weight
  // 100 and slant 0, which proves that these are not read from the face.
  face_spec.bold = face_spec.italic = true;
  face_spec.weight_class = 700;
  FT_Face face = Open(face_spec);
  ASSERT_NE(face, nullptr);
  // The path names no real file and index 5 does not exist in this font, yet the query succeeds
  // because it works from the open face alone.
  FcPattern *p = FcFreeTypeQueryFace(face, (const FcChar8 *)"ignored", 5, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Family(p), "Delta");
  EXPECT_EQ(Style(p), "Bold Italic");
  EXPECT_NE((const char *)p->family, face->family_name) << "the pattern holds copies";
  EXPECT_EQ(p->weight, 100);
  EXPECT_EQ(p->slant, 0);
  EXPECT_EQ(p->entry, nullptr);
  FcPatternDestroy(p);
  EXPECT_STREQ(face->family_name, "Delta") << "the face stays open and usable";
  FT_Done_Face(face);
  EXPECT_EQ(FcFreeTypeQueryFace(nullptr, nullptr, 0, nullptr), nullptr);
}

TEST_F(OpenFace, NamelessFaceLeavesFieldsUnset) {
  FT_Face face = Open(vmtest::Face("Epsilon", "Regular"));
  ASSERT_NE(face, nullptr);
  // FreeType leaves the names null when a face has none.
  FT_String *family = face->family_name, *style = face->style_name;
  face->family_name = nullptr;
  face->style_name = nullptr;
  FcPattern *p = FcFreeTypeQueryFace(face, nullptr, 0, nullptr);
  // The names go back before the first ASSERT that could leave the test. FreeType owns both
  // strings and frees them with the face, so leaving the fields null would lose them.
  face->family_name = family;
  face->style_name = style;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->family, nullptr);
  EXPECT_EQ(p->style, nullptr);
  EXPECT_EQ(Family(p), "<unset>");
  FcPatternDestroy(p);
  FT_Done_Face(face);
}

TEST_F(OpenFace, QueryFaceReportsExhaustedMemory) {
  FT_Face face = Open(vmtest::Face("Zeta", "Regular"));
  ASSERT_NE(face, nullptr);
  // The failure is armed only after the face is open, so it hits the query and not the setup.
  FcAllocFailAt(1);
  FcPattern *p = FcFreeTypeQueryFace(face, nullptr, 0, nullptr);
  FcAllocFailAt(0);
  EXPECT_EQ(p, nullptr);
  FT_Done_Face(face);
}

TEST_F(OpenFace, CharIndexAnswersLikeFreeType) {
  vmtest::FaceSpec face_spec = vmtest::Face("Eta", "Regular");
  face_spec.chars = {'A', 'B', 0x20ac};
  FT_Face face = Open(face_spec);
  ASSERT_NE(face, nullptr);
  // Glyph 0 means that the font has no glyph for the character. The last two rows are the highest
  // Unicode code point and a value far outside Unicode; both must simply give 0.
  struct Case {
    FcChar32 ucs4;
    bool has_glyph;
  } cases[] = {{'A', true}, {'B', true}, {0x20ac, true}, {'Z', false}, {0x10ffff, false},
               {0xffffffffu, false}};
  for (const Case &c : cases) {
    unsigned int glyph = FcFreeTypeCharIndex(face, c.ucs4);
    EXPECT_EQ(glyph, FT_Get_Char_Index(face, c.ucs4)) << c.ucs4;
    EXPECT_EQ(glyph != 0, c.has_glyph) << c.ucs4;
  }
  // Different glyphs for two characters rule out a lookup that returns the same non-zero index for
  // everything.
  EXPECT_NE(FcFreeTypeCharIndex(face, 'A'), FcFreeTypeCharIndex(face, 'B'));
  EXPECT_EQ(FcFreeTypeCharIndex(nullptr, 'A'), 0u);
  FT_Done_Face(face);
}

}  // namespace
