// vormask exec: runs an existing program with vormask standing in for the
// fontconfig library it was built against, after checking from its ELF
// files that vormask offers every function it imports.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "elf_imports.hh"
#include "tool_commands.hh"

namespace {

// As env(1) and the shells have them, so a program's own codes stay apart.
constexpr int kExitRefused = 125;
constexpr int kExitCannotRun = 126;
constexpr int kExitNotFound = 127;

// Links of "#!" interpreters followed before giving up, as the kernel does.
constexpr int kMaxInterpreterDepth = 4;

// The included list expands to string literals, one per function name, and provided() is what
// reads it.
const char *const kProvided[] = {
#include "exported_names.inc"
};

bool provided(const std::string &name) {
  for (const char *ours : kProvided)
    if (name == ours) return true;
  return false;
}

// Follows symbolic links, so a link to a regular file counts, while a dangling link, a directory
// or a path that cannot be examined gives false.
bool is_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The loader runs such a program in secure mode, which ignores
// LD_LIBRARY_PATH: it would load the other library, not ours.
bool runs_privileged(const std::string &path) {
  struct stat st;
  // Either bit is enough. A file that cannot be examined counts as unprivileged here.
  return stat(path.c_str(), &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID));
}

// The command as execvp would find it; empty when it is nowhere.
std::string find_command(const std::string &name) {
  // As with execvp, a name holding a slash skips the PATH search. It comes back untested, so
  // run_exec checks that it exists and can be executed.
  if (name.find('/') != std::string::npos) return name;
  const char *path = getenv("PATH");
  for (const std::string &dir : SplitSearchPath(path ? path : "/usr/local/bin:/usr/bin:/bin")) {
    std::string candidate = dir + "/" + name;
    // Directories usually carry the execute bit too, so access() alone would accept one; is_file
    // keeps them out and the search goes on to the next entry.
    if (is_file(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The directory holding our libfontconfig.so.1: beside the tool in the
// build tree, under the library directory once installed.
std::string find_compat_dir(std::string *looked_in) {
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the one stored below.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    *looked_in = "/proc/self/exe cannot be read";
    return "";
  }
  self[length] = '\0';
  // The link target is an absolute path, so there is a slash to find: "/opt/bin/vormask" gives
  // "/opt/bin".
  std::string bin(self, strrchr(self, '/') - self);
  for (const std::string &dir : {bin + "/compat", bin + "/" + VORMASK_COMPAT_FROM_BIN}) {
    char resolved[PATH_MAX];
    // The library must be there before the directory counts. realpath removes ".." parts and
    // links, so the path put on LD_LIBRARY_PATH stays right whatever directory the program changes
    // to.
    if (is_file(dir + "/" + kFcLibraryName) && realpath(dir.c_str(), resolved)) return resolved;
    *looked_in += (looked_in->empty() ? "" : " and ") + dir;
  }
  return "";
}

// The ELF file the kernel ends up running for `path`: itself, or the
// interpreter named on its "#!" line.  Empty, after saying why, when there
// is none to check.
std::string program_to_check(const std::string &command, std::string path, std::string *via) {
  for (int depth = 0; depth <= kMaxInterpreterDepth; depth++) {
    // A FIFO named as the interpreter would block a plain open for ever.
    int fd = OpenRegularFile(path);
    if (fd < 0 && errno == EINVAL) {
      ToolError("%s cannot be checked: %s is not a regular file", command.c_str(), path.c_str());
      return "";
    }
    if (fd < 0) {
      ToolError("cannot read %s: %s", path.c_str(), strerror(errno));
      return "";
    }
    char line[256] = "";  // the kernel reads no more of a "#!" line either
    ssize_t read_bytes = read(fd, line, sizeof line - 1);
    close(fd);
    size_t got = read_bytes > 0 ? (size_t)read_bytes : 0;
    line[got] = '\0';
    if (got >= 4 && memcmp(line, "\177ELF", 4) == 0) return path;
    if (got < 2 || memcmp(line, "#!", 2) != 0) {
      ToolError("%s cannot be checked: %s is neither an ELF program nor a script starting with #!",
                command.c_str(), path.c_str());
      return "";
    }
    line[strcspn(line, "\n")] = '\0';
    char *interpreter = line + 2 + strspn(line + 2, " \t");
    char *argument = interpreter + strcspn(interpreter, " \t");
    if (*argument) *argument++ = '\0';
    argument += strspn(argument, " \t");
    argument[strcspn(argument, " \t")] = '\0';
    if (!*interpreter) {
      ToolError("%s cannot be checked: its #! line names no interpreter", command.c_str());
      return "";
    }
    std::string next = interpreter;
    // "#!/usr/bin/env python3": the program that runs is the one env finds.
    if (FileBaseName(next) == "env" && *argument && *argument != '-') {
      next = find_command(argument);
      if (next.empty()) {
        ToolError("%s cannot be checked: its interpreter %s is not on PATH", command.c_str(),
                  argument);
        return "";
      }
    }
    *via += (via->empty() ? "" : ", ") + path + " runs " + next;
    path = next;
  }
  ToolError("%s cannot be checked: its #! interpreters nest more than %d deep", command.c_str(),
            kMaxInterpreterDepth);
  return "";
}

// Names come out in sorted order, since the set keeps them so; an empty set gives an empty string.
std::string join(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

struct Verdict {
  std::set<std::string> missing;   // imported, not ours, needed at start
  std::set<std::string> optional;  // missing, but only for plugins it can do without
  std::set<std::string> versions;  // versions required of libfontconfig.so.1
  std::set<std::string> shadowed;  // fontconfig libraries found before ours
  bool fits() const { return missing.empty() && versions.empty() && shadowed.empty(); }
};

Verdict judge(const FcImports &imports) {
  Verdict verdict;
  for (const auto &entry : imports.functions) {
    if (provided(entry.first) || imports.weak_only.count(entry.first)) continue;
    bool needed = false;
    for (const std::string &object : entry.second) needed |= !imports.optional.count(object);
    (needed ? verdict.missing : verdict.optional).insert(entry.first);
  }
  for (const auto &entry : imports.versions) verdict.versions.insert(entry.first);
  for (const auto &entry : imports.shadowed_by) verdict.shadowed.insert(entry.first);
  return verdict;
}

// Whether the loader would start the program all the same: no object
// importing a missing function is bound at start.
bool binds_lazily(const Verdict &verdict, const FcImports &imports) {
  for (const std::string &function : verdict.missing)
    for (const std::string &object : imports.functions.at(function))
      if (!imports.lazy.count(object)) return false;
  return true;
}

// The reasons a program cannot run on vormask, one line each, each line
// starting with `prefix`.
void print_refusal(FILE *out, const char *prefix, const std::string &name,
                   const Verdict &verdict, const FcImports &imports) {
  if (!verdict.missing.empty()) {
    std::set<std::string> through;
    for (const std::string &function : verdict.missing)
      for (const std::string &object : imports.functions.at(function))
        if (object != name) through.insert(object);
    fprintf(out, "%s%s needs %s, which vormask does not provide", prefix, name.c_str(),
            join(verdict.missing).c_str());
    if (!through.empty()) fprintf(out, " (imported by %s)", join(through).c_str());
    if (binds_lazily(verdict, imports))
      fprintf(out, "; built without immediate binding, it might start and fail later, at its "
              "first call of one");
    fputc('\n', out);
  }
  for (const std::string &version : verdict.versions)
    fprintf(out, "%s%s needs version %s of %s (required by %s), which vormask does not define\n",
            prefix, name.c_str(), version.c_str(), kFcLibraryName,
            join(imports.versions.at(version)).c_str());
  for (const std::string &library : verdict.shadowed)
    fprintf(out, "%s%s would load %s instead of vormask: the RPATH of %s comes before "
            "LD_LIBRARY_PATH\n",
            prefix, name.c_str(), library.c_str(), join(imports.shadowed_by.at(library)).c_str());
}

std::set<std::string> not_found_names(const FcImports &imports) {
  std::set<std::string> names;
  for (const auto &entry : imports.not_found) names.insert(entry.first);
  return names;
}

void print_check(const std::string &name, const std::string &program, const std::string &via,
                 const FcImports &imports, const Verdict &verdict) {
  printf("%s: %s\n", name.c_str(), program.c_str());
  if (!via.empty()) printf("  (a script: %s; programs it starts are not checked)\n", via.c_str());
  for (const auto &plugin : imports.plugins)
    printf("  (read %s, a plugin that %s loads with dlopen)\n", plugin.first.c_str(),
           plugin.second.c_str());
  for (const auto &entry : imports.functions) {
    bool ours = provided(entry.first);
    printf("  %-28s %-10s imported by %s%s\n", entry.first.c_str(), ours ? "provided" : "MISSING",
           join(entry.second).c_str(),
           !ours && imports.weak_only.count(entry.first) ? " (weak: not needed to start)" : "");
  }
  for (const auto &entry : imports.not_found)
    printf("  library %s (needed by %s) not found\n", entry.first.c_str(),
           join(entry.second).c_str());
  if (!verdict.optional.empty())
    printf("  (without %s, the plugins that need them will not load; %s runs without them)\n",
           join(verdict.optional).c_str(), name.c_str());
  if (!verdict.fits()) {
    print_refusal(stdout, "", name, verdict, imports);
    return;
  }
  if (!imports.not_found.empty())
    printf("%s cannot start: the loader will not find %s, with vormask or without\n",
           name.c_str(), join(not_found_names(imports)).c_str());
  else if (imports.functions.empty())
    printf("%s imports no Fc functions at start (libraries it loads later with dlopen are not "
           "seen); it runs with vormask first on the library path all the same\n",
           name.c_str());
  else
    printf("%s can run on vormask: vormask provides the Fc functions it needs\n", name.c_str());
}

// The library path the program runs with: ours first, then the caller's.
std::string library_path(const std::string &compat_dir) {
  const char *old = getenv("LD_LIBRARY_PATH");
  // An unset and an empty variable are treated alike. Adding ":" with nothing after it would make
  // an empty entry, which the loader reads as the current directory.
  return compat_dir + (old && *old ? std::string(":") + old : "");
}

// Comes back only on failure, since a successful execv replaces this process. The changed
// environment is the one the program inherits.
int run(const std::string &path, const std::string &compat_dir, char **argv) {
  if (setenv("LD_LIBRARY_PATH", library_path(compat_dir).c_str(), 1) != 0) {
    ToolError("cannot set LD_LIBRARY_PATH: %s", strerror(errno));
    return kExitCannotRun;
  }
  // execv throws away whatever stdio still holds in its buffers, so pending output has to be
  // written first.
  fflush(stdout);
  execv(path.c_str(), argv);
  ToolError("cannot run %s: %s", path.c_str(), strerror(errno));
  return errno == ENOENT ? kExitNotFound : kExitCannotRun;
}

int run_exec(const ToolArgs &args) {
  bool check = args.has("check");
  std::vector<char *> argv;
  for (const std::string &word : args.operands()) argv.push_back((char *)word.c_str());
  argv.push_back(nullptr);
  std::string command = argv[0];
  std::string name = FileBaseName(command);
  std::string path = find_command(command);
  if (path.empty() || access(path.c_str(), F_OK) != 0) {
    ToolError("%s: command not found", command.c_str());
    return kExitNotFound;
  }
  if (!is_file(path) || access(path.c_str(), X_OK) != 0) {
    ToolError("%s: not an executable file", path.c_str());
    return kExitCannotRun;
  }
  std::string looked_in;
  std::string compat_dir = find_compat_dir(&looked_in);
  if (compat_dir.empty()) {
    ToolError("vormask's %s was not found (looked in %s)", kFcLibraryName, looked_in.c_str());
    return kExitRefused;
  }
  std::string via;
  std::string program = program_to_check(command, path, &via);
  if (program.empty()) return kExitCannotRun;
  if (runs_privileged(program)) {
    ToolError("%s is set-user-ID or set-group-ID: the loader ignores LD_LIBRARY_PATH for it, so "
              "vormask cannot stand in for its fontconfig library",
              program.c_str());
    return kExitRefused;
  }
  FcImports imports;
  std::string error;
  if (!ReadFcImports(program, library_path(compat_dir), &imports, &error)) {
    ToolError("%s cannot be checked: %s", command.c_str(), error.c_str());
    return kExitCannotRun;
  }
  Verdict verdict = judge(imports);
  if (check) {
    print_check(name, program, via, imports, verdict);
    if (!verdict.fits()) return kExitRefused;
    return imports.not_found.empty() ? kExitOk : kExitCannotRun;
  }
  if (!verdict.fits()) {
    print_refusal(stderr, "vormask: ", name, verdict, imports);
    return kExitRefused;
  }
  return run(path, compat_dir, argv.data());
}

const ToolOption kExecOptions[] = {
    {"check", nullptr, "only report the Fc functions the program imports, and the verdict", 0},
    TOOL_END_OPTIONS,
};

}  // namespace

const ToolCommand kExecCommand = {
    "exec",
    "COMMAND [ARGS...]",
    "run a program built for the fontconfig library on vormask",
    "Checks first that vormask has every Fc function the program (and the\n"
    "libraries it loads) imports, then runs it with vormask's compat library\n"
    "first on LD_LIBRARY_PATH.  --check only reports.",
    kExecOptions,
    1,
    -1,
    run_exec,
    true,
    "the program's own once it runs; 2 usage, 125 refused\n"
    "(or vormask's library missing), 126 cannot be checked or run, 127 command\n"
    "not found.  With --check: 0 it can run, 125 refused, 126 a library it\n"
    "needs is found nowhere"};
