// vormask match / list / sort / catalog / specimen: the catalogue's answers,
// asked as a program would, on fonts made by the test.
#include <stdio.h>
#include <unistd.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jansson.h>
#include <png.h>

#include "support/font_builder.hh"
#include "support/tool_runner.hh"

namespace {

using vmtest::Contains;
using vmtest::RunTool;
using vmtest::ToolResult;

// Runs the tool against three generated faces that are registered before each test, and checks its
// exit code, output and error text. SetUp builds the exact output row of each face, so an answer
// is compared as rows joined in registration order. JSON answers are parsed with jansson and
// specimens are decoded with libpng, so these are judged by content and not by their bytes. A test
// that needs another state starts from this registration and changes it, by adding faces, removing
// them all or running the tool in an altered environment.
class ToolQuery : public vmtest::ToolTest {
 protected:
  void SetUp() override {
    // Two styles share one family, so a style has to decide between them; the third face differs
    // in both family and style.
    regular = Font("Regular.ttf", "Query Sans", "Regular");
    bold = Font("Bold.ttf", "Query Sans", "Bold");
    serif = Font("Serif.ttf", "Other Serif", "Italic");
    // The order matters: the listings below expect Regular, Bold and Serif in just this order.
    Register({regular, bold, serif});
    // Columns are path, face index, family and style, split by tabs. The index is 0 because each
    // file holds a single face.
    regular_row = regular + "\t0\tQuery Sans\tRegular\n";
    bold_row = bold + "\t0\tQuery Sans\tBold\n";
    serif_row = serif + "\t0\tOther Serif\tItalic\n";
  }
  std::string regular, bold, serif;
  std::string regular_row, bold_row, serif_row;
};

// The caller owns the returned reference and must json_decref it. Text that does not parse is
// recorded as a failure and gives null, so a caller that cannot go on without a document has to
// assert on it.
json_t *ParseJson(const std::string &text) {
  json_error_t error;
  json_t *document = json_loads(text.c_str(), 0, &error);
  EXPECT_NE(document, nullptr) << error.text << " in:\n" << text;
  return document;
}

TEST_F(ToolQuery, QueriesAnswerFontNamesFromTheCatalogue) {
  // Code 0 is an answer, 5 means that nothing fits, and 1 means that the name itself is refused.
  // The rows also fix how loosely names match: "query sans-12" finds Regular despite its case and
  // size, and "Serif:italic" finds "Other Serif" by part of its family.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err_part;
  } cases[] = {
      {{"match", "Query Sans:bold"}, 0, bold_row, ""},
      {{"match", "query sans-12"}, 0, regular_row, ""},
      {{"match", "Serif:italic"}, 0, serif_row, ""},
      {{"match", "Nothing Like It"}, 5, "", "no catalogued face fits \"Nothing Like It\""},
      {{"match", "Query Sans:foundry=x"}, 1, "", "refuses the element \"foundry=x\""},
      {{"list", "Query"}, 0, regular_row + bold_row, ""},
      {{"list"}, 0, regular_row + bold_row + serif_row, ""},
      {{"list", "Nothing Like It"}, 5, "", "\"Nothing Like It\""},
      {{"sort", "Query Sans:weight=200"}, 0, bold_row, ""},
      {{"catalog"}, 0, regular_row + bold_row + serif_row, ""},
  };
  for (const Case &c : cases) {
    // A row such as {"list"} has no second argument, so args[1] may be read only after the size
    // check.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(Contains(r.err, c.err_part)) << r.err;
  }
}

TEST_F(ToolQuery, BatchAnswersEveryLineOnItsOwnRow) {
  vmtest::ToolRun run{{"match", "--batch"}};
  run.input = "Query Sans:bold\nNothing Like It\nOther Serif\n";
  ToolResult r = RunTool(run);
  // One name without a face decides the code, although the names before and after it were
  // answered.
  EXPECT_EQ(r.code, 5);
  // A name without a face keeps its row and its four tabs, so every row has five fields and a
  // reader can pair answers with requests by position.
  EXPECT_EQ(r.out, "Query Sans:bold\t" + bold_row + "Nothing Like It\t\t\t\t\n" +
                       "Other Serif\t" + serif_row);
  EXPECT_TRUE(Contains(r.err, "\"Nothing Like It\"")) << r.err;
  // A refused element gives 1 even though the following line has a match.
  run.input = "Query Sans:file=x\nQuery Sans\n";
  EXPECT_EQ(RunTool(run).code, 1);
}

