#include <string.h>
#include <time.h>

#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "platform/named_store.hh"
#include "platform/status_batch.hh"
#include "base/strings.hh"
#include "platform/user_profile.hh"

// The system's services: profile stores on SQLite, the user profile as the
// font registration, stat() for file status (a large batch of queries over
// a few threads) and the system clock.
namespace {

// A listing checks the user profile's file again; a keyed query, asked
// once per registered font right after a listing, answers from the copy
// that listing checked, without a system call.  A store that cannot be
// read answers as empty: *view is null, or holds only the writes made
// since open when the store stayed locked.
FcStoreStatus table_of(FcProfile profile, bool listing, const FcStoreTable **view) {
  *view = nullptr;
  return profile == kUserProfile ? FcUserProfileLoad(view, listing) : FcStoreRows(profile, view);
}

FcStoreStatus list_keys(FcProfile profile, const char *app, char *buffer, size_t size) {
  if (!buffer || size == 0) return kStoreOk;
  buffer[0] = 0;
  if (!app) return kStoreOk;
  const FcStoreTable *table = nullptr;
  FcStoreStatus status = table_of(profile, true, &table);
  if (status != kStoreOk || !table) return status;
  bool truncated = false;
  FcStoreTableList(table, app, buffer, size, &truncated);
  return truncated ? kStoreCut : kStoreOk;
}

size_t query_string(FcProfile profile, const char *app, const char *key, const char *fallback,
                    char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const FcStoreTable *table = nullptr;
  if (app && key) table_of(profile, false, &table);
  const FcStoreEntry *e = table ? FcStoreTableFind(table, app, key) : nullptr;
  if (e)
    return FcStrCopyBounded(buffer, size, (const char *)FcStoreEntryData(table, e),
                            e->data_length);
  if (!fallback) fallback = "";
  return FcStrCopyBounded(buffer, size, fallback);
}

size_t key_list_size(FcProfile profile, const char *app) {
  const FcStoreTable *table = nullptr;
  FcStoreStatus status = app ? table_of(profile, true, &table) : kStoreFailed;
  return table && status == kStoreOk ? FcStoreTableListSize(table, app) : 1;
}

// With a null buffer, *size becomes the value's size.  A value larger
// than the buffer is not delivered at all: a cut record must never pass
// for a whole one.
int query_data(FcProfile profile, const char *app, const char *key, void *buffer, size_t *size) {
  if (!size) return 0;
  const FcStoreTable *table = nullptr;
  if (app && key) table_of(profile, false, &table);
  const FcStoreEntry *e = table ? FcStoreTableFind(table, app, key) : nullptr;
  if (!e || (buffer && e->data_length > *size)) {
    *size = 0;
    return 0;
  }
  *size = e->data_length;
  if (buffer && e->data_length) memcpy(buffer, FcStoreEntryData(table, e), e->data_length);
  return 1;
}

FcStoreStatus scan_data(FcProfile profile, const char *app, FcRowVisitor row, void *context) {
  if (!app || !row) return kStoreFailed;
  return profile == kUserProfile ? FcUserProfileScan(app, row, context)
                                 : FcStoreScan(profile, app, row, context);
}

// An empty name cannot be listed (it ends the listing) and is not read
// back from the file, so it is refused rather than written.
FcStoreStatus write_data(FcProfile profile, const char *app, const char *key, const void *data,
                         size_t size) {
  if (!app || !*app || !key || !*key || (!data && size)) return kStoreFailed;
  if (profile == kUserProfile) return FcUserProfileWrite(app, key, data, size);
  return FcStoreWrite(profile, app, key, data, size);
}

uint32_t boot_drive() { return 3; }

time_t now() { return time(nullptr); }

constexpr FcPlatformOps system_ops = {FcStoreOpen,
                                      FcStoreClose,
                                      list_keys,
                                      query_string,
                                      key_list_size,
                                      query_data,
                                      scan_data,
                                      write_data,
                                      FcUserProfileEdit,
                                      FcUserProfileEditRows,
                                      FcUserProfileEditInsert,
                                      FcUserProfileEditDelete,
                                      boot_drive,
                                      FcFileStatus,
                                      FcFileStatusNear,
                                      FcFileStatusDone,
                                      FcFileStatusStart,
                                      FcFileStatusFinish,
                                      FcFileStatusEnd,
                                      now,
                                      FcUserProfileRelease};
}  // namespace

const FcPlatformOps *FcPlatformSystem() { return &system_ops; }
