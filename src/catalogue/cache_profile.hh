// The font cache profile: one stored 632-byte record per catalogued face,
// kept between loads so that unchanged files need not be opened again.
// The profile is open only while FcInit runs; its handle travels in the
// load that opened it.
#ifndef VORMASK_CACHE_PROFILE_HH
#define VORMASK_CACHE_PROFILE_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "catalogue/font_entry.hh"
#include "platform/platform.hh"

struct FcCatalogue;
struct FcCacheRow;

inline constexpr char kCacheApplication[] = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";
inline constexpr char kCacheFileName[] = "fccache.ini";
enum : size_t { kCacheKeySize = 128, kCacheNameSize = 260 };

// Every key the cache holds for one load, in listing order: those read
// when the load began, then those it wrote anew.  A key's record sits in
// the catalogue's arena, where it was read, so it is copied only once.
// Lookups and the purge mostly follow the listing order, so the row after
// the last one found is tried first; only when it is not the one is the
// index built.  The index hashes keys by their folded text: equal keys,
// and keys equal ignoring case, sit along one probe run in listing order.
struct FcCacheRows {
  FcCacheRow *rows;
  uint32_t count;
  uint32_t capacity;
  char *keys;  // each NUL-terminated: the keys that are not their record's own
  size_t keys_used;
  size_t keys_size;
  uint32_t *slots;  // row + 1, 0 for an empty slot; slot_mask + 1 of them; null: not built
  uint32_t slot_mask;
  uint32_t guess;      // the row after the last one found
  bool hashes_shared;  // indexed rows share a hash: a row's hash alone does not single it out
  bool complete;       // every key is here: no read failed, no memory ran out
};

// The cache profile as one load uses it.  Owned by that load; not shared.
struct FcCacheProfile {
  FcProfile handle;
  // A write waited out the store's lock bound: the rest of this load's
  // writes are dropped, so that no load waits more than one bound.
  bool writes_dropped;
  FcCacheRows rows;  // empty until FcCacheRead
};

// Opens "fccache.ini" in HOME, else TEMP, else the current
// directory; the handle is kUserProfile when none can be opened.
FC_INTERNAL FcCacheProfile FcCacheProfileOpen();
// FcCacheProfileOpen, naming the file it opened in `name` (""
// when the records live in the user profile).
FC_INTERNAL FcCacheProfile FcCacheProfileOpenNamed(char name[kCacheNameSize]);
// Closes the profile unless it is the user profile, and drops
// its rows.
FC_INTERNAL void FcCacheProfileClose(FcCacheProfile *cache);

// "path\NNNN" (at least four digits) into `dest`.  A key that
// would not fit keeps the path's first bytes and ends in "\#" and 16 hex
// digits of a hash of the whole path and index, so that faces below a long
// directory do not share one key; below 19 bytes of room it is cut.
FC_INTERNAL void FcCacheKeyFormat(char *dest, size_t size, const char *path, long index);

// Reads every key of the cache in one scan, each 632-byte
// record into a slot of `catalogue`'s arena.  A store that cannot be read
// counts as empty; without memory, the rows read so far are kept.  Either
// way the rows are then incomplete and nothing will be purged.
FC_INTERNAL void FcCacheRead(FcCacheProfile *cache, FcCatalogue *catalogue);

// The record read for face `index` of `path`, in its arena slot,
// when it is one FcFontEntryAccept takes as this face's; else null.
FC_INTERNAL FcFontEntry *FcCacheLookup(FcCacheProfile *cache, const char *path, int32_t index);
// Writes the record's 632 bytes under the key of path and index.
FC_INTERNAL void FcCacheStore(FcCacheProfile *cache, const char *path, int32_t index,
                              const FcFontEntry *block);
// Marks the key of face `index` of `path` as one the purge
// keeps though no catalogued record claims it: the key of a remembered
// failure (FcFontEntryNoFace), taken or written by this load.
FC_INTERNAL void FcCacheKeep(FcCacheProfile *cache, const char *path, int32_t index);
// Deletes every cache key that no record of the catalogue from
// `head` claims (each record claims at most one key, compared ignoring
// ASCII case) and that was not kept, in listing order.  False, deleting
// nothing, when the rows are incomplete: then which keys are stale is not
// known.
FC_INTERNAL bool FcCachePurge(FcCacheProfile *cache, const FcFontEntry *head);

#endif
