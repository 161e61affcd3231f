// Family names from a face's own SFNT name table, in the language that
// LANG prefers, converted to UTF-8.
#ifndef VORMASK_FACE_NAMES_HH
#define VORMASK_FACE_NAMES_HH

#include <stddef.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// Writes the name `name_id` of `face` into `field` (at most
// size - 1 bytes of UTF-8, terminated).  0 when the face has no usable
// record; the field is then untouched.  LANG is read at every call.
FC_INTERNAL FcBool FcSfntNameGet(FT_Face face, FT_UShort name_id, char *field, size_t size);

// 1 when none of the `length` bytes is 0x00 or 0xFF (so also
// for length 0), else 0.  Such bytes can hold a double-byte code page.
FC_INTERNAL FcBool FcIsDbcsString(const FT_Byte *bytes, size_t length);

#endif
