/*
 * Wraps the C heap behind one process-wide record of calls, live blocks and refusals. A request
 * normally passes next_call_fails first, which counts it and may refuse it; then the heap is
 * asked, and a null from either source goes through refused. Blocks that count as live enter
 * through tracked and leave through FcFree, while resizing an existing block leaves the live count
 * as it is. The counters are plain fields without locking.
 */
#include "base/alloc.hh"

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct AllocSeam {
  long fail_at;  // 0: never fail
  long calls;
  long live;
  long failures;  // refusals, the seam's and the system's
  bool sticky;
};

AllocSeam seam;  // zero-initialised: no constructor runs at load

bool next_call_fails() {
  seam.calls++;
  if (seam.fail_at == 0) return false;
  // With fail_at 3, calls 1 and 2 pass and call 3 fails; call 4 fails only when sticky is set.
  if (seam.calls == seam.fail_at) return true;
  return seam.sticky && seam.calls > seam.fail_at;
}

void *refused() {
  seam.failures++;
  return nullptr;
}

void *tracked(void *block) {
  if (!block) return refused();
  seam.live++;
  return block;
}

}  // namespace

void *FcAlloc(size_t size) {
  if (next_call_fails()) return refused();
  return tracked(malloc(size ? size : 1));
}

void *FcAllocZero(size_t count, size_t size) {
  // Tested before the seam, so an overflowing product counts as a refusal but not as a call.
  if (size && count > SIZE_MAX / size) return refused();
  if (next_call_fails()) return refused();
  return tracked(calloc(count ? count : 1, size ? size : 1));
}

void *FcRealloc(void *block, size_t size) {
  if (!block) return FcAlloc(size);
  if (next_call_fails()) return refused();
  void *grown = realloc(block, size ? size : 1);
  return grown ? grown : refused();
}

// Only whole pages inside the block take the hint; a block smaller than a
// large page could not use one.
void *FcAllocLarge(size_t size) {
  constexpr size_t kLargePage = 2u << 20;
  void *block = FcAlloc(size);
#ifdef MADV_HUGEPAGE
  long page = sysconf(_SC_PAGESIZE);
  if (block && size >= kLargePage && page > 0) {
    uintptr_t mask = (uintptr_t)page - 1;
    // The start rounds up and the end down: with 4096-byte pages, a block at 0x1010 gives first
    // 0x2000.
    uintptr_t first = ((uintptr_t)block + mask) & ~mask;
    uintptr_t end = ((uintptr_t)block + size) & ~mask;
    madvise((void *)first, end - first, MADV_HUGEPAGE);
  }
#endif
  return block;
}

void *FcReallocArray(void *block, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return refused();
  return FcRealloc(block, count * size);
}

size_t FcAllocSize(const void *block) { return malloc_usable_size((void *)block); }

void FcFree(void *block) {
  if (!block) return;
  seam.live--;
  free(block);
}

void *FcAllocPlain(size_t size) {
  if (next_call_fails()) return refused();
  void *block = malloc(size ? size : 1);
  return block ? block : refused();
}

void FcAllocFailAt(long n, bool sticky) {
  seam.fail_at = n;
  seam.sticky = sticky;
  seam.calls = 0;
}

long FcAllocCalls() { return seam.calls; }

long FcAllocLive() { return seam.live; }

long FcAllocFailures() { return seam.failures; }

void FcAllocNoteRefusal() { seam.failures++; }
