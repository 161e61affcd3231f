#include "catalogue/library_state.hh"

namespace {
FcLibraryState state;  // zero-initialised, no constructor
}

FcLibraryState &FcState() { return state; }
