#include "catalogue/cache_profile.hh"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/catalogue.hh"

// Most keys are the very key that their record's path and index give:
// those are formatted again when needed instead of being kept, which
// saves a tenth of the memory a warm start uses.
struct FcCacheRow {
  FcFontEntry *record;  // the key's record in the catalogue's arena; null: none
  size_t key_at;        // where the key starts in FcCacheRows::keys, or kKeyOfRecord
  uint32_t hash;        // folded_hash of the key
  bool struck;          // claimed by an entry of the catalogue
  bool rewritten;       // the load wrote the key anew: its record is not the stored one
};

namespace {

// The profile name in `dir`, or false when it does not fit the buffer.
bool compose_profile_name(char name[kCacheNameSize], const char *dir) {
  size_t length = strlen(dir);
  bool separator = length > 0 && dir[length - 1] != '/';
  size_t needed = length + (separator ? 1 : 0) + sizeof kCacheFileName;
  if (needed > kCacheNameSize) return false;
  snprintf(name, kCacheNameSize, "%s%s%s", dir, separator ? "/" : "", kCacheFileName);
  return true;
}

FcProfile open_in(const char *variable, char name[kCacheNameSize]) {
  const char *dir = getenv(variable);
  if (!dir || !compose_profile_name(name, dir)) return kProfileNone;
  return FcPlatform()->open_profile(name);
}

bool equal_ignoring_case(const char *a, const char *b) {
  if (strcmp(a, b) == 0) return true;  // the usual case, and the fast one
  return FcStrCmpIgnoreCase((const FcChar8 *)a, (const FcChar8 *)b) == 0;
}

// Setting bit 5 of every byte maps both cases of a letter to one value, so
// keys equal ignoring case hash alike; eight bytes go at a time, which is
// why the warm start's index does not use base/hash.hh.
uint32_t folded_hash(const char *s) {
  size_t length = strlen(s);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  for (; length >= 8; s += 8, length -= 8) {
    uint64_t word;
    memcpy(&word, s, 8);
    h = (h ^ (word | 0x2020202020202020ull)) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; length; s++, length--) h = (h ^ ((unsigned char)*s | 0x20u)) * 0x100000001B3ull;
  h ^= h >> 32;
  return (uint32_t)h;
}

// Whether the store took the write.
bool write_value(FcCacheProfile *cache, const char *key, const void *data, size_t size) {
  if (cache->writes_dropped) return false;
  FcStoreStatus status =
      FcPlatform()->write_data(cache->handle, kCacheApplication, key, data, size);
  if (status == kStoreBusy) cache->writes_dropped = true;
  return status == kStoreOk;
}

void delete_key(FcCacheProfile *cache, const char *key) { write_value(cache, key, nullptr, 0); }

constexpr uint32_t kMaxRows = 0x3FFFFFFFu;  // keeps slot counts in 32 bits
constexpr size_t kKeyOfRecord = SIZE_MAX;

// Whether `key` is the one the record's own path and index give.  The
// record is outside input: its path may fill its field unterminated.
bool key_of_record(const FcFontEntry *record, const char *key, size_t length) {
  if (length >= kCacheKeySize || !memchr(record->path, 0, kEntryPathSize)) return false;
  char own[kCacheKeySize];
  FcCacheKeyFormat(own, sizeof own, record->path, record->index);
  return memcmp(own, key, length + 1) == 0;
}

void slots_insert(FcCacheRows *r, uint32_t row) {
  uint32_t hash = r->rows[row].hash;
  uint32_t slot = hash & r->slot_mask;
  for (; r->slots[slot]; slot = (slot + 1) & r->slot_mask)
    if (r->rows[r->slots[slot] - 1].hash == hash) r->hashes_shared = true;
  r->slots[slot] = row + 1;
}

// Slots for the rows and one more, the index at most half full.  Rows go
// in in listing order, so equal keys keep their order along a probe run.
bool slots_for(FcCacheRows *r, uint32_t size) {
  while ((uint64_t)(r->count + 1) * 2 > size) size *= 2;
  if (r->slots && size == r->slot_mask + 1) return true;
  uint32_t *slots = (uint32_t *)FcAllocZero(size, sizeof *slots);
  if (!slots) return false;
  FcFree(r->slots);
  r->slots = slots;
  r->slot_mask = size - 1;
  r->hashes_shared = false;
  for (uint32_t row = 0; row < r->count; row++) slots_insert(r, row);
  return true;
}

bool rows_room(FcCacheRows *r, size_t key_bytes) {
  if (r->count == r->capacity) {
    if (r->capacity >= kMaxRows) return false;
    uint32_t grown = r->capacity ? r->capacity * 2 : 256;
    FcCacheRow *rows = (FcCacheRow *)FcReallocArray(r->rows, grown, sizeof *rows);
    if (!rows) return false;
    r->rows = rows;
    r->capacity = grown;
  }
  if (r->keys_size - r->keys_used < key_bytes) {
    size_t size = r->keys_size ? r->keys_size : 16384;
    while (size - r->keys_used < key_bytes) {
      if (size > SIZE_MAX / 2) return false;
      size *= 2;
    }
    char *keys = (char *)FcRealloc(r->keys, size);
    if (!keys) return false;
    r->keys = keys;
    r->keys_size = size;
  }
  return !r->slots || slots_for(r, r->slot_mask + 1);
}

// Appends a row for the key; false without memory.
bool add_row(FcCacheRows *r, const char *key, size_t length, FcFontEntry *record) {
  bool own = record && key_of_record(record, key, length);
  if (!rows_room(r, own ? 0 : length + 1)) return false;
  FcCacheRow &row = r->rows[r->count];
  row = {record, own ? kKeyOfRecord : r->keys_used, r->slots ? folded_hash(key) : 0, false, false};
  if (!own) {
    memcpy(r->keys + r->keys_used, key, length);
    r->keys[r->keys_used + length] = 0;
    r->keys_used += length + 1;
  }
  uint32_t at = r->count++;
  if (r->slots) slots_insert(r, at);
  return true;
}

// The row's key: in the text, or formatted into `buffer` from its record.
const char *key_of(const FcCacheRows *r, const FcCacheRow &row, char buffer[kCacheKeySize]) {
  if (row.key_at != kKeyOfRecord) return r->keys + row.key_at;
  FcCacheKeyFormat(buffer, kCacheKeySize, row.record->path, row.record->index);
  return buffer;
}

// Whether the row's key is its record's own and the record is face
// `index` of `path`: then the row's key is that face's key, known without
// formatting it.
bool row_is_face(const FcCacheRow &row, const char *path, int32_t index) {
  return row.key_at == kKeyOfRecord && row.record->index == index &&
         strcmp(row.record->path, path) == 0;
}

// Whether the row's key is `key`, the key of face `index` of `path`.
bool row_has_key(const FcCacheRows *r, const FcCacheRow &row, const char *key, const char *path,
                 int32_t index) {
  if (row_is_face(row, path, index)) return true;
  char buffer[kCacheKeySize];
  return strcmp(key_of(r, row, buffer), key) == 0;
}

// Hashes every row and indexes it, unless that is done: a load whose
// lookups all follow the listing order needs no index.  Without memory
// the rows are no longer complete: a key might be written twice, and
// nothing is purged.
bool build_index(FcCacheRows *r) {
  if (r->slots) return true;
  char buffer[kCacheKeySize];
  for (uint32_t i = 0; i < r->count; i++) r->rows[i].hash = folded_hash(key_of(r, r->rows[i], buffer));
  if (slots_for(r, 256)) return true;
  r->complete = false;
  return false;
}

// The row after the last one found, when row_is_face holds for it.
FcCacheRow *guessed_row(FcCacheRows *r, const char *path, int32_t index) {
  if (r->guess >= r->count || !row_is_face(r->rows[r->guess], path, index)) return nullptr;
  return &r->rows[r->guess++];
}

// The row of exactly `key`, the key of face `index` of `path`, or null.
// No two rows have one key.
FcCacheRow *find_row(FcCacheRows *r, const char *key, const char *path, int32_t index) {
  if (r->guess < r->count && row_has_key(r, r->rows[r->guess], key, path, index))
    return &r->rows[r->guess++];
  if (!build_index(r)) return nullptr;
  uint32_t hash = folded_hash(key);
  for (uint32_t slot = hash & r->slot_mask; r->slots[slot]; slot = (slot + 1) & r->slot_mask) {
    uint32_t at = r->slots[slot] - 1;
    if (r->rows[at].hash == hash && row_has_key(r, r->rows[at], key, path, index)) {
      r->guess = at + 1;
      return &r->rows[at];
    }
  }
  return nullptr;
}

// Whether the entries, in order, are the records of every row in listing
// order (with others between them): then each row is claimed by the very
// record read under its key, every key equal to another ignoring case
// has as many claims as keys, and no key is stale.
// Rows already struck (kept by the load) need no claim.
bool claimed_in_order(const FcCacheRows *r, const FcFontEntry *head) {
  uint32_t at = 0;
  auto skip_kept = [&] {
    while (at < r->count && r->rows[at].struck) at++;
  };
  skip_kept();
  for (const FcFontEntry *entry = head; entry && at < r->count; entry = entry->next) {
    if (r->rows[at].record == entry) at++;
    skip_kept();
  }
  return at == r->count;
}

// Marks the first key, in listing order, that equals the key of `entry`
// ignoring case and is not claimed yet; the index is built.  The row an
// entry was taken from has that very key.
void strike(FcCacheRows *r, const FcFontEntry *entry) {
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, entry->path, entry->index);
  uint32_t hash = folded_hash(key);
  char buffer[kCacheKeySize];
  // When no other row has its hash, the row guessed is the one candidate.
  if (!r->hashes_shared && r->guess < r->count && r->rows[r->guess].hash == hash) {
    FcCacheRow &row = r->rows[r->guess++];
    if (!row.struck && (row.record == entry || equal_ignoring_case(key_of(r, row, buffer), key)))
      row.struck = true;
    return;
  }
  for (uint32_t slot = hash & r->slot_mask; r->slots[slot]; slot = (slot + 1) & r->slot_mask) {
    uint32_t at = r->slots[slot] - 1;
    FcCacheRow &row = r->rows[at];
    if (row.struck || row.hash != hash) continue;
    if (row.record != entry && !equal_ignoring_case(key_of(r, row, buffer), key)) continue;
    row.struck = true;
    r->guess = at + 1;
    return;
  }
}

