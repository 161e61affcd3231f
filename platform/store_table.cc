#include "platform/store_table.hh"

#include <stdint.h>
#include <string.h>

#include "base/alloc.hh"
#include "base/hash.hh"

namespace {

// At 0x3FFFFFFF entries the half-full rule asks for 0x7FFFFFFE slots, so doubling stops at
// 0x80000000, which a uint32_t still holds.
constexpr uint32_t kMaxEntries = 0x3FFFFFFFu;  // keeps slot counts in 32 bits

uint32_t hash_key(uint32_t app, const char *key, size_t length) {
  return FcHashBytes(key, length, kHashStart ^ app);
}

uint32_t hash_name(const char *name, size_t length) { return hash_key(0x9E3779B9u, name, length); }

// Index of the application named `name`, or kNoStoreEntry.  Hashed: a
// store written by many programs may hold thousands of applications.
uint32_t find_app(const FcStoreTable *t, const char *name, size_t length) {
  if (!t->app_slot_count) return kNoStoreEntry;
  uint32_t mask = t->app_slot_count - 1;
  // The probe ends at the first zero slot. app_slots_room guarantees there is one, and the mask
  // works because slot counts are powers of two.
  for (uint32_t i = hash_name(name, length) & mask; t->app_slots[i]; i = (i + 1) & mask) {
    const FcStoreApp &a = t->apps[t->app_slots[i] - 1];
    if (a.name_length == length && memcmp(t->arena + a.name_offset, name, length) == 0)
      return t->app_slots[i] - 1;
  }
  return kNoStoreEntry;
}

// Slots store index + 1, because 0 means free: entry 0 is stored as 1. Duplicates are not checked
// for and a full table would loop forever, so callers look up and make room first.
void slots_insert(uint32_t *slots, uint32_t count, uint32_t hash, uint32_t index) {
  uint32_t mask = count - 1;
  uint32_t i = hash & mask;
  while (slots[i]) i = (i + 1) & mask;
  slots[i] = index + 1;
}

// Keeps the application index at most half full.
bool app_slots_room(FcStoreTable *t) {
  // 16 slots take 8 applications; the ninth needs 18, so the index is rebuilt with 32. Call this
  // before raising app_count, or the rebuild would insert the new application and the caller would
  // insert it again.
  if ((uint64_t)(t->app_count + 1) * 2 <= t->app_slot_count) return true;
  uint32_t count = t->app_slot_count ? t->app_slot_count * 2 : 16;
  uint32_t *slots = (uint32_t *)FcAllocZero(count, sizeof *slots);
  if (!slots) return false;
  for (uint32_t i = 0; i < t->app_count; i++) {
    const FcStoreApp &a = t->apps[i];
    slots_insert(slots, count, hash_name(t->arena + a.name_offset, a.name_length), i);
  }
  FcFree(t->app_slots);
  t->app_slots = slots;
  t->app_slot_count = count;
  return true;
}

// Makes room for `more` arena bytes; growth doubles, so appends are
// amortised constant time.
bool arena_room(FcStoreTable *t, size_t more) {
  if (t->arena_size - t->arena_used >= more) return true;
  // The limit of a quarter of SIZE_MAX keeps the doubling below from wrapping. With 4096 bytes
  // allocated, 4000 used and 5000 more wanted, need is 9000 and the size goes through 8192 to
  // 16384.
  if (more > SIZE_MAX / 4 - t->arena_used) return false;
  size_t need = t->arena_used + more;
  size_t size = t->arena_size ? t->arena_size : 4096;
  while (size < need) size *= 2;
  char *grown = (char *)FcRealloc(t->arena, size);
  if (!grown) return false;
  t->arena = grown;
  t->arena_size = size;
  return true;
}

// Appends bytes (and a terminator when `terminate`); room must be made.
size_t arena_append(FcStoreTable *t, const void *bytes, size_t length, bool terminate) {
  size_t at = t->arena_used;
  // A zero length skips memcpy, so `bytes` may be null for an empty value.
  if (length) memcpy(t->arena + at, bytes, length);
  t->arena_used += length;
  if (terminate) t->arena[t->arena_used++] = 0;
  return at;
}


// Keeps the load factor at or below one half, dead entries counted.
bool slots_room(FcStoreTable *t) {
  if ((uint64_t)(t->entry_count + 1) * 2 <= t->slot_count) return true;
  uint32_t count = t->slot_count ? t->slot_count * 2 : 64;
  uint32_t *slots = (uint32_t *)FcAllocZero(count, sizeof *slots);
  if (!slots) return false;
  // A rebuild drops dead entries from the index but not from the array, where a commit still needs
  // them as deletes.
  for (uint32_t i = 0; i < t->entry_count; i++)
    if (t->entries[i].live) slots_insert(slots, count, t->entries[i].hash, i);
  FcFree(t->slots);
  t->slots = slots;
  t->slot_count = count;
  return true;
}

// Growth may move the block, so pointers and references to elements must be taken after this call.
template <typename T>
bool array_room(T **array, uint32_t used, uint32_t *capacity) {
  if (used < *capacity) return true;
  if (used >= kMaxEntries) return false;
  uint32_t grown = *capacity ? *capacity * 2 : 64;
  T *block = (T *)FcReallocArray(*array, grown, sizeof(T));
  if (!block) return false;
  *array = block;
  *capacity = grown;
  return true;
}

// Slot index holding the live entry of (app, key), or kNoStoreEntry.
uint32_t find_slot(const FcStoreTable *t, uint32_t app, const char *key, size_t length,
                   uint32_t hash) {
  if (!t->slot_count) return kNoStoreEntry;
  uint32_t mask = t->slot_count - 1;
  for (uint32_t i = hash & mask; t->slots[i]; i = (i + 1) & mask) {
    const FcStoreEntry &e = t->entries[t->slots[i] - 1];
    // Comparing the stored hash first avoids most memcmp calls. The application must match too,
    // since equal keys of two applications are different entries.
    if (e.live && e.hash == hash && e.app == app && e.key_length == length &&
        memcmp(t->arena + e.key_offset, key, length) == 0)
      return i;
  }
  return kNoStoreEntry;
}

const FcStoreEntry *find_entry(const FcStoreTable *t, const char *app, const char *key) {
  uint32_t a = find_app(t, app, strlen(app));
  if (a == kNoStoreEntry) return nullptr;
  size_t length = strlen(key);
  uint32_t slot = find_slot(t, a, key, length, hash_key(a, key, length));
  return slot == kNoStoreEntry ? nullptr : &t->entries[t->slots[slot] - 1];
}

}  // namespace