// The tool with its standard output redirected by the shell ("/dev/full",
// or "&-" for closed).
ToolResult RunToolWithOutput(const std::string &redirect, const std::vector<std::string> &args,
                             const std::string &input = "") {
  vmtest::ProgramRun run{{"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + redirect,
                          vmtest::ToolPath()},
                         {}, input, false};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  return vmtest::RunProgram(run);
}

// Rows that do not reach a full disk or a closed output are no success:
// every command says so and exits with 1, whatever else it did.
TEST_F(ToolQuery, OutputThatCannotBeWrittenIsAFailure) {
  std::string added = Font("Added.ttf", "Added Sans");
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"match", "Query Sans"}, ""},
      {{"match", "--batch"}, "Query Sans\nNothing Like It\n"},
      {{"--json", "list"}, ""},
      {{"sort", "Query Sans"}, ""},
      {{"catalog"}, ""},
      {{"fonts", "list"}, ""},
      {{"parse", "Sans-12:bold"}, ""},
      {{"lang", "has", "en", "en"}, ""},
      {{"query", regular}, ""},
      {{"cache"}, ""},
      {{"exec", "--check", "/bin/true"}, ""},
  };
  for (const char *redirect : {"/dev/full", "&-"}) {
    std::string reason = redirect[0] == '&' ? "Bad file descriptor" : "No space left on device";
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(redirect) + " " + c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
      ToolResult r = RunToolWithOutput(redirect, c.args, c.input);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_TRUE(Contains(r.err, "vormask: cannot write standard output: " + reason)) << r.err;
    }
  }
  // The registration is written all the same; only its log is lost.
  ToolResult r = RunToolWithOutput("/dev/full", {"fonts", "add", added});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "cannot write standard output: No space left on device")) << r.err;
  EXPECT_TRUE(Contains(List(), "Added Sans\t" + added + "\n"));
  // Nothing written: a closed output is no fault, and a "no" stays a "no".
  EXPECT_EQ(RunToolWithOutput("&-", {"match", "Nothing Like It"}).code, 5);
}

