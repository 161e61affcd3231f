// The vormask tool's help, usage errors, version, and the commands that
// describe without a catalogue: query, parse, lang.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <jansson.h>
#include <sqlite3.h>

#include "support/font_builder.hh"
#include "support/tool_runner.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::Contains;
using vmtest::RunTool;
using vmtest::ToolResult;

// Runs the tool as a separate program and checks the wording and exit code of commands that need
// no registered fonts. The codes tell outcomes apart: 1 for a file that query cannot use, 2 for
// arguments or names that are refused, 5 for a "no" from lang. Where a command also offers JSON, a
// test passes the output to ParseJson, reads fields with JsonString or Jansson's getters, and
// releases the document itself.
class ToolInfo : public vmtest::ToolTest {};

// Parses a JSON document; null (and a test failure) when it does not parse.
json_t *ParseJson(const std::string &text) {
  // EXPECT is used because ASSERT cannot leave a function that returns a value, so a null result
  // travels on to the caller. The caller owns the document and must call json_decref, which
  // accepts null.
  json_error_t error;
  json_t *document = json_loads(text.c_str(), 0, &error);
  EXPECT_NE(document, nullptr) << error.text << " in:\n" << text;
  return document;
}

// A missing key and a value of another type both give the placeholder text, so a comparison fails
// readably instead of building a string from null. The result is a copy and outlives the document.
std::string JsonString(json_t *object, const char *key) {
  const char *s = json_string_value(json_object_get(object, key));
  return s ? s : "(not a string)";
}

// Each entry holds the one or two words that select a command. The help test walks this table, so
// a command listed here must have its own help page and refuse unknown options.
const std::vector<std::vector<std::string>> kEveryCommand = {
    {"fonts", "add"}, {"fonts", "remove"}, {"fonts", "list"}, {"fonts", "check"},
    {"fonts", "sync"}, {"match"}, {"list"}, {"sort"}, {"catalog"}, {"query"}, {"parse"},
    {"lang", "has"}, {"lang", "contains"}, {"specimen"}, {"cache"}, {"exec"},
};

TEST_F(ToolInfo, EveryCommandHasItsOwnHelpAndRefusesUnknownOptions) {
  ToolResult overall = RunTool({"--help"});
  EXPECT_EQ(overall.code, 0);
  for (const char *part : {"exit codes", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 "})
    EXPECT_TRUE(Contains(overall.out, part)) << part;
  // The loop takes a copy because the words are extended and changed below.
  for (std::vector<std::string> command : kEveryCommand) {
    std::string name = command[0] + (command.size() > 1 ? " " + command[1] : "");
    SCOPED_TRACE(name);
    EXPECT_TRUE(Contains(overall.out, "  " + name)) << overall.out;
    command.push_back("--help");
    ToolResult help = RunTool(command);
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_TRUE(Contains(help.out, "usage: vormask " + name)) << help.out;
    EXPECT_EQ(help.err, "");
    std::vector<std::string> asked{"help"};
    // Stopping one short of the end leaves out "--help", so "fonts add --help" is compared with
    // "help fonts add". Both forms must print the same text.
    asked.insert(asked.end(), command.begin(), command.end() - 1);
    EXPECT_EQ(RunTool(asked).out, help.out);
    // Replaces "--help" with an option that does not exist. The required arguments are absent too,
    // but the unknown option is the error that must be reported.
    command.back() = "--no-such-option";
    ToolResult bad = RunTool(command);
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(Contains(bad.err, "unknown option --no-such-option")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "vormask " + name + " --help")) << bad.err;
  }
}

TEST_F(ToolInfo, UsageErrorsExitWithTwoAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{}, "usage"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"help", "frobnicate"}, "unknown command \"frobnicate\""},
      {{"fonts"}, "add, remove, list, check, sync"},
      {{"fonts", "bogus"}, "unknown fonts command \"bogus\""},
      {{"fonts", "add"}, "missing PATH"},
      {{"fonts", "remove"}, "missing KEY"},
      {{"fonts", "list", "extra"}, "unexpected argument \"extra\""},
      {{"match"}, "missing NAME"},
      {{"match", "--batch", "Sans"}, "give no NAME"},
      {{"match", "--batch", "--explain"}, "--explain takes one NAME"},
      {{"sort", "a", "b"}, "unexpected argument \"b\""},
      {{"query", "x.ttf", "--index"}, "--index needs a value"},
      {{"query", "x.ttf", "--char", "U+ZZ"}, "not a character"},
      {{"lang", "has", "en"}, "missing SET TAG"},
      {{"specimen", "Sans"}, "missing -o"},
      {{"specimen", "-o", "x.png"}, "missing NAME"},
      {{"specimen", "-o", "x.png", "--size", "0", "Sans"}, "not a pixel size"},
      {{"catalog", "--json=yes"}, "--json takes no value"},
  };
  // Files such as x.ttf are never created here. Exit code 2 and not 1 shows that the arguments are
  // judged before any file is opened.
  for (const Case &c : cases) {
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << c.message << ": " << r.err;
    // Nothing may reach standard output on a usage error, so a caller that reads it never takes an
    // error message for a result.
    EXPECT_EQ(r.out, "") << c.message;
  }
}

