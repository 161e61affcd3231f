// The library's one allocation module.  Every heap block of the library
// comes from here, so that tests can make the N-th allocation fail and
// check that each failure path leaks nothing.
#ifndef VORMASK_ALLOC_HH
#define VORMASK_ALLOC_HH

#include <stddef.h>

// Internal: a block of `size` bytes, or null.  Size 0 gives a 1-byte block.
void *FcAlloc(size_t size);
// Internal: `count` × `size` bytes set to zero, or null (also on overflow).
void *FcAllocZero(size_t count, size_t size);
// Internal: resize like realloc; on failure `block` is untouched and null
// is returned.
void *FcRealloc(void *block, size_t size);
// Internal: `count` × `size` bytes, or null on overflow or exhaustion.
void *FcReallocArray(void *block, size_t count, size_t size);
void FcFree(void *block);
// Internal: FcAlloc for a block of many pages about to be written whole
// (the catalogue's arena).  The system is asked to back it with large
// pages, so that filling it costs a few page faults instead of one a page.
void *FcAllocLarge(size_t size);

// Internal: allocations refused since the process started (exhaustion or
// a test's failure).  Work that a refusal may have degraded silently, such
// as a FreeType face opened without some of its names, compares it before
// and after.
long FcAllocFailures();

// Test seam.  After FcAllocFailAt(n), the n-th allocation from now fails
// (1 for the next one); with `sticky` every later one fails too.  0 turns
// failures off.  Counters are process-wide.
void FcAllocFailAt(long n, bool sticky = false);
// Allocation calls since the last FcAllocFailAt (failed ones included).
long FcAllocCalls();
// Blocks handed out and not yet released.
long FcAllocLive();

#endif
