#include "base/alloc.hh"

#include <stdint.h>
#include <stdlib.h>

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

void *FcReallocArray(void *block, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return refused();
  return FcRealloc(block, count * size);
}

void FcFree(void *block) {
  if (!block) return;
  seam.live--;
  free(block);
}

void FcAllocFailAt(long n, bool sticky) {
  seam.fail_at = n;
  seam.sticky = sticky;
  seam.calls = 0;
}

long FcAllocCalls() { return seam.calls; }

long FcAllocLive() { return seam.live; }

long FcAllocFailures() { return seam.failures; }
