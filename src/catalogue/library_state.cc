/*
 * Keeps the one library state and starts FreeType on demand.
 */
#include "catalogue/library_state.hh"

#include "catalogue/freetype_library.hh"

namespace {
FcLibraryState state;  // zero-initialised, no constructor
}

FcLibraryState &FcState() { return state; }

FT_Library FcLibraryFreeType() {
  // While the pointer stays null, each call after FcInit tries the start again.
  if (!state.freetype && state.started) FcFreeTypeStart(&state.freetype);
  return state.freetype;
}
