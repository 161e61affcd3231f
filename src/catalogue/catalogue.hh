// The font catalogue: every face of every registered font file, one
// FcFontEntry each, built by FcInit (state in library_state.hh).
#ifndef VORMASK_CATALOGUE_HH
#define VORMASK_CATALOGUE_HH

#include <stdint.h>

#include "catalogue/font_entry.hh"
#include "vormask/fontconfig.h"

// Internal: catalogues every face of the regular file at `path` (a 260-byte
// buffer whose final ".OFM" is rewritten to ".PFB" in place).
void FcScanFontFile(char *path);
// Internal: fills the first 632 bytes of `block` from the freshly opened
// face and the file's `status`, and stores them in the cache profile.  0
// when the face cannot be opened or no family name is found.
FcBool FcFontEntryFill(FcFontEntry *block, const char *path, int32_t index,
                       const unsigned char *status);

#endif
