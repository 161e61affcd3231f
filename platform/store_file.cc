#include "platform/store_file.hh"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/alloc.hh"
#include "base/byte_order.hh"
#include "platform/schema_page.hh"

namespace {

constexpr char kCreateTable[] =
    "CREATE TABLE profile(application TEXT NOT NULL, key TEXT NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(application, key))";
constexpr char kSelectRows[] = "SELECT application, key, data FROM profile ORDER BY rowid";
// An upsert keeps the row, and so the key's place in the listing.
constexpr char kUpsert[] =
    "INSERT INTO profile(application, key, data) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(application, key) DO UPDATE SET data = excluded.data";
constexpr char kDelete[] = "DELETE FROM profile WHERE application = ?1 AND key = ?2";
// A single write does not know how the file stores the names (TEXT, or a
// BLOB from another program), so it matches both; the index serves each.
#define VM_EITHER_NAMES \
  "application IN (?1, CAST(?1 AS BLOB)) AND key IN (?2, CAST(?2 AS BLOB))"
constexpr char kUpdateEither[] = "UPDATE profile SET data = ?3 WHERE " VM_EITHER_NAMES;
constexpr char kDeleteEither[] = "DELETE FROM profile WHERE " VM_EITHER_NAMES;
constexpr char kInsert[] = "INSERT INTO profile(application, key, data) VALUES(?1, ?2, ?3)";
constexpr char kExistsEither[] = "SELECT 1 FROM profile WHERE " VM_EITHER_NAMES;
#undef VM_EITHER_NAMES
constexpr char kSelectApplication[] =
    "SELECT application, key, data FROM profile WHERE application IN (?1, CAST(?1 AS BLOB)) "
    "ORDER BY rowid";
// BLOBs sort after all TEXT, so two index seeks tell whether any name the
// rows of ?1 could share with another row is stored as a BLOB.
constexpr char kBlobNames[] =
    "SELECT EXISTS(SELECT 1 FROM profile WHERE application >= x'') OR "
    "EXISTS(SELECT 1 FROM profile WHERE application = ?1 AND key >= x'')";

// Reads page by page through a small cache: a scan touches each page once,
// and reusing a few pages is faster than faulting in a large cache.  A
// write transaction takes SQLite's usual cache again, so that a large
// commit stays in memory until it commits instead of spilling to the file
// and taking its exclusive lock early.
constexpr char kReadCache[] = "PRAGMA cache_size = -64";
constexpr char kWriteCache[] = "PRAGMA cache_size = -2000";

FcStoreStatus status_of_error(int rc) {
  rc &= 0xFF;
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return kStoreBusy;
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) return kStoreForeign;
  return kStoreFailed;
}

// Runs a statement that yields at most one integer row (0 when none).
int query_int(sqlite3 *db, const char *sql, long long *value) {
  *value = 0;
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *value = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return rc;
}

// The profile table must have exactly our three columns and key.
FcStoreStatus check_columns(sqlite3 *db) {
  static constexpr const char *kNames[3] = {"application", "key", "data"};
  static constexpr int kKeyPositions[3] = {1, 2, 0};
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(profile)", -1, &stmt, nullptr);
  int column = 0;
  bool ours = true;
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char *name = (const char *)sqlite3_column_text(stmt, 1);
    if (column >= 3 || !name || sqlite3_stricmp(name, kNames[column]) != 0 ||
        sqlite3_column_int(stmt, 5) != kKeyPositions[column])
      ours = false;
    column++;
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return status_of_error(rc);
  if (column != 3 || !ours) return kStoreForeign;
  // Names compare byte for byte: a key that folds case (or any collation
  // but BINARY) would merge keys that are distinct in memory at commit.
  long long folding = 0;
  rc = query_int(db,
                 "SELECT count(*) FROM pragma_index_list('profile') AS i, "
                 "pragma_index_xinfo(i.name) AS c WHERE i.origin = 'pk' AND c.key = 1 AND "
                 "c.coll <> 'BINARY'",
                 &folding);
  if (rc != SQLITE_OK) return status_of_error(rc);
  return folding == 0 ? kStoreOk : kStoreForeign;
}

// Names are compared as the bytes of UTF-8 text: in a file whose text is
// UTF-16 no name would ever match, and a registration written there would
// never be seen.
FcStoreStatus check_encoding(sqlite3 *db) {
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  bool utf8 =
      rc == SQLITE_ROW && sqlite3_stricmp((const char *)sqlite3_column_text(stmt, 0), "UTF-8") == 0;
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW) return status_of_error(rc);
  return utf8 ? kStoreOk : kStoreForeign;
}

