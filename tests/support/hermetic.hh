// Keeps every test away from the developer's own profiles and fonts.
#ifndef VORMASK_TEST_HERMETIC_HH
#define VORMASK_TEST_HERMETIC_HH

#include <string>

namespace vmtest {

// A fresh directory under the test run's own temporary root.
std::string MakeTempDir(const std::string &tag = "t");

// Removes a directory tree (files and folders below it).
void RemoveTree(const std::string &path);

// For the lifetime of the object: HOME, TEMP, XDG_CONFIG_HOME and USER_INI
// point into a fresh temporary directory (dir()), LANG is unset, and the
// current directory is that directory.  Everything is restored after.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  ScopedHome(const ScopedHome &) = delete;
  ScopedHome &operator=(const ScopedHome &) = delete;

  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // The user profile file (USER_INI).
  std::string user_ini() const { return path("user.ini"); }

 private:
  std::string dir_;
  std::string old_cwd_;
};

// Sets or (value null) unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string &path);
// Writes a whole file, creating or truncating it.  False on failure.
bool WriteFile(const std::string &path, const std::string &bytes);

}  // namespace vmtest

#endif
