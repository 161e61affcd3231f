#include "catalogue/font_entry.hh"

#include <string.h>

#include "base/byte_order.hh"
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
// The record remembers that the face gives no catalogued face.  Such a
// record also sets kTailRacy, so that a library that knows nothing of
// this flag never takes it (it opens the face, fails and purges the key);
// its own racy state is kTailNoFaceRacy.
constexpr uint32_t kTailNoFace = 1u << 1;
constexpr uint32_t kTailNoFaceRacy = 1u << 2;

bool has_tail(const unsigned char *status) {
  return memcmp(status + kEntryTailAt, kTailMarker, sizeof kTailMarker) == 0;
}

void set_tail(unsigned char *status, long count, uint32_t flags) {
  memcpy(status + kEntryTailAt, kTailMarker, sizeof kTailMarker);
  FcStoreLe32(status + kTailCountAt, (uint32_t)(int32_t)count);
  FcStoreLe32(status + kTailFlagsAt, flags);
}

// Whether the file's modification time lies in the second the load
// started or later (git's "racily clean" rule).  The status change time is
// left out: it is always recent for a file just written or copied.
bool changed_since(const unsigned char *status, time_t load_started) {
  uint64_t modified = FcLoadLe64(status + kStatusChange64) / 1000000000u;
  return load_started <= 0 || modified >= (uint64_t)load_started;
}

uint32_t tail_flags(const unsigned char *status) {
  return has_tail(status) ? FcLoadLe32(status + kTailFlagsAt) : 0;
}

bool filled_racily(const unsigned char *status) {
  uint32_t flags = tail_flags(status);
  return (flags & kTailNoFace) ? (flags & kTailNoFaceRacy) != 0 : (flags & kTailRacy) != 0;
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

void FcFontEntryNoFace(FcFontEntry *block, const char *path, int32_t index,
                       const unsigned char status[kFileStatusSize], long count,
                       time_t load_started) {
  memset(block, 0, kEntryStoredSize);
  FcStrCopyBounded(block->path, kEntryPathSize, path);
  memcpy(block->status, status, kFileStatusSize);
  uint32_t racy = changed_since(status, load_started) ? kTailNoFaceRacy : 0;
  set_tail(block->status, count, kTailNoFace | kTailRacy | racy);
  block->index = index;
}

bool FcFontEntryIsFace(const FcFontEntry *entry) {
  return (tail_flags(entry->status) & kTailNoFace) == 0;
}

bool FcFontEntryAccept(FcFontEntry *block, const char *path, int32_t index) {
  if (block->index != index || strncmp(block->path, path, kEntryPathSize) != 0) return false;
  block->family[kEntryNameSize - 1] = 0;
  block->style[kEntryNameSize - 1] = 0;
  block->stored_next = 0;
  return true;
}

bool FcFontEntryCurrent(const FcFontEntry *stored, const unsigned char fresh[kFileStatusSize]) {
  if (filled_racily(stored->status)) return false;
  // A face without a family is never catalogued: such a record is wrong
  // (an earlier library stored unconvertible names as "").
  if (FcFontEntryIsFace(stored) && !stored->family[0]) return false;
  return memcmp(fresh + kStatusChange32, stored->status + kStatusChange32, 4) == 0 &&
         memcmp(fresh + kStatusChange64, stored->status + kStatusChange64, 8) == 0;
}

void FcFontEntrySetFaceCount(FcFontEntry *entry, long count) { set_tail(entry->status, count, 0); }

bool FcFontEntryFaceCount(const FcFontEntry *entry, long *count) {
  if (!has_tail(entry->status)) return false;
  int32_t stored = (int32_t)FcLoadLe32(entry->status + kTailCountAt);
  // A face record says the file has it; a remembered failure may say the
  // file has no face at all.
  if (stored < (FcFontEntryIsFace(entry) ? 1 : 0)) return false;
  *count = stored;
  return true;
}
