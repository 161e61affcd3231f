// The font cache profile: one stored 632-byte record per catalogued face,
// kept between loads so that unchanged files need not be opened again.
// The profile is open only while FcInit runs; the handle lives here.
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

// Internal: opens "fccache.ini" in HOME, else TEMP, else the current
// directory; the handle is kUserProfile when none can be opened.
void FcCacheProfileOpen();
// Internal: closes the profile unless it is the user profile; the handle
// is kUserProfile afterwards.
void FcCacheProfileClose();
// Internal: the handle in force (0 before the first open).
FcProfile FcCacheProfileHandle();

// Internal: "path\NNNN" into `dest` (cut to size - 1 characters).
void FcCacheKeyFormat(char *dest, size_t size, const char *path, long index);

// Internal: reads the stored record of face `index` of `path` into the
// first 632 bytes of `block` (zeroed first).  True only for a 632-byte
// value whose own path and face index are these: keys cut at 127
// characters can name two faces.
bool FcCacheLookup(const char *path, int32_t index, FcFontEntry *block);
// Internal: whether the two change values of a fresh status equal those
// of the stored record.
bool FcCacheStatusEqual(const unsigned char fresh[kEntryStatusSize], const FcFontEntry *stored);
// Internal: writes the record's 632 bytes under the key of path and index.
void FcCacheStore(const char *path, int32_t index, const FcFontEntry *block);
// Internal: deletes every cache key that no record of the catalogue from
// `head` claims (each record claims at most one key, compared ignoring
// ASCII case), in listing order.  `list` holds the caller's first buffer.
void FcCachePurge(FcKeyList *list, const FcFontEntry *head);

// The face count that the record of a file's face 0 carries in bytes
// 96..107 of its status block, which the change comparison never reads.
enum : size_t { kStatusFaceCountAt = 96 };
// Internal: records `count` faces in the block.
void FcStatusSetFaceCount(unsigned char status[kEntryStatusSize], long count);
// Internal: the recorded count; false when the block carries none.
bool FcStatusFaceCount(const unsigned char status[kEntryStatusSize], long *count);

#endif