TEST_F(ToolInfo, VersionNamesTheLibrariesItRunsWith) {
  ToolResult r = RunTool({"--version"});
  EXPECT_EQ(r.code, 0);
  FT_Library freetype;
  ASSERT_EQ(FT_Init_FreeType(&freetype), 0);
  FT_Int major, minor, patch;
  // This asks the loaded library for its version, whereas the FREETYPE_ macros would give that of
  // the headers. FreeType answers only through an initialised library, hence the init and done
  // around it.
  FT_Library_Version(freetype, &major, &minor, &patch);
  FT_Done_FreeType(freetype);
  std::string freetype_line = "FreeType " + std::to_string(major) + "." + std::to_string(minor) +
                              "." + std::to_string(patch) + "\n";
  EXPECT_TRUE(Contains(r.out, "vormask " VORMASK_VERSION_STRING "\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "library " VORMASK_VERSION_STRING "\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, freetype_line)) << r.out;
  EXPECT_TRUE(Contains(r.out, std::string("SQLite ") + sqlite3_libversion() + "\n")) << r.out;
}

// The family a load records comes from the name table's record 1, while
// FreeType's own family name prefers the typographic record 16.
vmtest::FaceSpec SplitNames() {
  vmtest::FaceSpec face;
  face.names = {vmtest::WinName(1, "Noto Sans MeeteiMayek"),
                vmtest::WinName(16, "Noto Sans Meetei Mayek"), vmtest::WinName(2, "Bold")};
  return face;
}

