#include "platform/key_listing.hh"

#include <string.h>

#include "base/alloc.hh"

namespace {

size_t round_up_to_step(size_t size) {
  return (size + kKeyListStep - 1) / kKeyListStep * kKeyListStep;
}

}  // namespace

FcStoreStatus FcKeyListFill(FcKeyList *list, FcProfile profile, const char *app) {
  const FcPlatformOps *ops = FcPlatform();
  for (;;) {
    list->buffer[0] = 0;
    FcStoreStatus status = ops->list_keys(profile, app, list->buffer, list->size);
    if (status != kStoreCut) return status;
    // Sizing from the store's own count keeps the listing linear; the step
    // rounding keeps the buffer sizes the listing has always had.
    size_t wanted = round_up_to_step(ops->key_list_size(profile, app));
    if (wanted <= list->size) wanted = list->size + kKeyListStep;
    char *grown = (char *)FcRealloc(list->buffer, wanted);
    if (!grown) return kStoreCut;
    list->buffer = grown;
    list->size = wanted;
  }
}

const char *FcKeyListNext(const FcKeyList *list, size_t *offset) {
  if (*offset >= list->size) return nullptr;
  const char *key = list->buffer + *offset;
  size_t room = list->size - *offset;
  size_t length = strnlen(key, room);
  if (length == 0 || length == room) return nullptr;
  *offset += length + 1;
  return key;
}
