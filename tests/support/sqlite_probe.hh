// A plain SQLite connection for tests that look at store files from the
// outside, the way another process or the sqlite3 shell would.
#ifndef VORMASK_TEST_SQLITE_PROBE_HH
#define VORMASK_TEST_SQLITE_PROBE_HH

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

// The profile table as the library makes it, for the files that tests
// write as another program would.  A string literal, so that the SQL
// around it can be pasted on at compile time.
#define VM_PROFILE_TABLE                                                                    \
  "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL, " \
  "PRIMARY KEY(application, key))"

namespace vmtest {

class SqliteProbe {
 public:
  explicit SqliteProbe(const std::string &path);
  ~SqliteProbe();
  SqliteProbe(const SqliteProbe &) = delete;
  SqliteProbe &operator=(const SqliteProbe &) = delete;

  bool ok() const { return db_ != nullptr; }
  sqlite3 *db() const { return db_; }
  // Runs SQL; false (and the message in error()) on failure.
  bool Exec(const std::string &sql);
  // The first column of the first row as an integer (0 when none).
  long long Int(const std::string &sql);
  // Every row's first column as bytes, in order.
  std::vector<std::string> Column(const std::string &sql);
  const std::string &error() const { return error_; }

 private:
  sqlite3 *db_ = nullptr;
  std::string error_;
};

// Writes the font registration into the user profile at `path` in one
// transaction, in the store's own format: one (key, path) pair a font.  A
// new file gets the text `encoding` ("UTF-16le", ...) when one is given.
bool WriteRegistration(const std::string &path,
                       const std::vector<std::pair<std::string, std::string>> &fonts,
                       const char *encoding = nullptr);

}  // namespace vmtest

#endif
