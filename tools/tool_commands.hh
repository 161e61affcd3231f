// The subcommands of the vormask tool.  Each lives in a file of its own and
// is listed once in kToolCommands (tool_commands.cc); main only dispatches.
#ifndef VORMASK_TOOL_COMMANDS_HH
#define VORMASK_TOOL_COMMANDS_HH

// Exit codes, listed by --help.
enum ToolExit {
  kExitOk = 0,
  kExitBadInput = 1,    // a named file or argument is at fault
  kExitUsage = 2,       // unknown command or option, missing arguments
  kExitProfile = 3,     // the user profile cannot be read or written
  kExitCatalogue = 4,   // the font catalogue cannot be loaded
  kExitNoMatch = 5,     // a query was answered, with no face
};

struct ToolCommand {
  const char *name;
  const char *usage;  // one or more lines, each "vormask NAME ..."
  // argv[0] is the command's name.
  int (*run)(int argc, char **argv);
};

extern const ToolCommand kToolCommands[];
extern const int kToolCommandCount;

int RunFontsCommand(int argc, char **argv);
int RunCatalogCommand(int argc, char **argv);
int RunMatchCommand(int argc, char **argv);
int RunListCommand(int argc, char **argv);
int RunSortCommand(int argc, char **argv);
int RunExecCommand(int argc, char **argv);

// "vormask: " + message on stderr.
void ToolError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// FcInit; false after saying why when the catalogue cannot be loaded.
bool ToolLoadCatalogue();

#endif
