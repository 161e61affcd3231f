// A profile store file on SQLite: recognising a store, creating its table,
// reading all its rows and applying a write log in one transaction.
//
// A store is a SQLite database with the table
//   profile(application TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL,
//           PRIMARY KEY(application, key))
// or one without any schema yet, which then gets that table and the marks
// kStoreApplicationId / kStoreFormatVersion.  Nothing else is ever changed.
#ifndef VORMASK_STORE_FILE_HH
#define VORMASK_STORE_FILE_HH

#include <sqlite3.h>

#include "platform/store_table.hh"

enum : int {
  kStoreApplicationId = 0x564D534B,  // "VMSK"
  kStoreFormatVersion = 1,
  kStoreBusyTimeoutMs = 1500,
};

// How FcStoreFileConnect opens a file.
enum : unsigned {
  kConnectCreate = 1,    // create the file when absent
  kConnectNoFollow = 2,  // refuse a symbolic link as the file
};
// Internal: probes `name` (refusing what cannot be a store before any
// real open), then opens it read-write with the bounded lock
// wait.  *db is null unless kStoreOk.
FcStoreStatus FcStoreFileConnect(const char *name, unsigned how, sqlite3 **db);
// Internal: checks the schema and, when the file has none yet and
// `may_create`, creates it in a transaction of its own.  *has_table tells whether the profile table exists afterwards.
FcStoreStatus FcStoreFileEnsure(sqlite3 *db, bool may_create, bool *has_table);
// Internal: reads every row, in rowid order, into an empty table, whose
// arena is sized once from the pages in use.
FcStoreStatus FcStoreFileRead(sqlite3 *db, FcStoreTable *table);
// Internal: in one IMMEDIATE transaction, checks the schema again and
// replays the table's dirty entries (upserts that keep a key's row, and
// deletes).  Leaves the file unchanged unless it returns kStoreOk.
FcStoreStatus FcStoreFileCommit(sqlite3 *db, const FcStoreTable *table);
// Internal: the rows of one application, in rowid order, into an empty
// table.
FcStoreStatus FcStoreFileReadApplication(sqlite3 *db, const char *app, FcStoreTable *table);

// Internal: gives `row` every key of `app` with its value, as the table
// of FcStoreFileRead scans them (FcStoreTableScan), in one read
// transaction: straight from the file, without copies, unless some name
// that could merge two rows is stored as a BLOB.  When it returns anything
// but kStoreOk, what `row` was given is to be dropped.
FcStoreStatus FcStoreFileScan(sqlite3 *db, const char *app, FcRowVisitor row, void *context);
// Internal: *found tells whether the file stores some application name,
// or a key of `app`, as a BLOB: rows that TEXT names do not reach.
FcStoreStatus FcStoreFileBlobNames(sqlite3 *db, const char *app, bool *found);

// A write transaction for edits that must see the rows as they are when
// they commit: FcStoreFileBeginWrite, then inserts, deletes and reads, then
// FcStoreFileEndWrite on every path once the begin succeeded.
// Internal: BEGIN IMMEDIATE (waiting the connection's bound for the lock),
// then the schema is checked, and made when the file has none yet.
FcStoreStatus FcStoreFileBeginWrite(sqlite3 *db);
// Internal: inserts the key unless a row of it exists (TEXT or BLOB
// names); *inserted tells which.  An existing row is never changed.
FcStoreStatus FcStoreFileInsertNew(sqlite3 *db, const char *app, const char *key,
                                   const void *data, size_t size, bool *inserted);
// Internal: deletes the key's row, whichever way its names are stored.
FcStoreStatus FcStoreFileDeleteKey(sqlite3 *db, const char *app, const char *key);
// Internal: commits when `status` is kStoreOk, else rolls back.  After a
// commit, a file whose free pages exceed half its pages is vacuumed.
// Returns the outcome: kStoreOk only when the commit happened.
FcStoreStatus FcStoreFileEndWrite(sqlite3 *db, FcStoreStatus status);

// Internal: one upsert (data non-null) or delete, committed at once.  It
// reaches the key's row whether the file stores its names as TEXT or BLOB.
FcStoreStatus FcStoreFileWriteOne(sqlite3 *db, const char *app, const char *key,
                                  const void *data, size_t size);

#endif
