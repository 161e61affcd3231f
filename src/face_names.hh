// Family names from a face's own SFNT name table, in the language that
// LANG prefers, converted to UTF-8.
#ifndef VORMASK_FACE_NAMES_HH
#define VORMASK_FACE_NAMES_HH

#include <stddef.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "vormask/fontconfig.h"

// Internal: writes the name `name_id` of `face` into `field` (at most
// size - 1 bytes of UTF-8, terminated).  0 when the face has no usable
// record; the field is then untouched.
FcBool FcSfntNameGet(FT_Face face, FT_UShort name_id, char *field, size_t size);

#endif
