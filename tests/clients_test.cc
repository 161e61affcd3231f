// Real programs built for the fontconfig library, run on vormask through
// `vormask exec` with fonts from Debian's packages: poppler's pdftoppm and
// pdftocairo on a PDF whose fonts are not embedded, a libgd driver that
// looks fonts up by name, and a cairo driver of its toy font API.  Every
// run must load our library and never the other one.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "support/hermetic.hh"
#include "support/run_program.hh"

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu";
const char kLiberation[] = "/usr/share/fonts/truetype/liberation2";
const char kUrw[] = "/usr/share/fonts/opentype/urw-base35";

std::string Env(const char *name) {
  const char *value = getenv(name);
  return value ? value : "";
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Skips when a Debian package the test needs is absent, except in CI, where
// scripts/install-deps.sh has installed them and absence is a fault.
#define REQUIRE_FILE(path)                                                        \
  do {                                                                            \
    if (!Exists(path)) {                                                          \
      if (!Env("CI").empty()) FAIL() << "missing in CI: " << (path);              \
      GTEST_SKIP() << "not installed: " << (path);                                \
    }                                                                             \
  } while (0)

// A binary PGM, as pdftoppm -gray, the drivers, convert and gs write them.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;  // one byte per pixel, 0 black, 255 white
  bool operator==(const Picture &o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
  // Pixels darker than mid grey in rows [top, bottom).
  int InkInRows(int top, int bottom) const {
    int ink = 0;
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; y++)
      for (int x = 0; x < width; x++) ink += (unsigned char)pixels[y * width + x] < 128;
    return ink;
  }
  int Ink() const { return InkInRows(0, height); }
};

Picture ReadPgm(const std::string &path) {
  Picture p;
  std::string bytes = vmtest::ReadFile(path);
  // ghostscript writes a comment line after the magic number.
  if (bytes.compare(0, 4, "P5\n#") == 0) bytes.erase(3, bytes.find('\n', 3) - 2);
  int max = 0, used = 0;
  if (sscanf(bytes.c_str(), "P5 %d %d %d%n", &p.width, &p.height, &max, &used) != 3 ||
      max != 255 || bytes.size() != (size_t)used + 1 + (size_t)p.width * p.height) {
    ADD_FAILURE() << path << " is not a binary 8-bit PGM";
    return Picture();
  }
  p.pixels = bytes.substr(used + 1);
  return p;
}

// A PNG read as 8-bit grey.
Picture ReadPngGray(const std::string &path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return p;
  }
  image.format = PNG_FORMAT_GRAY;
  p.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, &p.pixels[0], 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return Picture();
  }
  p.width = (int)image.width;
  p.height = (int)image.height;
  return p;
}

// Each font registration lives in its own profile directory, handed to the
// programs through their environment.
struct Profile {
  std::vector<std::string> env;
};

Profile Register(const std::string &dir, const std::vector<std::string> &fonts) {
  EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
  Profile profile;
  profile.env = {"HOME=" + dir, "TEMP=" + dir, "USER_INI=" + dir + "/user.ini",
                 "XDG_CONFIG_HOME=" + dir + "/config"};
  std::vector<std::string> argv{vmtest::ToolPath(), "fonts", "add"};
  argv.insert(argv.end(), fonts.begin(), fonts.end());
  vmtest::ProgramResult r = vmtest::RunProgram(argv, profile.env);
  EXPECT_EQ(r.code, 0) << r.err;
  return profile;
}

// Runs a command under `vormask exec` with the loader's trace of the
// libraries it loads written to files in `trace_dir`.
vmtest::ProgramResult ExecTraced(const Profile &profile, const std::string &trace_dir,
                                 const std::vector<std::string> &command) {
  std::vector<std::string> argv{vmtest::ToolPath(), "exec", "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  std::vector<std::string> env = profile.env;
  env.push_back("LD_DEBUG=libs");
  env.push_back("LD_DEBUG_OUTPUT=" + trace_dir + "/ld");
  // A sanitized library needs its runtime first in the program; the
  // programs' own leaks and mismatched frees (xetex's) are not ours to
  // report.
  std::string preload = Env("VORMASK_SANITIZER_PRELOAD");
  if (!preload.empty()) {
    env.push_back("LD_PRELOAD=" + preload);
    env.push_back("ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0");
  }
  return vmtest::RunProgram(argv, env);
}

// Every fontconfig library the traced processes started is ours, and the
// loader never even tried the other one.
void ExpectLoadedOnlyOurs(const std::string &trace_dir) {
  std::string ours = RealPath(Env("VORMASK_COMPAT_DIR") + "/libfontconfig.so.1");
  std::string compat_dir = ours.substr(0, ours.rfind('/') + 1);
  int loaded = 0;
  DIR *dir = opendir(trace_dir.c_str());
  ASSERT_NE(dir, nullptr) << trace_dir;
  while (struct dirent *e = readdir(dir)) {
    if (std::string(e->d_name).compare(0, 3, "ld.") != 0) continue;
    std::string trace = vmtest::ReadFile(trace_dir + "/" + e->d_name);
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = trace.substr(start, end - start);
      size_t at = line.find('/');
      if (at == std::string::npos || !Contains(line, "libfontconfig")) continue;
      std::string path = line.substr(at);
      EXPECT_EQ(path.compare(0, compat_dir.size(), compat_dir), 0)
          << "the loader reached another fontconfig library: " << line;
      if (Contains(line, "calling init:")) {
        EXPECT_EQ(path, ours);
        loaded++;
      }
    }
  }
  closedir(dir);
  EXPECT_GT(loaded, 0) << "no process loaded " << ours;
}

// ---- pdftoppm ----------------------------------------------------------------

// One line of text and the font dictionary it is set in.
struct PdfLine {
  std::string font;  // the font dictionary, not embedded
  std::string text;
};

