// Reading a requested family the way PDF and PostScript producers write
// font names: "ABCDEF+Arial-BoldMT" is a subset of Arial in its bold
// face, "Arial,Bold" the same, "TimesNewRomanPSMT" Times New Roman.
//
// Plain values pointing into the caller's name; nothing to release.
#ifndef VORMASK_POSTSCRIPT_NAME_HH
#define VORMASK_POSTSCRIPT_NAME_HH

#include <stddef.h>

#include "base/internal.hh"

struct FcPostScriptName {
  const char *family;   // the family part: no subset tag, no style suffix
  size_t length;        // its bytes as written
  size_t plain_length;  // without a trailing "PSMT", "MT" or "PS"; = length when none
  const char *style;    // the style suffix without its noise, or null
  size_t style_length;
  int weight;  // what the suffix names on the weight scale, or -1
  int slant;   // 100 italic, 110 oblique, or -1
};

// Reads the `length` bytes of `name`.  The family part is never
// empty: a name that would leave nothing is read as it stands.
FC_INTERNAL FcPostScriptName FcPostScriptNameRead(const char *name, size_t length);

#endif
