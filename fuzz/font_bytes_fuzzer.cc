// Fuzz target for font file bytes: written to a file, queried with
// FcFreeTypeQuery for its first faces, then registered and loaded cold
// (through the in-memory platform).  Every catalogued entry must have
// terminated fields.
#include <stdint.h>
#include <string.h>

#include <string>

#include "catalogue/catalogue.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "fuzz_files.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

struct Setup {
  vmtest::MemoryPlatform platform;
  std::string font = vmfuzz::WorkPath("input.ttf");
  Setup() {
    setenv("HOME", vmfuzz::WorkDir().c_str(), 1);
    setenv("TEMP", vmfuzz::WorkDir().c_str(), 1);
    platform.Register("Input", font);
  }
};

Setup &Once() {
  static Setup *setup = new Setup;
  return *setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &setup = Once();
  // What the platform records of each run would grow without end.
  setup.platform.opened.clear();
  setup.platform.closed.clear();
  setup.platform.deleted.clear();
  setup.platform.listing_sizes.clear();
  vmfuzz::WriteBytes(setup.font, data, size);
  vmfuzz::Check(FcInit() == 1);
  int count = 0;
  for (int id = 0; id < 4 && (id == 0 || id < count); id++) {
    FcPattern *p = FcFreeTypeQuery((const FcChar8 *)setup.font.c_str(), id, nullptr, &count);
    vmfuzz::Check(count >= 0);
    if (!p) break;
    FcChar8 *s = nullptr;
    FcPatternGetString(p, FC_FAMILY, 0, &s);
    FcPatternDestroy(p);
  }
  long faces = 0;
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next, faces++) {
    vmfuzz::Check(strnlen(e->family, kEntryNameSize) < kEntryNameSize);
    vmfuzz::Check(strnlen(e->style, kEntryNameSize) < kEntryNameSize);
    vmfuzz::Check(e->index >= 0);
  }
  FcFini();
  return 0;
}
