#include "library_session.hh"

#include "command_line.hh"
#include "font_faces.hh"
#include "registrations.hh"
#include "vormask/fontconfig.h"

namespace {

bool catalogue_empty() {
  FcPattern *everything = FcPatternCreate();
  FcFontSet *fonts = everything ? FcFontList(nullptr, everything, nullptr) : nullptr;
  bool empty = !fonts || fonts->nfont == 0;
  FcFontSetDestroy(fonts);
  FcPatternDestroy(everything);
  return empty;
}

}  // namespace

int ToolStartLibrary() {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return kExitProfile;
  if (registered.empty()) {
    ToolError("no fonts are registered; register some with: vormask fonts add DIRECTORY");
    return kExitNoMatch;
  }
  // The library starts FreeType only for a font it must read: when it
  // could not, the load leaves those fonts out.  With none catalogued,
  // say so rather than answer from an empty catalogue.
  if (FcInit() && (!catalogue_empty() || FontOpener().ok())) return kExitOk;
  ToolError("the font catalogue could not be loaded (FreeType or memory failed)");
  return kExitCatalogue;
}

int ToolStopLibrary(int status) {
  FcFini();
  return status;
}
