// vormask fonts add | remove | list | check | sync, run as a program on fonts
// made by the test, in a temporary profile.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jansson.h>

#include "support/font_builder.hh"
#include "support/sqlite_probe.hh"
#include "support/tool_runner.hh"

namespace {

using vmtest::Contains;
using vmtest::RunTool;
using vmtest::ToolResult;

class ToolFonts : public vmtest::ToolTest {
 protected:
  // Sets the weight class and the italic flag apart from the style name, so a test can control
  // what the tool sorts by. The weight must fit 16 bits; the callers pass 400 to 900.
  vmtest::FaceSpec Weighted(const std::string &family, const std::string &style, int weight,
                            bool italic) {
    vmtest::FaceSpec face = vmtest::Face(family, style);
    face.weight_class = (uint16_t)weight;
    face.italic = italic;
    return face;
  }
};

// A closing newline doesn't produce an empty last element and empty text gives no lines, so an
// empty listing becomes an empty set.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ToolFonts, AddRegistersFilesUnderTheNamesALoadRecords) {
  std::string sans = Font("a/Sans.ttf", "Sans");
  std::string bold = Font("b/Sans-Bold.ttf", "Sans", "Bold");
  std::string twin = Font("c.ttf", "Sans");  // the same face name as another file: " #2"
  vmtest::FaceSpec split;
  // Name ID 1 is the family and ID 16 the typographic family. They differ by a blank here, and the
  // expected key is the one from ID 1.
  split.names = {vmtest::WinName(1, "Noto Sans MeeteiMayek"),
                 vmtest::WinName(16, "Noto Sans Meetei Mayek"), vmtest::WinName(2, "Regular")};
  std::string meetei = Font("d/Meetei.ttf", split);
  // Accounts for the "skipped 1 not fonts" in the summary.
  ASSERT_TRUE(vmtest::WriteFile(fonts + "/a/readme.txt", "not a font"));
  // The link points back to the directory being walked, so following it would lead round in a
  // circle. It shows up in none of the counts.
  ASSERT_EQ(symlink(fonts.c_str(), (fonts + "/a/loop").c_str()), 0);

