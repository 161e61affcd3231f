// The families that stand in, on this platform, for the standard families
// the matching rules look for ("Courier", "Helvetica", "Times New Roman"
// ...).  A Linux system rarely has those, but it almost always has one of
// their metric-compatible replacements.  Matching and listing turn to them
// only where the rules found no face at all.
//
// Constant data; nothing to own or release.
#ifndef VORMASK_STANDIN_FAMILIES_HH
#define VORMASK_STANDIN_FAMILIES_HH

#include <stddef.h>

enum : int { kMaxStandIns = 5 };

struct FcStandIns {
  const char *standard;                // the family the rules name
  const char *families[kMaxStandIns];  // tried in this order
  int count;
};

// Internal: the stand-ins of the standard family spelt by the `length`
// bytes of `family` (ASCII case ignored, whole string), or null.
const FcStandIns *FcStandInsOf(const char *family, size_t length);

#endif
