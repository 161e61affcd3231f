/*
 * Reads the registrations before FcInit, so that an unreadable profile and an empty one are told
 * apart from a failed catalogue load; FcFini follows once the caller has its final status.
 */
#include "library_session.hh"

#include "command_line.hh"
#include "registrations.hh"
#include "vormask/fontconfig.h"

int ToolStartLibrary() {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return kExitProfile;
  if (registered.empty()) {
    ToolError("no fonts are registered; register some with: vormask fonts add DIRECTORY");
    return kExitNoMatch;
  }
  if (FcInit()) return kExitOk;
  ToolError("the font catalogue could not be loaded (FreeType or memory failed)");
  return kExitCatalogue;
}

int ToolStopLibrary(int status) {
  FcFini();
  return status;
}
