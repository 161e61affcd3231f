/*
 * Gives tests temporary directories and scoped changes to the environment and the current
 * directory. These belong to the whole process, so scopes should end in the reverse order of their
 * creation. SetRunRoot affects only directories made after it; with no root set they go under
 * /tmp.
 */
#include "support/hermetic.hh"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vmtest {
namespace {
std::string &RunRoot() {
  static std::string root;
  return root;
}
}  // namespace

void SetRunRoot(const std::string &root) { RunRoot() = root; }

std::string MakeTempDir(const std::string &tag) {
  std::string base = RunRoot().empty() ? "/tmp" : RunRoot();
  std::string templ = base + "/" + tag + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable string.
  char *made = mkdtemp(&templ[0]);
  return made ? std::string(made) : std::string();
}

void RemoveTree(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (!dir) {
    unlink(path.c_str());
    return;
  }
  while (struct dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st;
    // lstat does not follow links: a link to a directory is unlinked and its target is left alone.
    if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      RemoveTree(child);
    else
      unlink(child.c_str());
  }
  closedir(dir);
  rmdir(path.c_str());
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  const char *old = getenv(name);
  // Kept apart from old_, because a variable set to an empty string must come back as set.
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedHome::ScopedHome() : dir_(MakeTempDir("home")) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  setenv("HOME", dir_.c_str(), 1);
  setenv("TEMP", dir_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  setenv("USER_INI", user_ini().c_str(), 1);
  unsetenv("LANG");
  if (chdir(dir_.c_str()) != 0) abort();
}

ScopedHome::~ScopedHome() {
  // Steps out of the directory before it is deleted.
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) abort();
  RemoveTree(dir_);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return bool(out);
}

}  // namespace vmtest
