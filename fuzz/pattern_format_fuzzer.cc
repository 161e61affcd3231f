// Fuzz target for FcPatternFormat: any template, over an empty pattern and
// a full one, gives null or a string of bounded length; anything else
// aborts, so that the fuzzer reports it.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_files.hh"
#include "vormask/compat.h"

namespace {

using vmfuzz::Check;

const char kFull[] =
    "Some\\-Family-12:style=Bold Oblique:weight=bold:slant=italic:pixelsize=16.5:"
    "spacing=mono:hintstyle=hintfull:rgba=rgb:antialias=false:embolden";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string format(reinterpret_cast<const char *>(data), size);
  FcPattern *patterns[] = {FcPatternCreate(),
                           FcNameParse(reinterpret_cast<const FcChar8 *>(kFull))};
  for (FcPattern *p : patterns) {
    Check(p != nullptr);
    FcChar8 *text = FcPatternFormat(p, reinterpret_cast<const FcChar8 *>(format.c_str()));
    // Each byte of the template writes at most a padded directive or a
    // whole name.
    if (text) Check(strlen(reinterpret_cast<char *>(text)) <= (size + 1) * 4096);
    FcStrFree(text);
    FcPatternDestroy(p);
  }
  return 0;
}