  ToolResult r = RunTool({"fonts", "add", "fonts"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The exact text fixes the order as well: c.ttf comes before b/Sans-Bold.ttf, because the
  // regular faces of a family are registered ahead of its bold ones.
  EXPECT_EQ(r.out, "added\tSans\t" + sans + "\n" + "added\tSans #2\t" + twin + "\n" +
                       "added\tSans Bold\t" + bold + "\n" + "added\tNoto Sans MeeteiMayek\t" +
                       meetei + "\n" + "added 4, unchanged 0, skipped 1 not fonts, 0 errors\n");
  // The printed family is the catalogue's: match finds the file by it.
  ToolResult found = RunTool({"match", "Noto Sans MeeteiMayek"});
  EXPECT_EQ(found.out, meetei + "\t0\tNoto Sans MeeteiMayek\tRegular\n") << found.err;

  // Sans.ttf is reached twice, by its own path and through the directory, but counts once:
  // unchanged is 4, not 5.
  ToolResult again = RunTool({"fonts", "add", "fonts/a/Sans.ttf", "fonts"});
  EXPECT_EQ(again.code, 0);
  EXPECT_TRUE(Contains(again.out, "unchanged\tSans\t" + sans + "\n")) << again.out;
  EXPECT_TRUE(Contains(again.out, "added 0, unchanged 4,")) << again.out;
}

// A key does not repeat the style words that its family holds already.
TEST_F(ToolFonts, KeysLeaveOutStyleWordsTheFamilyHolds) {
  // In the second row "Condensed" is dropped from "Condensed Bold Oblique" because the family has
  // that word, which leaves "Sans Condensed Bold Oblique". The third row shows that case is
  // ignored and that a double blank isn't carried over. "Regular" is left out even when the family
  // lacks it.
  const struct {
    const char *family, *style, *key;
  } cases[] = {
      {"Sans Condensed", "Condensed", "Sans Condensed"},
      {"Sans Condensed", "Condensed Bold Oblique", "Sans Condensed Bold Oblique"},
      {"Wide CONDENSED", "condensed  Bold", "Wide CONDENSED Bold"},
      {"Sans Light", "ExtraLight", "Sans Light ExtraLight"},  // whole words only
      {"Mono", "Monolithic", "Mono Monolithic"},
      {"Plain", "regular", "Plain"},
  };
  std::vector<std::string> paths;
  for (const auto &c : cases)
    paths.push_back(Font(std::to_string(paths.size()) + ".ttf", c.family, c.style));
  ToolResult r = RunTool({"fonts", "add", "fonts"});
  ASSERT_EQ(r.code, 0) << r.err;
  // paths was filled in the order of cases, so the indexes correspond. The tabs on both sides of
  // the key make it match whole: "Sans Condensed Condensed" would not pass for "Sans Condensed".
  for (size_t i = 0; i < paths.size(); i++)
    EXPECT_TRUE(Contains(r.out, std::string("added\t") + cases[i].key + "\t" + paths[i] + "\n"))
        << cases[i].key << " in:\n" << r.out;
}

// The key follows LANG as a load's name-table reading does, so the family
// printed under a Japanese locale is the one a load there records.
TEST_F(ToolFonts, TheKeyIsReadInTheLanguageLangPrefers) {
  vmtest::FaceSpec face;
  // 1041 is the Windows language ID for Japanese. That record stands first, so a reader that
  // simply took the first family name would fail the LANG=C case.
  face.names = {vmtest::WinName(1, "Japanese Family", 1041), vmtest::WinName(1, "English Family"),
                vmtest::WinName(2, "Regular")};
  std::string path = Font("Both.ttf", face);
  struct Case {
    const char *lang;
    const char *key;
  } cases[] = {{"LANG=C", "English Family"}, {"LANG=ja_JP.UTF-8", "Japanese Family"}};
  for (const Case &c : cases) {
    // Without this the second round would find the path registered already, under the key of the
    // first language.
    RunTool({"fonts", "remove", "fonts"});
    vmtest::ToolRun add({"fonts", "add", path});
    add.env = {c.lang};
    ToolResult r = RunTool(add);
    EXPECT_TRUE(Contains(r.out, std::string("added\t") + c.key + "\t" + path)) << r.out;
    // A cache of its own: a cached record keeps the family it was read with.
    vmtest::ToolRun match({"match", c.key});
    // c.lang + 5 skips "LANG=", which gives the directories cache-C and cache-ja_JP.UTF-8.
    match.env = {c.lang, "HOME=" + home.path("cache-" + std::string(c.lang + 5))};
    mkdir(home.path("cache-" + std::string(c.lang + 5)).c_str(), 0700);
    ToolResult found = RunTool(match);
    EXPECT_EQ(found.out, path + "\t0\t" + c.key + "\tRegular\n") << found.err;
  }
}

// Within one run the faces of a family are registered upright regular
// first, then slanted, then heavier, whatever order the files come in.
TEST_F(ToolFonts, AddRegistersEachFamilyRegularFirstThenSlantedThenHeavier) {
  // The numbers in the file names put the faces in an order far from the expected one, so neither
  // directory order nor name order can pass by luck.
  Font("1-BoldItalic.ttf", Weighted("Fam", "Bold Italic", 700, true));
  Font("2-Bold.ttf", Weighted("Fam", "Bold", 700, false));
  Font("3-Other.ttf", Weighted("Other", "Regular", 400, false));
  Font("4-Italic.ttf", Weighted("Fam", "Italic", 400, true));
  Font("5-Regular.ttf", Weighted("Fam", "Regular", 400, false));
  Font("6-Black.ttf", Weighted("Fam", "Black", 900, false));
  ToolResult r = RunTool({"fonts", "add", "fonts"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> keys;
  // A listed line is the key, a tab and the path; only the key is kept.
  for (const std::string &line : Lines(List())) keys.push_back(line.substr(0, line.find('\t')));
  // Weight decides before slant: upright 400, italic 400, upright 700, italic 700, upright 900.
  // "Fam Italic" therefore precedes "Fam Bold", and "Other", whose file lies among the others,
  // doesn't split the family.
  EXPECT_EQ(keys, (std::vector<std::string>{"Fam", "Fam Italic", "Fam Bold", "Fam Bold Italic",
                                            "Fam Black", "Other"}));
  // So a light request in a family without light faces gets the regular.
  ToolResult light = RunTool({"match", "Fam:light"});
  EXPECT_TRUE(Contains(light.out, "5-Regular.ttf")) << light.out << light.err;
}

TEST_F(ToolFonts, BadArgumentsAreNamedAndRegisterNothing) {
  std::string good = Font("Good.ttf", "Good");
  // Puts one registration into the profile, so that the comparison with `before` would also notice
  // a lost row.
  Register({Font("Kept.ttf", "Kept")});
  std::string before = vmtest::ReadFile(home.user_ini());
  ASSERT_TRUE(vmtest::WriteFile(home.path("notes.txt"), "plain text"));
  // Opening a FIFO for reading blocks until a writer appears, so the tool has to look at the file
  // type first or this test would hang.
  ASSERT_EQ(mkfifo(home.path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(home.path("empty").c_str(), 0700), 0);
  // The directory isn't empty on disk; it only holds nothing that is a font.
  ASSERT_TRUE(vmtest::WriteFile(home.path("empty/readme"), "no fonts here"));
  // This is 4 * 60 + 3 + 9 = 252 bytes, and 258 with "fonts/" in front, which is still within 259.
  // Only the absolute path, with the home directory before it, goes over the limit.
  std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" +
                     std::string(60, 'f') + "/" + std::string(60, 'g') + "/Deep.ttf";
  Font(deep, "Deep");
  std::string deep_argument = "fonts/" + deep;
  struct Case {
    std::string argument;
    const char *message;
  } cases[] = {
      {"notes.txt", "not a font"},
      {"missing.ttf", "No such file"},
      {"pipe", "not a regular file"},
      {"empty", "no fonts in this directory"},
      {deep_argument, "path longer than 259 bytes"},
  };
  for (const Case &c : cases) {
    // The good font comes first, so a tool that registered each argument as it met it would have
    // changed the profile before reaching the bad one.
    ToolResult r = RunTool({"fonts", "add", good, c.argument});
    EXPECT_EQ(r.code, 1) << c.argument;
    // The message must repeat the argument as it was typed, not as an absolute path.
    EXPECT_TRUE(Contains(r.err, c.argument + ": " + c.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing registered")) << r.err;
    EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before) << c.argument;
  }
}

// Root reads every file, so the unreadable file is met as another user.
TEST_F(ToolFonts, AnUnreadableFileIsAPermissionErrorNotANonFont) {
  std::string readable = Font("dir/Readable.ttf", "Readable");
  std::string locked = Font("dir/Locked.ttf", "Locked");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  // The parent of the home was made by mkdtemp with mode 0700, which would stop another user
  // before reaching the fonts. Mode 0711 lets that user pass through without listing it.
  std::string run_root = home.dir().substr(0, home.dir().rfind('/'));
  ASSERT_EQ(chmod(run_root.c_str(), 0711), 0);
  // The other user must be able to write in the home, where the profile is kept, and to read the
  // fonts. chmod isn't subject to the umask, so these modes hold exactly.
  for (const std::string &path : {home.dir(), fonts, fonts + "/dir", readable})
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  vmtest::ToolRun run{{"fonts", "add", "fonts/dir"}};
  run.as_nobody = true;
  ToolResult r = RunTool(run);
  // An error met inside a directory doesn't stop the run: the readable font is still registered
  // and the exit code alone tells of the failure. The locked file counts as an error, not as
  // skipped.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, locked + ": Permission denied")) << r.err;
  EXPECT_TRUE(Contains(r.out, "added\tReadable\t" + readable)) << r.out;
  EXPECT_TRUE(Contains(r.out, "added 1, unchanged 0, skipped 0 not fonts, 1 errors")) << r.out;
  // The same run again, still as the other user, with the locked file named directly instead of
  // found in a directory.
  run.args = {"fonts", "add", locked};
  ToolResult named = RunTool(run);
  EXPECT_EQ(named.code, 1);
  EXPECT_TRUE(Contains(named.err, "Permission denied")) << named.err;
}

TEST_F(ToolFonts, ProgressIsShownOnATerminalOnly) {
  for (int i = 0; i < 40; i++) Font("many/F" + std::to_string(i) + ".ttf", "F" + std::to_string(i));
  // Both output streams go to the terminal here, so progress and results are looked for in `out`
  // together.
  ToolResult on_terminal = vmtest::RunToolOnTerminal({"fonts", "add", "fonts/many"});
  EXPECT_EQ(on_terminal.code, 0) << on_terminal.out;
  EXPECT_TRUE(Contains(on_terminal.out, "\rvormask: checking font files: 32 of 40"))
      << on_terminal.out;
  EXPECT_TRUE(Contains(on_terminal.out, "added 40, unchanged 0")) << on_terminal.out;
  // The fonts are registered by now but are still walked as 40 files, so this run has as much to
  // report progress on as the first.
  ToolResult redirected = RunTool({"fonts", "add", "fonts/many"});
  EXPECT_EQ(redirected.err, "");
  EXPECT_FALSE(Contains(redirected.out, "checking")) << redirected.out;
}

// Several adds and a remove at once: every registration an add reports is
// there, under the key it reported, and only what the remove reports is gone.
TEST_F(ToolFonts, ConcurrentAddsAndRemovesLoseNothing) {
  constexpr int kRuns = 4, kFilesPerRun = 6;
  // The loop includes kRuns itself and so makes five directories: r0 to r3 for the adds and r4 for
  // the remove. All files share one family name, so the processes compete for the same keys.
  for (int run = 0; run <= kRuns; run++)
    for (int i = 0; i < kFilesPerRun; i++)
      Font("r" + std::to_string(run) + "/F" + std::to_string(i) + ".ttf", "Shared");
  Register({"fonts/r" + std::to_string(kRuns)});  // the remove's share
  std::set<std::string> before;
  for (const std::string &line : Lines(List())) before.insert(line);
  std::string logs = home.path("logs");
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  std::vector<int> pids;
  // All five processes are started before any is waited for; waiting in this loop would run them
  // one after another.
  for (int run = 0; run < kRuns; run++)
    pids.push_back(vmtest::StartTool({"fonts", "add", "fonts/r" + std::to_string(run)}, logs));
  pids.push_back(vmtest::StartTool({"fonts", "remove", "fonts/r" + std::to_string(kRuns)}, logs));
  std::set<std::string> added, removed;
  for (int pid : pids) {
    ToolResult r = vmtest::WaitTool(pid, logs);
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string &line : Lines(r.out)) {
      // Cutting off the verb leaves the key, a tab and the path, the very form of a listed line,
      // so reported and listed rows can be compared as sets.
      if (line.compare(0, 6, "added\t") == 0) added.insert(line.substr(6));
      if (line.compare(0, 8, "removed\t") == 0) removed.insert(line.substr(8));
    }
  }
  // Each row has a path of its own, so the set can't merge two of them: 4 * 6 = 24 rows are
  // expected.
  EXPECT_EQ(added.size(), (size_t)(kRuns * kFilesPerRun));
  EXPECT_EQ(removed, before);
  std::set<std::string> listed;
  for (const std::string &line : Lines(List())) listed.insert(line);
  // Equality covers both directions: no reported row is missing and no unreported one is present.
  // The removed rows must be gone as well.
  EXPECT_EQ(listed, added);
}

// An add interrupted at any moment leaves a log that tells exactly what
// was registered: the rows are written after the commit, and interrupts
// wait until the last one is out.
TEST_F(ToolFonts, AnInterruptedAddLogsExactlyWhatItRegistered) {
  for (int i = 0; i < 30; i++) Font("many/F" + std::to_string(i) + ".ttf", "F" + std::to_string(i));
  std::string logs = home.path("logs");
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  // Microseconds, from at once to 40 ms, so that the signal falls into different stages of the run
  // on machines of different speed.
  for (int delay_us : {0, 2000, 5000, 10000, 20000, 40000}) {
    SCOPED_TRACE(delay_us);
    RunTool({"fonts", "remove", "fonts"});
    int pid = vmtest::StartTool({"fonts", "add", "fonts/many"}, logs);
    usleep((useconds_t)delay_us);
    // The process hasn't been collected yet, so its id can't have passed to another program even
    // if the add has already finished.
    kill(pid, SIGINT);
    // The exit code isn't checked, as it depends on whether the signal or the end of the run came
    // first.
    ToolResult r = vmtest::WaitTool(pid, logs);
    std::set<std::string> logged, listed;
    for (const std::string &line : Lines(r.out))
      if (line.compare(0, 6, "added\t") == 0) logged.insert(line.substr(6));
    for (const std::string &line : Lines(List())) listed.insert(line);
    EXPECT_EQ(logged, listed);
    // The add is all or nothing: either no row was logged, or the summary for all 30 is there too.
    EXPECT_TRUE(logged.empty() || Contains(r.out, "added 30,")) << r.out;
  }
}

TEST_F(ToolFonts, RemoveByKeyPathOrDirectoryAndRefuseWhatMatchesNothing) {
  std::string one = Font("One.ttf", "One"), two = Font("sub/Two.ttf", "Two", "Bold"),
              three = Font("sub/deeper/Three.ttf", "Three"), four = Font("Four.ttf", "Four");
  Register({"fonts"});
  std::string before = vmtest::ReadFile(home.user_ini());

  // "One" would match, but the second name doesn't, and that refuses the whole command, as the
  // unchanged bytes of the profile show.
  ToolResult missing = RunTool({"fonts", "remove", "One", "No Such Font"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(Contains(missing.err, "No Such Font")) << missing.err;
  EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before) << "nothing removed";

  // A key and a path can be mixed in one call. The rows come out with Four first although One was
  // named first, so they don't follow the arguments.
  ToolResult by_key_and_path = RunTool({"fonts", "remove", "One", "fonts/Four.ttf"});
  EXPECT_EQ(by_key_and_path.code, 0) << by_key_and_path.err;
  EXPECT_EQ(by_key_and_path.out,
            "removed\tFour\t" + four + "\nremoved\tOne\t" + one + "\nremoved 2\n");
  // A directory stands for every registration below it at any depth: sub/Two.ttf and
  // sub/deeper/Three.ttf make the 2.
  ToolResult by_dir = RunTool({"fonts", "remove", "fonts/sub"});
  EXPECT_EQ(by_dir.code, 0) << by_dir.err;
  EXPECT_TRUE(Contains(by_dir.out, "removed 2\n")) << by_dir.out;
  EXPECT_EQ(List(), "");
}

TEST_F(ToolFonts, CheckListsRegistrationsALoadCannotUse) {
  std::string fine = Font("Fine.ttf", "Fine"), gone = Font("Gone.ttf", "Gone"),
              spoiled = Font("Spoiled.ttf", "Spoiled");
  Register({"fonts"});
  ToolResult healthy = RunTool({"fonts", "check"});
  EXPECT_EQ(healthy.code, 0);
  EXPECT_EQ(healthy.out, "checked 3, 0 at fault\n");
  ASSERT_EQ(unlink(gone.c_str()), 0);
  // The path still exists and can be read, so only looking at the content reveals this fault,
  // unlike that of the deleted file.
  ASSERT_TRUE(vmtest::WriteFile(spoiled, "no longer a font"));
  ToolResult r = RunTool({"fonts", "check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "missing\tGone\t" + gone + "\nnot-a-font\tSpoiled\t" + spoiled +
                       "\nchecked 3, 2 at fault\n");
  json_error_t error;
  // json_loads builds a document of its own, so the temporary output string may go at the end of
  // the statement.
  json_t *document = json_loads(RunTool({"fonts", "check", "--json"}).out.c_str(), 0, &error);
  ASSERT_NE(document, nullptr) << error.text;
  json_t *problems = json_object_get(document, "problems");
  ASSERT_EQ(json_array_size(problems), 2u);
  EXPECT_STREQ(json_string_value(json_object_get(json_array_get(problems, 0), "problem")),
               "missing");
  json_decref(document);
}

TEST_F(ToolFonts, SyncRegistersNewFilesAndUnregistersGoneOnes) {
  std::string kept = Font("sync/Kept.ttf", "Kept"), gone = Font("sync/Gone.ttf", "Gone");
  std::string outside = Font("Outside.ttf", "Outside");
  Register({"fonts"});
  // From here the profile holds Gone, Kept and Outside while the synced directory will hold Kept
  // and Fresh, which accounts for one removed, one added and one unchanged.
  ASSERT_EQ(unlink(gone.c_str()), 0);
  ASSERT_EQ(unlink(outside.c_str()), 0);  // not below the synced directory: stays
  std::string fresh = Font("sync/new/Fresh.ttf", "Fresh");

  ToolResult r = RunTool({"fonts", "sync", "fonts/sync"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "removed\tGone\t" + gone + "\nadded\tFresh\t" + fresh + "\n" +
                       "added 1, removed 1, unchanged 1, skipped 0 not fonts, 0 errors\n");
  // Kept stays in its place and Fresh joins at the end; sync doesn't rebuild the list.
  EXPECT_EQ(List(), "Outside\t" + outside + "\nKept\t" + kept + "\nFresh\t" + fresh + "\n");
  ToolResult again = RunTool({"fonts", "sync", "fonts/sync"});
  EXPECT_TRUE(Contains(again.out, "added 0, removed 0, unchanged 2")) << again.out;
  // sync accepts a directory only; even a registered font file is refused.
  EXPECT_EQ(RunTool({"fonts", "sync", "fonts/sync/Kept.ttf"}).code, 1);
}

// Makes `levels` nested directories "d" below `top`; the path of the
// deepest.
std::string NestDirectories(const std::string &top, int levels) {
  // `top` must exist already and hold no "d". Each level is made inside the one before, so a
  // failed mkdir makes the deeper ones fail as well, each reported without ending the test.
  std::string dir = top;
  for (int i = 0; i < levels; i++) {
    dir += "/d";
    if (mkdir(dir.c_str(), 0700) != 0) ADD_FAILURE() << dir;
  }
  return dir;
}

// A tree deeper than the stated limit, 128 directories, is refused,
// naming the argument and the first directory too deep, and nothing is
// registered or unregistered; one as deep as allowed is registered.
TEST_F(ToolFonts, TreesDeeperThanTheLimitAreRefusedWhole) {
  std::string top = Font("deep/Top.ttf", "Top Sans");
  std::string kept = Font("Kept.ttf", "Kept Sans");
  Register({kept});
  // Top.ttf lies at the very top of this tree and could be registered by itself, so its absence
  // later proves that the refusal covers the whole tree.
  NestDirectories(fonts + "/deep", 200);
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"fonts", "add", "fonts/deep"}, {"fonts", "sync", "fonts/deep"}}) {
    SCOPED_TRACE(args[1]);
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.code, 1) << r.err;
    std::string first_too_deep = fonts + "/deep";
    // Level 128 is still allowed, so the first directory too deep is the one that ends after 129
    // times "/d", not the 200th.
    for (int i = 0; i < 129; i++) first_too_deep += "/d";
    EXPECT_TRUE(Contains(r.err, "refused: " + first_too_deep +
                                    " lies more than 128 directories below it\n"))
        << r.err;
    // The argument may be named as typed or as an absolute path; either passes.
    EXPECT_TRUE(Contains(r.err, "vormask: fonts/deep: refused: ") ||
                Contains(r.err, "vormask: " + fonts + "/deep: refused: "))
        << r.err;
    EXPECT_EQ(List(), "Kept Sans\t" + kept + "\n");
  }
  std::string shallow = Font("shallow/Shallow.ttf", "Shallow Sans");
  // Exactly at the limit. The font lies at the top because 128 times "/d" is 256 bytes already,
  // and a font at the bottom would break the limit on path length instead.
  NestDirectories(fonts + "/shallow", 128);
  ToolResult r = RunTool({"fonts", "add", "fonts/shallow"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(List(), "Kept Sans\t" + kept + "\nShallow Sans\t" + shallow + "\n");
}

TEST_F(ToolFonts, ListEscapesFieldsAndItsJsonParses) {
  // Printed raw, the tab would look like a field separator and the newline would split the row in
  // two.
  std::string odd = Font("tab\there\nline.ttf", "Odd");
  std::string latin1 = Font("caf\xE9.ttf", "Latin");  // not UTF-8
  Register({odd, latin1});
  // The control characters appear as a backslash and a letter, while the byte E9 is passed through
  // unchanged.
  EXPECT_EQ(List(), "Odd\t" + fonts + "/tab\\there\\nline.ttf\nLatin\t" + latin1 + "\n");
  json_error_t error;
  json_t *document = json_loads(RunTool({"fonts", "list", "--json"}).out.c_str(), 0, &error);
  ASSERT_NE(document, nullptr) << error.text;
  json_t *rows = json_object_get(document, "registrations");
  // Parsing undoes JSON's escapes, so the path must come back with its real tab and newline.
  EXPECT_STREQ(json_string_value(json_object_get(json_array_get(rows, 0), "path")), odd.c_str());
  EXPECT_STREQ(json_string_value(json_object_get(json_array_get(rows, 0), "key")), "Odd");
  // JSON holds Unicode text only: the stray byte becomes U+FFFD.
  EXPECT_EQ(json_string_value(json_object_get(json_array_get(rows, 1), "path")),
            fonts + "/caf\xEF\xBF\xBD.ttf");
  json_decref(document);
}

// The bash completion offers the registered keys to fonts remove, blanks
// and all, as the tool lists them.
TEST_F(ToolFonts, CompletionOffersRegisteredKeysToRemove) {
  Register({Font("A.ttf", "Alpha Sans"), Font("B.ttf", "Alpha Sans", "Bold"),
            Font("C.ttf", "Beta")});
  std::string tool = vmtest::ToolPath();
  std::string script = std::string(getenv("VORMASK_SOURCE_DIR")) + "/tools/vormask.bash";
  // With bash -c the first argument after the command text becomes $0, which is how the script's
  // path gets in without quoting. COMP_CWORD=3 marks "Alpha" as the word being completed, counting
  // from vormask as 0. PATH starts with the tool's directory so that the completion asks the built
  // tool for the keys.
  vmtest::ProgramRun run{{"/bin/bash", "-c",
                          "source \"$0\"; COMP_WORDS=(vormask fonts remove Alpha); COMP_CWORD=3;"
                          " _vormask; printf '%s\\n' \"${COMPREPLY[@]}\"",
                          script},
                         {"PATH=" + tool.substr(0, tool.rfind('/')) + ":/usr/bin:/bin"},
                         "",
                         false};
  vmtest::ProgramResult r = vmtest::RunProgram(run);
  EXPECT_EQ(r.code, 0) << r.err;
  // printf writes one line per array element, so a key split at its blanks would show as "Alpha"
  // and "Sans" on separate lines. Beta doesn't begin with the typed word and is left out.
  EXPECT_EQ(r.out, "Alpha Sans\nAlpha Sans Bold\n");
}

TEST_F(ToolFonts, EditsReportTheirChangesAsJson) {
  std::string one = Font("edit/One.ttf", "One"), two = Font("edit/Two.ttf", "Two");
  struct Case {
    std::vector<std::string> args;
    const char *change;  // of the first row
    const char *count;
    // The cases build on each other and must stay in this order. One is added; adding the
    // directory finds One unchanged and adds Two; One is removed; sync then adds it again, now
    // behind Two, as the listing at the end shows.
    long value;
  } cases[] = {
      {{"fonts", "add", "--json", one}, "added", "added", 1},
      {{"fonts", "add", "--json", "fonts/edit"}, "unchanged", "unchanged", 1},
      {{"fonts", "remove", "--json", "One"}, "removed", "removed", 1},
      {{"fonts", "sync", "--json", "fonts/edit"}, "added", "added", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    json_error_t error;
    json_t *document = json_loads(r.out.c_str(), 0, &error);
    ASSERT_NE(document, nullptr) << error.text << "\n" << r.out;
    json_t *first = json_array_get(json_object_get(document, "changes"), 0);
    EXPECT_STREQ(json_string_value(json_object_get(first, "change")), c.change);
    EXPECT_TRUE(json_is_string(json_object_get(first, "key")));
    // c.count names the member of the document that holds the total for this kind of change.
    EXPECT_EQ(json_integer_value(json_object_get(document, c.count)), c.value);
    json_decref(document);
  }
  EXPECT_EQ(List(), "Two\t" + two + "\nOne\t" + one + "\n");
}

// Every command that reads the user profile exits with 3 when it is not a
// store, names it, and leaves it as it was.
// A text file, and a store of our table whose text is UTF-16, where a
// font added would never be listed.
TEST_F(ToolFonts, AnUnusableUserProfileExitsWithThreeEverywhere) {
  std::string font = Font("F.ttf", "F");
  const std::vector<std::vector<std::string>> commands = {
      {"fonts", "list"}, {"fonts", "add", font}, {"fonts", "remove", "F"}, {"fonts", "check"},
      {"fonts", "sync", "fonts"}, {"match", "F"}, {"list"}, {"sort", "F"}, {"catalog"},
      {"specimen", "-o", "out.png", "F"},
  };
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16 store" : "text file");
    // Each round starts without a profile; if none exists yet the failure doesn't matter.
    unlink(home.user_ini().c_str());
    ASSERT_TRUE(utf16 ? vmtest::WriteRegistration(home.user_ini(), {{"F", font}}, "UTF-16le")
                      : vmtest::WriteFile(home.user_ini(), "[PM_Fonts]\n"));
    // Taken once per round and compared after all the commands, so a change by any of them is
    // noticed.
    const std::string before = vmtest::ReadFile(home.user_ini());
    for (const std::vector<std::string> &args : commands) {
      ToolResult r = RunTool(args);
      EXPECT_EQ(r.code, 3) << args[0] << " " << args[1] << ": " << r.err;
      EXPECT_TRUE(Contains(r.err, home.user_ini())) << r.err;
      // An add or a sync must not report a registration that it couldn't store.
      EXPECT_FALSE(Contains(r.out, "added")) << r.out;
    }
    EXPECT_EQ(vmtest::ReadFile(home.user_ini()), before);
  }
}

// The tool opens fonts through the library's kind of FreeType instance,
// which refuses FreeType a block above 64 MiB: a cmap of 1 GiB inside a
// sparse file costs `fonts add` no more than any font.
TEST_F(ToolFonts, AddOfASparseGibTableCostsLittleMemory) {
  const char *source = getenv("VORMASK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string path = fonts + "/sparse.ttf";
  ASSERT_TRUE(vmtest::WriteFile(
      path, vmtest::ReadFile(std::string(source) + "/tests/fonts/bad/sparse_cmap_1gib.ttf")));
  // Stretches the file to 1 GiB + 64 KiB without writing data: the new part is a hole that reads
  // as zeros and takes up no disk space, yet the file is now long enough to contain the table.
  ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 30) + (off_t{1} << 16)), 0);
  ToolResult r = RunTool({"fonts", "add", path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "added\tBroken Sans\t" + path)) << r.out;
  // ru_maxrss is the largest resident size among all children waited for so far, not the sum and
  // not just the last one. Programs run by earlier tests in the same process count too.
  rusage children;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  // Under AddressSanitizer the tool starts larger.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKiB = (64 + 256) * 1024;
#else
  // Linux reports ru_maxrss in KiB, so 64 * 1024 is 64 MiB. Reading the whole table into memory
  // would take 1048576 KiB, 16 times the bound.
  constexpr long kBoundKiB = 64 * 1024;
#endif
  EXPECT_LT(children.ru_maxrss, kBoundKiB);
}

}  // namespace