TEST_F(ToolInfo, QueryDescribesAFileAsALoadRecordsItAndTouchesNoProfile) {
  std::string pair = fonts + "/Pair.ttc";
  vmtest::FaceSpec second = vmtest::Face("Pair", "Italic");
  // The second face maps A and B in that order. Glyph 0 is the missing-glyph shape, so A is glyph
  // 1 and B is glyph 2, the numbers expected below.
  second.chars = {'A', 'B'};
  ASSERT_TRUE(vmtest::WriteFile(pair, vmtest::BuildCollection({vmtest::Face("Pair"), second})));
  std::string split = Font("Split.ttf", SplitNames());
  // Neither profile may be read or written: the user profile is not even a
  // store, and no cache profile may appear.
  ASSERT_TRUE(vmtest::WriteFile(home.user_ini(), "not a store"));

  ToolResult all = RunTool({"query", pair});
  EXPECT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(all.out, pair + "\t2 faces\nface 0\tfamily Pair\tstyle Regular\n"
                            "face 1\tfamily Pair\tstyle Italic\n");
  // A character may be given as itself or as U+0042, and an option's value may follow a blank or
  // an equals sign. The output uses the U+ form either way.
  ToolResult one = RunTool({"query", "--index", "1", "--char", "B", pair});
  EXPECT_EQ(one.out, pair + "\t2 faces\nface 1\tfamily Pair\tstyle Italic\tU+0042 glyph 2\n");
  ToolResult lacking = RunTool({"query", "--char=U+0042", "--index=0", pair});
  EXPECT_TRUE(Contains(lacking.out, "U+0042 no glyph")) << lacking.out;
  ToolResult named = RunTool({"query", split});
  EXPECT_TRUE(Contains(named.out, "family Noto Sans MeeteiMayek\tstyle Bold")) << named.out;

  json_t *document = ParseJson(RunTool({"query", "--json", "--char", "A", pair}).out);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(json_integer_value(json_object_get(document, "face_count")), 2);
  EXPECT_EQ(JsonString(document, "char"), "U+0041");
  json_t *faces = json_object_get(document, "faces");
  // The fatal check protects the indexing that follows, since both faces have to be present before
  // the second is read.
  ASSERT_EQ(json_array_size(faces), 2u);
  EXPECT_EQ(JsonString(json_array_get(faces, 1), "style"), "Italic");
  EXPECT_EQ(json_integer_value(json_object_get(json_array_get(faces, 1), "glyph")), 1);
  json_decref(document);

  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), "not a store");
  struct stat st;
  // A failing stat means the cache profile does not exist, so none of the queries above created
  // it.
  EXPECT_NE(stat(home.path("fccache.ini").c_str(), &st), 0);
}