// Whether column `i` of the row is the TEXT `text`, byte for byte, as
// `=` compares it in SQL.
bool column_is(sqlite3_stmt *stmt, int i, const char *text) {
  if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) return false;
  size_t length = strlen(text);
  return (size_t)sqlite3_column_bytes(stmt, i) == length &&
         memcmp(sqlite3_column_text(stmt, i), text, length) == 0;
}

// The schema's objects in one pass: none (*empty), or the profile table.
// A table whose text is the very one we create has our columns and key
// as the schema is parsed from that text; any other is looked at column
// by column.
FcStoreStatus check_objects(sqlite3 *db, bool *empty) {
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr);
  bool none = true, table = false, own_text = false;
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    none = false;
    rc = SQLITE_OK;
    if (!column_is(stmt, 0, "table") || !column_is(stmt, 1, "profile")) continue;
    table = true;
    own_text = column_is(stmt, 2, kCreateTable);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return status_of_error(rc);
  if (!table) {
    *empty = none;
    return none ? kStoreOk : kStoreForeign;
  }
  return own_text ? kStoreOk : check_columns(db);
}

// kStoreOk for a store, and for a file without any schema yet (*empty).
FcStoreStatus check_schema(sqlite3 *db, bool *empty) {
  *empty = false;
  FcStoreStatus encoding = check_encoding(db);
  if (encoding != kStoreOk) return encoding;
  long long app_id = 0;
  int rc = query_int(db, "PRAGMA application_id", &app_id);
  if (rc != SQLITE_OK) return status_of_error(rc);
  if (app_id != 0 && app_id != kStoreApplicationId) return kStoreForeign;
  long long version = 0;
  rc = query_int(db, "PRAGMA user_version", &version);
  if (rc != SQLITE_OK) return status_of_error(rc);
  // A newer format of our own is not ours to write.
  if (app_id == kStoreApplicationId && version > kStoreFormatVersion) return kStoreForeign;
  return check_objects(db, empty);
}

int create_schema(sqlite3 *db) {
  char marks[96];
  snprintf(marks, sizeof marks, "PRAGMA application_id = %d; PRAGMA user_version = %d",
           (int)kStoreApplicationId, (int)kStoreFormatVersion);
  int rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, marks, nullptr, nullptr, nullptr);
  return rc;
}

// A file whose free pages are more than half of it gives them back.  The
// commit stands whatever the vacuum does, and the vacuum never waits for
// a lock: that would be a second wait for the same store.
void vacuum_if_sparse(sqlite3 *db) {
  long long free_pages = 0, pages = 0;
  if (query_int(db, "PRAGMA freelist_count", &free_pages) != SQLITE_OK ||
      query_int(db, "PRAGMA page_count", &pages) != SQLITE_OK || free_pages * 2 <= pages)
    return;
  sqlite3_busy_timeout(db, 0);
  sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, kStoreBusyTimeoutMs);
}

// Ends the transaction: commits when `status` is kStoreOk, else rolls back.
FcStoreStatus finish(sqlite3 *db, FcStoreStatus status) {
  if (status == kStoreOk) {
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      vacuum_if_sparse(db);
      return kStoreOk;
    }
    status = status_of_error(rc);
  }
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return status;
}

int bind_name(sqlite3_stmt *stmt, int column, const char *text, size_t length, bool blob) {
  if (blob) return sqlite3_bind_blob(stmt, column, length ? text : "", (int)length, SQLITE_STATIC);
  return sqlite3_bind_text(stmt, column, text, (int)length, SQLITE_STATIC);
}

