// The vormask tool: parses the global options and hands the rest of the
// command line to one subcommand.
#include <stdio.h>
#include <string.h>

#include "tool_commands.hh"
#include "vormask/fontconfig.h"

namespace {

constexpr char kToolVersion[] = "1.0.0";

void print_help(FILE *out) {
  fputs("usage: vormask COMMAND [ARGUMENTS]\n       vormask --help | --version\n\n", out);
  for (int i = 0; i < kToolCommandCount; i++) fprintf(out, "%s\n", kToolCommands[i].usage);
  fputs("\nThe font registration is the user profile: $USER_INI, else\n"
        "$XDG_CONFIG_HOME/vormask/user.ini, else $HOME/.config/vormask/user.ini.\n\n"
        "exit codes:\n"
        "  0  success\n"
        "  1  a named file or argument is at fault (not found, not a font, not registered)\n"
        "  2  usage error: unknown command or option, missing arguments\n"
        "  3  the user profile cannot be read or written\n"
        "  4  the font catalogue cannot be loaded\n"
        "  5  the query was answered, and no face fits it\n",
        out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    print_help(stderr);
    return kExitUsage;
  }
  const char *command = argv[1];
  if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0 ||
      strcmp(command, "help") == 0) {
    print_help(stdout);
    return kExitOk;
  }
  if (strcmp(command, "--version") == 0 || strcmp(command, "-V") == 0) {
    printf("vormask %s (library %s)\n", kToolVersion, VORMASK_VERSION_STRING);
    return kExitOk;
  }
  for (int i = 0; i < kToolCommandCount; i++)
    if (strcmp(command, kToolCommands[i].name) == 0)
      return kToolCommands[i].run(argc - 1, argv + 1);
  ToolError("unknown command \"%s\" (see vormask --help)", command);
  return kExitUsage;
}
