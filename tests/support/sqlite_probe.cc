#include "support/sqlite_probe.hh"

namespace vmtest {

SqliteProbe::SqliteProbe(const std::string &path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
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
    rows.emplace_back(bytes ? bytes : "", (size_t)sqlite3_column_bytes(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace vmtest
