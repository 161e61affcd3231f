// The font name parser's own entry, for callers that must say where a name
// went wrong.
#ifndef VORMASK_NAME_PARSER_HH
#define VORMASK_NAME_PARSER_HH

#include <stddef.h>

#include "vormask/fontconfig.h"

// FcNameParse, and where it refused: *refused_at is the byte offset of the
// element whose value the pattern would not take (0 for the families and
// sizes before the first colon, else the byte after that element's colon),
// or -1 when the name parsed or the parse ran out of memory.  One pass, so
// naming the element costs no more than the parse.
FcPattern *FcNameParseWhere(const FcChar8 *name, ptrdiff_t *refused_at);

#endif
