// The font registration: the application "PM_Fonts" of the user profile,
// whose keys name fonts and whose values are the paths of their files.
// The library's load reads it; the tool edits it.  Both go through here,
// so the format, the drive completion of a value without a drive and the
// rule that a path must fit in 259 bytes have one owner.
//
// Reading and editing go through the platform services in force
// (FcPlatform()), so tests can stand in for the user profile.  An edit is
// one transaction per call on the profile as it is when it commits, so
// edits and loads in other processes at the same time are safe.  Within one process the
// calls are not synchronised: one caller at a time, like the library.
#ifndef VORMASK_REGISTRATION_HH
#define VORMASK_REGISTRATION_HH

#include <stddef.h>

#include "base/internal.hh"
#include "platform/store_status.hh"

inline constexpr char kRegistrationApplication[] = "PM_Fonts";

enum : size_t {
  // A catalogued path holds at most 259 bytes and its terminator.
  kRegistrationPathSize = 260,
  // A key the tool chooses holds at most 127 bytes and its terminator.
  kRegistrationKeySize = 128,
};

// One registered font.  `path` is the value completed with the boot drive
// when it begins with a backslash; it is empty when the completed path
// would not fit in kRegistrationPathSize (cutting could name another file).
// The path is a copy of its own, so the load may rewrite it in place
// without changing `value`.
struct FcRegisteredFont {
  const char *key;
  const char *value;  // as stored, up to its first NUL
  char *path;
};

// The blocks holding a list's keys, values and paths (registration.cc).
struct FcRegistrationText;

// The registration as read by one call, in the profile's key order.
// Ownership: the list owns its array and strings (allocation module);
// FcRegistrationListFree releases them.  Not shared, one caller at a time.
struct FcRegistrationList {
  FcRegisteredFont *fonts;  // null in a list of paths
  char **paths;             // a list of paths only: each font's path
  size_t count;
  FcRegistrationText *text;  // what `fonts` points into
  FcStoreStatus status;
};

// Lists every (key, value, path) of the registration in one scan of the
// profile.  Returns:
//   kStoreOk   read in full (an absent profile is empty)
//   kStoreCut  memory ran out: the fonts listed come first (none: nothing
//              could be listed)
//   other      why the profile could not be read; the list is empty
// The list is valid whatever the status; release it with
// FcRegistrationListFree.
FC_INTERNAL FcStoreStatus FcRegistrationRead(FcRegistrationList *list);
// FcRegistrationRead keeping only the paths, in `paths`: all a
// load needs, in a third of the memory.
FC_INTERNAL FcStoreStatus FcRegistrationReadPaths(FcRegistrationList *list);
FC_INTERNAL void FcRegistrationListFree(FcRegistrationList *list);

// The user profile's file name, for messages; false when no
// location is set.
FC_INTERNAL bool FcRegistrationLocation(char *buffer, size_t size);

// ---- editing (the tool) ------------------------------------------------

enum FcAddOutcome {
  kAddAdded,       // registered under `key`
  kAddRegistered,  // the path was registered already, under `key`
  kAddRefused,     // empty path, or one longer than 259 bytes
};

// One font to register, owned by the caller (the strings must outlive
// the call).  The caller fills `key_hint` and `path`; the add fills `key`
// and `outcome`.
struct FcRegistrationAdd {
  const char *key_hint;
  const char *path;
  char key[kRegistrationKeySize];
  FcAddOutcome outcome;
};

// Registers the batch in one transaction on the profile as it
// is at commit time.  A path registered already keeps its key; a new one
// gets its hint, or "hint #2", "hint #3", ... when that key is taken (a
// hint is cut on a character boundary so that the suffix fits).  Nothing
// registered is ever overwritten.  Unless the status is kStoreOk nothing
// was written and the outcomes are not filled.
FC_INTERNAL FcStoreStatus FcRegistrationAddBatch(FcRegistrationAdd *items, size_t count);

enum FcRemoveBy {
  kRemoveKey,    // the key, byte for byte
  kRemovePath,   // the stored value or the completed path
  kRemoveBelow,  // every completed path below this directory
};

// One removal, owned by the caller like FcRegistrationAdd.
struct FcRegistrationRemove {
  FcRemoveBy by;
  const char *what;
  size_t removed;  // filled: registrations this item matched
};

// In one transaction, unregisters every font that some item
// matches in the profile as it is at commit time; `removed` receives the
// fonts removed, in key order (released with FcRegistrationListFree).
// Unless the status is kStoreOk nothing was removed.
FC_INTERNAL FcStoreStatus FcRegistrationRemoveBatch(FcRegistrationRemove *items, size_t count,
                                                    FcRegistrationList *removed);

// The removals, then the additions, in one transaction, so that
// no other program sees one without the other; as the two calls above
// otherwise (the additions see the profile without what was removed).
// Nothing is written unless the status is kStoreOk.
FC_INTERNAL FcStoreStatus FcRegistrationEditBatch(FcRegistrationRemove *removes,
                                                  size_t remove_count, FcRegistrationAdd *adds,
                                                  size_t add_count, FcRegistrationList *removed);

enum FcPathState {
  kPathPresent,     // a regular file that can be read
  kPathMissing,     // nothing at the path (or a component is missing)
  kPathUnreadable,  // there, but permission is refused
  kPathNotFile,     // a directory, FIFO, device...
  kPathTooLong,     // the registered value does not fit a path
};

// The state of a registered font's file.
FC_INTERNAL FcPathState FcRegisteredPathState(const FcRegisteredFont *font);

#endif
