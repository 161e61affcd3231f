// Every test program starts here: before any test runs, HOME, TEMP,
// XDG_CONFIG_HOME, USER_INI and the current directory move into a private
// temporary root, so that no test can read or write the developer's own
// profiles even when it forgets to set up its own.  The build's tool,
// library, compat directory, client programs and source paths are given to
// every test, unless the caller chose others.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/hermetic.hh"

namespace vmtest {
void SetRunRoot(const std::string &root);
}

int main(int argc, char **argv) {
  setenv("VORMASK_TOOL", VORMASK_BUILT_TOOL, 0);
  setenv("VORMASK_SHARED_LIB", VORMASK_BUILT_SHARED_LIB, 0);
  setenv("VORMASK_SOURCE_DIR", VORMASK_BUILT_SOURCE_DIR, 0);
  setenv("VORMASK_COMPAT_DIR", VORMASK_BUILT_COMPAT_DIR, 0);
  setenv("VORMASK_TEST_PROGRAMS", VORMASK_BUILT_TEST_PROGRAMS, 0);
  setenv("VORMASK_SANITIZER_PRELOAD", VORMASK_BUILT_SANITIZER_PRELOAD, 0);
  const char *tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vormask-test-XXXXXX";
  char *root = mkdtemp(&templ[0]);
  if (!root) return 1;
  vmtest::SetRunRoot(root);
  std::string home = vmtest::MakeTempDir("run-home");
  setenv("HOME", home.c_str(), 1);
  setenv("TEMP", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("USER_INI", (home + "/user.ini").c_str(), 1);
  unsetenv("LANG");
  if (chdir(home.c_str()) != 0) return 1;

  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  vmtest::RemoveTree(root);
  return rc;
}
