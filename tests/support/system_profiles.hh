// Access to the system's profile services for the tests of the stores and
// of the user profile: listings, raw and string values, and a store that
// another program wrote with BLOB names.
#ifndef VORMASK_TEST_SYSTEM_PROFILES_HH
#define VORMASK_TEST_SYSTEM_PROFILES_HH

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"

// Tests bring these in with `using namespace vmtest::profiles;`.
namespace vmtest {
namespace profiles {

inline const FcPlatformOps &Sys() { return *FcPlatformSystem(); }

// The keys of a listing that reports `status`.
inline std::vector<std::string> Keys(FcProfile profile, const char *app,
                                     FcStoreStatus status = kStoreOk) {
  size_t size = Sys().key_list_size(profile, app);
  std::string buffer(size, '\x7f');
  EXPECT_EQ(Sys().list_keys(profile, app, &buffer[0], size), status);
  std::vector<std::string> keys;
  for (const char *p = buffer.c_str(); *p; p += keys.back().size() + 1) keys.push_back(p);
  return keys;
}

inline bool Put(FcProfile profile, const char *app, const std::string &key,
                const std::string &value) {
  return Sys().write_data(profile, app, key.c_str(), value.data(), value.size()) == kStoreOk;
}

// The raw value of a key, or "<absent>".
inline std::string Get(FcProfile profile, const char *app, const std::string &key) {
  char buffer[1024];
  size_t size = sizeof buffer;
  if (!Sys().query_data(profile, app, key.c_str(), buffer, &size)) return "<absent>";
  return std::string(buffer, size);
}

inline std::string String(FcProfile profile, const char *app, const char *key,
                          const char *fallback) {
  char buffer[256];
  Sys().query_string(profile, app, key, fallback, buffer, sizeof buffer);
  return buffer;
}

inline bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// SQLite's file change counter: every committed transaction adds one.
inline unsigned ChangeCounter(const std::string &path) {
  std::string bytes = ReadFile(path);
  if (bytes.size() < 28) return 0;
  const unsigned char *p = (const unsigned char *)bytes.data() + 24;
  return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

// Programs that pass bytes for every column (Python's sqlite3 with bytes
// objects, or CAST in the shell) store names as BLOBs.  Such a key is the
// same key: a rewrite updates its row in place and a delete removes it.
inline constexpr char kBlobNamedRows[] = VM_PROFILE_TABLE
    ";"
    "INSERT INTO profile VALUES(CAST('PM_Fonts' AS BLOB), CAST('Blob' AS BLOB), '/b.ttf');"
    "INSERT INTO profile VALUES('PM_Fonts', CAST('Gone' AS BLOB), '/g.ttf');"
    "INSERT INTO profile VALUES('PM_Fonts', 'Text', '/t.ttf');";

}  // namespace profiles
}  // namespace vmtest

#endif
