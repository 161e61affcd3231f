// Character sets built from their base-85 text form.
#ifndef VORMASK_CHARSET_HH
#define VORMASK_CHARSET_HH

#include "vormask/fontconfig.h"

// Internal: a new empty set, or null.
FcCharSet *FcCharSetCreate();
// Internal: releases the set and its pages.
void FcCharSetDestroy(FcCharSet *fcs);
// Internal: the set a base-85 text form describes, or null.
FcCharSet *FcNameParseCharSet(const FcChar8 *text);

#endif
