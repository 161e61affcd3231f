// The vormask tool: finds the command named on the command line, parses its
// options and runs it.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sqlite3.h>

#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

// One line per command whose name begins with `prefix`.
void print_commands(FILE *out, const char *prefix) {
  // An empty prefix lists every command; "fonts " with its space lists one group. A name with
  // operands wider than 28 columns pushes the summary right and is not cut.
  size_t length = strlen(prefix);
  for (int i = 0; i < kToolCommandCount; i++) {
    const ToolCommand &c = *kToolCommands[i];
    if (strncmp(c.name, prefix, length) != 0) continue;
    std::string left = std::string(c.name) + (*c.operands ? " " : "") + c.operands;
    fprintf(out, "  %-28s %s\n", left.c_str(), c.summary);
  }
}

void print_group_help(const char *group) {
  printf("usage: vormask %s COMMAND [OPTIONS] [--] [ARGUMENTS]\n\ncommands:\n", group);
  print_commands(stdout, (std::string(group) + " ").c_str());
  printf("\nvormask %s COMMAND --help tells more about one of them.\n", group);
}

void print_help(FILE *out) {
  fputs("usage: vormask COMMAND [OPTIONS] [--] [ARGUMENTS]\n"
        "       vormask COMMAND --help | vormask help COMMAND | vormask --version\n\ncommands:\n",
        out);
  print_commands(out, "");
  fputs("\nQuery commands take --json, after the command or before it: one JSON\n"
        "document instead of text rows.\n"
        "The font registration is the user profile: $USER_INI, else\n"
        "$XDG_CONFIG_HOME/vormask/user.ini, else $HOME/.config/vormask/user.ini.\n\n"
        "exit codes:\n"
        "  0  success (a question answered yes)\n"
        "  1  a named file or argument is at fault (not found, not a font, not registered,\n"
        "     a refused font name)\n"
        "  2  usage error: unknown command or option, missing arguments; parse of a\n"
        "     refused font name\n"
        "  3  the user profile cannot be read or written\n"
        "  4  the font catalogue cannot be loaded\n"
        "  5  the question was answered: no face fits it (or the answer is no)\n",
        out);
}

// The FreeType and SQLite numbers are asked of the running libraries, not taken from their
// headers. If FreeType does not start, the placeholder text is printed and the exit status is
// still success.
int print_version() {
  FT_Library freetype = nullptr;
  char freetype_version[64] = "(could not be started)";
  if (FT_Init_FreeType(&freetype) == 0) {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(freetype, &major, &minor, &patch);
    FT_Done_FreeType(freetype);
    snprintf(freetype_version, sizeof freetype_version, "%d.%d.%d", major, minor, patch);
  }
  // The library is linked in, so its version is the tool's own.
  printf("vormask %s\nlibrary %s\nFreeType %s\nSQLite %s\n", VORMASK_VERSION_STRING,
         VORMASK_VERSION_STRING, freetype_version, sqlite3_libversion());
  return kExitOk;
}

// The command named by argv[1] (and argv[2] for a group such as "fonts
// add"); *words is how many words its name took.  Null when none matches.
const ToolCommand *find_command(int argc, char **argv, int *words) {
  for (int i = 0; i < kToolCommandCount; i++) {
    const char *name = kToolCommands[i]->name;
    const char *space = strchr(name, ' ');
    if (!space && strcmp(name, argv[1]) == 0) {
      *words = 1;
      return kToolCommands[i];
    }
    // strncmp covers the length of the group word, and the '\0' test then rejects a longer
    // argument: for "fonts add", "fontsx" passes the first test and fails the second. A shorter
    // argument already fails strncmp, so the index stays inside the string.
    if (space && argc > 2 && strncmp(name, argv[1], (size_t)(space - name)) == 0 &&
        argv[1][space - name] == '\0' && strcmp(space + 1, argv[2]) == 0) {
      *words = 2;
      return kToolCommands[i];
    }
  }
  return nullptr;
}

// The commands of the group `word` ("add, remove, ..."), empty when no
// command belongs to such a group.
std::string group_members(const char *word) {
  std::string members;
  size_t length = strlen(word);
  for (int i = 0; i < kToolCommandCount; i++) {
    const char *name = kToolCommands[i]->name;
    // The space test keeps a command with no second word, or with a longer first word, out of the
    // group.
    if (strncmp(name, word, length) != 0 || name[length] != ' ') continue;
    members += (members.empty() ? "" : ", ") + std::string(name + length + 1);
  }
  return members;
}

// The order of the tests matters: a leading --json, then help and version, then a full command
// name, and last a bare or misspelt group, for which only messages or the group's help remain.
int run_command_line(int argc, char **argv) {
  // "vormask --json COMMAND ..." is "vormask COMMAND --json ...".
  std::vector<char *> words(argv, argv + argc);
  bool json = argc > 1 && strcmp(argv[1], "--json") == 0;
  if (json) {
    // words[0] stays the program name, so the indices below hold. argv then points into words,
    // which must not change while argv is in use.
    words.erase(words.begin() + 1);
    argc--;
    argv = words.data();
  }
  // find_command reads argv[1] unchecked, so this test must come first. A lone --json ends here
  // too, as argc is then 1.
  if (argc < 2) {
    print_help(stderr);
    return kExitUsage;
  }
  const char *first = argv[1];
  int taken = 0;
  // "vormask help COMMAND" is "vormask COMMAND --help".
  if (strcmp(first, "help") == 0 && argc > 2) {
    // Shifting by one makes the word after help argv[1], so "help fonts add" is looked up as
    // "fonts add". All paths of this block return, so a "help" tested further down stands alone.
    if (const ToolCommand *command = find_command(argc - 1, argv + 1, &taken)) {
      ToolPrintCommandHelp(*command);
      return kExitOk;
    }
    if (!group_members(argv[2]).empty()) {
      print_group_help(argv[2]);
      return kExitOk;
    }
    ToolError("unknown command \"%s\" (see vormask --help)", argv[2]);
    return kExitUsage;
  }
  if (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0 || strcmp(first, "help") == 0) {
    print_help(stdout);
    return kExitOk;
  }
  if (strcmp(first, "--version") == 0 || strcmp(first, "-V") == 0) return print_version();
  if (const ToolCommand *command = find_command(argc, argv, &taken)) {
    // Skips the program name and the one or two words of the command name.
    std::vector<char *> rest(argv + 1 + taken, argv + argc);
    static char json_option[] = "--json";
    // Put first, so it comes before any "--" the user gave, after which it could be read as an
    // argument.
    if (json) rest.insert(rest.begin(), json_option);
    ToolArgs args;
    int status = args.Parse(*command, (int)rest.size(), rest.data());
    // A negative result means go on and run the command; otherwise parsing has settled the exit
    // status.
    return status >= 0 ? status : command->run(args);
  }
  std::string members = group_members(first);
  if (members.empty()) {
    ToolError("unknown command \"%s\" (see vormask --help)", first);
  } else if (argc > 2 && (strcmp(argv[2], "--help") == 0 || strcmp(argv[2], "-h") == 0)) {
    print_group_help(first);
    return kExitOk;
  } else if (argc > 2) {
    ToolError("unknown %s command \"%s\" (%s)", first, argv[2], members.c_str());
  } else {
    ToolError("%s needs a command: %s (see vormask --help)", first, members.c_str());
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  // Must precede everything that prints or opens a file. ToolCloseOutput then gets the run's
  // status and may change it if output was lost, so nothing may print to stdout after it.
  ToolOpenOutput();
  return ToolCloseOutput(run_command_line(argc, argv));
}
