// Fuzz target for FcPatternFormat: any template, over an empty pattern and
// a full one, gives null or a string of bounded length; anything else
// aborts, so that the fuzzer reports it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vormask/compat.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

const char kFull[] =
    "Some\\-Family-12:style=Bold Oblique:weight=bold:slant=italic:pixelsize=16.5:"
    "spacing=mono:hintstyle=hintfull:rgba=rgb:antialias=false:embolden";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *format = static_cast<char *>(malloc(size + 1));
  if (!format) return 0;
  if (size) memcpy(format, data, size);
  format[size] = '\0';
  FcPattern *patterns[] = {FcPatternCreate(),
                           FcNameParse(reinterpret_cast<const FcChar8 *>(kFull))};
  for (FcPattern *p : patterns) {
    Check(p != nullptr);
    FcChar8 *text = FcPatternFormat(p, reinterpret_cast<const FcChar8 *>(format));
    // Each byte of the template writes at most a padded directive or a
    // whole name.
    if (text) Check(strlen(reinterpret_cast<char *>(text)) <= (size + 1) * 4096);
    FcStrFree(text);
    FcPatternDestroy(p);
  }
  free(format);
  return 0;
}
