// Runs the built vormask tool (VORMASK_TOOL, set by CTest) as a separate
// program in the current directory and environment, as a user would.
#ifndef VORMASK_TEST_TOOL_RUNNER_HH
#define VORMASK_TEST_TOOL_RUNNER_HH

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/run_program.hh"

namespace vmtest {

using ToolResult = ProgramResult;

// A run of the tool: its arguments, and how it runs (see ProgramRun).
struct ToolRun {
  explicit ToolRun(std::vector<std::string> arguments) : args(std::move(arguments)) {}
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string input;
  bool as_nobody = false;
};

ToolResult RunTool(const ToolRun &run);
inline ToolResult RunTool(const std::vector<std::string> &args) { return RunTool(ToolRun{args}); }

// Runs the tool with stdout and stderr on a pseudo-terminal; everything it
// wrote there comes back in `out`.
ToolResult RunToolOnTerminal(const std::vector<std::string> &args);

// Starts the tool without waiting; its output goes to files below `dir`
// named by the process id.  WaitTool collects it.
int StartTool(const std::vector<std::string> &args, const std::string &dir);
ToolResult WaitTool(int pid, const std::string &dir);

bool Contains(const std::string &text, const std::string &part);

// A test of the tool in a fresh hermetic home holding a "fonts" directory.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest();
  // Writes a one-face font at fonts/<relative>, making its directories.
  std::string Font(const std::string &relative, const FaceSpec &face);
  std::string Font(const std::string &relative, const std::string &family,
                   const std::string &style = "Regular") {
    return Font(relative, Face(family, style));
  }
  // `fonts list` as it prints.
  std::string List() { return RunTool({"fonts", "list"}).out; }
  // Registers the paths and checks that it worked.
  void Register(const std::vector<std::string> &paths);

  ScopedHome home;
  std::string fonts;
};

}  // namespace vmtest

#endif
