// Store files opened by name (the cache profile): a small table of open
// stores whose handles are 1, 2, ...  Opening checks the file but reads no
// row.  A scan before any write streams the rows straight from the file;
// anything else reads them once, on first need, into the store's
// FcStoreTable.  Writes go to that table (before the read, as a write log
// that the read replays onto the rows) and are committed to the file in
// one transaction at close.
//
// Not synchronised: one caller at a time, as the core guarantees.
#ifndef VORMASK_NAMED_STORE_HH
#define VORMASK_NAMED_STORE_HH

#include "base/internal.hh"
#include "platform/platform.hh"
#include "platform/store_file.hh"
#include "platform/store_table.hh"

enum : int { kMaxOpenStores = 16 };

// Opens or creates the store file; kProfileNone when it cannot
// be opened or is not a store (the file is then left as it was).
FC_INTERNAL FcProfile FcStoreOpen(const char *name);
// Commits the writes since open (dropped when the file's lock
// cannot be had in time, or its rows could not be read) and releases the
// handle.
FC_INTERNAL void FcStoreClose(FcProfile profile);
// *table becomes the store's rows with the writes since open, read now
// unless they were.  Returns:
//   kStoreOk       *table holds them
//   kStoreBusy     the read waited out its lock bound: the store reads as
//                  empty (*table holds only the writes), and the close does
//                  not wait again
//   kStoreForeign, kStoreFailed
//                  the rows could not be read, or the handle is not open:
//                  *table is null, and from then on writes are refused and
//                  nothing is committed
FC_INTERNAL FcStoreStatus FcStoreRows(FcProfile profile, const FcStoreTable **table);
// Gives `row` every key of `app` as FcStoreTableScan gives the
// rows FcStoreRows reads, and returns what FcStoreRows would; straight
// from the file while nothing was read or written since open.  What `row`
// was given is to be dropped unless it returns kStoreOk.
FC_INTERNAL FcStoreStatus FcStoreScan(FcProfile profile, const char *app, FcRowVisitor row,
                                      void *context);
// Writes (data non-null) or deletes the key.  Returns:
//   kStoreOk      the write is kept for the close to commit
//   kStoreFailed  no memory, a handle not open, or rows that could not be
//                 read
FC_INTERNAL FcStoreStatus FcStoreWrite(FcProfile profile, const char *app, const char *key,
                                       const void *data, size_t size);

#endif
