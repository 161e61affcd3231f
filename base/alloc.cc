#include "base/alloc.hh"

#include <stdint.h>
#include <stdlib.h>

namespace {

struct AllocSeam {
  long fail_at;  // 0: never fail
  long calls;
  long live;
  bool sticky;
};

AllocSeam seam;  // zero-initialised: no constructor runs at load

bool next_call_fails() {
  seam.calls++;
  if (seam.fail_at == 0) return false;
  if (seam.calls == seam.fail_at) return true;
  return seam.sticky && seam.calls > seam.fail_at;
}

}  // namespace

void *FcAlloc(size_t size) {
  if (next_call_fails()) return nullptr;
  void *block = malloc(size ? size : 1);
  if (block) seam.live++;
  return block;
}

void *FcAllocZero(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  if (next_call_fails()) return nullptr;
  void *block = calloc(count ? count : 1, size ? size : 1);
  if (block) seam.live++;
  return block;
}

void *FcRealloc(void *block, size_t size) {
  if (!block) return FcAlloc(size);
  if (next_call_fails()) return nullptr;
  return realloc(block, size ? size : 1);
}

void *FcReallocArray(void *block, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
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
