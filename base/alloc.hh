// The library's one allocation module.  Every heap block of the library
// comes from here, so that tests can make the N-th allocation fail and
// check that each failure path leaks nothing.
#ifndef VORMASK_ALLOC_HH
#define VORMASK_ALLOC_HH

#include <stddef.h>

#include "base/internal.hh"

// A block of `size` bytes, or null.  Size 0 gives a 1-byte block.
FC_INTERNAL void *FcAlloc(size_t size);
// `count` × `size` bytes set to zero, or null (also on overflow).
FC_INTERNAL void *FcAllocZero(size_t count, size_t size);
// Resize like realloc; on failure `block` is untouched and null
// is returned.
FC_INTERNAL void *FcRealloc(void *block, size_t size);
// `count` × `size` bytes, or null on overflow or exhaustion.
FC_INTERNAL void *FcReallocArray(void *block, size_t count, size_t size);
FC_INTERNAL void FcFree(void *block);
// The bytes a block from this module can hold (at least what was asked).
FC_INTERNAL size_t FcAllocSize(const void *block);
// A block from malloc itself, for memory that clients release with free()
// (strings they own).  The failure seam applies to it, but it is not
// counted as live: the client's free() is not seen here.
FC_INTERNAL void *FcAllocPlain(size_t size);
// FcAlloc for a block of many pages about to be written whole
// (the catalogue's arena).  The system is asked to back it with large
// pages, so that filling it costs a few page faults instead of one a page.
FC_INTERNAL void *FcAllocLarge(size_t size);

// Allocations refused since the process started (exhaustion or
// a test's failure).  Work that a refusal may have degraded silently, such
// as a FreeType face opened without some of its names, compares it before
// and after.
FC_INTERNAL long FcAllocFailures();
// Counts a refusal of another resource that such work needs (a character
// converter that could not be opened for want of memory or of
// descriptors) as one of FcAllocFailures.
FC_INTERNAL void FcAllocNoteRefusal();

// Test seam.  After FcAllocFailAt(n), the n-th allocation from now fails
// (1 for the next one); with `sticky` every later one fails too.  0 turns
// failures off.  Counters are process-wide.
FC_INTERNAL void FcAllocFailAt(long n, bool sticky = false);
// Allocation calls since the last FcAllocFailAt (failed ones included).
FC_INTERNAL long FcAllocCalls();
// Blocks handed out and not yet released.
FC_INTERNAL long FcAllocLive();

#endif
