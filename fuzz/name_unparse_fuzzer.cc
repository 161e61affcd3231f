// Fuzz target for FcNameUnparse: every name the parser reads is written
// back to a name that parses to an equal pattern, and that pattern is
// written the same way again.  Anything else aborts, so that the fuzzer
// reports it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vormask/compat.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *name = static_cast<char *>(malloc(size + 1));
  if (!name) return 0;
  if (size) memcpy(name, data, size);
  name[size] = '\0';
  FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(name));
  free(name);
  if (!p) return 0;
  FcChar8 *text = FcNameUnparse(p);
  Check(text != nullptr);
  FcPattern *back = FcNameParse(text);
  Check(back != nullptr);
  Check(FcPatternEqual(p, back));
  FcChar8 *again = FcNameUnparse(back);
  Check(again != nullptr);
  Check(strcmp(reinterpret_cast<char *>(text), reinterpret_cast<char *>(again)) == 0);
  FcStrFree(again);
  FcStrFree(text);
  FcPatternDestroy(back);
  FcPatternDestroy(p);
  return 0;
}
