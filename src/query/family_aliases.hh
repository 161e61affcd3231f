// The families that stand in on a Linux system for families it rarely has:
// the standard families the generic aliases name ("Courier", "Helvetica",
// "Times New Roman" ...), and the named families of other systems and of
// PDF producers ("Arial", "Georgia", "MS Mincho" ...), each replaced by
// its metric-compatible or look-alike families.  Most rows end with the
// generic families of their class (sans, serif, mono), so a row finds a
// face on any system that has DejaVu, Liberation or Noto.
//
// Constant data in one table; nothing to own or release.
#ifndef VORMASK_FAMILY_ALIASES_HH
#define VORMASK_FAMILY_ALIASES_HH

#include <stddef.h>

#include "base/internal.hh"

enum : int { kMaxAliasNames = 20, kMaxAliasFamilies = 6 };

// The generic families a row falls back to after its own.
enum FcFamilyClass : int { kNoClass, kSansClass, kSerifClass, kMonoClass };

struct FcFamilyAliasRow {
  const char *names[kMaxAliasNames];        // the families it stands in for
  const char *families[kMaxAliasFamilies];  // tried first, in this order
  FcFamilyClass then;                       // then this class's families
};

// How a requested family is compared with the names of the rows.
enum FcAliasSpelling : int {
  kSpeltExactly,   // whole string, ASCII case ignored
  kSpeltSqueezed,  // also ignoring blanks, hyphens and underscores
};

// The row one of whose names is the `length` bytes of `family`,
// compared as `spelling` says, or null.  When `name` is given it is set
// to the row's spelling of that name.
FC_INTERNAL const FcFamilyAliasRow *FcFamilyAliasRowOf(const char *family, size_t length,
                                                       FcAliasSpelling spelling,
                                                       const char **name = nullptr);

// The `i`-th family a row tries, from 0: its own families, then
// those of its class; null past the last.
FC_INTERNAL const char *FcFamilyAliasAt(const FcFamilyAliasRow &row, int i);

// When the `length` bytes of `family` are the earlier name of a
// font family that was renamed (URW's "Nimbus Sans L", now "Nimbus Sans"),
// and `found` (a catalogued family, not null) is its present name: the
// earlier name as it is spelt, which programs that asked for it check the
// answer against.  Otherwise null.
FC_INTERNAL const char *FcFamilyEarlierName(const char *family, size_t length, const char *found);

// Every row, for those that check the table against its rules.
FC_INTERNAL const FcFamilyAliasRow *FcFamilyAliasRows(size_t *count);

#endif
