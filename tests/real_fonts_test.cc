// Matching and sorting on a real Linux font set: the files of Debian's font
// packages registered as a user would, and requests as people type them
// and as programs build them, each with the face a person expects.  The
// examples of docs/matching.md are among them.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hermetic.hh"
#include "support/run_program.hh"
#include "vormask/fontconfig.h"

namespace {

// The packages whose files are registered, as on a desktop with them.
const char *const kPackages[] = {
    "fonts-dejavu-core",    "fonts-dejavu-extra", "fonts-liberation",   "fonts-liberation2",
    "fonts-urw-base35",     "fonts-noto-core",    "fonts-noto-cjk",     "fonts-freefont-ttf",
    "fonts-ipafont-gothic", "fonts-nanum",        "fonts-arphic-uming",
};

// Compares the exact end of the path, case included, so "/x/A.ttf" passes while "/x/A.TTF" and
// "/x/A.ttf.gz" do not. The directories and documentation that a package listing also holds drop
// out here unless their names carry one of these endings.
bool IsFontFile(const std::string &path) {
  for (const char *ending : {".ttf", ".ttc", ".otf", ".pfb", ".t1"}) {
    // Made a std::string because both the length and the comparison need it, and the endings
    // differ in length: four characters for ".ttf", three for ".t1".
    const std::string e = ending;
    // The size test comes first because the subtraction is unsigned: a path shorter than the
    // ending would wrap to a huge offset and compare would throw. Being strict, it also turns down
    // a path that is nothing but the ending.
    if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
      return true;
  }
  return false;
}

// The font files a package installed, or none when it is not installed.
std::vector<std::string> PackageFonts(const char *package) {
  std::vector<std::string> fonts;
  // The shell splits this string, so the package name must be a plain word, as the entries of
  // kPackages are. Error output is dropped and the exit status is not looked at: a package that
  // dpkg-query does not know simply lists no files, which SetUpTestSuite takes as missing.
  const std::string command = std::string("dpkg-query -L ") + package + " 2>/dev/null";
  FILE *listing = popen(command.c_str(), "r");
  if (!listing) return fonts;
  char line[4096];
  while (fgets(line, sizeof line, listing)) {
    std::string path = line;
    // fgets keeps the newline, and with it in place no path would end in a font ending. The test
    // on the last character also leaves a final line without a newline whole.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (IsFontFile(path)) fonts.push_back(path);
  }
  pclose(listing);
  return fonts;
}

// How a request is made: parsed from a name as a user types it, or with
// typed values as a program sets them; both then get the two substitutes.
enum Made { kName, kTyped };

// One request and the face it must give. MakeRequest reads weight, slant and lang only for kTyped,
// so a kName row that needs a style says it inside the name, as "sans:bold" does. A null family
// must come with a null style, and a set family with a set style.
struct Case {
  Made made;
  const char *request;  // the name, or the typed family
  int weight;           // typed only; -1 leaves it unset
  int slant;
  const char *lang;    // typed only; null leaves it unset
  const char *family;  // the expected face; null: no match (sort: see below)
  const char *style;
};

// Zero could not mark an unset field, since it is a real value in fontconfig: FC_SLANT_ROMAN is 0.
constexpr int kUnset = -1;

// Each row is checked twice, against the match and against the first font of the sort. A row with
// a null family expects no match, and its sort result then comes from kFallbacks by language, so a
// new language in such a row needs an entry there too.
const Case kCases[] = {
    // Names people type.
    {kName, "DejaVu Sans", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kName, "DejaVu Sans:bold", kUnset, kUnset, nullptr, "DejaVu Sans", "Bold"},
    {kName, "DejaVu Sans:italic", kUnset, kUnset, nullptr, "DejaVu Sans", "Oblique"},
    {kName, "DejaVu Sans:bold:italic", kUnset, kUnset, nullptr, "DejaVu Sans", "Bold Oblique"},
    {kName, "DejaVu Sans Mono:italic", kUnset, kUnset, nullptr, "DejaVu Sans Mono", "Oblique"},
    {kName, "DejaVu Sans:light", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kName, "DejaVu Serif:bold", kUnset, kUnset, nullptr, "DejaVu Serif", "Bold"},
    {kName, "sans", kUnset, kUnset, nullptr, "Nimbus Sans", "Regular"},
    {kName, "sans:bold", kUnset, kUnset, nullptr, "Nimbus Sans", "Bold"},
    {kName, "serif", kUnset, kUnset, nullptr, "Liberation Serif", "Regular"},
    {kName, "serif:bold", kUnset, kUnset, nullptr, "Liberation Serif", "Bold"},
    {kName, "monospace", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Regular"},
    {kName, "monospace:bold", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Bold"},
    {kName, "sans:mono", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Regular"},
    {kName, "Arial", kUnset, kUnset, nullptr, "Liberation Sans", "Regular"},
    {kName, "Arial:bold", kUnset, kUnset, nullptr, "Liberation Sans", "Bold"},
    {kName, "Arial:italic", kUnset, kUnset, nullptr, "Liberation Sans", "Italic"},
    {kName, "Arial Narrow", kUnset, kUnset, nullptr, "Liberation Sans Narrow", "Regular"},
    {kName, "Helvetica", kUnset, kUnset, nullptr, "Nimbus Sans", "Regular"},
    {kName, "Helvetica:italic", kUnset, kUnset, nullptr, "Nimbus Sans", "Italic"},
    // URW's earlier names find the renamed fonts and answer under the name
    // asked, which is only ever given to the very family renamed.
    {kName, "Nimbus Sans L", kUnset, kUnset, nullptr, "Nimbus Sans L", "Regular"},
    {kName, "Times", kUnset, kUnset, nullptr, "Nimbus Roman", "Regular"},
    {kName, "Times New Roman", kUnset, kUnset, nullptr, "Liberation Serif", "Regular"},
    {kName, "Times New Roman:bold:italic", kUnset, kUnset, nullptr, "Liberation Serif",
     "Bold Italic"},
    {kName, "Courier", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Regular"},
    {kName, "Courier:bold", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Bold"},
    {kName, "Nimbus Mono L", kUnset, kUnset, nullptr, "Nimbus Mono L", "Regular"},
    {kName, "Courier New", kUnset, kUnset, nullptr, "Liberation Mono", "Regular"},
    {kName, "Georgia", kUnset, kUnset, nullptr, "DejaVu Serif", "Book"},
    {kName, "Cambria", kUnset, kUnset, nullptr, "DejaVu Serif", "Book"},
    {kName, "Verdana", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kName, "Tahoma:bold", kUnset, kUnset, nullptr, "DejaVu Sans", "Bold"},
    {kName, "Calibri", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kName, "Consolas", kUnset, kUnset, nullptr, "DejaVu Sans Mono", "Book"},
    {kName, "Palatino", kUnset, kUnset, nullptr, "P052", "Roman"},
    {kName, "Palatino:bold:italic", kUnset, kUnset, nullptr, "P052", "Bold Italic"},
    {kName, "New Century Schoolbook", kUnset, kUnset, nullptr, "C059", "Roman"},
    {kName, "Avant Garde", kUnset, kUnset, nullptr, "URW Gothic", "Book"},
    {kName, "Zapf Chancery", kUnset, kUnset, nullptr, "Z003", "Medium Italic"},
    {kName, "cursive", kUnset, kUnset, nullptr, "Z003", "Medium Italic"},
    {kName, "Symbol", kUnset, kUnset, nullptr, "Standard Symbols PS", "Regular"},
    {kName, "Dingbats", kUnset, kUnset, nullptr, "Dingbats", "Regular"},
    {kName, "Zapf Dingbats", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kName, "math", kUnset, kUnset, nullptr, "DejaVu Math TeX Gyre", "Regular"},
    {kName, "Liberation Sans:style=Bold", kUnset, kUnset, nullptr, "Liberation Sans", "Bold"},
    {kName, "Liberation Serif:style=Italic", kUnset, kUnset, nullptr, "Liberation Serif", "Italic"},
    {kName, "DejaVu Sans:style=Bold Oblique", kUnset, kUnset, nullptr, "DejaVu Sans",
     "Bold Oblique"},
    {kName, "Noto Sans:bold", kUnset, kUnset, nullptr, "Noto Sans", "Bold"},
    {kName, "FreeSerif:italic", kUnset, kUnset, nullptr, "FreeSerif", "Italic"},
    {kName, "MS Gothic", kUnset, kUnset, nullptr, "Noto Sans CJK JP", "Regular"},
    {kName, "MS Mincho", kUnset, kUnset, nullptr, "Noto Serif CJK JP", "Regular"},
    {kName, "SimSun", kUnset, kUnset, nullptr, "Noto Serif CJK SC", "Regular"},
    {kName, "PMingLiU", kUnset, kUnset, nullptr, "Noto Serif CJK TC", "Regular"},
    {kName, "Malgun Gothic", kUnset, kUnset, nullptr, "Noto Sans CJK KR", "Regular"},
    {kName, "Batang", kUnset, kUnset, nullptr, "Noto Serif CJK KR", "Regular"},
    {kName, "IPAGothic", kUnset, kUnset, nullptr, "IPAGothic", "Regular"},
    {kName, "NanumGothic:bold", kUnset, kUnset, nullptr, "NanumGothic", "Bold"},
    {kName, "Times New Roman:bold", kUnset, kUnset, nullptr, "Liberation Serif", "Bold"},
    {kName, "Liberation:bold", kUnset, kUnset, nullptr, "Liberation Mono", "Bold"},
    {kName, "Fantasy", kUnset, kUnset, nullptr, nullptr, nullptr},
    {kName, "No Such Family", kUnset, kUnset, nullptr, nullptr, nullptr},

    // Requests as programs build them: PDF and PostScript names as poppler
    // passes them on, libgd's rewritten names, typed weights and slants.
    {kTyped, "Nimbus Sans L", FC_WEIGHT_BOLD, kUnset, nullptr, "Nimbus Sans L", "Bold"},
    {kTyped, "Nimbus Mono L", kUnset, FC_SLANT_ITALIC, nullptr, "Nimbus Mono L", "Italic"},
    {kTyped, "Nimbus Roman No9 L", kUnset, kUnset, nullptr, "Nimbus Roman No9 L", "Regular"},
    {kTyped, "DejaVu Sans", FC_WEIGHT_LIGHT, FC_SLANT_ITALIC, nullptr, "DejaVu Sans", "Oblique"},
    {kTyped, "DejaVuSans", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kTyped, "DejaVuSans", FC_WEIGHT_BOLD, kUnset, nullptr, "DejaVu Sans", "Bold"},
    {kTyped, "DejaVuSans-Bold", kUnset, kUnset, nullptr, "DejaVu Sans", "Bold"},
    {kTyped, "ABCDEF+DejaVuSans", kUnset, kUnset, nullptr, "DejaVu Sans", "Book"},
    {kTyped, "ABCDEF+DejaVuSansMono-BoldOblique", kUnset, kUnset, nullptr, "DejaVu Sans Mono",
     "Bold Oblique"},
    {kTyped, "ArialMT", kUnset, kUnset, nullptr, "Liberation Sans", "Regular"},
    {kTyped, "Arial-BoldMT", kUnset, kUnset, nullptr, "Liberation Sans", "Bold"},
    {kTyped, "Arial-ItalicMT", kUnset, kUnset, nullptr, "Liberation Sans", "Italic"},
    {kTyped, "Arial,Bold", kUnset, kUnset, nullptr, "Liberation Sans", "Bold"},
    {kTyped, "Arial,BoldItalic", kUnset, kUnset, nullptr, "Liberation Sans", "Bold Italic"},
    {kTyped, "TimesNewRomanPSMT", kUnset, kUnset, nullptr, "Liberation Serif", "Regular"},
    {kTyped, "TimesNewRomanPS", FC_WEIGHT_BOLD, kUnset, nullptr, "Liberation Serif", "Bold"},
    {kTyped, "TimesNewRomanPS-BoldItalicMT", kUnset, kUnset, nullptr, "Liberation Serif",
     "Bold Italic"},
    {kTyped, "CourierNewPSMT", kUnset, kUnset, nullptr, "Liberation Mono", "Regular"},
    {kTyped, "CourierNewPS-BoldMT", kUnset, kUnset, nullptr, "Liberation Mono", "Bold"},
    {kTyped, "Helvetica-Oblique", kUnset, kUnset, nullptr, "Nimbus Sans", "Italic"},
    {kTyped, "Helvetica-Bold", kUnset, kUnset, nullptr, "Nimbus Sans", "Bold"},
    {kTyped, "Times-Roman", kUnset, kUnset, nullptr, "Nimbus Roman", "Regular"},
    {kTyped, "Times-BoldItalic", kUnset, kUnset, nullptr, "Nimbus Roman", "Bold Italic"},
    {kTyped, "Courier-Oblique", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Italic"},
    {kTyped, "NimbusMonoPS", kUnset, kUnset, nullptr, "Nimbus Mono PS", "Regular"},
    {kTyped, "Georgia,Bold", kUnset, kUnset, nullptr, "DejaVu Serif", "Bold"},
    {kTyped, "Verdana-Italic", kUnset, kUnset, nullptr, "DejaVu Sans", "Oblique"},
    {kTyped, "Calibri-Bold", kUnset, kUnset, nullptr, "DejaVu Sans", "Bold"},
    {kTyped, "MS-Gothic", kUnset, kUnset, nullptr, "Noto Sans CJK JP", "Regular"},
    {kTyped, "MS-Mincho", kUnset, kUnset, nullptr, "Noto Serif CJK JP", "Regular"},
    {kTyped, "Ryumin-Light", kUnset, kUnset, nullptr, "Noto Serif CJK JP", "Regular"},
    {kTyped, "HeiseiMin-W3", kUnset, kUnset, nullptr, "Noto Serif CJK JP", "Regular"},
    {kTyped, "KozMinPr6N-Regular", kUnset, kUnset, nullptr, "Noto Serif CJK JP", "Regular"},
    {kTyped, "GothicBBB-Medium", kUnset, kUnset, nullptr, "Noto Sans CJK JP", "Regular"},
    {kTyped, "STSong-Light", kUnset, kUnset, nullptr, "Noto Serif CJK SC", "Regular"},
    {kTyped, "MSung-Light", kUnset, kUnset, nullptr, "Noto Serif CJK TC", "Regular"},
    {kTyped, "HYSMyeongJo-Medium", kUnset, kUnset, nullptr, "Noto Serif CJK KR", "Regular"},
    {kTyped, "SymbolMT", kUnset, kUnset, nullptr, "Standard Symbols PS", "Regular"},

    // Nothing fits: no match, and the sort falls back by language.
    {kTyped, "Unheard Of", kUnset, kUnset, "ja", nullptr, nullptr},
    {kTyped, "Unheard Of", kUnset, kUnset, "zh-cn", nullptr, nullptr},
    {kTyped, "Unheard Of", kUnset, kUnset, "zh-tw", nullptr, nullptr},
    {kTyped, "Unheard Of", kUnset, kUnset, "ko", nullptr, nullptr},
    {kTyped, "Unheard Of", FC_WEIGHT_BOLD, kUnset, "en", nullptr, nullptr},
};

// The face the sort's fallback gives where nothing matches.
struct SortFallback {
  // Null stands for the rows that set no language, such as "Fantasy" and "No Such Family".
  const char *lang;
  const char *family;
  const char *style;
};

// The key is the language alone, not the weight. The "en" entry says Bold because the one "en" row
// in kCases asks for FC_WEIGHT_BOLD; a regular request in "en" could not share it.
const SortFallback kFallbacks[] = {
    {nullptr, "Liberation Serif", "Regular"},  {"ja", "Noto Serif CJK JP", "Regular"},
    {"zh-cn", "Noto Serif CJK SC", "Regular"}, {"zh-tw", "Noto Serif CJK TC", "Regular"},
    {"ko", "Noto Serif CJK KR", "Regular"},    {"en", "Liberation Serif", "Bold"},
};

// Builds the pattern that both FcFontMatch and FcFontSort are given. The caller owns the result
// and must destroy it; null means that no pattern could be made.
FcPattern *MakeRequest(const Case &c) {
  FcPattern *p = nullptr;
  if (c.made == kName) {
    p = FcNameParse((const FcChar8 *)c.request);
  } else {
    p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)c.request);
    // An unset field is left out of the pattern altogether, not added with a neutral value, so
    // that the substitutions see a request that never mentioned it.
    if (c.weight != kUnset) FcPatternAddInteger(p, FC_WEIGHT, c.weight);
    if (c.slant != kUnset) FcPatternAddInteger(p, FC_SLANT, c.slant);
    if (c.lang) FcPatternAddString(p, FC_LANG, (const FcChar8 *)c.lang);
  }
  if (!p) return nullptr;
  // The order matters: the configuration's substitutions see the request as it was made, and the
  // defaults then fill in only what is still absent.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return p;
}

// Turns a pattern into text such as "DejaVu Sans / Bold", which must keep the form Expected builds
// because the two are compared as strings. Only the first family and the first style are read.
// "(none)" means there is no pattern, while "?" marks a pattern that lacks the value, so a
// nameless face cannot pass for a missing match.
std::string FaceOf(FcPattern *p) {
  if (!p) return "(none)";
  FcChar8 *family = nullptr, *style = nullptr;
  FcPatternGetString(p, FC_FAMILY, 0, &family);
  FcPatternGetString(p, FC_STYLE, 0, &style);
  // The strings belong to the pattern; copying them here lets the result outlive it.
  return std::string(family ? (const char *)family : "?") + " / " +
         (style ? (const char *)style : "?");
}

// The style is read only when the family is set, and must not be null then, because it is appended
// to a std::string.
std::string Expected(const char *family, const char *style) {
  return family ? std::string(family) + " / " + style : "(none)";
}

// Where a match is expected, the sort must put that same face first. Otherwise the language picks
// the fallback: "Unheard Of" with "ja" passes over the null entry, meets "ja" and gives "Noto
// Serif CJK JP / Regular", while "Fantasy", with no language, takes the null entry and gives
// "Liberation Serif / Regular".
std::string SortExpected(const Case &c) {
  if (c.family) return Expected(c.family, c.style);
  // Either both languages are set and equal, or both are null. The null tests come before the
  // std::string is built, which must not be given a null pointer.
  for (const SortFallback &f : kFallbacks)
    if ((f.lang && c.lang && std::string(f.lang) == c.lang) || (!f.lang && !c.lang))
      return Expected(f.family, f.style);
  // Reached for a language without an entry; the test would then demand an empty sort.
  return "(none)";
}

class RealFonts : public testing::Test {
 protected:
  // Gathers the fonts of every package into one command line and runs the tool once for the whole
  // suite, as the registration is the same for each case. The home is made before the tool runs
  // and is kept until TearDownTestSuite, so it covers both the registration and the loads.
  static void SetUpTestSuite() {
    home_ = new vmtest::ScopedHome;
    std::vector<std::string> argv{vmtest::ToolPath(), "fonts", "add"};
    for (const char *package : kPackages) {
      std::vector<std::string> fonts = PackageFonts(package);
      // Builds a list for the message, such as "fonts-nanum, fonts-arphic-uming", going on past
      // the first gap so that one run names all the absent packages.
      if (fonts.empty()) missing_ += std::string(missing_.empty() ? "" : ", ") + package;
      argv.insert(argv.end(), fonts.begin(), fonts.end());
    }
    // The expected faces depend on the full set: without one package another face could rightly
    // win. So nothing is registered unless all are there.
    if (!missing_.empty()) return;
    const vmtest::ProgramResult r = vmtest::RunProgram(argv, {});
    registered_ = r.code == 0;
    if (!registered_) missing_ = "registration failed: " + r.err;
  }
  // The library is shut down while the home it was used with still exists; only then is the home
  // deleted.
  static void TearDownTestSuite() {
    FcFini();
    delete home_;
    home_ = nullptr;
  }
  // An empty missing_ is the go-ahead. With CI set to anything but the empty string, even "0", the
  // test fails, so that a build machine cannot pass by leaving the fonts out; elsewhere it is
  // skipped. Both macros return from SetUp, and the test body does not run after either.
  void SetUp() override {
    if (missing_.empty()) return;
    const char *ci = getenv("CI");
    if (ci && *ci) FAIL() << "missing in CI: " << missing_;
    GTEST_SKIP() << "not installed: " << missing_;
  }

  // A pointer, so that the home comes into being in SetUpTestSuite and not during static
  // initialization, when the program starts.
  static vmtest::ScopedHome *home_;
  // Written by SetUpTestSuite and read by SetUp: the reason the test cannot run, or empty when it
  // can.
  static std::string missing_;
  static bool registered_;
};

vmtest::ScopedHome *RealFonts::home_ = nullptr;
std::string RealFonts::missing_;
bool RealFonts::registered_ = false;

// Loads the catalogue once and puts every case through the match and the sort with the same
// request. Wrong faces are reported with EXPECT, so one run shows every case that differs, while a
// null request or a null sort result ends the test because the next steps would use it.
TEST_F(RealFonts, EachRequestGetsTheExpectedFace) {
  ASSERT_TRUE(FcInit());
  for (const Case &c : kCases) {
    // Failures inside the loop share the same source lines, so this label tells the cases apart,
    // for example "typed Unheard Of lang ja".
    SCOPED_TRACE(std::string(c.made == kName ? "name " : "typed ") + c.request +
                 (c.lang ? std::string(" lang ") + c.lang : ""));
    FcPattern *request = MakeRequest(c);
    ASSERT_NE(request, nullptr);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, request, &result);
    // A null match is an expected outcome for some rows; FaceOf turns it into the "(none)" that
    // Expected gives for a null family.
    EXPECT_EQ(FaceOf(match), Expected(c.family, c.style)) << "match";
    // FcTrue trims fonts that add no characters to those before them. That can only thin out the
    // later ones, and the check looks at the first alone.
    FcFontSet *sorted = FcFontSort(nullptr, request, FcTrue, nullptr, &result);
    ASSERT_NE(sorted, nullptr);
    // An empty set is told from a null one: it reads as "(none)", and fonts[0] is touched only
    // when nfont is not zero.
    EXPECT_EQ(sorted->nfont ? FaceOf(sorted->fonts[0]) : "(none)", SortExpected(c)) << "sort";
    // The set, the match and the request are separate results that the caller must release in each
    // round. The comparisons above worked on copied strings, so nothing still points into them.
    FcFontSetDestroy(sorted);
    FcPatternDestroy(match);
    FcPatternDestroy(request);
  }
}

}  // namespace
