// The in-memory copy of one profile store: every (application, key, data)
// row read at open, plus the writes made since, in one growing arena with a
// hash index.  Lookups never touch the file; the entries marked dirty are the
// write log that the store replays into the file when it is closed.
//
// Ownership: the table owns its arena and arrays; FcStoreTableFree releases
// them.  Not synchronised: one caller at a time.
#ifndef VORMASK_STORE_TABLE_HH
#define VORMASK_STORE_TABLE_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "platform/platform.hh"

enum : uint32_t { kNoStoreEntry = 0xFFFFFFFFu };

// One key of one application.  Offsets point into the arena, whose
// strings are NUL-terminated; data is raw.  A deleted key stays in the
// array (dead) so that its deletion can be replayed.
struct FcStoreEntry {
  size_t key_offset;
  size_t data_offset;
  uint32_t key_length;
  uint32_t data_length;
  uint32_t app;   // index into the table's applications
  uint32_t next;  // next entry of the same application, in insertion order
  uint32_t hash;
  uint8_t live;
  uint8_t dirty;       // written or deleted since the file was read
  uint8_t blob_names;  // kBlobApplication | kBlobKey: how the file's row stores them
};

// Names in a file are TEXT, unless a program stored them as BLOBs; a write
// must name the row the same way to reach it.
enum : uint8_t { kBlobApplication = 1, kBlobKey = 2 };

struct FcStoreApp {
  size_t name_offset;
  uint32_t name_length;
  uint32_t first;  // kNoStoreEntry while empty
  uint32_t last;
};

struct FcStoreTable {
  char *arena;
  size_t arena_used;
  size_t arena_size;
  FcStoreEntry *entries;
  uint32_t entry_count;  // dead entries included
  uint32_t entry_capacity;
  FcStoreApp *apps;
  uint32_t app_count;
  uint32_t app_capacity;
  uint32_t *app_slots;  // app index + 1, 0 for an empty slot; power-of-two size
  uint32_t app_slot_count;
  uint32_t *slots;  // entry index + 1, 0 for an empty slot; power-of-two size
  uint32_t slot_count;
  bool dirty;  // some entry is dirty
};

// All-zero table (also what a zero-initialised table is).
FC_INTERNAL void FcStoreTableInit(FcStoreTable *table);
FC_INTERNAL void FcStoreTableFree(FcStoreTable *table);
// Reserves room for exactly `bytes` more of names and data, so
// that reading rows of about that size grows the arena once.  False
// without memory.
FC_INTERNAL bool FcStoreTableReserve(FcStoreTable *table, size_t bytes);

// Sets the key's value (a rewrite keeps the key's place);
// `dirty` records it in the write log; `blob_names` is kept for a new key.
// False without memory, and then the table is unchanged.
FC_INTERNAL bool FcStoreTablePut(FcStoreTable *table, const char *app, size_t app_length,
                                 const char *key, size_t key_length, const void *data,
                                 size_t data_length, bool dirty, uint8_t blob_names = 0);
// Deletes the key when present (logged as dirty); with
// `log_absent` (a write log kept before the rows are read), an absent key's
// deletion is logged too.  False without memory, and then the table is
// unchanged.
FC_INTERNAL bool FcStoreTableDelete(FcStoreTable *table, const char *app, const char *key,
                                    bool log_absent = false);
// Applies a write log (the table of the writes made before the
// rows were read, deletions of absent keys logged) to those rows, so that
// the table ends as if the rows had been read before the writes: same
// values, same listing order.  False without memory.
FC_INTERNAL bool FcStoreTableReplay(FcStoreTable *table, const FcStoreTable *log);
// The live entry of the key, or null.
FC_INTERNAL const FcStoreEntry *FcStoreTableFind(const FcStoreTable *table, const char *app,
                                                 const char *key);
inline const char *FcStoreEntryKey(const FcStoreTable *table, const FcStoreEntry *e) {
  return table->arena + e->key_offset;
}
inline const unsigned char *FcStoreEntryData(const FcStoreTable *table,
                                             const FcStoreEntry *e) {
  return (const unsigned char *)table->arena + e->data_offset;
}
inline const char *FcStoreAppName(const FcStoreTable *table, uint32_t app) {
  return table->arena + table->apps[app].name_offset;
}

// Gives `row` every live key of `app` with a non-empty name, in
// listing order, until it returns false.
FC_INTERNAL void FcStoreTableScan(const FcStoreTable *table, const char *app, FcRowVisitor row,
                                  void *context);

// Bytes a listing of the keys of `app` needs: each key and its
// terminator, and the empty name that ends the list.
FC_INTERNAL size_t FcStoreTableListSize(const FcStoreTable *table, const char *app);
// Writes the listing of `app` into buffer; when it does not
// fit, writes the whole keys that fit and the final empty name, and sets
// *truncated.  Returns the bytes written.
FC_INTERNAL size_t FcStoreTableList(const FcStoreTable *table, const char *app, char *buffer,
                                    size_t size, bool *truncated);

#endif