const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char kTimesBold[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";
const char kCourier[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
// A TrueType font named after a registered family; "#20" is a space.
const char kDejaVuSans[] =
    "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVu#20Sans /Encoding /WinAnsiEncoding "
    "/FontDescriptor << /Type /FontDescriptor /FontName /DejaVu#20Sans /Flags 32 "
    "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
    "/CapHeight 729 /StemV 80 >> >>";

constexpr int kLineHeight = 36, kFontSize = 20, kPageWidth = 360;

int PageHeight(size_t lines) { return (int)lines * kLineHeight + 12; }

// Rows of the rendered page (72 dpi: one pixel per point) that line `i`'s
// letters cover, baseline and descenders included.
void LineRows(size_t i, int *top, int *bottom) {
  int baseline_from_top = (int)(i + 1) * kLineHeight;
  *top = baseline_from_top - kFontSize;
  *bottom = baseline_from_top + kFontSize / 3;
}

// A one-page PDF with the lines one below the other, fonts not embedded.
std::string MakePdf(const std::vector<PdfLine> &lines) {
  std::string content, fonts;
  int height = PageHeight(lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    int baseline = height - (int)(i + 1) * kLineHeight;
    // A text in angle brackets is a hex string of two-byte codes.
    const std::string shown = lines[i].text[0] == '<' ? lines[i].text : "(" + lines[i].text + ")";
    content += "BT /F" + std::to_string(i) + " " + std::to_string(kFontSize) + " Tf 10 " +
               std::to_string(baseline) + " Td " + shown + " Tj ET\n";
    fonts += "/F" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
          std::to_string(height) + "] /Contents 4 0 R /Resources << /Font << " + fonts +
          ">> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  for (const PdfLine &line : lines) objects.push_back(line.font);
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// One line in each of the four kinds of font the tests cover.
const std::vector<PdfLine> &FourLines() {
  static const std::vector<PdfLine> lines = {{kHelvetica, "Helvetica regular"},
                                             {kTimesBold, "Times bold"},
                                             {kCourier, "Courier regular"},
                                             {kDejaVuSans, "DejaVu Sans as TrueType"}};
  return lines;
}

// A page rendered at 72 dpi from MakePdf(lines) has ink on every line.
void ExpectInkOnEveryLine(const Picture &page, const std::vector<PdfLine> &lines) {
  ASSERT_EQ(page.height, PageHeight(lines.size()));
  for (size_t i = 0; i < lines.size(); i++) {
    int top, bottom;
    LineRows(i, &top, &bottom);
    EXPECT_GT(page.InkInRows(top, bottom), 40) << "no ink for: " << lines[i].text;
  }
}

// Runs a poppler program under exec: it succeeds, finds its fonts and
// loads our library.
void RunPoppler(const Profile &fonts, const std::vector<std::string> &command) {
  std::string traces = vmtest::MakeTempDir("poppler");
  vmtest::ProgramResult r = ExecTraced(fonts, traces, command);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(Contains(r.err, "Couldn't find a font")) << r.err;
  ExpectLoadedOnlyOurs(traces);
  vmtest::RemoveTree(traces);
}

class Pdftoppm : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FILE(std::string("/usr/bin/pdftoppm"));
    for (const char *dir : {kDejaVu, kLiberation, kUrw}) REQUIRE_FILE(std::string(dir));
  }

  // Renders the lines under exec in `profile`, checking the run.
  Picture Render(const Profile &profile, const std::vector<PdfLine> &lines) {
    std::string dir = vmtest::MakeTempDir("render");
    EXPECT_TRUE(vmtest::WriteFile(dir + "/in.pdf", MakePdf(lines)));
    vmtest::ProgramResult r =
        ExecTraced(profile, dir, {"/usr/bin/pdftoppm", "-r", "72", "-gray", "-singlefile",
                                  dir + "/in.pdf", dir + "/out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Contains(r.err, "Couldn't find a font")) << r.err;
    ExpectLoadedOnlyOurs(dir);
    Picture picture = ReadPgm(dir + "/out.pgm");
    vmtest::RemoveTree(dir);
    return picture;
  }

  Profile Fonts(const std::string &name, const std::vector<std::string> &fonts) {
    return Register(home.path(name), fonts);
  }

  vmtest::ScopedHome home;
};

TEST_F(Pdftoppm, EveryLineOfTextHasInk) {
  const std::vector<PdfLine> &lines = FourLines();
  ExpectInkOnEveryLine(Render(Fonts("all", {kDejaVu, kLiberation, kUrw}), lines), lines);
}

// The face drawn is the one vormask chooses among all the fonts: the same
// picture as with only that file registered, and another one with only the
// face vormask would take next.
TEST_F(Pdftoppm, DrawsTheFaceVormaskChooses) {
  struct Case {
    const char *font;
    std::string chosen, next;
  } cases[] = {
      // Stand-ins: the first one catalogued wins.
      {kHelvetica, std::string(kUrw) + "/NimbusSans-Regular.otf",
       std::string(kLiberation) + "/LiberationSans-Regular.ttf"},
      // Times stands in for by its URW clone first, keeping the weight.
      {kTimesBold, std::string(kUrw) + "/NimbusRoman-Bold.otf",
       std::string(kLiberation) + "/LiberationSerif-Bold.ttf"},
      {kCourier, std::string(kUrw) + "/NimbusMonoPS-Regular.otf",
       std::string(kLiberation) + "/LiberationMono-Regular.ttf"},
      // The family itself; alone, another face of it serves.
      {kDejaVuSans, std::string(kDejaVu) + "/DejaVuSans.ttf",
       std::string(kDejaVu) + "/DejaVuSans-Bold.ttf"},
  };
  Profile all = Fonts("all", {kDejaVu, kLiberation, kUrw});
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.font);
    REQUIRE_FILE(c.chosen);
    REQUIRE_FILE(c.next);
    std::vector<PdfLine> line = {{c.font, "Sphinx of black quartz"}};
    Picture from_all = Render(all, line);
    Picture from_chosen = Render(Fonts("chosen" + std::to_string(n), {c.chosen}), line);
    Picture from_next = Render(Fonts("next" + std::to_string(n), {c.next}), line);
    n++;
    EXPECT_GT(from_all.Ink(), 40);
    EXPECT_TRUE(from_all == from_chosen) << "not drawn with " << c.chosen;
    EXPECT_GT(from_next.Ink(), 40);
    EXPECT_FALSE(from_all == from_next) << "drawn the same with " << c.next;
  }
}

// A simple font named as PDF producers write names of fonts they do not
// embed ("Arial-BoldMT"), with the flags of a symbolic or a Latin font.
std::string NamedFont(const std::string &name, int flags) {
  return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
         (flags == 4 ? std::string() : " /Encoding /WinAnsiEncoding") +
         " /FontDescriptor << /Type /FontDescriptor /FontName /" + name + " /Flags " +
         std::to_string(flags) +
         " /FontBBox [-200 -250 1100 950] /ItalicAngle 0 /Ascent 900 /Descent -210 "
         "/CapHeight 700 /StemV 80 >> >>";
}

// A CID font of the Adobe-Japan1 collection, not embedded, with two-byte
// CIDs as its codes.
const char kRyuminLight[] =
    "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 "
    "/FontDescriptor << /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 "
    "/FontBBox [-170 -331 1024 903] /ItalicAngle 0 /Ascent 859 /Descent -141 "
    "/CapHeight 709 /StemV 69 >> >>] >>";
// 日本語 in Adobe-Japan1 CIDs.
const char kJapaneseText[] = "<0CD40E8A07A0>";

const char kNotoCjk[] = "/usr/share/fonts/opentype/noto";

// The names of fonts that PDF producers leave unembedded: every line has
// ink and is drawn in the face `vormask match` names for poppler's request,
// the same picture as with only that file registered.  poppler itself
// reads Arial, Times New Roman and Courier New under their PostScript names
// as its standard fonts Helvetica, Times and Courier before it asks.
TEST_F(Pdftoppm, ProducersFontNamesDrawInTheFaceVormaskMatches) {
  REQUIRE_FILE(std::string(kNotoCjk) + "/NotoSerifCJK-Regular.ttc");
  REQUIRE_FILE(std::string("/usr/share/poppler/cidToUnicode/Adobe-Japan1"));
  struct Case {
    std::string name;  // poppler's request, as `vormask match` reads it
    std::string font;
    std::string text;
  } cases[] = {
      {"Helvetica", NamedFont("ArialMT", 32), "Arial regular"},
      {"Helvetica:bold", NamedFont("Arial-BoldMT", 32), "Arial bold"},
      {"Times", NamedFont("TimesNewRomanPSMT", 34), "Times New Roman"},
      {"Courier", NamedFont("CourierNewPSMT", 35), "Courier New"},
      {"Helvetica\\-Oblique",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >>", "Helvetica oblique"},
      {"Symbol", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", "abcdefg"},
      {"DejaVuSans\\-Bold", NamedFont("DejaVuSans-Bold", 32), "DejaVu Sans bold"},
      {"Ryumin\\-Light", kRyuminLight, kJapaneseText},
  };
  Profile all = Fonts("all", {kDejaVu, kLiberation, kUrw, kNotoCjk});
  std::vector<PdfLine> page;
  for (const Case &c : cases) page.push_back({c.font, c.text});
  ExpectInkOnEveryLine(Render(all, page), page);
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vmtest::ProgramResult match =
        vmtest::RunProgram({vmtest::ToolPath(), "match", c.name}, all.env);
    ASSERT_EQ(match.code, 0) << match.err;
    const std::string file = match.out.substr(0, match.out.find('\t'));
    const std::vector<PdfLine> line = {{c.font, c.text}};
    Picture from_all = Render(all, line);
    Picture from_file = Render(Fonts("only" + std::to_string(n++), {file}), line);
    EXPECT_GT(from_all.Ink(), 40);
    EXPECT_TRUE(from_all == from_file) << "not drawn with " << file;
  }
}

// ---- pdftocairo --------------------------------------------------------------

// The y of every glyph that pdftocairo's SVG draws with a non-empty
// outline (one <symbol> per glyph, placed by <use>).
std::multiset<int> SvgInkedGlyphRows(const std::string &svg) {
  std::set<std::string> inked;
  const std::string symbol = "<symbol overflow=\"visible\" id=\"";
  for (size_t at = svg.find(symbol); at != std::string::npos; at = svg.find(symbol, at + 1)) {
    size_t id = at + symbol.size();
    std::string name = svg.substr(id, svg.find('"', id) - id);
    size_t end = svg.find("</symbol>", id);
    size_t d = svg.find("d=\"", id);
    if (d < end && svg.compare(d, 4, "d=\"\"") != 0) inked.insert(name);
  }
  std::multiset<int> rows;
  const std::string use = "<use xlink:href=\"#";
  for (size_t at = svg.find(use); at != std::string::npos; at = svg.find(use, at + 1)) {
    size_t id = at + use.size();
    std::string name = svg.substr(id, svg.find('"', id) - id);
    size_t y = svg.find(" y=\"", id);
    if (inked.count(name) && y != std::string::npos) rows.insert(atoi(svg.c_str() + y + 4));
  }
  return rows;
}

// cairo's font backend reaches the API through libcairo.so.2; both of
// pdftocairo's outputs draw every line.
TEST(Pdftocairo, PngAndSvgHaveInkOnEveryLine) {
  for (const char *needed : {"/usr/bin/pdftocairo", kDejaVu, kLiberation, kUrw})
    REQUIRE_FILE(std::string(needed));
  vmtest::ScopedHome home;
  Profile fonts = Register(home.path("fonts"), {kDejaVu, kLiberation, kUrw});
  const std::vector<PdfLine> &lines = FourLines();
  const std::string pdf = home.path("in.pdf");
  ASSERT_TRUE(vmtest::WriteFile(pdf, MakePdf(lines)));
  struct Case {
    std::vector<std::string> command;
    std::string output;
  } cases[] = {
      {{"/usr/bin/pdftocairo", "-png", "-gray", "-r", "72", "-singlefile", pdf,
        home.path("out")},
       home.path("out.png")},
      {{"/usr/bin/pdftocairo", "-svg", pdf, home.path("out.svg")}, home.path("out.svg")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command[1]);
    RunPoppler(fonts, c.command);
    if (c.command[1] == "-png") {
      ExpectInkOnEveryLine(ReadPngGray(c.output), lines);
    } else {
      std::multiset<int> rows = SvgInkedGlyphRows(vmtest::ReadFile(c.output));
      for (size_t i = 0; i < lines.size(); i++)
        EXPECT_GE(rows.count((int)(i + 1) * kLineHeight), 8u) << "no glyphs for: " << lines[i].text;
    }
  }
}

// ---- cairo's toy font API -------------------------------------------------------

class CairoToy : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = Env("VORMASK_TEST_PROGRAMS") + "/cairo_toy";
    REQUIRE_FILE(driver);
    for (const char *dir : {kDejaVu, kLiberation, kUrw}) REQUIRE_FILE(std::string(dir));
  }

  Picture Draw(const Profile &profile, const std::string &family) {
    std::string dir = vmtest::MakeTempDir("cairo");
    vmtest::ProgramResult r =
        ExecTraced(profile, dir, {driver, dir + "/out.pgm", family, "Pack my box with jugs"});
    EXPECT_EQ(r.code, 0) << r.err;
    ExpectLoadedOnlyOurs(dir);
    Picture picture = ReadPgm(dir + "/out.pgm");
    vmtest::RemoveTree(dir);
    return picture;
  }

  vmtest::ScopedHome home;
  std::string driver;
};

// cairo_select_font_face("serif") draws with the file `vormask match
// serif` names: the same pixels as with only that file registered, and
// others than with the next serif face.
TEST_F(CairoToy, SerifDrawsTheFileVormaskMatches) {
  Profile all = Register(home.path("all"), {kDejaVu, kLiberation, kUrw});
  vmtest::ProgramResult match = vmtest::RunProgram({vmtest::ToolPath(), "match", "serif"}, all.env);
  ASSERT_EQ(match.code, 0) << match.err;
  std::vector<std::string> fields;
  for (size_t at = 0, tab; at <= match.out.size(); at = tab + 1) {
    tab = match.out.find_first_of("\t\n", at);
    if (tab == std::string::npos) tab = match.out.size();
    fields.push_back(match.out.substr(at, tab - at));
  }
  ASSERT_GE(fields.size(), 3u) << match.out;
  const std::string &file = fields[0], &family = fields[2];
  Picture from_all = Draw(all, "serif");
  Picture from_file = Draw(Register(home.path("one"), {file}), family);
  Picture other = Draw(all, "DejaVu Serif");
  EXPECT_GT(from_all.Ink(), 100);
  EXPECT_TRUE(from_all == from_file) << "not drawn with " << file;
  EXPECT_GT(other.Ink(), 100);
  EXPECT_FALSE(from_all == other) << "serif drawn as DejaVu Serif";
}

// ---- poppler's other programs -----------------------------------------------

// They import what pdftoppm imports, through libpoppler, and are taken.
TEST(Poppler, EveryProgramIsTaken) {
  vmtest::ScopedHome home;
  for (const char *program :
       {"pdftotext", "pdftops", "pdfinfo", "pdffonts", "pdftohtml", "pdfimages", "pdfseparate"}) {
    std::string path = std::string("/usr/bin/") + program;
    SCOPED_TRACE(path);
    REQUIRE_FILE(path);
    vmtest::ProgramResult r =
        vmtest::RunProgram({vmtest::ToolPath(), "exec", "--check", "--", path});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(
        Contains(r.out, "FcFontSort                   provided   imported by libpoppler.so."))
        << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("\n") + program +
                                    " can run on vormask: vormask provides the Fc functions"))
        << r.out;
  }
}

