/*
 * Gathers the cache's keys into one buffer, then walks that buffer to count them and, on request,
 * delete them, all between opening and closing the profile.
 */
#include "catalogue/cache_report.hh"

#include "base/alloc.hh"
#include "catalogue/cache_profile.hh"
#include "platform/key_listing.hh"

static_assert(sizeof(FcCacheReport{}.name) == kCacheNameSize, "the report holds any cache name");

void FcCacheReportRead(FcCacheReport *report, bool clear) {
  FcCacheProfile cache = FcCacheProfileOpenNamed(report->name);
  report->in_user_profile = cache.handle == kUserProfile;
  report->records = 0;
  FcKeyList list = {(char *)FcAlloc(kKeyListStep), kKeyListStep};
  report->complete =
      list.buffer != nullptr && FcKeyListFill(&list, cache.handle, kCacheApplication) == kStoreOk;
  size_t offset = 0;
  const char *key = nullptr;
  while (list.buffer && (key = FcKeyListNext(&list, &offset))) {
    report->records++;
    // The keys were listed beforehand, so deleting one does not disturb the walk.
    if (clear) FcPlatform()->write_data(cache.handle, kCacheApplication, key, nullptr, 0);
  }
  FcFree(list.buffer);
  FcCacheProfileClose(&cache);
}