// The image file too: its write error is named, and a device named as the
// output is never removed (reached through a link, so that a tool that did
// remove it would take only the link).
TEST_F(ToolQuery, SpecimenThatCannotBeWrittenIsAFailure) {
  ASSERT_EQ(symlink("/dev/full", "full.png"), 0);
  ToolResult r = RunTool({"specimen", "-o", "full.png", "Query Sans"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "full.png: the image could not be written: No space left on device"))
      << r.err;
  EXPECT_EQ(r.out, "");
  struct stat st;
  EXPECT_EQ(lstat("full.png", &st), 0);
  EXPECT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ToolQuery, JsonDocumentsParseWithStableKeys) {
  struct Case {
    std::vector<std::string> args;
    const char *array;  // the key of the faces, or null for match's one face
    // Compared only when array is set; match answers with a single object, which has no length to
    // check.
    size_t faces;
  } cases[] = {
      {{"match", "--json", "Query Sans:bold"}, nullptr, 1},
      {{"list", "--json"}, "faces", 3},
      {{"sort", "--json", "Other Serif"}, "faces", 1},
      {{"catalog", "--json"}, "faces", 3},
      {{"--json", "list", "Query"}, "faces", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    json_t *document = ParseJson(RunTool(c.args).out);
    ASSERT_NE(document, nullptr);
    // Both getters return borrowed references that live as long as the document, so only the
    // document is released. For a list, the keys of its first face stand for the rest.
    json_t *face = c.array ? json_array_get(json_object_get(document, c.array), 0)
                           : json_object_get(document, "face");
    if (c.array) {
      EXPECT_EQ(json_array_size(json_object_get(document, c.array)), c.faces);
    }
    for (const char *key : {"file", "family", "style"})
      EXPECT_TRUE(json_is_string(json_object_get(face, key))) << key;
    EXPECT_TRUE(json_is_integer(json_object_get(face, "index")));
    json_decref(document);
  }
  // A miss still prints a whole document: the face is null and the request is repeated, so a
  // program can parse the output without looking at the exit code first.
  json_t *miss = ParseJson(RunTool({"match", "--json", "Nothing Like It"}).out);
  EXPECT_TRUE(json_is_null(json_object_get(miss, "face")));
  EXPECT_STREQ(json_string_value(json_object_get(miss, "request")), "Nothing Like It");
  json_decref(miss);
}

TEST_F(ToolQuery, NothingRegisteredIsSaidWithTheCommandThatRegisters) {
  // Naming the directory removes the fonts registered from below it, which leaves the registration
  // empty.
  ASSERT_EQ(RunTool({"fonts", "remove", "fonts"}).code, 0);
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare braces after it could not supply one.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"match", "Query Sans"}, {"list"}, {"sort", "Sans"}, {"catalog"},
        {"specimen", "-o", "x.png", "Sans"}}) {
    ToolResult r = RunTool(args);
    // The code is the same as for a name that fits nothing, so the message has to tell the two
    // apart.
    EXPECT_EQ(r.code, 5) << args[0];
    EXPECT_TRUE(Contains(r.err, "no fonts are registered")) << r.err;
    EXPECT_TRUE(Contains(r.err, "vormask fonts add")) << r.err;
  }
}

