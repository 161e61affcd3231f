// What the compat copy adds to functions of the 48 (compat/app_fonts.cc,
// compat/config_token.cc).
// The declarations are weak: the core library defines none of them, so
// there each stays null and the function keeps its own behaviour.
#ifndef VORMASK_COMPAT_HOOKS_HH
#define VORMASK_COMPAT_HOOKS_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// The application font set that FcConfigGetFonts hands out: it belongs
// to the library, and clients add to it (Qt adds the faces it reads for
// an application font).  Null when the library cannot start.
FC_INTERNAL FcFontSet *FcApplicationFontSet(void) __attribute__((weak));

// Links the pattern FcFreeTypeQuery made from face `id` of `file` to an
// entry of its own, so that it answers "file" and "index" as a listed
// face does.  Without memory, or for a file it cannot describe, the
// pattern stays as it is.
FC_INTERNAL void FcFreeTypeQueryLink(FcPattern *pattern, struct FT_FaceRec_ *face, const char *file,
                                     int id) __attribute__((weak));

// The pixel size that FcDefaultSubstitute gives a request of `size`
// points (> 0) that names none.
FC_INTERNAL double FcCompatDefaultPixelSize(double size) __attribute__((weak));

#endif
