// Font files that change under the library while it reads them: swapped
// for a FIFO after the status check, truncated while a face is open.
// Each case runs in a child process, which must end normally within a
// bound: a hang or a signal is the fault.
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/library_state.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

// What the hook does to the file, and when.
struct Change {
  const char *name;
  FcFreeTypeMoment moment;
  void (*apply)(const char *path);
};

void SwapForFifo(const char *path) {
  std::string fifo = std::string(path) + ".fifo";
  if (mkfifo(fifo.c_str(), 0600) != 0 || rename(fifo.c_str(), path) != 0) abort();
}
void TruncateToZero(const char *path) {
  if (truncate(path, 0) != 0) abort();
}
void TruncateToHeader(const char *path) {
  if (truncate(path, 12) != 0) abort();
}
void TruncateToHalf(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0 || truncate(path, st.st_size / 2) != 0) abort();
}
// Rewritten in place as `cp` would: truncated, then written afresh.
void RewriteInPlace(const char *path) {
  if (!vmtest::WriteFile(path, vmtest::BuildFont(vmtest::Face("Rewritten")))) abort();
}

const Change kChanges[] = {
    {"fifo swapped in before the open", FcFreeTypeMoment::kBeforeOpen, SwapForFifo},
    {"truncated to 0 with the face open", FcFreeTypeMoment::kFaceOpen, TruncateToZero},
    {"truncated to its header with the face open", FcFreeTypeMoment::kFaceOpen, TruncateToHeader},
    {"truncated to half with the face open", FcFreeTypeMoment::kFaceOpen, TruncateToHalf},
    {"rewritten in place with the face open", FcFreeTypeMoment::kFaceOpen, RewriteInPlace},
};

const Change *active;  // the change the hook applies, once
bool applied;

void ApplyOnce(const char *path, FcFreeTypeMoment moment) {
  if (!active || applied || moment != active->moment) return;
  applied = true;
  active->apply(path);
}

// Runs `body` in a child; its exit status, or -1 when it did not end
// normally within 20 seconds (killed, or hung on the file).
int RunInChild(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int OpenDescriptors() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (readdir(dir)) count++;
  closedir(dir);
  return count;
}

class FontFileChange : public testing::TestWithParam<Change> {
 protected:
  void SetUp() override {
    active = &GetParam();
    applied = false;
    FcFreeTypeHookForTest(ApplyOnce);
    // FreeType reads the names it reports at the open; the name
    // extraction reads the others afterwards, from a file that has changed.
    vmtest::FaceSpec face;
    face.names = {vmtest::WinName(1, "Victim Sans"), vmtest::WinName(2, "Regular"),
                  vmtest::WinName(1, "Victime", 1036), vmtest::MacName(1, "Victim Mac"),
                  vmtest::WinName(4, "Victim Sans Regular")};
    ASSERT_TRUE(vmtest::WriteFile(path_, vmtest::BuildCollection({face, face})));
  }
  void TearDown() override {
    FcFreeTypeHookForTest(nullptr);
    active = nullptr;
  }

  vmtest::ScopedHome home_;
  std::string path_ = home_.path("victim.ttc");
};