// FreeType refusing to start (preloaded stand-in) is the one way a load
// fails with a usable profile: every command that needs the catalogue or
// FreeType says so with 4, and the registration is left as it was.
TEST_F(ToolQuery, ACatalogueThatCannotBeLoadedExitsWithFour) {
  // A sanitized tool needs its runtime loaded first.
  std::string preload = getenv("VORMASK_SANITIZER_PRELOAD");
  // LD_PRELOAD entries are split by colons, so one is added only when a runtime comes first:
  // "/a.so" becomes "/a.so:DIR/freetype_refusal.so", and an empty value gives just the second
  // part.
  preload += (preload.empty() ? "" : ":") + std::string(getenv("VORMASK_TEST_PROGRAMS")) +
             "/freetype_refusal.so";
  // Taken while FreeType still works, as the state to compare with after the refused runs.
  std::string registered = List();
  const struct {
    std::vector<std::string> args;
    const char *says;
  } cases[] = {
      {{"match", "Query Sans"}, "could not be loaded"},
      {{"match", "--json", "Query Sans"}, "could not be loaded"},
      {{"list"}, "could not be loaded"},
      {{"sort", "Sans"}, "could not be loaded"},
      {{"catalog"}, "could not be loaded"},
      {{"specimen", "-o", "x.png", "Query Sans"}, "could not be loaded"},
      {{"query", regular}, "FreeType could not be started"},
      {{"fonts", "check"}, "FreeType could not be started"},
  };
  // The preload is set for this one run only, so the List calls around it see a working FreeType.
  auto run_refused = [&](const std::vector<std::string> &args) {
    vmtest::ToolRun run(args);
    // AddressSanitizer stops a program when its runtime is not first among the loaded libraries;
    // this option turns that check off.
    run.env = {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=verify_asan_link_order=0"};
    return RunTool(run);
  };
  for (const auto &c : cases) {
    ToolResult r = run_refused(c.args);
    EXPECT_EQ(r.code, 4) << c.args[0] << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    // This holds for --json too: a failed load prints no document, unlike a name that fits
    // nothing.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // The version still answers, without a made-up FreeType version.
  ToolResult version = run_refused({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(Contains(version.out, "FreeType (could not be started)\n")) << version.out;
  // The refused specimen run must not leave an image behind, not even an empty one.
  EXPECT_EQ(access(home.path("x.png").c_str(), F_OK), -1);
  EXPECT_EQ(List(), registered);
}

TEST_F(ToolQuery, CacheTellsWhereItIsWhatItHoldsAndEmpties) {
  ASSERT_EQ(RunTool({"catalog"}).code, 0);  // a load fills the cache: one record per face
  ToolResult r = RunTool({"cache"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "cache profile: " + home.path("fccache.ini") + "\nin use: yes\nrecords: 3\n");
  // The count is of the records that were dropped, so it equals the three reported just before.
  ToolResult cleared = RunTool({"cache", "--clear"});
  EXPECT_TRUE(Contains(cleared.out, "records cleared: 3\n")) << cleared.out;
  json_t *document = ParseJson(RunTool({"cache", "--json"}).out);
  EXPECT_EQ(json_integer_value(json_object_get(document, "records")), 0);
  // Clearing empties the cache profile but does not retire it.
  EXPECT_TRUE(json_is_true(json_object_get(document, "in_use")));
  json_decref(document);
  // Records are only a shortcut: with none left, the same rows come from the font files again.
  EXPECT_EQ(RunTool({"catalog"}).out, regular_row + bold_row + serif_row);

  // No cache file can be opened anywhere: the records live in the user profile.
  ASSERT_EQ(unlink(home.path("fccache.ini").c_str()), 0);
  // A directory under the cache's name cannot be opened as a database file, which rules out the
  // first place.
  ASSERT_EQ(mkdir(home.path("fccache.ini").c_str(), 0700), 0);
  vmtest::ToolRun nowhere({"cache"});
  // These rule out places derived from HOME and TEMP, since neither directory exists.
  nowhere.env = {"HOME=/nonexistent/home", "TEMP=/nonexistent/temp"};
  ToolResult fallback = RunTool(nowhere);
  EXPECT_EQ(fallback.code, 0) << fallback.err;
  EXPECT_TRUE(Contains(fallback.out, "in use: no; loads keep their records in the user profile " +
                                         home.user_ini()))
      << fallback.out;
}

// The grey values of a PNG written by the tool, row by row.
struct Image {
  // Both stay 0 when the file cannot be opened as a PNG.
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
};

// Uses libpng's simplified interface, whose order is fixed: begin reads the header, the caller
// picks a format and sizes a buffer, and finish decodes into it. A failure is recorded here, and
// the caller still gets an Image.
Image ReadPng(const std::string &path) {
  Image image;
  // libpng requires the structure to be zeroed and its version set before the first call.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return image;
  }
  // Begin stores the file's own format here, so grey must be set after it, and before
  // PNG_IMAGE_SIZE, which depends on it. With one byte per pixel, 300 by 40 pixels need 12000
  // bytes.
  png.format = PNG_FORMAT_GRAY;
  image.width = (int)png.width;
  image.height = (int)png.height;
  image.grey.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed without padding, which is the layout the buffer was sized
  // for.
  EXPECT_TRUE(png_image_finish_read(&png, nullptr, image.grey.data(), 0, nullptr)) << png.message;
  return image;
}

// Sums darkness: white (255) adds 0 and black (0) adds 255. The values 255, 0 and 155 give 0 + 255
// + 100 = 355.
long Ink(const Image &image) {
  long ink = 0;
  for (unsigned char g : image.grey) ink += 255 - g;
  return ink;
}

TEST_F(ToolQuery, SpecimenDrawsTheMatchedFaceSoItsPixelsChangeWithTheFace) {
  // Same glyph outline, drawn at half the size in the second family.
  vmtest::FaceSpec big = vmtest::Face("Big Glyphs");
  vmtest::FaceSpec small = vmtest::Face("Small Glyphs");
  big.chars = small.chars = {'A', 'B', 'C'};
  // The outline keeps its coordinates, so a larger em makes it a smaller share of the drawn size.
  small.units_per_em = 2000;
  Register({Font("Big.ttf", big), Font("Small.ttf", small)});

  // The same text goes to both families, which leaves the face as the reason for a difference in
  // the glyphs.
  ToolResult first = RunTool({"specimen", "-o", "big.png", "--text", "ABCABC", "Big Glyphs"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(Contains(first.out, "wrote big.png")) << first.out;
  ASSERT_EQ(RunTool({"specimen", "-o", "small.png", "--text", "ABCABC", "Small Glyphs"}).code, 0);
  Image big_image = ReadPng("big.png"), small_image = ReadPng("small.png");
  EXPECT_GT(Ink(big_image), 0);
  EXPECT_GT(Ink(small_image), 0);
  EXPECT_NE(big_image.grey, small_image.grey);
  EXPECT_GT(Ink(big_image), Ink(small_image));

  ASSERT_EQ(RunTool({"specimen", "-o", "two.png", "Big Glyphs", "Small Glyphs"}).code, 0);
  ASSERT_EQ(RunTool({"specimen", "-o", "family.png", "--family", "query sans"}).code, 0);
  ASSERT_EQ(RunTool({"specimen", "-o", "one.png", "Query Sans"}).code, 0);
  ASSERT_EQ(RunTool({"specimen", "-o", "larger.png", "--size", "64", "Big Glyphs"}).code, 0);
  EXPECT_GT(ReadPng("two.png").height, big_image.height);
  // The half on top is a margin for parts that do not double with the faces: if one face gives 100
  // rows, the family must give more than 150.
  EXPECT_GT(ReadPng("family.png").height, ReadPng("one.png").height * 3 / 2);  // two faces
  EXPECT_GT(ReadPng("larger.png").height, big_image.height);
}

// Whatever ascender and descender a font claims, a row is at most 4.25
// times its pixel size tall, and the glyphs are still drawn.
TEST_F(ToolQuery, SpecimenRowsAreBoundedByThePixelSize) {
  struct Case {
    int16_t ascender, descender;
    int size;
  } cases[] = {
      {800, -200, 32},
      {32767, -32767, 32},
      {-32767, 32767, 32},
      {32767, -32767, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.ascender) + " " + std::to_string(c.descender) + " " +
                 std::to_string(c.size));
    vmtest::FaceSpec face = vmtest::Face("Tall Claims");
    face.chars = {'A'};
    face.ascender = c.ascender;
    face.descender = c.descender;
    std::string path = Font("Tall.ttf", face);
    ASSERT_EQ(RunTool({"cache", "--clear"}).code, 0);
    if (List().find(path) == std::string::npos) Register({path});
    ToolResult r = RunTool({"specimen", "-o", "tall.png", "--text", "AAAA", "--size",
                            std::to_string(c.size), "Tall Claims"});
    ASSERT_EQ(r.code, 0) << r.err;
    Image image = ReadPng("tall.png");
    // Margins above, between and below, the label's row at 14 pixels and
    // the text's.
    EXPECT_LE(image.height, 3 * 16 + (14 * 17 + c.size * 17) / 4);
    EXPECT_GT(Ink(image), 0);
  }
}

// The first case puts a good name before the bad one, so a tool that drew names as it met them
// would already have made the file.
TEST_F(ToolQuery, SpecimenWritesNothingWhenANameHasNoFace) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char *message;
  } cases[] = {
      {{"specimen", "-o", "out.png", "Query Sans", "Nothing Like It"}, 5, "\"Nothing Like It\""},
      {{"specimen", "-o", "out.png", "--family", "Nothing"}, 5, "family \"Nothing\""},
      {{"specimen", "-o", "out.png", "Query Sans:file=x"}, 1, "file=x"},
      {{"specimen", "-o", "no/such/dir/out.png", "Query Sans"}, 1, "No such file"},
  };
  for (const Case &c : cases) {
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << c.message << ": " << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    struct stat st;
    // Looked for after each case, so that a file left behind is blamed on the case that wrote it.
    EXPECT_NE(stat("out.png", &st), 0) << c.message;
  }
}

}  // namespace
