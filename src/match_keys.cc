/*
 * Measures an entry's family name, capped at kEntryNameSize, and zeroes its flags.
 */
#include "match_keys.hh"

#include <string.h>

#include "font_entry.hh"

void FcMatchKeysInit(FcFontEntry *entry) {
  entry->keys.family_length = (uint32_t)strnlen(entry->family, kEntryNameSize);
  entry->keys.style_flags = 0;
}
