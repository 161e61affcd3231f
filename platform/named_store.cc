#include "platform/named_store.hh"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much of an open store's file its table holds.
enum class Rows : uint8_t {
  kUnread,    // none: the table is the write log since open
  kRead,      // every row, with the writes since open applied
  kTimedOut,  // the read waited out its lock bound: the store reads as
              // empty, and the commit at close does not wait again, so that
              // a load waits at most one bound for this store
  kFailed,    // the rows could not be read: nothing is written back
};

// One open store.  `db` is null while the slot is free.
struct OpenStore {
  sqlite3 *db;
  FcStoreTable table;
  Rows rows;
  FcStoreStatus failure;  // why, when kFailed
};

OpenStore stores[kMaxOpenStores];  // zero-initialised: all free

OpenStore *store_of(FcProfile profile) {
  if (profile <= 0 || profile > kMaxOpenStores) return nullptr;
  OpenStore *s = &stores[profile - 1];
  return s->db ? s : nullptr;
}

// The outcome of a read: a lock held past the bound leaves the store
// empty (with the writes since open); any other failure leaves nothing.
FcStoreStatus settle(OpenStore *s, FcStoreStatus status) {
  if (status == kStoreOk) return status;
  if (status == kStoreBusy) {
    s->rows = Rows::kTimedOut;
    return status;
  }
  FcStoreTableFree(&s->table);
  s->rows = Rows::kFailed;
  s->failure = status;
  return status;
}

// Reads the rows into a fresh table and replays the write log onto it.
FcStoreStatus read_rows(OpenStore *s) {
  if (s->rows == Rows::kRead) return kStoreOk;
  if (s->rows == Rows::kTimedOut) return kStoreBusy;
  if (s->rows == Rows::kFailed) return s->failure;
  FcStoreTable fresh;
  FcStoreTableInit(&fresh);
  FcStoreStatus status = FcStoreFileRead(s->db, &fresh);
  if (status == kStoreOk && !FcStoreTableReplay(&fresh, &s->table)) status = kStoreFailed;
  if (status != kStoreOk) {
    FcStoreTableFree(&fresh);
    return settle(s, status);
  }
  FcStoreTableFree(&s->table);
  s->table = fresh;
  s->rows = Rows::kRead;
  return kStoreOk;
}

// A write log names its keys as TEXT.  Where the file stores some of
// their names as BLOBs, the rows are read first, so that the writes reach
// the rows they name.
FcStoreStatus prepare_commit(OpenStore *s) {
  if (s->rows != Rows::kUnread) return kStoreOk;
  for (uint32_t a = 0; a < s->table.app_count; a++) {
    bool blobs = false;
    FcStoreStatus status = FcStoreFileBlobNames(s->db, FcStoreAppName(&s->table, a), &blobs);
    if (status != kStoreOk) return settle(s, status);
    if (blobs) return read_rows(s);
  }
  return kStoreOk;
}

void commit(OpenStore *s) {
  if (!s->table.dirty) return;
  prepare_commit(s);
  if (s->rows == Rows::kFailed) return;
  if (s->rows == Rows::kTimedOut) sqlite3_busy_timeout(s->db, 0);
  FcStoreFileCommit(s->db, &s->table);
}

// A store lives in places other users may write to ($TEMP, the current
// directory): it must be a regular file of this user that nobody else can
// write, and not a link, which could make the open create or feed from a
// file anywhere.
bool safe_to_use(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// The file is a store (made one when it has no schema yet).  A file
// locked by another process past the bound reads as empty.
bool check(OpenStore *s) {
  bool has_table = false;
  FcStoreStatus status = FcStoreFileEnsure(s->db, true, &has_table);
  s->rows = status == kStoreBusy ? Rows::kTimedOut : Rows::kUnread;
  return status == kStoreBusy || (status == kStoreOk && has_table);
}

}  // namespace

FcProfile FcStoreOpen(const char *name) {
  if (!name || !*name) return kProfileNone;
  int slot = 0;
  while (slot < kMaxOpenStores && stores[slot].db) slot++;
  if (slot == kMaxOpenStores) return kProfileNone;
  struct stat st;
  bool existed = lstat(name, &st) == 0;
  if (existed && !safe_to_use(st)) return kProfileNone;
  OpenStore *s = &stores[slot];
  if (FcStoreFileConnect(name, kConnectCreate | kConnectNoFollow, &s->db) != kStoreOk)
    return kProfileNone;
  FcStoreTableInit(&s->table);
  // The file opened must be the one checked (or, when new, ours).
  struct stat now;
  bool same = lstat(name, &now) == 0 && safe_to_use(now) &&
              (!existed || (now.st_dev == st.st_dev && now.st_ino == st.st_ino));
  if (same && check(s)) return slot + 1;
  FcStoreTableFree(&s->table);
  sqlite3_close(s->db);
  s->db = nullptr;
  if (!existed) FcStoreFileRemoveIfEmpty(name);
  return kProfileNone;
}

void FcStoreClose(FcProfile profile) {
  OpenStore *s = store_of(profile);
  if (!s) return;
  commit(s);
  sqlite3_close(s->db);
  s->db = nullptr;
  FcStoreTableFree(&s->table);
}

FcStoreStatus FcStoreRows(FcProfile profile, const FcStoreTable **table) {
  *table = nullptr;
  OpenStore *s = store_of(profile);
  if (!s) return kStoreFailed;
  FcStoreStatus status = read_rows(s);
  if (s->rows != Rows::kFailed) *table = &s->table;
  return status;
}

FcStoreStatus FcStoreScan(FcProfile profile, const char *app, FcRowVisitor row, void *context) {
  OpenStore *s = store_of(profile);
  if (!s) return kStoreFailed;
  // Nothing to merge with the file's rows: they go straight to `row`.
  if (s->rows == Rows::kUnread && s->table.entry_count == 0)
    return settle(s, FcStoreFileScan(s->db, app, row, context));
  FcStoreStatus status = read_rows(s);
  if (status == kStoreOk) FcStoreTableScan(&s->table, app, row, context);
  return status;
}

FcStoreStatus FcStoreWrite(FcProfile profile, const char *app, const char *key, const void *data,
                           size_t size) {
  OpenStore *s = store_of(profile);
  if (!s || s->rows == Rows::kFailed) return kStoreFailed;
  bool written =
      data ? FcStoreTablePut(&s->table, app, strlen(app), key, strlen(key), data, size, true)
           : FcStoreTableDelete(&s->table, app, key, s->rows == Rows::kUnread);
  return written ? kStoreOk : kStoreFailed;
}
