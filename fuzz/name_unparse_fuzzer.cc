// Fuzz target for FcNameUnparse: every name the parser reads is written
// back to a name that parses to an equal pattern, and that pattern is
// written the same way again.  Anything else aborts, so that the fuzzer
// reports it.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_files.hh"
#include "vormask/compat.h"

namespace {

using vmfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A temporary text, gone before the pattern is read: no pointer into it
  // may stay.
  FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(
      std::string(reinterpret_cast<const char *>(data), size).c_str()));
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
