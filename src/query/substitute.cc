// Default values for the parts of a request that callers usually leave
// unset; configured substitution does not exist in this library.
#include "pattern/pattern.hh"
#include "query/compat_hooks.hh"
#include "vormask/fontconfig.h"

namespace {
constexpr double kDefaultPixelSize = 12.5;
constexpr double kDefaultSize = 12.0;
}  // namespace

void FcDefaultSubstitute(FcPattern *pattern) {
  if (!pattern) return;
  // A weight of 0 cannot be told apart from an unset one.
  if (pattern->weight == 0) pattern->weight = FC_WEIGHT_MEDIUM;
  // Negative zero compares equal and is replaced; NaN compares unequal.
  if (pattern->size == 0.0) pattern->size = kDefaultSize;
  if (pattern->pixel_size != 0.0) return;
  const bool follows_size = FcCompatDefaultPixelSize && pattern->size > 0;
  pattern->pixel_size = follows_size ? FcCompatDefaultPixelSize(pattern->size) : kDefaultPixelSize;
}

FcBool FcConfigSubstitute(FcConfig *, FcPattern *, FcMatchKind) { return FcTrue; }