TEST_P(FontFileChange, LoadEndsNormally) {
  int status = RunInChild([&] {
    vmtest::MemoryPlatform platform;
    platform.Register("Victim", path_);
    if (FcInit() != 1) return 2;
    vmtest::CatalogueFaces();  // reads every record
    FcFini();
    return applied ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << GetParam().name << ": 2 load failed, 3 the change never happened";
}

TEST_P(FontFileChange, QueryEndsNormally) {
  int status = RunInChild([&] {
    vmtest::MemoryPlatform platform;
    if (FcInit() != 1) return 2;
    int count = -1;
    FcPattern *p = FcFreeTypeQuery((const FcChar8 *)path_.c_str(), 0, nullptr, &count);
    FcPatternDestroy(p);
    FcFini();
    return applied ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << GetParam().name << ": 2 start failed, 3 the change never happened";
}

INSTANTIATE_TEST_SUITE_P(Changes, FontFileChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c; c++)
                             name += isalnum((unsigned char)*c) ? *c : '_';
                           return name;
                         });

// Anything but a regular file is refused at the descriptor, without
// blocking; every way out closes what was opened.
TEST(FontFileOpen, RefusesWhatIsNotARegularFontAndLeaksNothing) {
  vmtest::ScopedHome home;
  std::string fifo = home.path("fifo.ttf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string text = home.path("text.ttf");
  ASSERT_TRUE(vmtest::WriteFile(text, "not a font at all"));
  std::string font = home.path("good.ttf");
  ASSERT_TRUE(vmtest::WriteFont(font, vmtest::Face("Good")));
  std::string cut = home.path("cut.ttf");
  ASSERT_TRUE(vmtest::WriteFile(cut, vmtest::BuildFont(vmtest::Face("Cut")).substr(0, 40)));
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {
      {fifo, false}, {home.dir(), false}, {"/dev/null", false}, {home.path("missing"), false},
      {text, false}, {cut, false},        {font, true}};
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  int fds = OpenDescriptors();
  long live = FcAllocLive();
  for (const Case &c : cases) {
    int status = RunInChild([&] {
      FT_Face face;
      FT_Error error = FcFreeTypeOpenFace(library, c.path.c_str(), 0, &face);
      if (!error) FT_Done_Face(face);
      return error ? 1 : 0;
    });
    EXPECT_EQ(status, c.opens ? 0 : 1) << c.path;
    FT_Face face = nullptr;
    if (FcFreeTypeOpenFace(library, c.path.c_str(), 0, &face) == 0) FT_Done_Face(face);
    long count = 0;
    EXPECT_EQ(FcFreeTypeCountFaces(library, c.path.c_str(), &count) == 0, c.opens) << c.path;
    if (c.opens) {
      EXPECT_EQ(count, 1);
    }
  }
  EXPECT_EQ(OpenDescriptors(), fds);
  EXPECT_EQ(FcAllocLive(), live);
  FT_Done_FreeType(library);
}

// What a face reads through the file's window equals what FreeType reads
// from the same bytes in memory, for faces far larger than one window and
// for collections whose later faces start past it.
TEST(FontFileOpen, ReadsTheSameBytesAsFromMemory) {
  vmtest::ScopedHome home;
  auto big = [](const char *family, const char *style, uint32_t first) {
    vmtest::FaceSpec face = vmtest::Face(family, style);
    for (uint32_t c = first; c < first + 9000; c += 3) face.chars.push_back(c);
    return face;
  };
  struct Case {
    const char *name;
    std::string bytes;
    long faces;
    size_t at_least;  // bytes, so that the case spans the windows it means to
  } cases[] = {
      {"small.ttf", vmtest::BuildFont(vmtest::Face("Small")), 1, 0},
      {"big.ttf", vmtest::BuildFont(big("Big", "Bold", 0x4E00)), 1, 40000},
      {"big.ttc",
       vmtest::BuildCollection({big("First", "Regular", 0x3400), big("Second", "Italic", 0x4E00),
                                big("Third", "Bold", 0xAC00)}),
       3, 120000},
  };
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const Case &c : cases) {
    ASSERT_GE(c.bytes.size(), c.at_least) << c.name;
    std::string path = home.path(c.name);
    ASSERT_TRUE(vmtest::WriteFile(path, c.bytes));
    for (long index = 0; index < c.faces; index++) {
      FT_Face from_file = nullptr, from_memory = nullptr;
      ASSERT_EQ(FcFreeTypeOpenFace(library, path.c_str(), index, &from_file), 0) << c.name;
      ASSERT_EQ(FT_New_Memory_Face(library, (const FT_Byte *)c.bytes.data(), (FT_Long)c.bytes.size(),
                                   index, &from_memory),
                0);
      EXPECT_STREQ(from_file->family_name, from_memory->family_name) << c.name << " " << index;
      EXPECT_STREQ(from_file->style_name, from_memory->style_name) << c.name << " " << index;
      EXPECT_EQ(from_file->num_glyphs, from_memory->num_glyphs) << c.name << " " << index;
      FT_UInt glyph_file, glyph_memory;
      FT_ULong char_file = FT_Get_First_Char(from_file, &glyph_file);
      FT_ULong char_memory = FT_Get_First_Char(from_memory, &glyph_memory);
      long chars = 0;
      while (glyph_file != 0 && char_file == char_memory && glyph_file == glyph_memory) {
        chars++;
        char_file = FT_Get_Next_Char(from_file, char_file, &glyph_file);
        char_memory = FT_Get_Next_Char(from_memory, char_memory, &glyph_memory);
      }
      EXPECT_EQ(glyph_file, 0u) << c.name << " " << index << ": charmaps differ after " << chars;
      EXPECT_EQ(glyph_memory, 0u) << c.name << " " << index;
      FT_Done_Face(from_file);
      FT_Done_Face(from_memory);
    }
  }
  FT_Done_FreeType(library);
}

}  // namespace
