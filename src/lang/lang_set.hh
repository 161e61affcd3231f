// Language sets: one bit per row of the language table, plus a string set
// for tags the table does not hold.  A set has one owner and no count;
// it owns its extra string set.  Unsynchronised: one thread at a time.
#ifndef VORMASK_LANG_SET_HH
#define VORMASK_LANG_SET_HH

#include <stdint.h>

#include "base/internal.hh"
#include "base/str_set.hh"
#include "vormask/fontconfig.h"

enum : uint32_t { kLangSetMapWords = 8 };

struct _FcLangSet {
  FcStrSet *extra;    // tags outside the table, created on the first one
  uint32_t map_size;  // words in map: always kLangSetMapWords
  uint32_t map[kLangSetMapWords];
};

// An independent copy, or null when memory runs out.
FC_INTERNAL FcLangSet *FcLangSetClone(const FcLangSet *ls);
// The two tags compared, ASCII case ignored.  Returns:
//   FcLangEqual               the same tag
//   FcLangDifferentTerritory  the same language, another territory (or none)
//   FcLangDifferentLang       another language
FC_INTERNAL FcLangResult FcLangCompare(const FcChar8 *s1, const FcChar8 *s2);
// Whether tag a covers tag b.
FC_INTERNAL FcBool FcLangTagCovers(const FcChar8 *a, const FcChar8 *b);
// Whether ls holds a language that covers tag.
FC_INTERNAL FcBool FcLangSetCoversTag(const FcLangSet *ls, const FcChar8 *tag);
// The set a "|"-separated text form describes, or null.
FC_INTERNAL FcLangSet *FcNameParseLangSet(const FcChar8 *text);
// Bit access by language-table row.
FC_INTERNAL FcBool FcLangSetTestBit(const FcLangSet *ls, int row);
FC_INTERNAL void FcLangSetSetBit(FcLangSet *ls, int row);

#endif
