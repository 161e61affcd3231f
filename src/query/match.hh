// Name comparisons shared by matching, listing and sorting.
#ifndef VORMASK_MATCH_HH
#define VORMASK_MATCH_HH

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base/internal.hh"
#include "catalogue/match_keys.hh"

// An upper-case constant name with its length, for comparisons with the
// folded names of keys.  Points at constant data; owns nothing.
struct FcUpperName {
  const char *text;
  uint32_t length;
};

template <size_t N>
constexpr FcUpperName FcUpper(const char (&text)[N]) {
  return FcUpperName{text, (uint32_t)(N - 1)};
}

// The requested family equals `name` ignoring ASCII case.
inline bool FcRequestFamilyIs(const FcFamilyKey &key, FcUpperName name) {
  return key.usable && key.length == name.length && memcmp(key.upper, name.text, name.length) == 0;
}

// Generic families and the alias face that stands for them.  `second` is
// empty where the alias has no second spelling; `spelling` is the alias as
// users write it.  Constant data.
struct FcAliasRow {
  FcUpperName requests[4];
  int request_count;
  FcUpperName alias;
  FcUpperName second;
  const char *spelling;
};

// The rows of the alias table; listing knows only the first
// kListedAliasRows (monospace, sans and serif).
enum : int { kAliasRowCount = 5, kListedAliasRows = 3 };

// The alias of a monospaced request, whatever its family.
FC_INTERNAL extern const FcAliasRow kMonospaceAlias;
// The row among the first `rows` of the alias table whose
// generic families include `family`, or null.
FC_INTERNAL const FcAliasRow *FcAliasRowOf(const FcFamilyKey &family, int rows);

// The library is started, starting it now, as on first use, when
// the configuration token is null; false when that load fails.
FC_INTERNAL bool FcLibraryStarted();

#endif
