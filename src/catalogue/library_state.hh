// Process-wide state of the library: the FreeType instance, the font
// catalogue, the load time and the configuration token.  All of it is
// zero when the library is loaded; nothing here is synchronised, so calls
// into the library must not overlap.
#ifndef VORMASK_LIBRARY_STATE_HH
#define VORMASK_LIBRARY_STATE_HH

#include <time.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "catalogue/font_entry.hh"

struct FcLibraryState {
  FT_Library freetype;    // null when FreeType is not started
  FcFontEntry *head;      // first catalogue entry, null when empty
  FcFontEntry *tail;      // last entry, after which a load appends
  time_t load_time;       // end of the last complete load; 0 before
  void *config;           // the configuration token (1-byte block) or null
};

// Internal: the one instance.
FcLibraryState &FcState();

#endif
