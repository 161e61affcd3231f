// The built-in table of language tags, sorted by tag, and the mapping
// between its rows and the bits of a language set.  Constant data: safe to
// read from anywhere, nothing to create or release.
#ifndef VORMASK_LANG_TABLE_HH
#define VORMASK_LANG_TABLE_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

enum : int { kLangTableRows = 238 };

// The row whose tag equals `tag` ignoring ASCII case, else the
// complement (-p - 1) of the row p before which the tag would stand.
// `tag` must not be null.
FC_INTERNAL int FcLangTableFind(const FcChar8 *tag);
// The lowercase tag of a row, 0 <= row < kLangTableRows.
FC_INTERNAL const FcChar8 *FcLangTableTag(int row);
// The language-set bit that stands for a row, and its inverse.
FC_INTERNAL int FcLangTableRowToBit(int row);
FC_INTERNAL int FcLangTableBitToRow(int bit);

#endif