// pdftotext reads the page's text, and pdftops writes the PostScript page
// with the font found for the TrueType line supplied, both on our library.
TEST(Poppler, ProgramsRunOnVormask) {
  for (const char *needed : {"/usr/bin/pdftotext", "/usr/bin/pdftops", kDejaVu, kLiberation, kUrw})
    REQUIRE_FILE(std::string(needed));
  vmtest::ScopedHome home;
  Profile fonts = Register(home.path("fonts"), {kDejaVu, kLiberation, kUrw});
  const std::vector<PdfLine> &lines = FourLines();
  const std::string pdf = home.path("in.pdf");
  ASSERT_TRUE(vmtest::WriteFile(pdf, MakePdf(lines)));
  struct Case {
    std::vector<std::string> command;
    std::string output;               // file the program writes
    std::vector<std::string> expect;  // in it, in this order
  } cases[] = {
      {{"/usr/bin/pdftotext", "-layout", pdf, home.path("out.txt")},
       home.path("out.txt"),
       {"Helvetica regular\n", "Times bold\n", "Courier regular\n", "DejaVu Sans as TrueType\n"}},
      {{"/usr/bin/pdftops", pdf, home.path("out.ps")},
       home.path("out.ps"),
       {"%!PS-Adobe", "%%DocumentSuppliedResources:\n%%+ font DejaVu#20Sans\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command[0]);
    RunPoppler(fonts, c.command);
    std::string written = vmtest::ReadFile(c.output);
    size_t at = 0;
    for (const std::string &part : c.expect) {
      size_t found = written.find(part, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

// ---- libgd ---------------------------------------------------------------------

class Libgd : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = Env("VORMASK_TEST_PROGRAMS") + "/gd_draw";
    REQUIRE_FILE(driver);
    for (const char *dir : {kDejaVu, kLiberation, kUrw}) REQUIRE_FILE(std::string(dir));
    fonts = Register(home.path("fonts"), {kDejaVu, kLiberation, kUrw});
  }

  // Draws `text` with the font looked up by name, or opened by path.
  vmtest::ProgramResult Draw(const std::string &mode, const std::string &font,
                             const std::string &out) {
    std::string dir = vmtest::MakeTempDir("gd");
    vmtest::ProgramResult r =
        ExecTraced(fonts, dir, {driver, out, mode, font, "Pack my box with jugs"});
    ExpectLoadedOnlyOurs(dir);
    std::string ours = RealPath(Env("VORMASK_COMPAT_DIR") + "/libfontconfig.so.1");
    EXPECT_TRUE(Contains(r.err, "loaded: " + ours + "\n")) << r.err;
    vmtest::RemoveTree(dir);
    return r;
  }

  vmtest::ScopedHome home;
  std::string driver;
  Profile fonts;
};

// By name, libgd gets exactly the pixels of the file `vormask match` names
// for libgd's own request: it asks for "Helvetica" and "Courier" under
// URW's earlier names, and takes only an answer of that family.
TEST_F(Libgd, DrawsTheFileVormaskMatches) {
  const std::string kAnyFace = "*";
  struct Case {
    std::string name;
    std::string file;   // the face expected; kAnyFace: whichever, empty: none
    std::string asked = {};  // libgd's own request, where it is not `name`
  } cases[] = {
      {"Helvetica", std::string(kUrw) + "/NimbusSans-Regular.otf", "Nimbus Sans L"},
      {"Courier", std::string(kUrw) + "/NimbusMonoPS-Regular.otf", "Nimbus Mono L"},
      {"Times", std::string(kUrw) + "/NimbusRoman-Regular.otf"},
      {"Courier:bold", std::string(kUrw) + "/NimbusMonoPS-Bold.otf"},
      {"Arial:italic", std::string(kLiberation) + "/LiberationSans-Italic.ttf"},
      {"DejaVu Sans:bold", std::string(kDejaVu) + "/DejaVuSans-Bold.ttf"},
      {"Liberation Serif:italic", std::string(kLiberation) + "/LiberationSerif-Italic.ttf"},
      {"Nimbus Mono PS", std::string(kUrw) + "/NimbusMonoPS-Regular.otf"},
      // Through the alias to Courier and its first stand-in.
      {"monospace", std::string(kUrw) + "/NimbusMonoPS-Regular.otf"},
      {"sans", kAnyFace},
      {"serif", kAnyFace},
      {"No Such Family Anywhere", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vmtest::ProgramResult match = vmtest::RunProgram(
        {vmtest::ToolPath(), "match", c.asked.empty() ? c.name : c.asked}, fonts.env);
    std::string by_name = home.path("by_name.pgm"), by_path = home.path("by_path.pgm");
    unlink(by_name.c_str());
    vmtest::ProgramResult drawn = Draw("fontconfig", c.name, by_name);
    if (c.file.empty()) {
      EXPECT_EQ(match.code, 5) << match.out;
      EXPECT_EQ(drawn.code, 3);
      EXPECT_TRUE(Contains(drawn.err, "gdImageStringFT:")) << drawn.err;
      EXPECT_FALSE(Exists(by_name));
      continue;
    }
    ASSERT_EQ(match.code, 0) << match.err;
    std::string matched = match.out.substr(0, match.out.find('\t'));
    if (c.file != kAnyFace) {
      EXPECT_EQ(matched, c.file);
    }
    ASSERT_EQ(drawn.code, 0) << drawn.err;
    ASSERT_EQ(Draw("path", matched, by_path).code, 0);
    Picture a = ReadPgm(by_name), b = ReadPgm(by_path);
    EXPECT_GT(a.Ink(), 100);
    EXPECT_TRUE(a == b) << "libgd drew other pixels than with " << matched;
  }
}

// ---- ImageMagick ---------------------------------------------------------------

// convert lists the registered faces among its "System Fonts", named by
// their full names ("DejaVu Sans Bold" is DejaVu-Sans-Bold; family-style
// only for a face without one), and draws a face named so with exactly the
// pixels that its file, named by path, gives.
TEST(ImageMagick, DrawsARegisteredFaceByItsFullName) {
  const std::string convert = "/usr/bin/convert", sans = std::string(kDejaVu) + "/DejaVuSans.ttf";
  for (const std::string &needed : {convert, sans, std::string(kLiberation)}) REQUIRE_FILE(needed);
  vmtest::ScopedHome home;
  Profile fonts = Register(home.path("fonts"), {kDejaVu, kLiberation});
  std::string traces = vmtest::MakeTempDir("convert");
  vmtest::ProgramResult list = ExecTraced(fonts, traces, {convert, "-list", "font"});
  EXPECT_EQ(list.code, 0) << list.err;
  ExpectLoadedOnlyOurs(traces);
  vmtest::RemoveTree(traces);
  EXPECT_TRUE(Contains(list.out, "Path: System Fonts\n")) << list.out;
  EXPECT_TRUE(Contains(list.out, "  Font: DejaVu-Sans\n    family: DejaVu Sans\n")) << list.out;
  EXPECT_TRUE(Contains(list.out, "    glyphs: " + sans + "\n")) << list.out;

  auto draw = [&](const std::string &font) {
    std::string dir = vmtest::MakeTempDir("label");
    vmtest::ProgramResult r = ExecTraced(fonts, dir, {convert, "-font", font, "-pointsize", "24",
                                                      "-depth", "8", "label:Sphinx of quartz",
                                                      dir + "/out.pgm"});
    ExpectLoadedOnlyOurs(dir);
    Picture picture = r.code == 0 ? ReadPgm(dir + "/out.pgm") : Picture();
    vmtest::RemoveTree(dir);
    return std::make_pair(r, picture);
  };
  struct Case {
    const char *name, *file;
  } cases[] = {{"DejaVu-Sans", "DejaVuSans.ttf"},
               {"DejaVu-Sans-Bold", "DejaVuSans-Bold.ttf"},
               {"DejaVu-Serif-Italic", "DejaVuSerif-Italic.ttf"}};
  const Picture other = draw("Liberation-Serif").second;
  EXPECT_GT(other.Ink(), 100);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto by_name = draw(c.name);
    EXPECT_EQ(by_name.first.code, 0) << by_name.first.err;
    EXPECT_FALSE(Contains(by_name.first.err, "unable to read font")) << by_name.first.err;
    EXPECT_GT(by_name.second.Ink(), 100);
    const std::string file = std::string(kDejaVu) + "/" + c.file;
    EXPECT_TRUE(by_name.second == draw(file).second) << "not drawn with " << file;
    EXPECT_FALSE(by_name.second == other);
  }
  // A face with a full name is no longer listed under family-style.
  EXPECT_TRUE(Contains(draw("DejaVu-Sans-Book").first.err, "unable to read font `DejaVu-Sans-Book'"));
}

// ---- ghostscript ----------------------------------------------------------------

// gs asks the API for the folders and the outline faces at start (a
// request built from "outline", "scalable" and "variable"), reads each
// face's file, family, weight and slant, and names it as a PostScript font
// ("DejaVuSans-Bold").  A page naming that font is drawn from the
// registered file: the one registered alone and the one of a registered
// folder draw the same pixels, and without it gs substitutes its own.
TEST(Ghostscript, DrawsAFontItFindsThroughOurLibrary) {
  const std::string bold = std::string(kDejaVu) + "/DejaVuSans-Bold.ttf";
  for (const std::string &needed : {std::string("/usr/bin/gs"), bold, std::string(kLiberation)})
    REQUIRE_FILE(needed);
  vmtest::ScopedHome home;
  const std::string ps = home.path("in.ps"), copy = home.path("DejaVuSans-Bold.ttf");
  ASSERT_TRUE(vmtest::WriteFile(ps, "%!PS\n/DejaVuSans-Bold findfont 24 scalefont setfont\n"
                                    "10 20 moveto (Sphinx of quartz) show\nshowpage\n"));
  ASSERT_TRUE(vmtest::WriteFile(copy, vmtest::ReadFile(bold)));
  struct Drawn {
    vmtest::ProgramResult run;
    Picture picture;
  };
  auto draw = [&](const std::string &name, const std::vector<std::string> &fonts) {
    Profile profile = Register(home.path(name), fonts);
    const std::string traces = vmtest::MakeTempDir("gs"), out = home.path(name + ".png");
    Drawn drawn;
    drawn.run = ExecTraced(profile, traces,
                           {"/usr/bin/gs", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray",
                            "-r72", "-g300x50", "-sOutputFile=" + out, ps});
    EXPECT_EQ(drawn.run.code, 0) << drawn.run.out << drawn.run.err;
    ExpectLoadedOnlyOurs(traces);
    vmtest::RemoveTree(traces);
    drawn.picture = ReadPngGray(out);
    EXPECT_GT(drawn.picture.Ink(), 100) << name;
    return drawn;
  };
  Drawn alone = draw("alone", {copy});
  EXPECT_TRUE(Contains(alone.run.out, "Loading DejaVuSans-Bold font from " + copy + "..."))
      << alone.run.out;
  Drawn folder = draw("folder", {kDejaVu});
  EXPECT_TRUE(Contains(folder.run.out, "Loading DejaVuSans-Bold font from " + bold + "..."))
      << folder.run.out;
  EXPECT_TRUE(alone.picture == folder.picture);
  Drawn without = draw("without", {kLiberation});
  EXPECT_TRUE(Contains(without.run.out, "Substituting font Helvetica-Bold for DejaVuSans-Bold"))
      << without.run.out;
  EXPECT_FALSE(without.picture == alone.picture);
}

// ---- Qt 5 ------------------------------------------------------------------------

class Qt5 : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = Env("VORMASK_TEST_PROGRAMS") + "/qt_text";
    REQUIRE_FILE(driver);
    for (const char *dir : {kDejaVu, kLiberation}) REQUIRE_FILE(std::string(dir));
  }

  struct Drawn {
    vmtest::ProgramResult run;
    Picture picture;
  };

  Drawn Draw(const Profile &profile, const std::string &family,
             const std::string &app_font = "") {
    std::string dir = vmtest::MakeTempDir("qt");
    Drawn drawn;
    std::vector<std::string> args = {driver, dir + "/out.pgm", family, "Pack my box"};
    if (!app_font.empty()) args.push_back(app_font);
    drawn.run = ExecTraced(profile, dir, args);
    EXPECT_EQ(drawn.run.code, 0) << drawn.run.err;
    ExpectLoadedOnlyOurs(dir);
    drawn.picture = ReadPgm(dir + "/out.pgm");
    vmtest::RemoveTree(dir);
    return drawn;
  }

  vmtest::ScopedHome home;
  std::string driver;
};

// The platform plugin's font database lists the registered families (and
// Qt's own three generic names) and draws the face vormask matches.
TEST_F(Qt5, ListsTheRegisteredFamiliesAndDrawsTheMatchedFace) {
  Profile all = Register(home.path("all"), {kDejaVu, kLiberation});
  vmtest::ProgramResult list = vmtest::RunProgram({vmtest::ToolPath(), "list"}, all.env);
  ASSERT_EQ(list.code, 0) << list.err;
  Drawn drawn = Draw(all, "DejaVu Sans");
  EXPECT_TRUE(Contains(drawn.run.out, "family: DejaVu Sans\n")) << drawn.run.out;
  std::set<std::string> listed;
  for (size_t at = drawn.run.out.find("listed: "); at != std::string::npos;
       at = drawn.run.out.find("listed: ", at + 1))
    listed.insert(drawn.run.out.substr(at + 8, drawn.run.out.find('\n', at) - at - 8));
  EXPECT_TRUE(listed.count("Liberation Serif")) << drawn.run.out;
  for (const std::string &family : listed) {
    if (family == "Sans Serif" || family == "Serif" || family == "Monospace") continue;
    EXPECT_TRUE(Contains(list.out, "\t" + family + "\t")) << family << " is not registered";
  }
  Picture from_file =
      Draw(Register(home.path("one"), {std::string(kDejaVu) + "/DejaVuSans.ttf"}), "DejaVu Sans")
          .picture;
  EXPECT_GT(drawn.picture.Ink(), 100);
  EXPECT_TRUE(drawn.picture == from_file) << "not drawn with DejaVuSans.ttf";
  EXPECT_FALSE(drawn.picture == Draw(all, "Liberation Serif").picture);
}

// QFontDatabase::addApplicationFont reads the file with FcFreeTypeQuery and
// puts the face into the application set of FcConfigGetFonts; the family
// is then drawn from that file, as when it is registered.
TEST_F(Qt5, ApplicationFontIsDrawnFromItsFile) {
  const std::string serif = std::string(kLiberation) + "/LiberationSerif-Regular.ttf";
  REQUIRE_FILE(serif);
  Profile sans = Register(home.path("sans"), {std::string(kDejaVu) + "/DejaVuSans.ttf"});
  Drawn added = Draw(sans, "Liberation Serif", serif);
  EXPECT_TRUE(Contains(added.run.out, "added: Liberation Serif\n")) << added.run.out;
  EXPECT_TRUE(Contains(added.run.out, "family: Liberation Serif\n")) << added.run.out;
  Drawn registered = Draw(Register(home.path("serif"), {serif}), "Liberation Serif");
  EXPECT_GT(added.picture.Ink(), 100);
  EXPECT_TRUE(added.picture == registered.picture) << "not drawn with " << serif;
}

// ---- XeTeX ---------------------------------------------------------------------

// xetex looks a font up by family name through the API and writes the path
// of the file it got into its XDV output.  It runs without a format (-ini),
// so texlive-binaries alone is enough: the font lookup is the same.
class XeTeX : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FILE(std::string(kXetex));
    for (const char *dir : {kDejaVu, kLiberation}) REQUIRE_FILE(std::string(dir));
  }

  struct Typeset {
    vmtest::ProgramResult run;
    std::string xdv;
  };

  // Sets one line in the font `name` (XeTeX's font syntax).
  Typeset Run(const Profile &profile, const std::string &name) {
    std::string dir = vmtest::MakeTempDir("xetex");
    EXPECT_TRUE(vmtest::WriteFile(dir + "/doc.tex", "\\hsize=300pt \\font\\x=\"" + name +
                                                        "\" \\x\nSphinx of black quartz.\n"
                                                        "\\end\n"));
    Typeset typeset;
    typeset.run = ExecTraced(profile, dir,
                             {kXetex, "-ini", "-no-pdf", "-interaction=nonstopmode",
                              "-output-directory=" + dir, dir + "/doc.tex"});
    ExpectLoadedOnlyOurs(dir);
    if (Exists(dir + "/doc.xdv")) typeset.xdv = vmtest::ReadFile(dir + "/doc.xdv");
    vmtest::RemoveTree(dir);
    return typeset;
  }

  static constexpr const char *kXetex = "/usr/bin/xetex";
  vmtest::ScopedHome home;
};