// One upsert (data non-null) or delete with prepared statements; the names
// are bound as the file stores them (`blob_names`).
int apply_one(sqlite3_stmt *stmt, const char *app, size_t app_length, const char *key,
              size_t key_length, const void *data, size_t size, uint8_t blob_names = 0) {
  int rc = bind_name(stmt, 1, app, app_length, blob_names & kBlobApplication);
  if (rc == SQLITE_OK) rc = bind_name(stmt, 2, key, key_length, blob_names & kBlobKey);
  // A zero-length value must stay an empty blob, never NULL.
  if (rc == SQLITE_OK && data) rc = sqlite3_bind_blob(stmt, 3, size ? data : "", (int)size,
                                                      SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The cache size is set once the schema is known (a pragma that needs it
// would otherwise wait for the lock on its own): here under the write
// lock, and after the schema check for reading.
FcStoreStatus begin_immediate(sqlite3 *db) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return status_of_error(rc);
  sqlite3_exec(db, kWriteCache, nullptr, nullptr, nullptr);
  return kStoreOk;
}

// Inside an open write transaction: the schema is ours, or made ours.
FcStoreStatus ensure_in_transaction(sqlite3 *db) {
  bool empty = false;
  FcStoreStatus status = check_schema(db, &empty);
  if (status != kStoreOk || !empty) return status;
  int rc = create_schema(db);
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

// Steps a statement that yields (application, key, data) rows into the
// table.
FcStoreStatus read_rows(sqlite3_stmt *stmt, FcStoreTable *table) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char *app = (const char *)sqlite3_column_blob(stmt, 0);
    size_t app_length = (size_t)sqlite3_column_bytes(stmt, 0);
    const char *key = (const char *)sqlite3_column_blob(stmt, 1);
    size_t key_length = (size_t)sqlite3_column_bytes(stmt, 1);
    const void *data = sqlite3_column_blob(stmt, 2);
    size_t size = (size_t)sqlite3_column_bytes(stmt, 2);
    // A name with a NUL inside cannot be asked for by name: leave it out.
    if (!app || !key || memchr(app, 0, app_length) || memchr(key, 0, key_length)) continue;
    uint8_t blob_names =
        (uint8_t)((sqlite3_column_type(stmt, 0) == SQLITE_BLOB ? kBlobApplication : 0) |
                  (sqlite3_column_type(stmt, 1) == SQLITE_BLOB ? kBlobKey : 0));
    if (!FcStoreTablePut(table, app, app_length, key, key_length, data, size, false,
                         blob_names))
      return kStoreFailed;
  }
  return rc == SQLITE_DONE ? kStoreOk : status_of_error(rc);
}

// Gives `row` the rows of `app` straight from the file, with the filter
// of read_rows; valid only while no name of `app` is a BLOB (see
// kBlobNames), since only a table merges a TEXT and a BLOB row of one key.
FcStoreStatus stream_rows(sqlite3 *db, const char *app, FcRowVisitor row, void *context) {
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, kSelectRows, -1, &stmt, nullptr);
  size_t app_length = strlen(app);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const void *name = sqlite3_column_blob(stmt, 0);
    if (!name || (size_t)sqlite3_column_bytes(stmt, 0) != app_length ||
        memcmp(name, app, app_length) != 0)
      continue;
    const char *key = (const char *)sqlite3_column_text(stmt, 1);
    size_t key_length = (size_t)sqlite3_column_bytes(stmt, 1);
    if (!key || key_length == 0 || memchr(key, 0, key_length)) continue;
    const void *data = sqlite3_column_blob(stmt, 2);
    size_t size = (size_t)sqlite3_column_bytes(stmt, 2);
    if (!row(context, key, key_length, data ? data : "", size)) rc = SQLITE_DONE;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? kStoreOk : status_of_error(rc);
}

// The same rows through a table of the application's rows, which merges
// a key stored both ways as the table of every row does.
FcStoreStatus scan_through_table(sqlite3 *db, const char *app, FcRowVisitor row,
                                 void *context) {
  FcStoreTable table;
  FcStoreTableInit(&table);
  FcStoreStatus status = FcStoreFileReadApplication(db, app, &table);
  if (status == kStoreOk) FcStoreTableScan(&table, app, row, context);
  FcStoreTableFree(&table);
  return status;
}

// Sizes the table's arena from the pages in use, never from the file's
// length: free pages left by a large value, or a sparse tail, must not
// cost memory.  The free-page count comes from the file's header as it
// is; a damaged one (negative, or above the page count) reserves nothing,
// and so does a failed query, unless it failed for the lock.
FcStoreStatus reserve_for_rows(sqlite3 *db, FcStoreTable *table) {
  long long pages = 0, free_pages = 0, page_size = 0;
  int rc = query_int(db, "PRAGMA page_count", &pages);
  if (rc == SQLITE_OK) rc = query_int(db, "PRAGMA freelist_count", &free_pages);
  if (rc == SQLITE_OK) rc = query_int(db, "PRAGMA page_size", &page_size);
  if (status_of_error(rc) == kStoreBusy) return kStoreBusy;
  if (rc == SQLITE_OK && free_pages >= 0 && pages > free_pages &&
      !FcStoreTableReserve(table, (size_t)((pages - free_pages) * page_size)))
    return kStoreFailed;
  return kStoreOk;
}

