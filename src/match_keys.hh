// Data derived once per catalogue entry, when it is appended, so that the
// matching walk compares cheaply.  Owned by the matching code.
#ifndef VORMASK_MATCH_KEYS_HH
#define VORMASK_MATCH_KEYS_HH

#include <stdint.h>

struct FcFontEntry;

struct FcMatchKeys {
  uint32_t family_length;
  uint32_t style_flags;
};

// Internal: fill entry->keys from entry->family and entry->style.
void FcMatchKeysInit(FcFontEntry *entry);

#endif
