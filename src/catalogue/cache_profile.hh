// The font cache profile: one stored 632-byte record per catalogued face,
// kept between loads so that unchanged files need not be opened again.
// The profile is open only while FcInit runs; its handle travels in the
// load that opened it.
#ifndef VORMASK_CACHE_PROFILE_HH
#define VORMASK_CACHE_PROFILE_HH

#include <stddef.h>
#include <stdint.h>

#include "catalogue/font_entry.hh"
#include "registration/key_listing.hh"
#include "platform/platform.hh"

inline constexpr char kCacheApplication[] = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";
inline constexpr char kCacheFileName[] = "fccache.ini";
enum : size_t { kCacheKeySize = 128, kCacheNameSize = 260 };

// The cache profile as one load uses it.  Owned by that load; not shared.
struct FcCacheProfile {
  FcProfile handle;
  // A write waited out the store's lock bound: the rest of this load's
  // writes are dropped, so that no load waits more than one bound.
  bool writes_dropped;
};

// Internal: opens "fccache.ini" in HOME, else TEMP, else the current
// directory; the handle is kUserProfile when none can be opened.
FcCacheProfile FcCacheProfileOpen();
// Internal: FcCacheProfileOpen, naming the file it opened in `name` (""
// when the records live in the user profile).
FcCacheProfile FcCacheProfileOpenNamed(char name[kCacheNameSize]);
// Internal: closes the profile unless it is the user profile.
void FcCacheProfileClose(const FcCacheProfile *cache);

// Internal: "path\NNNN" (at least four digits) into `dest`.  A key that
// would not fit keeps the path's first bytes and ends in "\#" and 16 hex
// digits of a hash of the whole path and index, so that faces below a long
// directory do not share one key; below 19 bytes of room it is cut.
void FcCacheKeyFormat(char *dest, size_t size, const char *path, long index);

// Internal: reads the stored record of face `index` of `path` into the
// first 632 bytes of `block` (zeroed first).  True only for a 632-byte
// value that FcFontEntryAccept takes as this face's.
bool FcCacheLookup(const FcCacheProfile *cache, const char *path, int32_t index, FcFontEntry *block);
// Internal: writes the record's 632 bytes under the key of path and index.
void FcCacheStore(FcCacheProfile *cache, const char *path, int32_t index, const FcFontEntry *block);
// Internal: deletes every cache key that no record of the catalogue from
// `head` claims (each record claims at most one key, compared ignoring
// ASCII case), in listing order.  `list` holds the caller's first buffer.
void FcCachePurge(FcCacheProfile *cache, FcKeyList *list, const FcFontEntry *head);

#endif