// All zero is a valid empty table: the lookups test for a zero slot count before they touch the
// null arrays.
void FcStoreTableInit(FcStoreTable *table) { memset(table, 0, sizeof *table); }

void FcStoreTableFree(FcStoreTable *table) {
  FcFree(table->arena);
  FcFree(table->entries);
  FcFree(table->apps);
  FcFree(table->slots);
  FcFree(table->app_slots);
  FcStoreTableInit(table);
}

bool FcStoreTableReserve(FcStoreTable *t, size_t bytes) {
  if (t->arena_size - t->arena_used >= bytes) return true;
  if (bytes > SIZE_MAX / 4 - t->arena_used) return false;
  // Exactly what was asked: the caller knows the size it will need.
  char *grown = (char *)FcRealloc(t->arena, t->arena_used + bytes);
  if (!grown) return false;
  t->arena = grown;
  t->arena_size = t->arena_used + bytes;
  return true;
}

// Inserts or overwrites one entry. `data` must not point into this table's own arena, which may
// move before the bytes are copied. An overwritten entry keeps its original blob_names, so a
// commit still binds the names as the file's row stores them.
bool FcStoreTablePut(FcStoreTable *t, const char *app, size_t app_length, const char *key,
                     size_t key_length, const void *data, size_t data_length, bool dirty,
                     uint8_t blob_names) {
  // SQLite takes lengths as int.
  if (key_length > INT32_MAX || data_length > INT32_MAX || app_length > INT32_MAX) return false;
  uint32_t a = find_app(t, app, app_length);
  uint32_t hash = a == kNoStoreEntry ? 0 : hash_key(a, key, key_length);
  uint32_t slot = a == kNoStoreEntry ? kNoStoreEntry : find_slot(t, a, key, key_length, hash);
  if (slot != kNoStoreEntry) {
    FcStoreEntry *e = &t->entries[t->slots[slot] - 1];
    // A value that fits where the old one was is written in place, so that
    // rewriting the same record again and again does not grow the arena.
    if (data_length > e->data_length) {
      if (!arena_room(t, data_length)) return false;
      e->data_offset = arena_append(t, data, data_length, false);
    } else if (data_length) {
      memcpy(t->arena + e->data_offset, data, data_length);
    }
    e->data_length = (uint32_t)data_length;
    // Or-ing means that a clean put never clears a write still pending.
    e->dirty |= dirty;
    t->dirty |= dirty;
    return true;
  }
  // Reserve everything first, so that a failure leaves the table as it was.
  size_t bytes = key_length + 1 + data_length + (a == kNoStoreEntry ? app_length + 1 : 0);
  if (!arena_room(t, bytes) || !slots_room(t) ||
      !array_room(&t->entries, t->entry_count, &t->entry_capacity))
    return false;
  if (a == kNoStoreEntry) {
    if (!array_room(&t->apps, t->app_count, &t->app_capacity) || !app_slots_room(t))
      return false;
    a = t->app_count++;
    FcStoreApp &fresh = t->apps[a];
    fresh.name_offset = arena_append(t, app, app_length, true);
    fresh.name_length = (uint32_t)app_length;
    fresh.first = fresh.last = kNoStoreEntry;
    slots_insert(t->app_slots, t->app_slot_count, hash_name(app, app_length), a);
    hash = hash_key(a, key, key_length);
  }
  // A key put again after its deletion gets a new entry here, behind the dead one. A commit then
  // runs the delete before the upsert, and the key moves to the end of the listing.
  uint32_t index = t->entry_count++;
  FcStoreEntry &e = t->entries[index];
  e.key_offset = arena_append(t, key, key_length, true);
  e.data_offset = arena_append(t, data, data_length, false);
  e.key_length = (uint32_t)key_length;
  e.data_length = (uint32_t)data_length;
  e.app = a;
  e.next = kNoStoreEntry;
  e.hash = hash;
  e.live = 1;
  e.dirty = dirty;
  e.blob_names = blob_names;
  t->dirty |= dirty;
  FcStoreApp &owner = t->apps[a];
  if (owner.last == kNoStoreEntry)
    owner.first = index;
  else
    t->entries[owner.last].next = index;
  owner.last = index;
  slots_insert(t->slots, t->slot_count, hash, index);
  return true;
}

