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

uint32_t last_profile_error;  // of the last profile call

// Records why a store could not be read.
void report(FcStoreStatus status) {
  if (status == kStoreForeign) last_profile_error = kErrorStoreForeign;
  if (status == kStoreBusy) last_profile_error = kErrorStoreBusy;
  if (status == kStoreFailed) last_profile_error = kErrorStoreUnreadable;
}

// A listing checks the user profile's file again; a keyed query, asked
// once per registered font right after a listing, answers from the copy
// that listing checked, without a system call.
// A store that cannot be read answers as empty; last_profile_error
// tells a listing why.
const FcStoreTable *table_of(FcProfile profile, bool listing) {
  const FcStoreTable *view = nullptr;
  report(profile == kUserProfile ? FcUserProfileLoad(&view, listing) : FcStoreRows(profile, &view));
  return view;
}

size_t query_string(FcProfile profile, const char *app, const char *key,
                    const char *fallback, char *buffer, size_t size) {
  last_profile_error = 0;
  if (!buffer || size == 0) return 0;
  const FcStoreTable *table = app ? table_of(profile, !key) : nullptr;
  if (!key) {
    if (!table || last_profile_error) {
      buffer[0] = 0;
      return 1;
    }
    bool truncated = false;
    size_t written = FcStoreTableList(table, app, buffer, size, &truncated);
    if (truncated) last_profile_error = kErrorBufferTooSmall;
    return written;
  }
  const FcStoreEntry *e = table ? FcStoreTableFind(table, app, key) : nullptr;
  if (e)
    return FcStrCopyBounded(buffer, size, (const char *)FcStoreEntryData(table, e),
                            e->data_length);
  if (!fallback) fallback = "";
  return FcStrCopyBounded(buffer, size, fallback);
}

size_t key_list_size(FcProfile profile, const char *app) {
  last_profile_error = 0;
  const FcStoreTable *table = app ? table_of(profile, true) : nullptr;
  return table && !last_profile_error ? FcStoreTableListSize(table, app) : 1;
}

// With a null buffer, *size becomes the value's size.  A value larger
// than the buffer is not delivered at all: a cut record must never pass
// for a whole one.
int query_data(FcProfile profile, const char *app, const char *key, void *buffer,
               size_t *size) {
  last_profile_error = 0;
  if (!size) return 0;
  const FcStoreTable *table = app && key ? table_of(profile, false) : nullptr;
  const FcStoreEntry *e = table ? FcStoreTableFind(table, app, key) : nullptr;
  if (!e || (buffer && e->data_length > *size)) {
    *size = 0;
    return 0;
  }
  *size = e->data_length;
  if (buffer && e->data_length) memcpy(buffer, FcStoreEntryData(table, e), e->data_length);
  return 1;
}

uint32_t scan_data(FcProfile profile, const char *app, FcRowVisitor row, void *context) {
  last_profile_error = 0;
  if (!app || !row) return last_profile_error = kErrorStoreUnreadable;
  report(profile == kUserProfile ? FcUserProfileScan(app, row, context)
                                 : FcStoreScan(profile, app, row, context));
  return last_profile_error;
}

// An empty name cannot be listed (it ends the listing) and is not read
// back from the file, so it is refused rather than written.
int write_data(FcProfile profile, const char *app, const char *key, const void *data,
               size_t size) {
  last_profile_error = 0;
  if (!app || !*app || !key || !*key || (!data && size)) return 0;
  if (profile == kUserProfile) {
    FcStoreStatus status = FcUserProfileWrite(app, key, data, size);
    if (status == kStoreBusy) last_profile_error = kErrorStoreBusy;
    return status == kStoreOk;
  }
  return FcStoreWrite(profile, app, key, data, size);
}

uint32_t last_error() { return last_profile_error; }

uint32_t boot_drive() { return 3; }

time_t now() { return time(nullptr); }

constexpr FcPlatformOps system_ops = {FcStoreOpen,  FcStoreClose, query_string,
                                      key_list_size, query_data,  scan_data, write_data,
                                      last_error,   boot_drive,   FcFileStatus,
                                      FcFileStatusNear, FcFileStatusDone,
                                      FcFileStatusStart, FcFileStatusFinish, FcFileStatusEnd,
                                      now,          FcUserProfileRelease};
}  // namespace

const FcPlatformOps *FcPlatformSystem() { return &system_ops; }
