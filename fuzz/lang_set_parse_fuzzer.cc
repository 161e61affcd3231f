// Fuzz target for the "|"-separated language-set text form, with one
// allocation of the parse failing as the input's first byte chooses.  A
// set that parses must equal its copy both ways and, unless an allocation
// failed, hold every tag it was given; releasing it must leave no block.
#include <stdint.h>
#include <string.h>

#include <string>

#include "failing_input.hh"
#include "lang/lang_set.hh"
#include "vormask/fontconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vmfuzz::FailingInput input(data, size);
  const std::string &text = input.text();
  input.Arm();
  FcLangSet *set = FcNameParseLangSet((const FcChar8 *)text.c_str());
  bool failed = input.Disarm();
  if (!set) {
    input.CheckNothingLeft();
    return 0;
  }
  FcLangSet *copy = FcLangSetClone(set);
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
  for (char c : failed ? std::string() : std::string(text.c_str())) {
    if (c == '|') {
      check_piece();
      continue;
    }
    piece += c;
    if (piece.size() == 31) check_piece();
  }
  FcLangSetDestroy(set);
  input.CheckNothingLeft();
  return 0;
}
