// Language sets: one bit per row of the language table, plus a string set
// for tags the table does not hold.  A set has one owner and no count;
// it owns its extra string set.  Unsynchronised: one thread at a time.
#ifndef VORMASK_LANG_SET_HH
#define VORMASK_LANG_SET_HH

#include <stdint.h>

#include "base/str_set.hh"
#include "vormask/fontconfig.h"

enum : uint32_t { kLangSetMapWords = 8 };

struct _FcLangSet {
  FcStrSet *extra;    // tags outside the table, created on the first one
  uint32_t map_size;  // words in map: always kLangSetMapWords
  uint32_t map[kLangSetMapWords];
};

// Internal: an independent copy, or null when memory runs out.
FcLangSet *FcLangSetCopy(const FcLangSet *ls);
// Internal: 0 same tag, 1 same language other territory, 2 different.
FcLangResult FcLangCompare(const FcChar8 *s1, const FcChar8 *s2);
// Internal: whether tag a covers tag b.
FcBool FcLangTagCovers(const FcChar8 *a, const FcChar8 *b);
// Internal: whether ls holds a language that covers tag.
FcBool FcLangSetCoversTag(const FcLangSet *ls, const FcChar8 *tag);
// Internal: the set a "|"-separated text form describes, or null.
FcLangSet *FcNameParseLangSet(const FcChar8 *text);
// Internal: bit access by language-table row.
FcBool FcLangSetTestBit(const FcLangSet *ls, int row);
void FcLangSetSetBit(FcLangSet *ls, int row);

#endif
