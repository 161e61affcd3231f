// The user profile (handle kUserProfile): the store file named by USER_INI,
// else $XDG_CONFIG_HOME/vormask/user.ini, else $HOME/.config/vormask/user.ini.
// The environment is read again on every call.  Listings and keyed queries
// come from an in-memory copy that is read again whenever the file
// changed; a scan reads the file in one pass and keeps nothing; each write
// is committed at once, creating the file and its directories.  Reads never
// create anything: a missing user profile is empty.
//
// Not synchronised: one caller at a time.
#ifndef VORMASK_USER_PROFILE_HH
#define VORMASK_USER_PROFILE_HH

#include <stddef.h>

#include "base/internal.hh"
#include "platform/platform.hh"
#include "platform/store_table.hh"

// The user profile's file name into buffer; false when no
// location is set or the name does not fit.
FC_INTERNAL bool FcUserProfilePath(char *buffer, size_t size);
// *view becomes the current contents (never null; empty when the file is
// missing or unreadable).  Returns:
//   kStoreOk       the file is a store, or missing
//   kStoreBusy     it stayed locked for the whole wait bound
//   kStoreForeign  it is some other file
//   kStoreFailed   no location is set, or it cannot be read
// Without
// `recheck_path` (keyed queries), a copy checked less than a second ago is
// used as it is, and an older one is checked through its open descriptor
// only; changes are then seen at the next check with `recheck_path`.
FC_INTERNAL FcStoreStatus FcUserProfileLoad(const FcStoreTable **view, bool recheck_path = true);
// Gives `row` every key of `app` as a listing through *view
// holds them, with its value, in one pass over the file and without
// keeping a copy (a copy that FcUserProfileLoad keeps is scanned instead
// when it is known to be current).  Returns what FcUserProfileLoad would;
// unless kStoreOk, what `row` was given is to be dropped.
FC_INTERNAL FcStoreStatus FcUserProfileScan(const char *app, FcRowVisitor row, void *context);
// Releases the in-memory copy, which is otherwise kept for the
// life of the process (and read again when the file changes).
FC_INTERNAL void FcUserProfileRelease();
// Writes (data non-null) or deletes the key and commits.
FC_INTERNAL FcStoreStatus FcUserProfileWrite(const char *app, const char *key, const void *data,
                                             size_t size);

// The services' edit of the user profile and the changes made inside it,
// as FcPlatformOps describes them (edit_user_profile, ...).
FC_INTERNAL FcStoreStatus FcUserProfileEdit(int wait_ms, FcProfileEditor editor, void *context);
FC_INTERNAL FcStoreStatus FcUserProfileEditRows(FcProfileEdit *edit, const char *app,
                                                FcStoreTable *rows);
FC_INTERNAL FcStoreStatus FcUserProfileEditInsert(FcProfileEdit *edit, const char *app,
                                                  const char *key, const void *data, size_t size,
                                                  bool *inserted);
FC_INTERNAL FcStoreStatus FcUserProfileEditDelete(FcProfileEdit *edit, const char *app,
                                                  const char *key);

#endif
