#include "platform/profile_store.hh"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/store_file.hh"

namespace {

// One open store.  `db` is null while the slot is free.
struct OpenStore {
  sqlite3 *db;
  FcStoreTable table;
  // The read at open waited out its lock bound: the commit at close does
  // not wait again, so that a load waits at most one bound for this store.
  bool timed_out;
};

OpenStore stores[kMaxOpenStores];  // zero-initialised: all free

OpenStore *store_of(FcProfile profile) {
  if (profile <= 0 || profile > kMaxOpenStores) return nullptr;
  OpenStore *s = &stores[profile - 1];
  return s->db ? s : nullptr;
}

// Reads the file into the table.  A file locked by another process reads
// as empty: the caller then misses.
bool load(OpenStore *s) {
  bool has_table = false;
  FcStoreStatus status = FcStoreFileEnsure(s->db, true, &has_table);
  if (status == kStoreOk && has_table) status = FcStoreFileRead(s->db, &s->table);
  if (status == kStoreBusy) {
    FcStoreTableFree(&s->table);
    s->timed_out = true;
    return true;
  }
  return status == kStoreOk;
}

// A store lives in places other users may write to ($TEMP, the current
// directory): it must be a regular file of this user that nobody else can
// write, and not a link, which could make the open create or feed from a
// file anywhere.
bool safe_to_use(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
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
  s->timed_out = false;
  if (FcStoreFileConnect(name, kConnectCreate | kConnectNoFollow, &s->db) != kStoreOk)
    return kProfileNone;
  FcStoreTableInit(&s->table);
  // The file opened must be the one checked (or, when new, ours).
  struct stat now;
  bool same = lstat(name, &now) == 0 && safe_to_use(now) &&
              (!existed || (now.st_dev == st.st_dev && now.st_ino == st.st_ino));
  if (same && load(s)) return slot + 1;
  FcStoreTableFree(&s->table);
  sqlite3_close(s->db);
  s->db = nullptr;
  // Only an empty file that this call created is removed again.
  if (!existed && lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(name);
  return kProfileNone;
}

void FcStoreClose(FcProfile profile) {
  OpenStore *s = store_of(profile);
  if (!s) return;
  if (s->timed_out) sqlite3_busy_timeout(s->db, 0);
  FcStoreFileCommit(s->db, &s->table);
  sqlite3_close(s->db);
  s->db = nullptr;
  FcStoreTableFree(&s->table);
}

FcStoreTable *FcStoreTableOf(FcProfile profile) {
  OpenStore *s = store_of(profile);
  return s ? &s->table : nullptr;
}