// With `log_absent`, a key this table does not hold is recorded as a dead, dirty entry, so that a
// commit also deletes a row which exists only in the file.
bool FcStoreTableDelete(FcStoreTable *t, const char *app, const char *key, bool log_absent) {
  FcStoreEntry *e = (FcStoreEntry *)find_entry(t, app, key);
  if (!e && !log_absent) return true;
  if (!e) {
    if (!FcStoreTablePut(t, app, strlen(app), key, strlen(key), "", 0, true)) return false;
    // The key was absent, so the put appended it and it is the last entry.
    e = &t->entries[t->entry_count - 1];
  }
  // The slot keeps pointing at the dead entry; lookups skip it.
  e->live = 0;
  e->dirty = 1;
  t->dirty = true;
  return true;
}

// Applies the log's entries in their order, whether dirty or not. A failure stops midway and
// leaves the earlier ones applied. `log` must be a different table from `t`.
bool FcStoreTableReplay(FcStoreTable *t, const FcStoreTable *log) {
  for (uint32_t i = 0; i < log->entry_count; i++) {
    const FcStoreEntry &e = log->entries[i];
    const char *app = FcStoreAppName(log, e.app);
    const char *key = FcStoreEntryKey(log, &e);
    bool done = e.live ? FcStoreTablePut(t, app, log->apps[e.app].name_length, key,
                                         e.key_length, FcStoreEntryData(log, &e),
                                         e.data_length, true)
                       : FcStoreTableDelete(t, app, key, false);
    if (!done) return false;
  }
  return true;
}

const FcStoreEntry *FcStoreTableFind(const FcStoreTable *table, const char *app,
                                     const char *key) {
  return find_entry(table, app, key);
}

// The visitor gets pointers into the arena, not copies, and must copy what it keeps:
// scan_through_table frees its table right after the scan. Returning false ends the scan.
void FcStoreTableScan(const FcStoreTable *t, const char *app, FcRowVisitor row, void *context) {
  uint32_t a = find_app(t, app, strlen(app));
  if (a == kNoStoreEntry) return;
  for (uint32_t i = t->apps[a].first; i != kNoStoreEntry; i = t->entries[i].next) {
    const FcStoreEntry &e = t->entries[i];
    if (!e.live || e.key_length == 0) continue;
    if (!row(context, t->arena + e.key_offset, e.key_length, t->arena + e.data_offset,
             e.data_length))
      return;
  }
}

// Counts what FcStoreTableList writes when nothing is cut: keys "ab" and "c" give 3 + 2 + 1 = 6.
size_t FcStoreTableListSize(const FcStoreTable *t, const char *app) {
  size_t size = 1;
  uint32_t a = find_app(t, app, strlen(app));
  if (a == kNoStoreEntry) return size;
  for (uint32_t i = t->apps[a].first; i != kNoStoreEntry; i = t->entries[i].next)
    if (t->entries[i].live) size += t->entries[i].key_length + 1;
  return size;
}

// Writes whole keys only and returns the bytes written, final terminator included. For "ab" and
// "c", a size of 6 fits both; with 5, only 2 bytes remain after "ab" where "c" needs 3, so the
// result is 4 and *truncated is set.
size_t FcStoreTableList(const FcStoreTable *t, const char *app, char *buffer, size_t size,
                        bool *truncated) {
  *truncated = false;
  if (size == 0) {
    *truncated = true;
    return 0;
  }
  size_t used = 0;
  uint32_t a = find_app(t, app, strlen(app));
  for (uint32_t i = a == kNoStoreEntry ? kNoStoreEntry : t->apps[a].first;
       i != kNoStoreEntry; i = t->entries[i].next) {
    const FcStoreEntry &e = t->entries[i];
    if (!e.live) continue;
    // Room for this key, its terminator and the list's final empty name.
    if (size - used < (size_t)e.key_length + 2) {
      *truncated = true;
      break;
    }
    memcpy(buffer + used, t->arena + e.key_offset, e.key_length + 1);
    used += e.key_length + 1;
  }
  // The room check above leaves at least one byte free after each key, so this write stays within
  // the buffer.
  buffer[used++] = 0;
  return used;
}
