// What the compat copy answers beyond the pattern record
// (compat/face_objects.cc).  The declarations are weak: the core library
// defines none of them, so there each stays null and the record answers
// by itself.
#ifndef VORMASK_PATTERN_COMPAT_HOOKS_HH
#define VORMASK_PATTERN_COMPAT_HOOKS_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// Whether every catalogued face answers `object` (not null) with one and
// the same boolean, stored in *value: the record needs no field for it.
FC_INTERNAL bool FcCompatConstantBool(const char *object, FcBool *value) __attribute__((weak));

// The string that the face linked to p answers for `object` (not null),
// an object the record has no field for ("fullname"), in *s, owned by the
// face's catalogue: FcResultMatch; FcResultNoMatch when the object is not
// one of those, p has no face or the face has none; FcResultOutOfMemory.
FC_INTERNAL FcResult FcCompatFaceString(const FcPattern *p, const char *object, FcChar8 **s)
    __attribute__((weak));

#endif
