// One catalogued face, and the rules of its record.  The first 632 bytes
// are the record exactly as the cache profile stores it (little-endian, no
// gaps): path, status block, family, style, face index and a link slot
// that is stored as zero.  The status block is the platform's 96-byte file
// status followed by 12 bytes of the record's own (the face-count tail).
// The data derived for matching follows in memory only.
//
// Ownership: entries live in their catalogue's arena (catalogue.hh) and
// keep their addresses while it lives; a pattern linked to an entry holds
// a reference to its catalogue.  Not synchronised.
#ifndef VORMASK_FONT_ENTRY_HH
#define VORMASK_FONT_ENTRY_HH

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/internal.hh"
#include "catalogue/match_keys.hh"
#include "platform/platform.hh"

enum : size_t {
  kEntryPathSize = 260,
  kEntryStatusSize = 108,
  kEntryNameSize = 128,
  kEntryStoredSize = 632,
  // The face-count tail of the status block: a marker, the count of faces
  // in the file (face 0's record only) and flags.
  kEntryTailAt = kFileStatusSize,
};

static_assert(kEntryTailAt + 12 == kEntryStatusSize, "the tail fills the status block");
static_assert(size_t{kEntryNameSize} <= size_t{kMatchKeyFamilySize},
              "match keys hold a whole family");

struct FcFontEntry {
  char path[kEntryPathSize];
  unsigned char status[kEntryStatusSize];
  char family[kEntryNameSize];
  char style[kEntryNameSize];
  int32_t index;
  uint32_t stored_next;  // the stored value's link slot: always zero
  // In memory only:
  FcFontEntry *next;
  FcMatchKeys keys;  // derived from family and style when appended
};

static_assert(offsetof(FcFontEntry, status) == 260, "status block offset");
static_assert(offsetof(FcFontEntry, family) == 368, "family offset");
static_assert(offsetof(FcFontEntry, style) == 496, "style offset");
static_assert(offsetof(FcFontEntry, index) == 624, "face index offset");
static_assert(offsetof(FcFontEntry, next) >= kEntryStoredSize,
              "in-memory fields follow the stored record");

// Fills the stored part of `block` from an open face and the
// file's fresh `status`: family from the name table, else FreeType's;
// style FreeType's, else "Regular"; the tail records the file's face
// count (a load reads it from face 0's record).  A file whose modification time is not older than
// `load_started` may still change within the same timestamp tick: its record is marked so that the
// next load checks it again.  False when no family name is found.
FC_INTERNAL bool FcFontEntryFromFace(FcFontEntry *block, FT_Face face, const char *path,
                                     int32_t index, const unsigned char status[kFileStatusSize],
                                     time_t load_started);

// Fills the stored part of `block` as a record that remembers,
// for the file's fresh `status`, that face `index` gives no catalogued
// face (FreeType refuses it, or it has no family).  `count` is the file's
// face count, 0 when the file holds no face at all.  Marked like a record
// of a file that may still change when `load_started` is not older than
// its modification time.
FC_INTERNAL void FcFontEntryNoFace(FcFontEntry *block, const char *path, int32_t index,
                                   const unsigned char status[kFileStatusSize], long count,
                                   time_t load_started);
// False for a record made by FcFontEntryNoFace.
FC_INTERNAL bool FcFontEntryIsFace(const FcFontEntry *entry);

// Whether the stored record read into `block` is one for face
// `index` of `path` (keys cut at 127 characters can name two faces).  A
// stored value is outside input, so an accepted one has its names ended
// inside their fields and its link slot cleared.
FC_INTERNAL bool FcFontEntryAccept(FcFontEntry *block, const char *path, int32_t index);

// Whether an accepted record still describes the file, given the
// file's fresh status: the platform's two change values are equal, the
// record was not marked as filled within the file's last tick, and a face
// record has a family.
FC_INTERNAL bool FcFontEntryCurrent(const FcFontEntry *stored,
                                    const unsigned char fresh[kFileStatusSize]);

// Records a face count in the tail, clearing its flags.
FC_INTERNAL void FcFontEntrySetFaceCount(FcFontEntry *entry, long count);
// The face count that a file's face 0 record carries; false when
// it carries none.  A remembered failure of face 0 may carry 0: the file
// holds no face.
FC_INTERNAL bool FcFontEntryFaceCount(const FcFontEntry *entry, long *count);

#endif