// The face xetex sets is the catalogue's: the file `vormask match` names
// for the family, the family's bold face for XeTeX's "/B", and nothing at
// all for a family that no registered face has.
TEST_F(XeTeX, SetsTheFaceOfTheCatalogue) {
  Profile all = Register(home.path("all"), {kDejaVu, kLiberation});
  Profile liberation = Register(home.path("liberation"), {kLiberation});
  vmtest::ProgramResult match =
      vmtest::RunProgram({vmtest::ToolPath(), "match", "DejaVu Serif"}, all.env);
  ASSERT_EQ(match.code, 0) << match.err;
  const std::string matched = match.out.substr(0, match.out.find('\t'));
  EXPECT_EQ(matched, std::string(kDejaVu) + "/DejaVuSerif.ttf");
  struct Case {
    const Profile *profile;
    std::string name;
    std::string file;  // the file set; empty: "not loadable"
  } cases[] = {
      {&all, "DejaVu Serif", matched},
      {&all, "DejaVu Serif/B", std::string(kDejaVu) + "/DejaVuSerif-Bold.ttf"},
      {&all, "Liberation Mono", std::string(kLiberation) + "/LiberationMono-Regular.ttf"},
      {&all, "No Such Face", ""},
      {&liberation, "DejaVu Serif", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Typeset typeset = Run(*c.profile, c.name);
    if (c.file.empty()) {
      EXPECT_EQ(typeset.run.code, 1) << typeset.run.out;
      EXPECT_TRUE(Contains(typeset.run.out, "! Font \\x=\"" + c.name + "\" not loadable"))
          << typeset.run.out;
      EXPECT_FALSE(Contains(typeset.xdv, ".ttf")) << typeset.xdv;
      continue;
    }
    EXPECT_EQ(typeset.run.code, 0) << typeset.run.out << typeset.run.err;
    EXPECT_TRUE(Contains(typeset.xdv, c.file)) << typeset.run.out;
  }
}

// ---- rxvt-unicode ----------------------------------------------------------------

// A virtual X server on a display it picks itself, stopped when this goes.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
            "640x480x24", (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display's number once it accepts clients.
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string &display() const { return display_; }

  static constexpr const char *kXvfb = "/usr/bin/Xvfb";

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Debian's urxvt is set-group-ID (utmp), so the loader would not let
// vormask stand in for its library and `exec` refuses it.  The test runs a
// copy without that bit: the same program, less its utmp entries.
class Urxvt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *needed : {kUrxvt, XServer::kXvfb, kDejaVu, kLiberation})
      REQUIRE_FILE(std::string(needed));
    copy = home.path("urxvt");
    ASSERT_TRUE(vmtest::WriteFile(copy, vmtest::ReadFile(kUrxvt)));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  }

  // Opens a terminal in `font` whose command writes the font files urxvt
  // has mapped: FreeType maps the files of the faces it opens.
  vmtest::ProgramResult Open(const XServer &x, Profile profile, const std::string &font,
                             std::set<std::string> *mapped) {
    std::string dir = vmtest::MakeTempDir("urxvt");
    profile.env.push_back("DISPLAY=" + x.display());
    vmtest::ProgramResult r =
        ExecTraced(profile, dir,
                   {copy, "-fn", "xft:" + font, "-e", "/bin/sh", "-c",
                    "grep -o '/[^ ]*\\.[ot]t[fc]$' /proc/$PPID/maps > " + dir + "/mapped"});
    ExpectLoadedOnlyOurs(dir);
    std::string lines = Exists(dir + "/mapped") ? vmtest::ReadFile(dir + "/mapped") : "";
    for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
         start = end + 1)
      mapped->insert(lines.substr(start, end - start));
    vmtest::RemoveTree(dir);
    return r;
  }

  static constexpr const char *kUrxvt = "/usr/bin/urxvt";
  vmtest::ScopedHome home;
  std::string copy;
};

