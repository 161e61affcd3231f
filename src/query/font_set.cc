// Font sets (growable arrays of patterns that own one reference each) and
// object sets, which the library accepts and never reads.
#include <limits.h>

#include "base/alloc.hh"
#include "vormask/fontconfig.h"

namespace {
// Slots added each time a font set is full.
constexpr int kFontSetStep = 32;
}  // namespace

FcFontSet *FcFontSetCreate(void) {
  return (FcFontSet *)FcAllocZero(1, sizeof(FcFontSet));
}

void FcFontSetDestroy(FcFontSet *set) {
  if (!set) return;
  for (int i = 0; i < set->nfont; i++) FcPatternDestroy(set->fonts[i]);
  FcFree(set->fonts);
  FcFree(set);
}

FcBool FcFontSetAdd(FcFontSet *set, FcPattern *font) {
  if (!set) return FcFalse;
  if (set->nfont >= set->sfont) {
    if (set->sfont > INT_MAX - kFontSetStep) return FcFalse;
    const int capacity = set->sfont + kFontSetStep;
    FcPattern **grown =
        (FcPattern **)FcReallocArray(set->fonts, (size_t)capacity, sizeof(FcPattern *));
    if (!grown) return FcFalse;
    set->fonts = grown;
    set->sfont = capacity;
  }
  set->fonts[set->nfont++] = font;
  return FcTrue;
}

FcObjectSet *FcObjectSetBuild(const char *, ...) {
  return (FcObjectSet *)FcAllocZero(1, sizeof(FcObjectSet));
}

void FcObjectSetDestroy(FcObjectSet *set) { FcFree(set); }
