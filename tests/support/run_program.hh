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

// Runs argv[0] (a path) with `argv`, in the current directory and
// environment with `env` ("NAME=value") set on top.
ProgramResult RunProgram(const std::vector<std::string> &argv,
                         const std::vector<std::string> &env = {});

// The path of the vormask tool under test (VORMASK_TOOL, set by test_main).
std::string ToolPath();

}  // namespace vmtest

#endif
