// Fuzz target for a stored cache record read by a warm load.  The input
// is the value stored for face 0 of a registered two-face collection
// (through the in-memory platform).  When the first byte is odd, the
// record is made to name that face and its change values to match the
// file, so that the load takes it as stored instead of filling it anew;
// the bytes after the path's end and the face-count tail stay the input's.  Every
// catalogued entry must have terminated fields, and matching and listing
// over the catalogue must work.
#include <stdint.h>
#include <string.h>

#include <string>

#include "catalogue/cache_profile.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "fuzz_files.hh"
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "support/font_builder.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

struct Setup {
  vmtest::MemoryPlatform platform;
  std::string font = vmfuzz::WorkPath("face.ttc");
  std::string cache = vmfuzz::WorkPath("fccache.ini");
  char key[kCacheKeySize];
  Setup() {
    setenv("HOME", vmfuzz::WorkDir().c_str(), 1);
    setenv("TEMP", vmfuzz::WorkDir().c_str(), 1);
    std::string bytes =
        vmtest::BuildCollection({vmtest::Face("Fuzz Sans"), vmtest::Face("Fuzz Sans", "Bold")});
    vmfuzz::WriteBytes(font, (const uint8_t *)bytes.data(), bytes.size());
    platform.Register("Fuzz", font);
    FcCacheKeyFormat(key, sizeof key, font.c_str(), 0);
  }
};

Setup &Once() {
  static Setup *setup = new Setup;
  return *setup;
}

void CheckCatalogue() {
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next) {
    vmfuzz::Check(strnlen(e->path, kEntryPathSize) < kEntryPathSize);
    vmfuzz::Check(strnlen(e->family, kEntryNameSize) < kEntryNameSize);
    vmfuzz::Check(strnlen(e->style, kEntryNameSize) < kEntryNameSize);
  }
  FcPattern *request = FcPatternCreate();
  FcPatternAddString(request, FC_FAMILY, (const FcChar8 *)"Fuzz");
  FcPatternAddInteger(request, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, request, &result);
  if (match) {
    FcChar8 *s = nullptr;
    FcPatternGetString(match, FC_FAMILY, 0, &s);
    FcPatternGetString(match, FC_STYLE, 0, &s);
    FcPatternGetString(match, FC_FILE, 0, &s);
    FcPatternDestroy(match);
  }
  FcFontSet *list = FcFontList(nullptr, request, nullptr);
  FcFontSetDestroy(list);
  FcFontSet *sorted = FcFontSort(nullptr, request, FcTrue, nullptr, &result);
  FcFontSetDestroy(sorted);
  FcPatternDestroy(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &setup = Once();
  std::string record((const char *)data, size);
  if (size > 0 && (data[0] & 1) && size >= offsetof(FcFontEntry, family)) {
    unsigned char fresh[kFileStatusSize];
    vmfuzz::Check(FcPlatform()->file_status(setup.font.c_str(), fresh) == 0);
    memcpy(&record[0], setup.font.c_str(), setup.font.size() + 1);
    memcpy(&record[offsetof(FcFontEntry, status)], fresh, kFileStatusSize);
  }
  for (const std::string &k : setup.platform.Keys(setup.cache, kCacheApplication))
    setup.platform.Erase(setup.cache, kCacheApplication, k);
  setup.platform.Put(setup.cache, kCacheApplication, setup.key, record);
  vmfuzz::Check(FcInit() == 1);
  CheckCatalogue();
  FcFini();
  return 0;
}
