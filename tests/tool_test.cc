// The vormask command-line tool, run as a program on fonts made by the test.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/run_program.hh"
#include "vormask/fontconfig.h"

namespace {

using Result = vmtest::ProgramResult;

// Runs the tool with `args` in the current (temporary) directory and
// environment.
Result RunTool(const std::vector<std::string> &args) {
  // The program's own path goes first, as argv[0], and the arguments follow it.
  std::vector<std::string> argv{vmtest::ToolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return vmtest::RunProgram(argv);
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Gives each test its own home and an empty fonts directory. Nothing is registered yet, so a test
// does that itself through the tool, often with paths relative to the home, while expected output
// uses the absolute paths that Font returns.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Absolute, because the tool reports registered files by absolute path even when they were
    // added by a relative one.
    fonts = home.path("fonts");
    ASSERT_EQ(mkdir(fonts.c_str(), 0700), 0);
  }
  // Writes a one-face font at fonts/<relative>, making directories.
  std::string Font(const std::string &relative, const std::string &family,
                   const std::string &style = "Regular") {
    std::string path = fonts + "/" + relative;
    // The search starts after "fonts/", which SetUp has made, and creates one directory per slash:
    // "a/b/Serif.ttf" makes fonts/a and then fonts/a/b. The result of mkdir is ignored because an
    // earlier font may have made the directory already; a real failure shows when the font is
    // written.
    for (size_t at = path.find('/', fonts.size() + 1); at != std::string::npos;
         at = path.find('/', at + 1))
      mkdir(path.substr(0, at).c_str(), 0700);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(vmtest::WriteFont(path, vmtest::Face(family, style)));
    return path;
  }
  std::string List() { return RunTool({"fonts", "list"}).out; }

  vmtest::ScopedHome home;
  std::string fonts;
};

TEST_F(Tool, HelpAndVersion) {
  Result help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  // The digits are looked for with their surrounding spaces, so that a number elsewhere in the
  // help does not pass for an entry of the exit code table.
  for (const char *part : {"fonts add", "fonts list", "fonts remove", "catalog", "exit codes",
                           "  0 ", "  1 ", "  2 ", "  3 ", "  4 "})
    EXPECT_TRUE(Contains(help.out, part)) << part;
  Result version = RunTool({"--version"});
  EXPECT_EQ(version.code, 0);
  // The macro is a string literal joined at compile time, so the tool must report the version of
  // the header this test was built with.
  EXPECT_TRUE(Contains(version.out, "library " VORMASK_VERSION_STRING)) << version.out;
}

TEST_F(Tool, UsageErrorsExitWithTwoAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  // Covers a missing command, an unknown one, missing operands and surplus ones, at the top level
  // and below "fonts".
  const Case cases[] = {
      {{}, "usage"},
      {{"frobnicate"}, "frobnicate"},
      {{"fonts"}, "add, list or remove"},
      {{"fonts", "bogus"}, "bogus"},
      {{"fonts", "add"}, "PATH"},
      {{"fonts", "remove"}, "KEY"},
      {{"fonts", "list", "extra"}, "no arguments"},
      {{"catalog", "extra"}, "extra"},
  };
  for (const Case &c : cases) {
    Result r = RunTool(c.args);
    // 2 is kept for a malformed command line; a well-formed one that names an unusable file gives
    // 1.
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

TEST_F(Tool, AddRegistersFilesAndSortedDirectoriesUnderFaceNames) {
  // The files are made in an order that differs from their sorted paths, so the expected listing
  // can only come from sorting and not from the order of creation.
  Font("b/Sans-Bold.ttf", "Sans", "Bold");
  Font("a/z-Sans.ttf", "Sans");
  Font("a/b/Serif.ttf", "Serif", "Italic");
  Font("c.ttf", "Sans");  // same face name as another file: gets " #2"
  // A file that is no font is passed over silently when it is met inside a directory; named as an
  // argument of its own, it is an error.
  ASSERT_TRUE(vmtest::WriteFile(fonts + "/a/readme.txt", "not a font"));
  // The link leads back to the directory being added. Following it would reach the same files
  // again, without end.
  ASSERT_EQ(symlink(fonts.c_str(), (fonts + "/a/loop").c_str()), 0);

  Result r = RunTool({"fonts", "add", "fonts"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The key is the family and style, with "Regular" left out. Of the two files named "Sans", the
  // one that sorts first, a/z-Sans.ttf, keeps the plain key and c.ttf gets the number.
  EXPECT_EQ(List(), "Serif Italic\t" + fonts + "/a/b/Serif.ttf\n"
                    "Sans\t" + fonts + "/a/z-Sans.ttf\n"
                    "Sans Bold\t" + fonts + "/b/Sans-Bold.ttf\n"
                    "Sans #2\t" + fonts + "/c.ttf\n");
  EXPECT_TRUE(Contains(r.out, "added\tSans #2\t" + fonts + "/c.ttf")) << r.out;
}

TEST_F(Tool, AddingTheSamePathAgainChangesNothing) {
  std::string font = Font("Mono.ttf", "Mono");
  ASSERT_EQ(RunTool({"fonts", "add", font}).code, 0);
  // The raw bytes are kept, so that a change to the profile shows even where the listing would
  // look the same.
  std::string before = vmtest::ReadFile(home.user_ini());
  // The same file again, by a relative path and within its directory.
  Result r = RunTool({"fonts", "add", "fonts/Mono.ttf", "fonts"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "unchanged")) << r.out;
  EXPECT_FALSE(Contains(r.out, "added")) << r.out;
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before);
  // Still one row with the absolute path: the relative argument and the directory were both
  // recognised as the registered file.
  EXPECT_EQ(List(), "Mono\t" + font + "\n");
}

TEST_F(Tool, BadArgumentsAreNamedAndRegisterNothing) {
  std::string good = Font("Good.ttf", "Good");
  // One font is registered first, so there is a profile with content that a failed add could
  // damage.
  ASSERT_EQ(RunTool({"fonts", "add", Font("Kept.ttf", "Kept")}).code, 0);
  std::string before = vmtest::ReadFile(home.user_ini());
  ASSERT_TRUE(vmtest::WriteFile(home.path("notes.txt"), "plain text"));
  // Opening a FIFO for reading waits for a writer, and there is none here, so the tool has to look
  // at the file type before it opens the file.
  ASSERT_EQ(mkfifo(home.path("pipe").c_str(), 0600), 0);

  struct Case {
    const char *argument;
    const char *message;
  };
  std::vector<Case> cases = {
      {"notes.txt", "not a font"},
      {"missing.ttf", "No such file"},
      {"pipe", "not a regular file"},
  };
  // The library catalogues paths of at most 259 bytes.
  std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" +
                     std::string(60, 'f') + "/" + std::string(60, 'g') + "/Deep.ttf";
  // The relative part is 4 * 60 + 3 + 9 = 252 bytes. With "fonts/" in front the argument is 258,
  // within the limit, but the absolute path is longer than 259, so it is the absolute path that
  // counts.
  Font(deep, "Deep");
  // A named string, because the case added below keeps only a pointer into it.
  std::string deep_argument = "fonts/" + deep;
  cases.push_back({deep_argument.c_str(), "path longer than 259 bytes"});
  for (const Case &c : cases) {
    // The good font comes first, so a tool that registered arguments one by one would have stored
    // it before reaching the bad one. One bad argument must cancel the whole command.
    Result r = RunTool({"fonts", "add", good, c.argument});
    EXPECT_EQ(r.code, 1) << c.argument;
    // The argument is repeated as it was typed, not in its absolute form.
    EXPECT_TRUE(Contains(r.err, std::string(c.argument) + ": " + c.message)) << r.err;
    EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before) << c.argument;
  }
}

TEST_F(Tool, RemoveByKeyOrPathAndRefuseWhatMatchesNothing) {
  std::string one = Font("One.ttf", "One"), two = Font("Two.ttf", "Two", "Bold"),
              three = Font("Three.ttf", "Three");
  ASSERT_EQ(RunTool({"fonts", "add", "fonts"}).code, 0);
  std::string before = vmtest::ReadFile(home.user_ini());

  // "One" exists and stands before the unknown key, so this shows that all arguments are looked up
  // before anything is removed.
  Result missing = RunTool({"fonts", "remove", "One", "No Such Font"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(Contains(missing.err, "No Such Font")) << missing.err;
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before) << "nothing removed";

  // A key and a relative path may be mixed in one command.
  Result r = RunTool({"fonts", "remove", "Two Bold", "fonts/One.ttf"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(List(), "Three\t" + three + "\n");
}

TEST_F(Tool, ForeignUserProfileIsReportedAndLeftAlone) {
  // Plain INI text in the place where the tool expects an SQLite database.
  ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), "[PM_Fonts]\n"));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"fonts", "list"},
        std::vector<std::string>{"fonts", "add", Font("F.ttf", "F")}}) {
    Result r = RunTool(args);
    // 3 tells an unusable profile apart from a bad argument (1), for reading and for writing
    // alike.
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, home.user_ini())) << r.err;
  }
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), "[PM_Fonts]\n");
}

