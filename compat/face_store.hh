// What the compat copy keeps with the faces of a catalogue, each item read
// through FreeType the first time a client asks and then kept for the
// catalogue's life, so that no load pays for it: a face's coverage
// (face_charset.cc) and its full name (face_objects.cc).  The store hangs
// on the catalogue's `attached` slot and goes with the catalogue.
#ifndef VORMASK_COMPAT_FACE_STORE_HH
#define VORMASK_COMPAT_FACE_STORE_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/internal.hh"
#include "catalogue/catalogue.hh"
#include "vormask/fontconfig.h"

struct FcFaceKept {
  const FcFontEntry *entry;
  FcCharSet *charset;  // null until read; marked constant once kept
  char *fullname;      // null until read, or when the face has none
  bool fullname_read;
};

// The items kept for `entry` of `catalogue`, added empty when first
// asked for; null when memory runs out.  Valid until the next call.
FC_INTERNAL FcFaceKept *FcFaceKeptOf(FcCatalogue *catalogue, const FcFontEntry *entry);

// Opens the face of `entry` and gives it to `read`, on the library's
// FreeType (or one of its own while the library has none).  A face that
// cannot be opened is not read.  False when memory ran out, FreeType's
// own allocations included, or `read` returned false.
FC_INTERNAL bool FcFaceRead(const FcFontEntry *entry, bool (*read)(FT_Face face, void *context),
                            void *context);

#endif
