// The font-name form of a pattern, shared by FcNameUnparse and the
// "=unparse" directive of FcPatternFormat.
#ifndef VORMASK_COMPAT_NAME_UNPARSE_HH
#define VORMASK_COMPAT_NAME_UNPARSE_HH

#include "base/internal.hh"
#include "compat/text_buffer.hh"

// Appends p as a font name that FcNameParse reads back.
FC_INTERNAL void FcNameUnparseTo(FcTextBuffer *out, const FcPattern *p);

#endif