void rows_free(FcCacheRows *r) {
  FcFree(r->rows);
  FcFree(r->keys);
  FcFree(r->slots);
  *r = FcCacheRows{};
}

// What one scan of the cache fills.
struct RowReader {
  FcCacheRows *rows;
  FcCatalogue *catalogue;
  bool whole;  // no memory ran out
};

// A 632-byte value is read straight into an arena slot: the copy the
// catalogue keeps if the record is taken.
bool read_row(void *context, const char *key, size_t length, const void *data, size_t size) {
  RowReader *reader = (RowReader *)context;
  FcFontEntry *record = nullptr;
  if (size == kEntryStoredSize) {
    record = FcCatalogueReserve(reader->catalogue);
    if (record) memcpy(record, data, kEntryStoredSize);
  }
  reader->whole = (record || size != kEntryStoredSize) &&
                  add_row(reader->rows, key, length, record);
  return reader->whole;
}

}  // namespace

FcCacheProfile FcCacheProfileOpenNamed(char name[kCacheNameSize]) {
  FcProfile handle = open_in("HOME", name);
  if (handle == kProfileNone) handle = open_in("TEMP", name);
  if (handle == kProfileNone) {
    FcStrCopyBounded(name, kCacheNameSize, kCacheFileName);
    handle = FcPlatform()->open_profile(kCacheFileName);
  }
  if (handle == kProfileNone) name[0] = '\0';
  return {handle == kProfileNone ? kUserProfile : handle, false, {}};
}

