// Store files opened by name (the cache profile): a small table of open
// stores whose handles are 1, 2, ...  Each store is read once at open into
// its FcStoreTable; writes go to the table and are committed to the file
// in one transaction at close.
//
// Not synchronised: one caller at a time, as the core guarantees.
#ifndef VORMASK_PROFILE_STORE_HH
#define VORMASK_PROFILE_STORE_HH

#include "platform/platform.hh"
#include "platform/store_table.hh"

enum : int { kMaxOpenStores = 16 };

// Internal: opens or creates the store file; kProfileNone when it cannot
// be opened or is not a store (the file is then left as it was).
FcProfile FcStoreOpen(const char *name);
// Internal: commits the writes since open (dropped when the file's lock
// cannot be had in time) and releases the handle.
void FcStoreClose(FcProfile profile);
// Internal: the table of an open store, or null for any other handle.
FcStoreTable *FcStoreTableOf(FcProfile profile);

#endif