TEST_F(Urxvt, TheInstalledProgramIsRefused) {
  vmtest::ProgramResult r =
      vmtest::RunProgram({vmtest::ToolPath(), "exec", "--check", "--", kUrxvt});
  EXPECT_EQ(r.code, 125);
  EXPECT_TRUE(Contains(r.err, "is set-user-ID or set-group-ID")) << r.err;
  r = vmtest::RunProgram({vmtest::ToolPath(), "exec", "--check", "--", copy});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "FcNameUnparse                provided   imported by libXft.so.2"))
      << r.out;
}

// The terminal opens the file `vormask match` names for its font; a name
// no registered face has ends it with urxvt's own complaint.
TEST_F(Urxvt, OpensTheFileVormaskMatches) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Profile all = Register(home.path("all"), {kDejaVu, kLiberation});
  Profile liberation = Register(home.path("liberation"), {kLiberation});
  struct Case {
    const Profile *profile;
    std::string font;
    bool opens;
  } cases[] = {
      {&all, "DejaVu Sans Mono", true},         {&all, "DejaVu Sans Mono:bold", true},
      {&all, "Liberation Mono", true},          {&all, "No Such Face", false},
      {&liberation, "DejaVu Sans Mono", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.font);
    std::set<std::string> mapped;
    vmtest::ProgramResult r = Open(x, *c.profile, c.font, &mapped);
    if (!c.opens) {
      EXPECT_NE(r.code, 0);
      EXPECT_TRUE(Contains(r.err, "unable to load base fontset")) << r.err;
      EXPECT_TRUE(mapped.empty());
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.err;
    vmtest::ProgramResult match =
        vmtest::RunProgram({vmtest::ToolPath(), "match", c.font}, c.profile->env);
    ASSERT_EQ(match.code, 0) << match.err;
    EXPECT_EQ(mapped, std::set<std::string>{match.out.substr(0, match.out.find('\t'))});
  }
}

