// What the profile services report, and what the modules above them pass
// on: one vocabulary from the store file up to the tool's messages.  Apart
// from platform.hh so that the tool sees the outcomes but not the services.
#ifndef VORMASK_STORE_STATUS_HH
#define VORMASK_STORE_STATUS_HH

// A port onto a native profile service maps that service's error codes
// onto these in its own table of services.
enum FcStoreStatus {
  kStoreOk,
  kStoreCut,      // a listing did not fit its buffer: it holds the whole keys that fit
  kStoreBusy,     // locked by another program for longer than the wait bound
  kStoreForeign,  // not a store of ours (not SQLite, another schema or application)
  kStoreFailed,   // cannot be opened or read: no location, an I/O or memory failure
};

#endif
