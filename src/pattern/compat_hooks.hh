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

#endif
