// The library's FreeType instances.  Every block FreeType allocates comes
// from the library's allocator (base/alloc.hh), so that allocation-failure
// tests reach face opening too.
//
// Ownership: whoever starts an instance stops it with FcFreeTypeStop; the
// library state holds the one in force (library_state.hh).  Not
// synchronised.
#ifndef VORMASK_FREETYPE_LIBRARY_HH
#define VORMASK_FREETYPE_LIBRARY_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stddef.h>

#include "base/internal.hh"

// The largest block an instance hands FreeType: 64 MiB.  A font whose
// loading asks for more fails to open.
enum : size_t { kFcFreeTypeLargestBlock = size_t{64} << 20 };

// A new instance with FreeType's default modules and properties.
// Fails when a test made start-up fail or when any module could not be
// added for lack of memory (FreeType itself skips such a module silently).
FC_INTERNAL FT_Error FcFreeTypeStart(FT_Library *library);
// Stops an instance started by FcFreeTypeStart; null is ignored.
FC_INTERNAL void FcFreeTypeStop(FT_Library library);

// Around a series of faces opened one after another (a load): FreeType
// allocates about the same large blocks for each face, a face's tables,
// and frees them when it closes.  Freed to the heap, they would leave its
// top free, which the allocator gives back to the system and then faults
// in afresh for the next face; within a series a few are kept for the
// next face instead.  FcFreeTypeSeriesEnd frees what is kept.
FC_INTERNAL void FcFreeTypeSeriesBegin();
FC_INTERNAL void FcFreeTypeSeriesEnd();

// Test seam: make FcFreeTypeStart fail.
FC_INTERNAL void FcFreeTypeInitFailForTest(bool fail);

#endif
