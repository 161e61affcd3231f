// Process-wide state of the library: the FreeType instance, the catalogue
// in force, the load time and the configuration token.  All of it is zero
// when the library is loaded; nothing here is synchronised, so calls into
// the library must not overlap.
#ifndef VORMASK_LIBRARY_STATE_HH
#define VORMASK_LIBRARY_STATE_HH

#include <time.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/internal.hh"
#include "catalogue/catalogue.hh"

struct FcLibraryState {
  // Started on first need (a warm start whose records are all current
  // opens no face) and kept until FcFini; null until then.
  FT_Library freetype;
  bool started;            // FcInit ran since the library was loaded or stopped
  FcCatalogue *catalogue;  // the library's reference; null when empty
  time_t load_time;        // end of the last complete load; 0 before
  void *config;            // the configuration token (1-byte block) or null
  // Faces a layer above adds to every load after the registered ones (the
  // compat copy's application fonts), given the load's catalogue and
  // FreeType; null: none.
  void (*append_faces)(FcCatalogue *catalogue, FT_Library freetype);
};

// The one instance.
FC_INTERNAL FcLibraryState &FcState();

// The library's FreeType instance, started here on its first use: null
// before the first FcInit, after FcFini, and while FreeType cannot start.
FC_INTERNAL FT_Library FcLibraryFreeType();

#endif
