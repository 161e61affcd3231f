// Fuzz target for the base-85 character-set text form.  A set that
// parses must have strictly ascending pages, each with its own leaf.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_files.hh"
#include "lang/charset.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  FcCharSet *set = FcNameParseCharSet((const FcChar8 *)text.c_str());
  if (!set) return 0;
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
  return 0;
}
