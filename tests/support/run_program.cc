/*
 * Runs a child program with its standard streams on files in a fresh temporary directory and reads
 * those files back once the child is reaped. Because the streams are files and not pipes, neither
 * side can block on a full pipe. A child that fails before its program starts reports 126 or 127
 * as its exit code.
 */
#include "support/run_program.hh"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/hermetic.hh"

namespace vmtest {

ProgramResult RunProgram(const ProgramRun &run) {
  ProgramResult r;
  std::string dir = MakeTempDir("run");
  std::string out = dir + "/out", err = dir + "/err", in = dir + "/in";
  WriteFile(in, run.input);
  pid_t child = fork();
  if (child == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int i = open(in.c_str(), O_RDONLY);
    if (o < 0 || e < 0 || i < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(i, 0) < 0) _exit(127);
    // Group first, since setgid needs the root uid; the streams are already open by now, as mode
    // 0600 would refuse them to uid 65534.
    if (run.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    for (const std::string &entry : run.env) putenv(const_cast<char *>(entry.c_str()));
    std::vector<char *> args;
    for (const std::string &a : run.argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // A failed fork or a death by signal leaves r.code at its initial -1.
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    r.code = WEXITSTATUS(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  RemoveTree(dir);
  return r;
}

std::string ToolPath() {
  const char *tool = getenv("VORMASK_TOOL");
  return tool ? tool : "";
}

}  // namespace vmtest
