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

#include "base/internal.hh"
#include "platform/store_table.hh"

enum : int {
  kStoreApplicationId = 0x564D534B,  // "VMSK"
  kStoreFormatVersion = 1,
  kStoreBusyTimeoutMs = 1500,
};

// Every call below that returns a status returns:
//   kStoreOk       done
//   kStoreBusy     another connection kept the lock for the whole wait bound
//   kStoreForeign  not a store of ours (not SQLite, another schema or
//                  application, a newer format, not UTF-8)
//   kStoreFailed   any other failure: I/O, memory, no name

// How FcStoreFileConnect opens a file.
enum : unsigned {
  kConnectCreate = 1,    // create the file when absent
  kConnectNoFollow = 2,  // refuse a symbolic link as the file
};
// Probes `name` (refusing what cannot be a store before any
// real open), then opens it read-write with the bounded lock
// wait.  *db is null unless kStoreOk.
FC_INTERNAL FcStoreStatus FcStoreFileConnect(const char *name, unsigned how, sqlite3 **db);
// A read transaction around several of the calls below, so that the
// checks and the rows see one state of the file and take its lock once:
// each call's own read transaction joins it.  FcStoreFileEndRead ends it,
// on every path once the begin succeeded.
FC_INTERNAL FcStoreStatus FcStoreFileBeginRead(sqlite3 *db);
FC_INTERNAL void FcStoreFileEndRead(sqlite3 *db);
// Checks the schema and, when the file has none yet and
// `may_create`, creates it in a transaction of its own (so never inside
// FcStoreFileBeginRead with `may_create`).  *has_table tells whether the profile table
// exists afterwards.
FC_INTERNAL FcStoreStatus FcStoreFileEnsure(sqlite3 *db, bool may_create, bool *has_table);
// Reads every row, in rowid order, into an empty table, whose
// arena is sized once from the pages in use.
FC_INTERNAL FcStoreStatus FcStoreFileRead(sqlite3 *db, FcStoreTable *table);
// In one IMMEDIATE transaction, checks the schema again and
// replays the table's dirty entries (upserts that keep a key's row, and
// deletes).  Leaves the file unchanged unless it returns kStoreOk.
FC_INTERNAL FcStoreStatus FcStoreFileCommit(sqlite3 *db, const FcStoreTable *table);
// The rows of one application, in rowid order, into an empty
// table.
FC_INTERNAL FcStoreStatus FcStoreFileReadApplication(sqlite3 *db, const char *app,
                                                     FcStoreTable *table);

// Gives `row` every key of `app` with its value, as the table
// of FcStoreFileRead scans them (FcStoreTableScan), in one read
// transaction: straight from the file, without copies, unless some name
// that could merge two rows is stored as a BLOB.  When it returns anything
// but kStoreOk, what `row` was given is to be dropped.
FC_INTERNAL FcStoreStatus FcStoreFileScan(sqlite3 *db, const char *app, FcRowVisitor row,
                                          void *context);
// *found tells whether the file stores some application name,
// or a key of `app`, as a BLOB: rows that TEXT names do not reach.
FC_INTERNAL FcStoreStatus FcStoreFileBlobNames(sqlite3 *db, const char *app, bool *found);

// A write transaction for edits that must see the rows as they are when
// they commit: FcStoreFileBeginWrite, then inserts, deletes and reads, then
// FcStoreFileEndWrite on every path once the begin succeeded.
// BEGIN IMMEDIATE (waiting the connection's bound for the lock),
// then the schema is checked, and made when the file has none yet.
FC_INTERNAL FcStoreStatus FcStoreFileBeginWrite(sqlite3 *db);
// Inserts the key unless a row of it exists (TEXT or BLOB
// names); *inserted tells which.  An existing row is never changed.
FC_INTERNAL FcStoreStatus FcStoreFileInsertNew(sqlite3 *db, const char *app, const char *key,
                                               const void *data, size_t size, bool *inserted);
// Deletes the key's row, whichever way its names are stored.
FC_INTERNAL FcStoreStatus FcStoreFileDeleteKey(sqlite3 *db, const char *app, const char *key);
// Commits when `status` is kStoreOk, else rolls back.  After a
// commit, a file whose free pages exceed half its pages is vacuumed.
// Returns the outcome: kStoreOk only when the commit happened.
FC_INTERNAL FcStoreStatus FcStoreFileEndWrite(sqlite3 *db, FcStoreStatus status);

// Inside a write transaction, one upsert (data non-null) or delete.  It
// reaches the key's row whether the file stores its names as TEXT or BLOB.
FC_INTERNAL FcStoreStatus FcStoreFileWriteKey(sqlite3 *db, const char *app, const char *key,
                                              const void *data, size_t size);

// Removes the file at `name` when it is an empty regular file (not a
// link): what a failed open or first write leaves where there was no
// file.  Only a caller that found nothing at `name` calls it.
FC_INTERNAL void FcStoreFileRemoveIfEmpty(const char *name);

#endif