// Opens a read transaction, unless one is open already (a read asked for
// from inside a scan): *began tells whether end_read is to end it.
FcStoreStatus begin_read(sqlite3 *db, bool *began) {
  *began = sqlite3_get_autocommit(db) != 0;
  if (!*began) return kStoreOk;
  int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

// Ends the read transaction begin_read opened, unless a failure already did.
void end_read(sqlite3 *db, bool began) {
  if (began && !sqlite3_get_autocommit(db))
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The fixed header of a SQLite file: its magic, and the text encoding, the
// user version and the application id as big-endian 32-bit values.
constexpr unsigned char kHeaderMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                            'o', 'r', 'm', 'a', 't', ' ', '3', 0};
enum : size_t {
  kHeaderSize = 100,
  kHeaderWriteVersion = 18,  // 1: a rollback journal, 2: WAL
  kHeaderReadVersion = 19,
  kHeaderTextEncoding = 56,
  kHeaderUserVersion = 60,
  kHeaderApplicationId = 68,
};
enum : uint32_t { kHeaderUtf8 = 1 };  // 0 before the first table: the connection's, UTF-8

// "file:" + the path, percent-encoded, + "?immutable=1".
char *immutable_uri(const char *name) {
  static constexpr char kTail[] = "?immutable=1";
  size_t length = strlen(name);
  char *uri = (char *)FcAlloc(5 + 2 + length * 3 + sizeof kTail);
  if (!uri) return nullptr;
  size_t at = 0;
  memcpy(uri, "file:", 5);
  at = 5;
  if (name[0] != '/') {
    memcpy(uri + at, "./", 2);
    at += 2;
  }
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    if (isalnum(*p) || strchr("/-_.~", *p)) {
      uri[at++] = (char)*p;
    } else {
      snprintf(uri + at, 4, "%%%02X", *p);
      at += 3;
    }
  }
  memcpy(uri + at, kTail, sizeof kTail);
  return uri;
}

// The schema check on a read-only, immutable connection.
FcStoreStatus probe_schema(const char *name, unsigned how) {
  char *uri = immutable_uri(name);
  if (!uri) return kStoreFailed;
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(uri, &db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                               (how & kConnectNoFollow ? SQLITE_OPEN_NOFOLLOW : 0),
                           nullptr);
  FcFree(uri);
  bool empty = false;
  FcStoreStatus status = rc == SQLITE_OK ? check_schema(db, &empty) : status_of_error(rc);
  sqlite3_close(db);
  return status;
}

// Whether the first page of the unmarked file open at `fd`, in rollback
// mode, shows our table or no schema at all: what the schema check would
// find there, from the same bytes, without a connection.  False sends the
// file to that check.
bool first_page_shows_store(int fd, const unsigned char *header) {
  size_t size = FcSchemaPageSize(header);
  if (!size || header[kHeaderWriteVersion] != 1 || header[kHeaderReadVersion] != 1) return false;
  unsigned char *page = (unsigned char *)FcAlloc(size);
  if (!page) return false;
  bool shown = pread(fd, page, size, 0) == (ssize_t)size &&
               FcSchemaPageTable(page, size, "profile", kCreateTable) != FcSchemaPage::kUnknown;
  FcFree(page);
  return shown;
}

// Whether an existing file may be a store, decided before any
// real open: from its header bytes (SQLite's magic, UTF-8 text, our
// application id and format version), and for an unmarked database from
// its schema, read from its first page or read-only and immutable, so no
// lock is taken and no journal of a foreign file is rolled back.
// kStoreOk also for an empty file; kStoreForeign for anything else that
// is there.  `fd` is open on `name`; `how` as for connect.
FcStoreStatus probe_open_file(int fd, const char *name, unsigned how) {
  struct stat st;
  unsigned char header[kHeaderSize];
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kStoreForeign;
  if (st.st_size == 0) return kStoreOk;
  if (pread(fd, header, sizeof header, 0) != (ssize_t)sizeof header ||
      memcmp(header, kHeaderMagic, sizeof kHeaderMagic) != 0 ||
      FcLoadBe32(header + kHeaderTextEncoding) > kHeaderUtf8)
    return kStoreForeign;
  uint32_t app_id = FcLoadBe32(header + kHeaderApplicationId);
  if (app_id == kStoreApplicationId)
    return FcLoadBe32(header + kHeaderUserVersion) <= kStoreFormatVersion ? kStoreOk
                                                                          : kStoreForeign;
  if (app_id != 0) return kStoreForeign;
  // Unmarked: only the schema tells.  Read it without locks and without
  // journal recovery, so that a foreign file's hot journal stays as it is.
  if (first_page_shows_store(fd, header)) return kStoreOk;
  return probe_schema(name, how);
}

