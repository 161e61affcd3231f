/*
 * Launches the tool in three ways: to completion through RunProgram, in the background with its
 * output in files, or on a pseudo-terminal. StartTool and WaitTool share nothing but the process
 * id and the directory, so both need the same `dir`, which must last until the wait. The fixture
 * writes fonts below its own home and registers them by running the tool itself.
 */
#include "support/tool_runner.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/hermetic.hh"

namespace vmtest {
namespace {

// Null when the variable is unset; the failure recorded here does not stop the test, so callers
// return early themselves.
const char *tool_path() {
  const char *tool = getenv("VORMASK_TOOL");
  if (!tool) ADD_FAILURE() << "VORMASK_TOOL is not set";
  return tool;
}

// Called in the forked child. Ending in _exit keeps a failed exec from returning into the test's
// code or running the parent's exit handlers a second time.
[[noreturn]] void exec_tool(const char *tool, const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(tool)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(tool, argv.data());
  _exit(127);
}

// The pid check matters because waitpid(-1) would reap an unrelated child; a failed start, like a
// death by signal, gives -1.
int exit_code(int pid) {
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

std::string out_file(const std::string &dir, int pid, const char *stream) {
  return dir + "/" + std::to_string(pid) + "." + stream;
}

}  // namespace

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

int StartTool(const std::vector<std::string> &args, const std::string &dir) {
  const char *tool = tool_path();
  if (!tool) return -1;
  int pid = fork();
  if (pid != 0) return pid;
  // The child's getpid() is the number that fork gives the parent, so WaitTool can rebuild the
  // same file names.
  int self = getpid();
  int o = open(out_file(dir, self, "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int e = open(out_file(dir, self, "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open("/dev/null", O_RDONLY);
  if (o < 0 || e < 0 || in < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(in, 0) < 0) _exit(127);
  exec_tool(tool, args);
}

ToolResult WaitTool(int pid, const std::string &dir) {
  ToolResult r;
  r.code = exit_code(pid);
  r.out = ReadFile(out_file(dir, pid, "out"));
  r.err = ReadFile(out_file(dir, pid, "err"));
  return r;
}

ToolResult RunTool(const ToolRun &run) {
  ProgramRun program{{ToolPath()}, run.env, run.input, run.as_nobody};
  program.argv.insert(program.argv.end(), run.args.begin(), run.args.end());
  // The run still goes ahead: exec of an empty path fails and the result carries code 127.
  if (program.argv[0].empty()) ADD_FAILURE() << "VORMASK_TOOL is not set";
  return RunProgram(program);
}

ToolResult RunToolOnTerminal(const std::vector<std::string> &args) {
  ToolResult r;
  const char *tool = tool_path();
  if (!tool) return r;
  int master = -1;
  int pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) exec_tool(tool, args);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return r;
  }
  char buffer[4096];
  // The output is drained before the child is reaped; waiting first could hang on a tool that has
  // filled the terminal's buffer.
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the tool has exited and closed its side
    r.out.append(buffer, (size_t)got);
  }
  close(master);
  r.code = exit_code(pid);
  return r;
}

ToolTest::ToolTest() : fonts(home.path("fonts")) { mkdir(fonts.c_str(), 0700); }

std::string ToolTest::Font(const std::string &relative, const FaceSpec &face) {
  std::string path = fonts + "/" + relative;
  // The search starts past the slash after `fonts`, so "c0/3.ttf" creates only fonts/c0. A
  // directory that exists already makes mkdir fail harmlessly.
  for (size_t at = path.find('/', fonts.size() + 1); at != std::string::npos;
       at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
  EXPECT_TRUE(WriteFont(path, face)) << path;
  return path;
}

// ASSERT_EQ needs a void function and leaves only this one, so the calling test continues after a
// failure.
void ToolTest::Register(const std::vector<std::string> &paths) {
  std::vector<std::string> args{"fonts", "add"};
  args.insert(args.end(), paths.begin(), paths.end());
  ToolResult r = RunTool(args);
  ASSERT_EQ(r.code, 0) << r.err;
}

}  // namespace vmtest
