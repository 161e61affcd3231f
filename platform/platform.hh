// The services the core needs from the system: profile stores (the font
// registration and the cache profile), the boot drive, file status and
// the clock.  The core calls them only through FcPlatform(), so tests can
// replace any of them with FcPlatformSet().
#ifndef VORMASK_PLATFORM_HH
#define VORMASK_PLATFORM_HH

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "base/internal.hh"
#include "platform/store_status.hh"

// A profile store handle.  0 means "could not open"; kUserProfile is the
// user profile, which is opened on demand and never closed.
typedef int32_t FcProfile;
enum : FcProfile { kProfileNone = 0, kUserProfile = -1 };

// Fresh status of a file (layout in file_status.hh).
enum : size_t { kFileStatusSize = 96 };

// The directory of the last status query of a series, held open so that a
// query for another file in it walks one name instead of the whole path.
// Owned by the caller of the series, which ends it with file_status_done;
// zero-initialised before the first query.  Not shared.
struct FcStatusCursor {
  int fd_plus_one;  // 0: no directory held
  size_t length;    // bytes of `directory`
  char directory[4096];
};

// One query of a status batch: `path` in; `result` and `status` out, as
// file_status gives them for that path.
struct FcStatusQuery {
  const char *path;
  int result;
  unsigned char status[kFileStatusSize];
};

// A series of status batches, each answered while its caller goes on.
// The caller owns it and zeroes it before the first batch; its fields
// are the services'.
struct FcStatusPool;
struct FcStatusBatch {
  FcStatusPool *pool;  // threads that help answer; null: the caller answers alone
  FcStatusQuery *queries;
  size_t count;
  size_t posted;  // queries of the series so far
};

// Receives one key of a scan and its raw value, both valid only during the
// call; returns false to end the scan.
typedef bool (*FcRowVisitor)(void *context, const char *key, size_t key_length,
                             const void *data, size_t size);

// An edit of the user profile in progress; what it is is the services'
// own.  Valid only inside the editor's call.
struct FcProfileEdit;
// Makes the changes of one edit through the edit_* services; returns
// kStoreOk to commit them, anything else to drop them all.
typedef FcStoreStatus (*FcProfileEditor)(void *context, FcProfileEdit *edit);
struct FcStoreTable;

struct FcPlatformOps {
  // Opens (creating when absent, but not its directories) the store file
  // `name`; kProfileNone when it cannot be opened or is not a store.
  FcProfile (*open_profile)(const char *name);
  // Commits what was written since open and closes.  Never given -1.
  void (*close_profile)(FcProfile profile);

  // Writes every key of `app`, each NUL-terminated, ended by an empty
  // name, into `buffer`.  Returns kStoreOk; kStoreCut when they do not
  // fit (the whole keys that fit are written, then the empty name); or why
  // the store could not be read, and the listing is empty.
  FcStoreStatus (*list_keys)(FcProfile profile, const char *app, char *buffer, size_t size);
  // The key's string value, or `fallback` when absent, cut to `size` - 1
  // bytes and terminated.  Returns the bytes written.
  size_t (*query_string)(FcProfile profile, const char *app, const char *key,
                         const char *fallback, char *buffer, size_t size);
  // Bytes a key listing of `app` needs, terminators included, so that the
  // caller can size its buffer once.
  size_t (*key_list_size)(FcProfile profile, const char *app);
  // Reads the key's raw value: up to *size bytes into `buffer`, *size set
  // to the bytes delivered.  0 when the key is absent or on failure.
  // A value larger than *size is not delivered (0, *size 0); with `buffer`
  // null, *size becomes the value's size.
  int (*query_data)(FcProfile profile, const char *app, const char *key,
                    void *buffer, size_t *size);
  // Gives `row` every key of `app` that a listing holds, in listing order,
  // each with the value query_data reads for it; a key with an empty name
  // is passed over.  Returns kStoreOk when the store was read, even if
  // `row` ended the scan; otherwise why it could not be read (as for a
  // listing), and what was given is to be dropped.
  FcStoreStatus (*scan_data)(FcProfile profile, const char *app, FcRowVisitor row, void *context);
  // Writes the key's raw value; with data null and size 0 deletes it.
  // Returns kStoreOk; kStoreFailed for an empty application or key name;
  // otherwise why the write failed (kStoreBusy when the store stayed
  // locked for the whole wait bound).
  FcStoreStatus (*write_data)(FcProfile profile, const char *app, const char *key, const void *data,
                              size_t size);

  // Edits the user profile in one write transaction that sees the rows as
  // they are when it commits: creates the file (and its directories) when
  // absent, waits up to `wait_ms` for the write lock, checks the file is a
  // store, then runs `editor`; commits when it returns kStoreOk, else
  // rolls back.  A file the edit created is removed again unless the
  // commit happened.  Returns kStoreOk only when the commit happened;
  // otherwise what the editor returned, or why the edit could not begin
  // or commit, and the file is as it was.
  FcStoreStatus (*edit_user_profile)(int wait_ms, FcProfileEditor editor, void *context);
  // Inside an edit: every row of `app` as it is now, the edit's own
  // changes included, into the empty table `rows` (the caller frees it).
  FcStoreStatus (*edit_rows)(FcProfileEdit *edit, const char *app, FcStoreTable *rows);
  // Inside an edit: inserts the key unless a row of it exists; *inserted
  // tells which.  An existing row is never changed.
  FcStoreStatus (*edit_insert)(FcProfileEdit *edit, const char *app, const char *key,
                               const void *data, size_t size, bool *inserted);
  // Inside an edit: deletes the key's row, when there is one.
  FcStoreStatus (*edit_delete)(FcProfileEdit *edit, const char *app, const char *key);

  // 1 for A:, 2 for B:, 3 for C: ...
  uint32_t (*boot_drive)(void);
  // Fills the status block of `path`; 0 on success, -1 on failure.
  int (*file_status)(const char *path, unsigned char status[kFileStatusSize]);
  // The same result as file_status, failures included, for a series of
  // queries that mostly stay in one directory.
  int (*file_status_near)(FcStatusCursor *cursor, const char *path,
                          unsigned char status[kFileStatusSize]);
  // Ends a series: releases the directory the cursor holds.
  void (*file_status_done)(FcStatusCursor *cursor);
  // Starts answering every query as file_status would, failures included,
  // while the caller goes on; the order in which the files are queried is
  // not defined.  The answers are there once file_status_finish returns;
  // then the series may take its next batch.  file_status_end ends the
  // series, and the caller ends every series it begins before its own
  // call returns: no thread outlives it.
  void (*file_status_start)(FcStatusBatch *batch, FcStatusQuery *queries, size_t count);
  void (*file_status_finish)(FcStatusBatch *batch);
  void (*file_status_end)(FcStatusBatch *batch);
  // The current time in seconds.
  time_t (*now)(void);
  // Releases what the services keep between calls for the process (the
  // user profile's in-memory copy and its open descriptor); later calls
  // read afresh.
  void (*release)(void);
};

// The services in force (the system's unless a test set others).
FC_INTERNAL const FcPlatformOps *FcPlatform();
// Test seam: replace the services; null restores the system's.
FC_INTERNAL void FcPlatformSet(const FcPlatformOps *ops);
// The system's own services.
FC_INTERNAL const FcPlatformOps *FcPlatformSystem();

#endif
