// Font sets inside the library.
#ifndef VORMASK_FONT_SET_HH
#define VORMASK_FONT_SET_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// Grows `set` (not null) to hold at least `count` patterns, in
// whole steps of 32 slots, so that its capacity ends as adding them one by
// one would leave it; false (the set unchanged) when memory runs out.
FC_INTERNAL bool FcFontSetReserve(FcFontSet *set, int count);

#endif
