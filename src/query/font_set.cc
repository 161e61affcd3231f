// Font sets (growable arrays of patterns that own one reference each) and
// object sets, which the library accepts and never reads.
#include "query/font_set.hh"

#include <limits.h>

#include "base/alloc.hh"
#include "vormask/fontconfig.h"

namespace {
// Slots added each time a font set is full.
constexpr int kFontSetStep = 32;
}  // namespace

FcFontSet *FcFontSetCreate(void) { return (FcFontSet *)FcAllocZero(1, sizeof(FcFontSet)); }

void FcFontSetDestroy(FcFontSet *set) {
  if (!set) return;
  for (int i = 0; i < set->nfont; i++) FcPatternDestroy(set->fonts[i]);
  FcFree(set->fonts);
  FcFree(set);
}

bool FcFontSetReserve(FcFontSet *set, int count) {
  if (count <= set->sfont) return true;
  if (count > INT_MAX - kFontSetStep) return false;
  const int capacity = (count + kFontSetStep - 1) / kFontSetStep * kFontSetStep;
  FcPattern **grown =
      (FcPattern **)FcReallocArray(set->fonts, (size_t)capacity, sizeof(FcPattern *));
  if (!grown) return false;
  set->fonts = grown;
  set->sfont = capacity;
  return true;
}

FcBool FcFontSetAdd(FcFontSet *set, FcPattern *font) {
  if (!set) return FcFalse;
  if (set->nfont >= set->sfont && !FcFontSetReserve(set, set->sfont + 1)) return FcFalse;
  set->fonts[set->nfont++] = font;
  return FcTrue;
}

FcObjectSet *FcObjectSetBuild(const char *, ...) {
  return (FcObjectSet *)FcAllocZero(1, sizeof(FcObjectSet));
}

// Names are held only by sets that the compat copy's FcObjectSetAdd filled.
void FcObjectSetDestroy(FcObjectSet *set) {
  if (!set) return;
  for (int i = 0; i < set->nobject; i++) FcFree((void *)set->objects[i]);
  FcFree(set->objects);
  FcFree(set);
}
