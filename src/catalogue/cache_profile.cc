#include "catalogue/cache_profile.hh"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"

static_assert(sizeof(FcFontEntry) > kEntryStoredSize, "a lookup reads one byte past the record");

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
// keys equal ignoring case hash alike; eight bytes go at a time.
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

void write_value(FcCacheProfile *cache, const char *key, const void *data, size_t size) {
  if (cache->writes_dropped) return;
  const FcPlatformOps *ops = FcPlatform();
  if (!ops->write_data(cache->handle, kCacheApplication, key, data, size) &&
      ops->last_error() == kErrorStoreBusy)
    cache->writes_dropped = true;
}

void delete_key(FcCacheProfile *cache, const char *key) { write_value(cache, key, nullptr, 0); }

// The listed keys hashed by their folded text.  Slots hold ordinal + 1;
// equal keys sit along one probe run in listing order, so the first live
// match found is the first in the list.
struct KeyIndex {
  uint32_t count;
  uint32_t mask;
  uint32_t *offsets;      // ordinal -> offset in the listing
  unsigned char *struck;  // ordinal -> claimed by a record
  uint32_t *slots;
};

bool index_build(KeyIndex *index, const FcKeyList *list) {
  index->count = 0;
  size_t offset = 0;
  while (FcKeyListNext(list, &offset)) index->count++;
  uint32_t table = 16;
  while (table < index->count * 2u) table *= 2;
  index->mask = table - 1;
  size_t bytes = (size_t)index->count * (sizeof(uint32_t) + 1) + (size_t)table * sizeof(uint32_t);
  unsigned char *block = (unsigned char *)FcAllocZero(1, bytes);
  if (!block) return false;
  index->slots = (uint32_t *)block;
  index->offsets = index->slots + table;
  index->struck = (unsigned char *)(index->offsets + index->count);
  offset = 0;
  for (uint32_t ordinal = 0; ordinal < index->count; ordinal++) {
    index->offsets[ordinal] = (uint32_t)offset;
    const char *key = FcKeyListNext(list, &offset);
    uint32_t slot = folded_hash(key) & index->mask;
    while (index->slots[slot]) slot = (slot + 1) & index->mask;
    index->slots[slot] = ordinal + 1;
  }
  return true;
}

void index_strike(KeyIndex *index, const FcKeyList *list, const char *key) {
  for (uint32_t slot = folded_hash(key) & index->mask; index->slots[slot];
       slot = (slot + 1) & index->mask) {
    uint32_t ordinal = index->slots[slot] - 1;
    if (index->struck[ordinal]) continue;
    if (!equal_ignoring_case(list->buffer + index->offsets[ordinal], key)) continue;
    index->struck[ordinal] = 1;
    return;
  }
}

// Without memory for the index: strike each claimed key by moving the
// rest of the buffer down over it, which gives the same deletions.
void purge_in_place(FcCacheProfile *cache, FcKeyList *list, const FcFontEntry *head) {
  char key[kCacheKeySize];
  for (const FcFontEntry *entry = head; entry; entry = entry->next) {
    FcCacheKeyFormat(key, sizeof key, entry->path, entry->index);
    size_t offset = 0;
    while (const char *listed = FcKeyListNext(list, &offset)) {
      if (!equal_ignoring_case(listed, key)) continue;
      size_t at = (size_t)(listed - list->buffer);
      memmove(list->buffer + at, list->buffer + offset, list->size - offset);
      memset(list->buffer + list->size - (offset - at), 0, offset - at);
      break;
    }
  }
  size_t offset = 0;
  while (const char *listed = FcKeyListNext(list, &offset)) delete_key(cache, listed);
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
  return {handle == kProfileNone ? kUserProfile : handle, false};
}

FcCacheProfile FcCacheProfileOpen() {
  char name[kCacheNameSize];
  return FcCacheProfileOpenNamed(name);
}

void FcCacheProfileClose(const FcCacheProfile *cache) {
  if (cache->handle != kUserProfile) FcPlatform()->close_profile(cache->handle);
}

namespace {

// A key that would be cut ends in "\#" and 16 hex digits of this hash of
// the whole path and the face index instead.
constexpr size_t kHashedTail = 2 + 16;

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

bool FcCacheLookup(const FcCacheProfile *cache, const char *path, int32_t index,
                   FcFontEntry *block) {
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path, index);
  memset(block, 0, kEntryStoredSize);
  // One byte of room more than a record tells a longer value from a record;
  // that byte lands in the block's in-memory part, which is reset below.
  size_t size = kEntryStoredSize + 1;
  if (!FcPlatform()->query_data(cache->handle, kCacheApplication, key, block, &size)) return false;
  block->next = nullptr;
  return size == kEntryStoredSize && FcFontEntryAccept(block, path, index);
}

void FcCacheStore(FcCacheProfile *cache, const char *path, int32_t index,
                  const FcFontEntry *block) {
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, path, index);
  write_value(cache, key, block, kEntryStoredSize);
}

void FcCachePurge(FcCacheProfile *cache, FcKeyList *list, const FcFontEntry *head) {
  FcKeyListFill(list, cache->handle, kCacheApplication);
  KeyIndex index;
  if (!index_build(&index, list)) {
    purge_in_place(cache, list, head);
    return;
  }
  char key[kCacheKeySize];
  for (const FcFontEntry *entry = head; entry; entry = entry->next) {
    FcCacheKeyFormat(key, sizeof key, entry->path, entry->index);
    index_strike(&index, list, key);
  }
  for (uint32_t ordinal = 0; ordinal < index.count; ordinal++)
    if (!index.struck[ordinal]) delete_key(cache, list->buffer + index.offsets[ordinal]);
  FcFree(index.slots);
}