// probe_open_file, and kStoreOk for an absent file.
FcStoreStatus probe_file(const char *name, unsigned how) {
  int fd =
      open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (how & kConnectNoFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return errno == ENOENT ? kStoreOk : kStoreFailed;
  FcStoreStatus status = probe_open_file(fd, name, how);
  close(fd);
  return status;
}

}  // namespace

FcStoreStatus FcStoreFileConnect(const char *name, unsigned how, sqlite3 **out) {
  *out = nullptr;
  if (!name || !*name) return kStoreFailed;
  FcStoreStatus status = probe_file(name, how);
  if (status != kStoreOk) return status;
  // A relative name gets "./" so that no name can mean ":memory:" or a URI.
  size_t length = strlen(name);
  bool prefix = name[0] != '/';
  char *path = (char *)FcAlloc(length + 3);
  if (!path) return kStoreFailed;
  snprintf(path, length + 3, "%s%s", prefix ? "./" : "", name);
  // A connection is used by one caller at a time: no need for its mutex.
  // SQLite's allocator is process-wide and may be the host program's, so
  // it is left as it is.
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE |
              (how & kConnectCreate ? SQLITE_OPEN_CREATE : 0) |
              (how & kConnectNoFollow ? SQLITE_OPEN_NOFOLLOW : 0);
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path, &db, flags, nullptr);
  FcFree(path);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return kStoreFailed;
  }
  sqlite3_busy_timeout(db, kStoreBusyTimeoutMs);
  *out = db;
  return kStoreOk;
}

FcStoreStatus FcStoreFileBeginRead(sqlite3 *db) {
  bool began = false;
  return begin_read(db, &began);
}

void FcStoreFileEndRead(sqlite3 *db) { end_read(db, true); }

FcStoreStatus FcStoreFileEnsure(sqlite3 *db, bool may_create, bool *has_table) {
  *has_table = false;
  bool empty = false;
  // One read transaction for the checks: one lock, one look at the file.
  bool began = false;
  FcStoreStatus status = begin_read(db, &began);
  if (status == kStoreOk) {
    status = check_schema(db, &empty);
    end_read(db, began);
  }
  if (status == kStoreOk && empty && may_create) {
    // Larger pages: a load reads the whole table, mostly 632-byte records.
    // Only an empty file takes it, and only outside a transaction.
    sqlite3_exec(db, "PRAGMA page_size = 16384", nullptr, nullptr, nullptr);
    status = begin_immediate(db);
    if (status != kStoreOk) return status;
    // Another process may have made the table since the check.
    status = finish(db, ensure_in_transaction(db));
    if (status != kStoreOk) return status;
    empty = false;
  }
  *has_table = status == kStoreOk && !empty;
  if (*has_table) sqlite3_exec(db, kReadCache, nullptr, nullptr, nullptr);
  return status;
}

FcStoreStatus FcStoreFileRead(sqlite3 *db, FcStoreTable *table) {
  // One read transaction: a lock held by another program is waited for
  // once, and the size and the rows come from one state of the file.
  bool began = false;
  FcStoreStatus status = begin_read(db, &began);
  if (status != kStoreOk) return status;
  sqlite3_stmt *stmt = nullptr;
  status = reserve_for_rows(db, table);
  if (status == kStoreOk) {
    int rc = sqlite3_prepare_v2(db, kSelectRows, -1, &stmt, nullptr);
    status = rc == SQLITE_OK ? read_rows(stmt, table) : status_of_error(rc);
  }
  sqlite3_finalize(stmt);
  end_read(db, began);
  return status;
}

FcStoreStatus FcStoreFileReadApplication(sqlite3 *db, const char *app, FcStoreTable *table) {
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, kSelectApplication, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 1, app, -1, SQLITE_STATIC);
  FcStoreStatus status = rc == SQLITE_OK ? read_rows(stmt, table) : status_of_error(rc);
  sqlite3_finalize(stmt);
  return status;
}

