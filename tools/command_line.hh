// The command table of the vormask tool and the parsing of one command's
// options and arguments.  Every command takes --help, and "--" ends its
// options, so a font name or a file name that begins with "-" can be given.
#ifndef VORMASK_TOOL_COMMAND_LINE_HH
#define VORMASK_TOOL_COMMAND_LINE_HH

#include <string>
#include <vector>

// Exit codes, the same for every command.
enum ToolExit {
  kExitOk = 0,
  kExitBadInput = 1,   // a named file or argument is at fault
  kExitUsage = 2,      // unknown command or option, missing arguments
  kExitProfile = 3,    // the user profile cannot be read or written
  kExitCatalogue = 4,  // the font catalogue cannot be loaded
  kExitNoMatch = 5,    // the question was answered: no face fits, or "no"
};

// One option: "--name" alone, or "--name VALUE" / "--name=VALUE".
struct ToolOption {
  const char *name;        // without the dashes: "index"
  const char *value_name;  // "N"; null for an option without a value
  const char *help;
  char short_name;         // 'o' for -o, or 0
};

class ToolArgs;

struct ToolCommand {
  const char *name;      // "match", or "fonts add" for a command of a group
  const char *operands;  // "NAME", "PATH...", "" for none
  const char *summary;   // one line for vormask --help
  const char *details;   // paragraphs for vormask COMMAND --help, or null
  const ToolOption *options;  // ended by a row whose name is null
  int min_operands;
  int max_operands;  // -1: no limit
  int (*run)(const ToolArgs &args);
  // The first operand ends the options: the rest is another program's
  // command line.
  bool operand_ends_options = false;
  // The exit codes its help lists, when they are not the usual ones.
  const char *exit_codes = nullptr;
};

// A command line parsed against one command's options.
class ToolArgs {
 public:
  const ToolCommand &command() const { return *command_; }
  const std::vector<std::string> &operands() const { return operands_; }
  const std::string &operand(size_t i) const { return operands_[i]; }
  bool has(const char *option) const;
  // The last value given for `option`, or null.
  const char *value(const char *option) const;
  bool json() const { return has("json"); }

  // Parses argv (the words after the command's name).  Returns -1 when the
  // command should run, else the exit code (0 after --help, 2 after a
  // usage error, which it reports).
  int Parse(const ToolCommand &command, int argc, char **argv);

 private:
  bool Take(const ToolOption &option, const char *value);
  const ToolCommand *command_ = nullptr;
  std::vector<std::string> operands_;
  std::vector<std::pair<std::string, std::string>> options_;
};

// "vormask: " + message + newline on stderr.
void ToolError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "vormask COMMAND: " + message on stderr, then where to find the usage.
void ToolUsageError(const ToolCommand &command, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The help of one command on stdout.
void ToolPrintCommandHelp(const ToolCommand &command);

// Options shared by the query commands.
#define TOOL_JSON_OPTION {"json", nullptr, "print one JSON document instead of text", 0}
#define TOOL_END_OPTIONS {nullptr, nullptr, nullptr, 0}

#endif