TEST_F(Tool, CatalogShowsEveryFaceOfTheRegisteredFiles) {
  std::string single = Font("Single.ttf", "Single", "Oblique");
  // Written directly because Font makes files with one face only.
  std::string collection = fonts + "/Pair.ttc";
  ASSERT_TRUE(vmtest::WriteFile(
      collection, vmtest::BuildCollection({vmtest::Face("Pair", "Regular"),
                                           vmtest::Face("Pair", "Bold")})));
  ASSERT_EQ(RunTool({"fonts", "add", single, collection}).code, 0);

  Result r = RunTool({"catalog"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Faces of a collection share its path and differ in the index, which starts again at 0 for each
  // file.
  EXPECT_EQ(r.out, single + "\t0\tSingle\tOblique\n" + collection + "\t0\tPair\tRegular\n" +
                       collection + "\t1\tPair\tBold\n");
  Result empty_run = RunTool({"fonts", "remove", single, collection});
  ASSERT_EQ(empty_run.code, 0);
  EXPECT_EQ(RunTool({"catalog"}).out, "");
}

// match, list and sort answer a font name as a program would get it.
TEST_F(Tool, QueriesAnswerFontNamesFromTheCatalogue) {
  std::string regular = Font("Regular.ttf", "Query Sans", "Regular");
  std::string bold = Font("Bold.ttf", "Query Sans", "Bold");
  std::string serif = Font("Serif.ttf", "Other Serif", "Italic");
  ASSERT_EQ(RunTool({"fonts", "add", regular, bold, serif}).code, 0);
  const std::string regular_row = regular + "\t0\tQuery Sans\tRegular\n";
  const std::string bold_row = bold + "\t0\tQuery Sans\tBold\n";
  const std::string serif_row = serif + "\t0\tOther Serif\tItalic\n";

  // Adds the wrong number of names to the outcomes: match without a name and sort with two both
  // give 2, while an unknown name gives 5 and a refused element 1.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err_part;
  } cases[] = {
      {{"match", "Query Sans:bold"}, 0, bold_row, ""},
      {{"match", "query sans-12"}, 0, regular_row, ""},
      {{"match", "Serif:italic"}, 0, serif_row, ""},
      {{"match", "Nothing Like It"}, 5, "", "\"Nothing Like It\""},
      {{"match", "Query Sans:foundry=x"}, 1, "", "\"Query Sans:foundry=x\""},
      {{"match"}, 2, "", "one font name"},
      {{"list", "Query"}, 0, regular_row + bold_row, ""},
      {{"list"}, 0, regular_row + bold_row + serif_row, ""},
      {{"list", "Nothing Like It"}, 5, "", "\"Nothing Like It\""},
      {{"sort", "Query Sans:weight=200"}, 0, bold_row, ""},
      {{"sort", "Query Sans", "extra"}, 2, "", "one font name"},
  };
  for (const Case &c : cases) {
    Result r = RunTool(c.args);
    // The second argument is read only when there is one; {"match"} and {"list"} have none.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(Contains(r.err, c.err_part)) << r.err;
  }
}

}  // namespace
