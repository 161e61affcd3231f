#include "platform/profile_store.hh"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/store_file.hh"

namespace {

// One open store.  `db` is null while the slot is free.
struct OpenStore {
  sqlite3 *db;
  FcStoreTable table;
};

OpenStore stores[kMaxOpenStores];  // zero-initialised: all free

OpenStore *store_of(FcProfile profile) {
  if (profile <= 0 || profile > kMaxOpenStores) return nullptr;
  OpenStore *s = &stores[profile - 1];
  return s->db ? s : nullptr;
}

// Reads the file into the table.  A file locked by another process reads
// as empty: the caller then misses, and its writes are checked against the
// file again at close.
bool load(OpenStore *s, size_t size_hint) {
  bool has_table = false;
  FcStoreStatus status = FcStoreFileEnsure(s->db, true, &has_table);
  if (status == kStoreOk && has_table) status = FcStoreFileRead(s->db, &s->table, size_hint);
  if (status == kStoreBusy) {
    FcStoreTableFree(&s->table);
    return true;
  }
  return status == kStoreOk;
}

}  // namespace

FcProfile FcStoreOpen(const char *name) {
  if (!name || !*name) return kProfileNone;
  int slot = 0;
  while (slot < kMaxOpenStores && stores[slot].db) slot++;
  if (slot == kMaxOpenStores) return kProfileNone;
  struct stat st;
  bool existed = stat(name, &st) == 0;
  // Never hand a directory, FIFO or device to SQLite.
  if (existed && !S_ISREG(st.st_mode)) return kProfileNone;
  OpenStore *s = &stores[slot];
  s->db = FcStoreFileConnect(name, true);
  if (!s->db) return kProfileNone;
  FcStoreTableInit(&s->table);
  if (load(s, existed ? (size_t)st.st_size : 0)) return slot + 1;
  FcStoreTableFree(&s->table);
  sqlite3_close(s->db);
  s->db = nullptr;
  // Only an empty file that this call created is removed again.
  if (!existed && stat(name, &st) == 0 && st.st_size == 0) unlink(name);
  return kProfileNone;
}

void FcStoreClose(FcProfile profile) {
  OpenStore *s = store_of(profile);
  if (!s) return;
  FcStoreFileCommit(s->db, &s->table);
  sqlite3_close(s->db);
  s->db = nullptr;
  FcStoreTableFree(&s->table);
}

FcStoreTable *FcStoreTableOf(FcProfile profile) {
  OpenStore *s = store_of(profile);
  return s ? &s->table : nullptr;
}
