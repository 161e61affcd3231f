// The key listing of one application of a profile store: every key name,
// NUL-terminated, the list ended by an empty name, in one heap buffer.
#ifndef VORMASK_KEY_LISTING_HH
#define VORMASK_KEY_LISTING_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "platform/platform.hh"

// The size of the first listing buffer, and the step it grows by.
enum : size_t { kKeyListStep = 512 };

// A listing buffer.  Owned by whoever allocated `buffer` (FcAlloc); the
// listing may reallocate it.  Not shared.
struct FcKeyList {
  char *buffer;
  size_t size;
};

// Lists the keys of `app` in `profile` into `list`, whose buffer the
// caller allocated.  When the keys do not fit, the buffer grows once to the
// size the store reports (rounded up to the step).  Returns:
//   kStoreOk   the listing is complete
//   kStoreCut  the buffer could not grow: the listing is what fitted
//   other      why the store could not be read; the listing is empty
FC_INTERNAL FcStoreStatus FcKeyListFill(FcKeyList *list, FcProfile profile, const char *app);

// The key at *offset, advancing *offset past it; null at the
// empty name that ends the list or where a key does not end inside the
// buffer.  Start with *offset 0.
FC_INTERNAL const char *FcKeyListNext(const FcKeyList *list, size_t *offset);

#endif
