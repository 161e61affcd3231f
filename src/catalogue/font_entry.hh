// One catalogued face.  The first 632 bytes are the record exactly as the
// cache profile stores it (little-endian, no gaps); the catalogue link and
// the data derived for matching follow it in memory only.
//
// Ownership: the catalogue owns every entry; an entry keeps its address
// until FcFini or a reload releases the whole catalogue.  Patterns borrow.
#ifndef VORMASK_FONT_ENTRY_HH
#define VORMASK_FONT_ENTRY_HH

#include <stddef.h>
#include <stdint.h>

#include "catalogue/match_keys.hh"

enum : size_t {
  kEntryPathSize = 260,
  kEntryStatusSize = 108,
  kEntryNameSize = 128,
  kEntryStoredSize = 632,
  // Inside the status block: the two values that tell whether a file
  // changed since its record was filled.
  kStatusChangeTag32 = 48,
  kStatusChangeTag64 = 64,
};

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

#endif
