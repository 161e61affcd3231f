// Runs a program as a child process and captures what it prints.
#ifndef VORMASK_TEST_RUN_PROGRAM_HH
#define VORMASK_TEST_RUN_PROGRAM_HH

#include <string>
#include <vector>

namespace vmtest {

struct ProgramResult {
  int code = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};

struct ProgramRun {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // "NAME=value", set on top of ours
  std::string input;              // the program's stdin
  bool as_nobody = false;         // when run as root: as uid/gid 65534
};

// Runs the program in the current directory and environment.
ProgramResult RunProgram(const ProgramRun &run);
inline ProgramResult RunProgram(const std::vector<std::string> &argv,
                                const std::vector<std::string> &env = {}) {
  return RunProgram(ProgramRun{argv, env, "", false});
}

// The path of the vormask tool under test (VORMASK_TOOL, set by test_main).
std::string ToolPath();

}  // namespace vmtest

#endif
