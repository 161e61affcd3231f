// Fuzz target for the "|"-separated language-set text form.  A set that
// parses must equal its copy both ways and hold every tag it was given.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_files.hh"
#include "lang/lang_set.hh"
#include "vormask/fontconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  FcLangSet *set = FcNameParseLangSet((const FcChar8 *)text.c_str());
  if (!set) return 0;
  FcLangSet *copy = FcLangSetCopy(set);
  if (copy) {
    vmfuzz::Check(FcLangSetContains(set, copy) && FcLangSetContains(copy, set));
    FcLangSetDestroy(copy);
  }
  // Each piece (up to 31 bytes, as the parser cuts them) is in the set.
  std::string piece;
  auto check_piece = [&] {
    vmfuzz::Check(FcLangSetHasLang(set, (const FcChar8 *)piece.c_str()) != FcLangDifferentLang ||
                  piece.empty());
    piece.clear();
  };
  for (char c : std::string(text.c_str())) {
    if (c == '|') {
      check_piece();
      continue;
    }
    piece += c;
    if (piece.size() == 31) check_piece();
  }
  FcLangSetDestroy(set);
  return 0;
}