FcStoreStatus FcStoreFileBlobNames(sqlite3 *db, const char *app, bool *found) {
  *found = false;
  long long any = 0;
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, kBlobNames, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 1, app, -1, SQLITE_STATIC);
  if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    any = sqlite3_column_int64(stmt, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  *found = any != 0;
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

FcStoreStatus FcStoreFileScan(sqlite3 *db, const char *app, FcRowVisitor row, void *context) {
  // One read transaction, so that the check and the rows see one state of
  // the file.
  bool began = false;
  FcStoreStatus status = begin_read(db, &began);
  if (status != kStoreOk) return status;
  bool blobs = false;
  status = FcStoreFileBlobNames(db, app, &blobs);
  if (status == kStoreOk)
    status = blobs ? scan_through_table(db, app, row, context)
                   : stream_rows(db, app, row, context);
  end_read(db, began);
  return status;
}

FcStoreStatus FcStoreFileCommit(sqlite3 *db, const FcStoreTable *table) {
  if (!table->dirty) return kStoreOk;
  FcStoreStatus status = begin_immediate(db);
  if (status != kStoreOk) return status;
  status = ensure_in_transaction(db);
  sqlite3_stmt *upsert = nullptr, *remove = nullptr;
  int rc = SQLITE_OK;
  if (status == kStoreOk) {
    rc = sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kDelete, -1, &remove, nullptr);
  }
  for (uint32_t i = 0; status == kStoreOk && rc == SQLITE_OK && i < table->entry_count; i++) {
    const FcStoreEntry &e = table->entries[i];
    if (!e.dirty) continue;
    const FcStoreApp &app = table->apps[e.app];
    rc = apply_one(e.live ? upsert : remove, FcStoreAppName(table, e.app), app.name_length,
                   FcStoreEntryKey(table, &e), e.key_length,
                   e.live ? (const void *)FcStoreEntryData(table, &e) : nullptr,
                   e.data_length, e.blob_names);
  }
  if (status == kStoreOk && rc != SQLITE_OK) status = status_of_error(rc);
  sqlite3_finalize(upsert);
  sqlite3_finalize(remove);
  return finish(db, status);
}

FcStoreStatus FcStoreFileWriteKey(sqlite3 *db, const char *app, const char *key, const void *data,
                                  size_t size) {
  sqlite3_stmt *stmt = nullptr, *insert = nullptr;
  int rc = sqlite3_prepare_v2(db, data ? kUpdateEither : kDeleteEither, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = apply_one(stmt, app, strlen(app), key, strlen(key), data, size);
  // A new key: no row had either form of its names.
  if (rc == SQLITE_OK && data && sqlite3_changes(db) == 0) {
    rc = sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    if (rc == SQLITE_OK) rc = apply_one(insert, app, strlen(app), key, strlen(key), data, size);
  }
  sqlite3_finalize(stmt);
  sqlite3_finalize(insert);
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

FcStoreStatus FcStoreFileBeginWrite(sqlite3 *db) {
  FcStoreStatus status = begin_immediate(db);
  if (status != kStoreOk) return status;
  status = ensure_in_transaction(db);
  return status == kStoreOk ? kStoreOk : finish(db, status);
}

FcStoreStatus FcStoreFileInsertNew(sqlite3 *db, const char *app, const char *key,
                                   const void *data, size_t size, bool *inserted) {
  *inserted = false;
  sqlite3_stmt *exists = nullptr, *insert = nullptr;
  int rc = sqlite3_prepare_v2(db, kExistsEither, -1, &exists, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(exists, 1, app, -1, SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(exists, 2, key, -1, SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_step(exists);
  if (rc == SQLITE_DONE) {
    rc = sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    if (rc == SQLITE_OK) rc = apply_one(insert, app, strlen(app), key, strlen(key), data, size);
    *inserted = rc == SQLITE_OK;
  } else if (rc == SQLITE_ROW) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(exists);
  sqlite3_finalize(insert);
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

FcStoreStatus FcStoreFileDeleteKey(sqlite3 *db, const char *app, const char *key) {
  sqlite3_stmt *stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, kDeleteEither, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = apply_one(stmt, app, strlen(app), key, strlen(key), nullptr, 0);
  sqlite3_finalize(stmt);
  return rc == SQLITE_OK ? kStoreOk : status_of_error(rc);
}

FcStoreStatus FcStoreFileEndWrite(sqlite3 *db, FcStoreStatus status) { return finish(db, status); }

void FcStoreFileRemoveIfEmpty(const char *name) {
  struct stat st;
  if (lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(name);
}
