/*
 * Opens a store file through the plain SQLite API and runs SQL text on it. After a failed open the
 * handle is null, so ok() must be checked before other calls, as WriteRegistration does.
 */
#include "support/sqlite_probe.hh"

namespace vmtest {

SqliteProbe::SqliteProbe(const std::string &path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // SQLite usually gives out a handle even when opening fails, and it must be closed. Null then
    // makes ok() false and the destructor's close harmless.
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

SqliteProbe::~SqliteProbe() { sqlite3_close(db_); }

bool SqliteProbe::Exec(const std::string &sql) {
  char *message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  error_ = message ? message : "";
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

long long SqliteProbe::Int(const std::string &sql) {
  sqlite3_stmt *stmt = nullptr;
  long long value = 0;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

std::vector<std::string> SqliteProbe::Column(const std::string &sql) {
  std::vector<std::string> rows;
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const char *bytes = (const char *)sqlite3_column_blob(stmt, 0);
    // SQLite returns a null pointer for an empty blob, hence the "". The explicit length keeps
    // embedded NUL bytes.
    rows.emplace_back(bytes ? bytes : "", (size_t)sqlite3_column_bytes(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return rows;
}

bool WriteRegistration(const std::string &path,
                       const std::vector<std::pair<std::string, std::string>> &fonts,
                       const char *encoding) {
  SqliteProbe probe(path);
  if (!probe.ok() ||
      (encoding && !probe.Exec(std::string("PRAGMA encoding = '") + encoding + "'")) ||
      (probe.Int("SELECT count(*) FROM sqlite_master WHERE name = 'profile'") == 0 &&
       !probe.Exec(VM_PROFILE_TABLE)) ||
      !probe.Exec("BEGIN"))
    return false;
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(probe.db(), "INSERT INTO profile VALUES('PM_Fonts', ?1, ?2)", -1, &insert,
                     nullptr);
  for (const auto &font : fonts) {
    sqlite3_bind_text(insert, 1, font.first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, font.second.data(), (int)font.second.size(), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A stepped statement must be reset before it can take the next font's bindings.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return probe.Exec("COMMIT");
}

}  // namespace vmtest