// ---- Tk ----------------------------------------------------------------------

// wish writes the family Tk found for a font, the line spacing of that
// font at 12 and at 24 points, and the font files it has mapped: FreeType
// maps the files of the faces it opens.
const char kTkScript[] = R"(set family [lindex $argv 0]
font create small -family $family -size 12
font create large -family $family -size 24
label .l -text Hello -font large
pack .l
update
puts "family=[font actual small -family]"
puts "linespace=[font metrics small -linespace] [font metrics large -linespace]"
set maps [open /proc/[pid]/maps]
foreach line [split [read $maps] \n] {
  if {[regexp {(/\S+\.[ot]t[fc])$} $line -> file]} { set files($file) 1 }
}
foreach file [array names files] { puts "mapped=$file" }
exit
)";

const char kWish[] = "/usr/bin/wish8.6";

// Tk sorts the faces for each font and prepares every one with
// FcFontRenderPrepare; Xft leaves the pixel size to FcDefaultSubstitute.
// So wish draws with the family vormask matches, at the size asked for.
TEST(Tk, DrawsTheMatchedFamilyAtTheSizeAskedFor) {
  for (const char *needed : {kWish, XServer::kXvfb, kDejaVu, kLiberation})
    REQUIRE_FILE(std::string(needed));
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  vmtest::ScopedHome home;
  Profile all = Register(home.path("all"), {kDejaVu, kLiberation});
  Profile liberation = Register(home.path("liberation"), {kLiberation});
  std::string script = home.path("fonts.tcl");
  ASSERT_TRUE(vmtest::WriteFile(script, kTkScript));
  struct Case {
    const Profile *profile;
    std::string family;
    bool found;  // Tk's font has the family asked for
  } cases[] = {
      {&all, "DejaVu Sans", true},
      {&all, "Liberation Serif", true},
      {&liberation, "DejaVu Sans", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.family);
    Profile profile = *c.profile;
    profile.env.push_back("DISPLAY=" + x.display());
    std::string dir = vmtest::MakeTempDir("tk");
    vmtest::ProgramResult r = ExecTraced(profile, dir, {kWish, script, c.family});
    ExpectLoadedOnlyOurs(dir);
    vmtest::RemoveTree(dir);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Contains(r.out, "family=" + c.family + "\n"), c.found) << r.out;
    int small = 0, large = 0;
    ASSERT_TRUE(Contains(r.out, "linespace=")) << r.out;
    sscanf(r.out.c_str() + r.out.find("linespace="), "linespace=%d %d", &small, &large);
    EXPECT_GT(small, 0) << r.out;
    EXPECT_GE(large, 2 * small - 2) << r.out;
    if (!c.found) {
      // A face of the sort's: vormask match names none for the family.
      EXPECT_TRUE(Contains(r.out, "mapped=" + std::string(kLiberation))) << r.out;
      EXPECT_FALSE(Contains(r.out, "/dejavu/")) << r.out;
      continue;
    }
    vmtest::ProgramResult match =
        vmtest::RunProgram({vmtest::ToolPath(), "match", c.family}, c.profile->env);
    ASSERT_EQ(match.code, 0) << match.err;
    std::string file = match.out.substr(0, match.out.find('\t'));
    EXPECT_TRUE(Contains(r.out, "mapped=" + file + "\n")) << file << "\n" << r.out;
  }
}