FcCacheProfile FcCacheProfileOpen() {
  char name[kCacheNameSize];
  return FcCacheProfileOpenNamed(name);
}

void FcCacheProfileClose(FcCacheProfile *cache) {
  if (cache->handle != kUserProfile) FcPlatform()->close_profile(cache->handle);
  rows_free(&cache->rows);
}

namespace {

// A key that would be cut ends in "\#" and 16 hex digits of this hash of
// the whole path and the face index instead.
constexpr size_t kHashedTail = 2 + 16;

// FROZEN: the hash is part of every long key stored (docs/catalogue.md,
// "Cache key"); a change to it makes those records miss, and every user's
// cache starts cold.  tests/cache_profile_test.cc pins its values.
uint64_t key_hash(const char *path, long index) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, then a final mix
  for (const unsigned char *p = (const unsigned char *)path; *p; p++)
    h = (h ^ *p) * 0x100000001B3ull;
  uint64_t i = (uint64_t)index;
  for (int b = 0; b < 8; b++) h = (h ^ ((i >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

void format_hashed(char *dest, size_t size, const char *path, size_t length, long index) {
  // An index of many digits can need the hash beside a path shorter
  // than the prefix kept.
  size_t at = size - 1 - kHashedTail;
  if (length < at) at = length;
  memcpy(dest, path, at);
  dest[at++] = '\\';
  dest[at++] = '#';
  uint64_t h = key_hash(path, index);
  for (int shift = 60; shift >= 0; shift -= 4) dest[at++] = "0123456789abcdef"[(h >> shift) & 15];
  dest[at] = 0;
}

// The face index as "%04ld" writes it, without the cost of a format.
int format_index(char digits[24], long index) {
  if (index < 0) return snprintf(digits, 24, "%04ld", index);
  char reversed[24];
  int count = 0;
  for (unsigned long rest = (unsigned long)index; rest || count < 4; rest /= 10)
    reversed[count++] = (char)('0' + rest % 10);
  for (int i = 0; i < count; i++) digits[i] = reversed[count - 1 - i];
  digits[count] = 0;
  return count;
}

}  // namespace

// The text of snprintf(dest, size, "%s\\%04ld", path, index), written
// directly: every lookup and every purged record formats a key.
void FcCacheKeyFormat(char *dest, size_t size, const char *path, long index) {
  if (size == 0) return;
  char digits[24];
  int count = format_index(digits, index);
  size_t length = strlen(path);
  if (length + 1 + (size_t)count >= size && size > kHashedTail + 1) {
    format_hashed(dest, size, path, length, index);
    return;
  }
  size_t room = size - 1;
  size_t at = length < room ? length : room;
  memcpy(dest, path, at);
  if (at < room) dest[at++] = '\\';
  for (int i = 0; i < count && at < room; i++) dest[at++] = digits[i];
  dest[at] = 0;
}

void FcCacheRead(FcCacheProfile *cache, FcCatalogue *catalogue) {
  RowReader reader = {&cache->rows, catalogue, true};
  FcStoreStatus status =
      FcPlatform()->scan_data(cache->handle, kCacheApplication, read_row, &reader);
  // Rows of a read that failed are not to be trusted; their slots stay
  // unused in the arena.
  if (status != kStoreOk) rows_free(&cache->rows);
  cache->rows.complete = status == kStoreOk && reader.whole;
}

FcFontEntry *FcCacheLookup(FcCacheProfile *cache, const char *path, int32_t index) {
  FcCacheRow *row = guessed_row(&cache->rows, path, index);
  if (!row) {
    char key[kCacheKeySize];
    FcCacheKeyFormat(key, sizeof key, path, index);
    row = find_row(&cache->rows, key, path, index);
  }
  if (!row || !row->record || row->rewritten || !FcFontEntryAccept(row->record, path, index))
    return nullptr;
  return row->record;
}

void FcCacheStore(FcCacheProfile *cache, const char *path, int32_t index,
                  const FcFontEntry *block) {
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path, index);
  if (!write_value(cache, key, block, kEntryStoredSize)) return;
  // The key now holds another record than the one read: a later lookup
  // must not take the old one.
  if (FcCacheRow *row = find_row(&cache->rows, key, path, index)) {
    row->rewritten = true;
    return;
  }
  if (!add_row(&cache->rows, key, strlen(key), nullptr)) cache->rows.complete = false;
}

void FcCacheKeep(FcCacheProfile *cache, const char *path, int32_t index) {
  FcCacheRows *r = &cache->rows;
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path, index);
  // Mostly the row that the lookup or the store just found.
  FcCacheRow *row = r->guess > 0 && r->guess <= r->count ? &r->rows[r->guess - 1] : nullptr;
  if (!row || !row_has_key(r, *row, key, path, index)) row = find_row(r, key, path, index);
  if (row) row->struck = true;
}

bool FcCachePurge(FcCacheProfile *cache, const FcFontEntry *head) {
  FcCacheRows *rows = &cache->rows;
  if (!rows->complete) return false;
  if (claimed_in_order(rows, head)) return true;
  if (!build_index(rows)) return false;
  rows->guess = 0;
  for (const FcFontEntry *entry = head; entry && rows->count; entry = entry->next)
    strike(rows, entry);
  char key[kCacheKeySize];
  for (uint32_t i = 0; i < rows->count; i++)
    if (!rows->rows[i].struck) delete_key(cache, key_of(rows, rows->rows[i], key));
  return true;
}