TEST_F(ToolInfo, QueryNamesWhatIsWrongWithTheFile) {
  ASSERT_TRUE(vmtest::WriteFile(home.path("notes.txt"), "plain text"));
  std::string font = Font("One.ttf", "One");
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"query", "missing.ttf"}, "missing.ttf: No such file or directory"},
      {{"query", "notes.txt"}, "notes.txt: not a font file"},
      {{"query", "fonts"}, "fonts: not a regular file"},
      {{"query", "--index", "1", font}, "has 1 face; there is no face 1"},
  };
  for (const Case &c : cases) {
    ToolResult r = RunTool(c.args);
    // The arguments are well formed and the file is at fault, so the code is 1, not 2. Faces count
    // from 0, which is why index 1 is out of range for a file with a single face.
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

TEST_F(ToolInfo, ParseShowsTheFieldsOrTheRefusedElement) {
  // Where the name gives several families or sizes the last one counts: "Sans,Serif" shows Serif
  // and "10,14" shows 14.
  ToolResult r = RunTool({"parse", "Sans,Serif-10,14:bold:slant=110:antialias=false"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The padding is part of each expected row: labels are filled to 16 characters so that the
  // values line up.
  for (const char *row : {"family          \"Serif\"\n", "size            14\n",
                          "weight          200 (bold)\n", "slant           110 (oblique)\n",
                          "antialias       false\n"})
    EXPECT_TRUE(Contains(r.out, row)) << row << " in:\n" << r.out;

  struct Case {
    const char *name;
    const char *refused;
  } refusals[] = {
      {"Sans:condensed", "condensed"},
      {"Sans-12:bold:file=x:italic", "file=x"},
      {"Sans:nosuch=1:index=0", "index=0"},
      {"Sans\\:Odd:width=100", "width=100"},
  };
  // The element reported is the refused one itself, not its neighbours: "bold" and "italic" around
  // "file=x" are fine, and "nosuch=1" passes where "index=0" does not. An escaped colon belongs to
  // the family, so "Odd" is not taken for an element.
  for (const Case &c : refusals) {
    ToolResult refused = RunTool({"parse", c.name});
    EXPECT_EQ(refused.code, 2) << c.name;
    EXPECT_TRUE(Contains(refused.err, std::string("refuses the element \"") + c.refused + "\""))
        << refused.err;
    json_t *document = ParseJson(RunTool({"parse", "--json", c.name}).out);
    EXPECT_EQ(JsonString(document, "refused"), c.refused);
    json_decref(document);
  }

  // "--" lets a name begin with a dash: the families are empty, the size is 12.
  ToolResult dashed = RunTool({"parse", "--json", "--", "-12"});
  EXPECT_EQ(dashed.code, 0) << dashed.err;
  json_t *document = ParseJson(dashed.out);
  json_t *fields = json_object_get(document, "fields");
  // json_real_value gives 0.0 for an integer, so the size has to be written as a real number. 12
  // is exact in binary, which makes plain equality suitable.
  EXPECT_EQ(json_real_value(json_object_get(fields, "size")), 12.0);
  EXPECT_EQ(JsonString(fields, "family"), "(not a string)");
  json_decref(document);
}

// Naming the refused element of a long name costs one parse, not one per
// element: a 120 KB name is answered well within a CPU limit that a parse
// per prefix would pass many times over, in parse and in match --batch.
TEST_F(ToolInfo, TheRefusedElementOfALongNameIsFoundInOneParse) {
  Register({Font("Sans.ttf", "Sans")});
  std::string name = "Sans";
  while (name.size() < 120000) name += ":bold";
  name += ":foundry=x";
  const std::string limited = "ulimit -t 10; exec \"$0\" \"$@\"";
  vmtest::ProgramResult r =
      vmtest::RunProgram({"/bin/sh", "-c", limited, vmtest::ToolPath(), "parse", name});
  EXPECT_EQ(r.code, 2) << r.err.substr(0, 200);
  EXPECT_TRUE(Contains(r.err, "it refuses the element \"foundry=x\"\n")) << r.err.substr(0, 200);
  vmtest::ProgramRun batch{{"/bin/sh", "-c", limited, vmtest::ToolPath(), "match", "--batch"},
                           {},
                           name + "\n" + name + "\n",
                           false};
  r = vmtest::RunProgram(batch);
  EXPECT_EQ(r.code, 1) << r.err.substr(0, 200);
  EXPECT_TRUE(Contains(r.err, "it refuses the element \"foundry=x\"\n")) << r.err.substr(0, 200);
}

TEST_F(ToolInfo, LangAnswersInWordsAndExitCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char *words;
    const char *answer;
  } cases[] = {
      {{"lang", "has", "en|fr-ca", "FR-CA"}, 0, "yes: ", "equal"},
      {{"lang", "has", "en|fr-ca", "fr"}, 0, "yes, for another territory", "different-territory"},
      {{"lang", "has", "en|fr-ca", "de"}, 5, "no: ", "different-language"},
      {{"lang", "has", "", "en"}, 5, "no: ", "different-language"},
      {{"lang", "contains", "en|fr|x-private", "fr|en"}, 0, "yes: ", "contains"},
      {{"lang", "contains", "en", "en|x-private"}, 5, "no: ", "lacks"},
  };
  for (const Case &c : cases) {
    // Each case has four words, so indexes 2 and 3, the set and what is looked for in it, exist.
    SCOPED_TRACE(c.args[2] + " / " + c.args[3]);
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Only the start of the text is compared. "yes: " and "yes, for another territory" part at the
    // fourth character, so a full match and a territory match cannot be confused.
    EXPECT_EQ(r.out.compare(0, strlen(c.words), c.words), 0) << r.out;
    std::vector<std::string> json_args = c.args;
    json_args.push_back("--json");
    ToolResult j = RunTool(json_args);
    EXPECT_EQ(j.code, c.code);
    json_t *document = ParseJson(j.out);
    EXPECT_EQ(JsonString(document, "answer"), c.answer);
    // The flag must agree with the exit code. A match for another territory, such as "fr" against
    // "fr-ca", counts as yes and exits with 0, and only the answer field tells it from an equal
    // one.
    EXPECT_EQ(json_is_true(json_object_get(document, "yes")), c.code == 0);
    json_decref(document);
  }
}

}  // namespace