// ---- programs that need more than vormask offers ----------------------------

// The check reads the plugins that Qt and graphviz load with dlopen and
// names them.  A Qt program needs its platform plugin to start; graphviz
// goes on without a renderer whose plugin cannot load (pango's), so the
// functions only that plugin needs are named without refusing dot.
TEST(ClientCheck, ReadsThePluginsKnownLibrariesLoad) {
  vmtest::ScopedHome home;
  const std::string platforms = "/usr/lib/" VORMASK_TEST_MULTIARCH "/qt5/plugins/platforms/";
  const std::string graphviz = "/usr/lib/" VORMASK_TEST_MULTIARCH "/graphviz/";
  const std::string by_qt = ", a plugin that libQt5Gui.so.5 loads with dlopen)\n";
  const std::string by_gvc = ", a plugin that libgvc.so.6 loads with dlopen)\n";
  struct Case {
    std::string program;
    std::vector<std::string> parts;
  } cases[] = {
      {Env("VORMASK_TEST_PROGRAMS") + "/qt_text",
       {"  (read " + platforms + "libqoffscreen.so" + by_qt,
        "  (read " + platforms + "libqxcb.so" + by_qt,
        "FcPatternGetCharSet          provided   imported by ", "libQt5XcbQpa.so.5",
        "\nqt_text can run on vormask"}},
      {"/usr/bin/dot",
       {"  (read " + graphviz + "libgvplugin_pango.so.6" + by_gvc,
        "FcFontSetSort                MISSING    imported by libpangoft2-1.0.so.0\n",
        "  (without FcFontSetList, ",
        "the plugins that need them will not load; dot runs without them)\n",
        "\ndot can run on vormask"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    REQUIRE_FILE(c.program);
    vmtest::ProgramResult r =
        vmtest::RunProgram({vmtest::ToolPath(), "exec", "--check", "--", c.program});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    for (const std::string &part : c.parts)
      EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
  }
}

TEST(ClientCheck, RefusesProgramsNeedingMoreAndNamesTheFunctions) {
  vmtest::ScopedHome home;
  struct Case {
    std::string program;
    std::string verdict;           // start of the verdict line
    std::vector<std::string> also;  // further parts of the report
  } cases[] = {
      {Env("VORMASK_TEST_PROGRAMS") + "/pango_client", "pango_client needs FcFontSetList, ",
       {"FcFontSetSort                MISSING    imported by libpangoft2-1.0.so.0",
        "FcWeightToOpenTypeDouble", "which vormask does not provide (imported by "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    REQUIRE_FILE(c.program);
    vmtest::ProgramResult r =
        vmtest::RunProgram({vmtest::ToolPath(), "exec", "--check", "--", c.program});
    EXPECT_EQ(r.code, 125) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\n" + c.verdict)) << r.out;
    for (const std::string &part : c.also) EXPECT_TRUE(Contains(r.out, part)) << r.out;
    // Without --check it refuses the same way and does not start it.
    r = vmtest::RunProgram({vmtest::ToolPath(), "exec", "--", c.program, "--help"});
    EXPECT_EQ(r.code, 125);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "vormask: " + c.verdict)) << r.err;
  }
}

}  // namespace
