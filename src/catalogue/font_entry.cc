#include "catalogue/font_entry.hh"

#include <string.h>

#include "base/strings.hh"
#include "catalogue/face_names.hh"
#include "platform/file_status.hh"

namespace {

// "VMfc": marks the tail as written by this library.
constexpr unsigned char kTailMarker[4] = {0x56, 0x4D, 0x66, 0x63};
constexpr size_t kTailCountAt = kEntryTailAt + 4;
constexpr size_t kTailFlagsAt = kEntryTailAt + 8;
// The record was filled while the file's modification time was not older
// than the load: a rewrite within the same tick would leave it unchanged.
constexpr uint32_t kTailRacy = 1u << 0;

uint64_t read64(const unsigned char *at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | at[i];
  return v;
}

uint32_t read32(const unsigned char *at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | at[i];
  return v;
}

void write32(unsigned char *at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = (unsigned char)(v >> (8 * i));
}

bool has_tail(const unsigned char *status) {
  return memcmp(status + kEntryTailAt, kTailMarker, sizeof kTailMarker) == 0;
}

void set_tail(unsigned char *status, long count, uint32_t flags) {
  memcpy(status + kEntryTailAt, kTailMarker, sizeof kTailMarker);
  write32(status + kTailCountAt, (uint32_t)(int32_t)count);
  write32(status + kTailFlagsAt, flags);
}

// Whether the file's modification time lies in the second the load
// started or later (git's "racily clean" rule).  The status change time is
// left out: it is always recent for a file just written or copied.
bool changed_since(const unsigned char *status, time_t load_started) {
  uint64_t modified = read64(status + kStatusChange64) / 1000000000u;
  return load_started <= 0 || modified >= (uint64_t)load_started;
}

}  // namespace

bool FcFontEntryFromFace(FcFontEntry *block, FT_Face face, const char *path, int32_t index,
                         const unsigned char status[kFileStatusSize], time_t load_started) {
  memset(block, 0, kEntryStoredSize);
  FcStrCopyBounded(block->path, kEntryPathSize, path);
  memcpy(block->status, status, kFileStatusSize);
  set_tail(block->status, face->num_faces, changed_since(status, load_started) ? kTailRacy : 0);
  if (!FcSfntNameGet(face, 1, block->family, kEntryNameSize)) {
    if (!face->family_name) return false;
    FcStrCopyBounded(block->family, kEntryNameSize, face->family_name);
  }
  FcStrCopyBounded(block->style, kEntryNameSize, face->style_name ? face->style_name : "Regular");
  block->index = index;
  return true;
}

bool FcFontEntryAccept(FcFontEntry *block, const char *path, int32_t index) {
  if (block->index != index || strncmp(block->path, path, kEntryPathSize) != 0) return false;
  block->family[kEntryNameSize - 1] = 0;
  block->style[kEntryNameSize - 1] = 0;
  block->stored_next = 0;
  return true;
}

bool FcFontEntryCurrent(const FcFontEntry *stored, const unsigned char fresh[kFileStatusSize]) {
  if (has_tail(stored->status) && (read32(stored->status + kTailFlagsAt) & kTailRacy)) return false;
  return memcmp(fresh + kStatusChange32, stored->status + kStatusChange32, 4) == 0 &&
         memcmp(fresh + kStatusChange64, stored->status + kStatusChange64, 8) == 0;
}

void FcFontEntrySetFaceCount(FcFontEntry *entry, long count) { set_tail(entry->status, count, 0); }

bool FcFontEntryFaceCount(const FcFontEntry *entry, long *count) {
  if (!has_tail(entry->status)) return false;
  int32_t stored = (int32_t)read32(entry->status + kTailCountAt);
  if (stored < 1) return false;
  *count = stored;
  return true;
}
