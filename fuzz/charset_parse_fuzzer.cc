// Fuzz target for the base-85 character-set text form, with one
// allocation of the parse failing as the input's first byte chooses.  A
// set that parses must have strictly ascending pages, each with its own
// leaf, and releasing it must leave no block.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "failing_input.hh"
#include "lang/charset.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vmfuzz::FailingInput input(data, size);
  input.Arm();
  FcCharSet *set = FcNameParseCharSet((const FcChar8 *)input.text().c_str());
  input.Disarm();
  if (!set) {
    input.CheckNothingLeft();
    return 0;
  }
  vmfuzz::Check(set->num >= 0);
  if (set->num > 0) {
    uint16_t *numbers = FcCharSetNumbers(set);
    for (int i = 0; i < set->num; i++) {
      vmfuzz::Check(i == 0 || numbers[i - 1] < numbers[i]);
      FcCharLeaf *leaf = FcCharSetLeaf(set, i);
      vmfuzz::Check(leaf != nullptr);
      vmfuzz::Check(FcCharSetFindPage(set, (FcChar32)numbers[i] << 8) == i);
    }
  }
  FcCharSetRelease(set);
  input.CheckNothingLeft();
  return 0;
}
