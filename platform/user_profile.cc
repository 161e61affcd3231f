#include "platform/user_profile.hh"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/byte_order.hh"
#include "platform/store_file.hh"

namespace {

constexpr size_t kPathSize = PATH_MAX;

// What tells whether the file changed since it was read: its identity and
// times, and SQLite's own change counter, which every commit increments.
// In WAL mode commits go to the -wal file and touch neither, so such a
// file counts as changed at every check.
struct Signature {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t modified_ns;
  int64_t changed_ns;
  uint32_t change_counter;
  bool write_ahead_log;
};

// A file whose status changed this long before it was checked cannot
// change again without its status time moving; a younger one could, within
// one tick of the file system's clock, so its change counter is read too.
constexpr int64_t kSettledNs = 2000000000;

// A keyed query trusts a copy checked this recently.  The font
// registration is listed and then read one key at a time, once per
// registered font, so a load checks the file at its listing only.
constexpr int64_t kTrustNs = 1000000000;

// The copy of the user profile.  The file stays open so that a keyed query
// on an older copy checks it with fstat, without a path lookup.
struct UserCache {
  char path[kPathSize];
  Signature signature;  // at the last check
  int64_t checked_at;   // monotonic time of the last check
  int fd_plus_one;      // 0: no file held
  bool loaded;
  bool settled;  // the file was unchanged for kSettledNs at the last check
  FcStoreTable table;
};

UserCache cache;             // zero-initialised: nothing loaded
const FcStoreTable empty{};  // the view of a missing profile

int64_t nanoseconds(const struct timespec &t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

void fill_status(const struct stat &st, Signature *sig) {
  memset(sig, 0, sizeof *sig);
  sig->device = (uint64_t)st.st_dev;
  sig->inode = (uint64_t)st.st_ino;
  sig->size = (int64_t)st.st_size;
  sig->modified_ns = nanoseconds(st.st_mtim);
  sig->changed_ns = nanoseconds(st.st_ctim);
}

bool same_file(const Signature &a, const Signature &b) {
  return a.device == b.device && a.inode == b.inode;
}

bool same_status(const Signature &a, const Signature &b) {
  return same_file(a, b) && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

// The status, journal mode and change counter of the held file; false
// when it fails.
bool held_signature(Signature *sig) {
  struct stat st;
  if (!cache.fd_plus_one || fstat(cache.fd_plus_one - 1, &st) != 0) return false;
  fill_status(st, sig);
  // Header bytes 18 and 19 are 2 in WAL mode; 24..27 hold the counter.
  unsigned char header[10];
  if (pread(cache.fd_plus_one - 1, header, sizeof header, 18) == (ssize_t)sizeof header) {
    sig->write_ahead_log = header[0] == 2 || header[1] == 2;
    sig->change_counter = FcLoadBe32(header + 6);
  }
  return true;
}

// A coarse clock costs no system call.
int64_t monotonic_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return nanoseconds(now);
}

bool settled_now(const Signature &sig) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now) - sig.changed_ns > kSettledNs;
}

// Whether the copy still shows the held file.
bool held_unchanged() {
  if (cache.signature.write_ahead_log) return false;
  struct stat st;
  if (!cache.fd_plus_one || fstat(cache.fd_plus_one - 1, &st) != 0) return false;
  Signature now;
  fill_status(st, &now);
  if (!same_status(cache.signature, now)) return false;
  if (cache.settled) return true;
  if (!held_signature(&now) || now.change_counter != cache.signature.change_counter)
    return false;
  cache.settled = settled_now(now);
  return true;
}

void drop_cache() {
  FcStoreTableFree(&cache.table);
  if (cache.fd_plus_one) close(cache.fd_plus_one - 1);
  cache.fd_plus_one = 0;
  cache.loaded = false;
  cache.path[0] = 0;
}

bool set_from(char *buffer, size_t size, const char *base, const char *tail) {
  size_t length = strlen(base);
  while (length > 1 && base[length - 1] == '/') length--;
  int n = snprintf(buffer, size, "%.*s%s", (int)length, base, tail);
  return n > 0 && (size_t)n < size;
}

// Creates the directories above `path` (mkdir -p of its parent).
bool make_parents(const char *path) {
  char dir[kPathSize];
  size_t length = strlen(path);
  if (length >= sizeof dir) return false;
  memcpy(dir, path, length + 1);
  char *slash = strrchr(dir, '/');
  if (!slash || slash == dir) return true;
  *slash = 0;
  for (char *p = dir + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  return mkdir(dir, 0700) == 0 || errno == EEXIST;
}

// Connects to the file at `path` and, when it is a store that holds the
// profile table, gives the connection to `read` (sqlite3 * -> status):
// the checks and the rows in one read transaction.
template <typename Read>
FcStoreStatus read_store(const char *path, Read read) {
  sqlite3 *db = nullptr;
  FcStoreStatus status = FcStoreFileConnect(path, 0, &db);
  if (status == kStoreOk) status = FcStoreFileBeginRead(db);
  if (status == kStoreOk) {
    bool has_table = false;
    status = FcStoreFileEnsure(db, false, &has_table);
    if (status == kStoreOk && has_table) status = read(db);
    FcStoreFileEndRead(db);
  }
  sqlite3_close(db);
  return status;
}

// Reads the file at `path` (whose status is `seen`) into the cache.
FcStoreStatus read_into_cache(const char *path, const struct stat &seen) {
  drop_cache();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kStoreFailed;
  cache.fd_plus_one = fd + 1;
  Signature sig;
  fill_status(seen, &sig);
  Signature held;
  // The signature is taken before the rows are read, so that a commit in
  // between shows up as a change at the next check.
  if (!held_signature(&held) || !same_file(held, sig)) {
    drop_cache();
    return kStoreFailed;
  }
  FcStoreStatus status =
      read_store(path, [](sqlite3 *db) { return FcStoreFileRead(db, &cache.table); });
  if (status != kStoreOk) {
    drop_cache();
    return status;
  }
  snprintf(cache.path, sizeof cache.path, "%s", path);
  cache.signature = held;
  cache.loaded = true;
  cache.settled = settled_now(held);
  return kStoreOk;
}

// After our own commit: when nobody else committed since the copy was
// read, apply the write to it instead of reading the whole file again.
void follow_own_write(const char *path, const char *app, const char *key, const void *data,
                      size_t size) {
  struct stat st;
  Signature at_path, now;
  if (!cache.loaded || strcmp(cache.path, path) != 0 || stat(path, &st) != 0) {
    drop_cache();
    return;
  }
  fill_status(st, &at_path);
  if (!held_signature(&now) || !same_file(now, at_path) || !same_file(now, cache.signature) ||
      now.change_counter != cache.signature.change_counter + 1) {
    drop_cache();
    return;
  }
  bool applied = true;
  if (data)
    applied = FcStoreTablePut(&cache.table, app, strlen(app), key, strlen(key), data, size,
                              false);
  else
    FcStoreTableDelete(&cache.table, app, key);
  if (!applied) {
    drop_cache();
    return;
  }
  cache.signature = now;
  cache.settled = false;
}

// The status of the user profile's file at `path`: kStoreOk, with
// *present false when there is none; kStoreForeign when it is not a file.
// The copy is dropped unless a file is there.
FcStoreStatus locate(const char *path, struct stat *st, bool *present) {
  *present = false;
  if (stat(path, st) != 0) {
    int error = errno;
    drop_cache();
    return error == ENOENT || error == ENOTDIR ? kStoreOk : kStoreFailed;
  }
  if (!S_ISREG(st->st_mode)) {
    drop_cache();
    return kStoreForeign;
  }
  *present = true;
  return kStoreOk;
}

// Whether the copy shows the file at `path`, whose status is `st`.
bool copy_shows(const char *path, const struct stat &st) {
  if (!cache.loaded || strcmp(cache.path, path) != 0) return false;
  Signature at_path;
  fill_status(st, &at_path);
  return same_file(at_path, cache.signature) && held_unchanged();
}

}  // namespace

bool FcUserProfilePath(char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  const char *named = getenv("USER_INI");
  if (named && *named) {
    int n = snprintf(buffer, size, "%s", named);
    return n > 0 && (size_t)n < size;
  }
  // A relative XDG_CONFIG_HOME is to be ignored.
  const char *config = getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return set_from(buffer, size, config, "/vormask/user.ini");
  const char *home = getenv("HOME");
  if (home && *home) return set_from(buffer, size, home, "/.config/vormask/user.ini");
  return false;
}

FcStoreStatus FcUserProfileLoad(const FcStoreTable **view, bool recheck_path) {
  // The common keyed query: USER_INI still names the copy, checked just now.
  const char *named = getenv("USER_INI");
  if (!recheck_path && cache.loaded && named && strcmp(named, cache.path) == 0 &&
      monotonic_now() - cache.checked_at < kTrustNs) {
    *view = &cache.table;
    return kStoreOk;
  }
  *view = &empty;
  char path[kPathSize];
  if (!FcUserProfilePath(path, sizeof path)) return kStoreFailed;
  bool same_path = cache.loaded && strcmp(cache.path, path) == 0;
  if (same_path && !recheck_path &&
      (monotonic_now() - cache.checked_at < kTrustNs || held_unchanged())) {
    *view = &cache.table;
    return kStoreOk;
  }
  struct stat st;
  bool present = false;
  FcStoreStatus status = locate(path, &st, &present);
  if (status != kStoreOk || !present) return status;
  if (!copy_shows(path, st)) status = read_into_cache(path, st);
  if (status != kStoreOk) return status;
  cache.checked_at = monotonic_now();
  *view = &cache.table;
  return kStoreOk;
}

FcStoreStatus FcUserProfileScan(const char *app, FcRowVisitor row, void *context) {
  char path[kPathSize];
  if (!FcUserProfilePath(path, sizeof path)) return kStoreFailed;
  struct stat st;
  bool present = false;
  FcStoreStatus status = locate(path, &st, &present);
  if (status != kStoreOk || !present) return status;
  // A copy known to be current is scanned as it is; an outdated one is
  // of no more use.
  if (copy_shows(path, st)) {
    cache.checked_at = monotonic_now();
    FcStoreTableScan(&cache.table, app, row, context);
    return kStoreOk;
  }
  drop_cache();
  return read_store(path, [&](sqlite3 *db) { return FcStoreFileScan(db, app, row, context); });
}

void FcUserProfileRelease() { drop_cache(); }

namespace {

// Runs `body` (sqlite3 * -> status) in one write transaction on the user
// profile's file that `locate_for_writing` found, waiting up to `wait_ms`
// for the lock: commits when it returns kStoreOk, else rolls back.  An
// empty file this call created is removed again unless the commit
// happened.
template <typename Body>
FcStoreStatus write_transaction(const char *path, bool existed, int wait_ms, Body body) {
  sqlite3 *db = nullptr;
  FcStoreStatus status = FcStoreFileConnect(path, kConnectCreate, &db);
  if (status == kStoreOk) {
    sqlite3_busy_timeout(db, wait_ms);
    status = FcStoreFileBeginWrite(db);
    if (status == kStoreOk) status = FcStoreFileEndWrite(db, body(db));
  }
  sqlite3_close(db);
  if (status != kStoreOk && !existed) FcStoreFileRemoveIfEmpty(path);
  return status;
}

// The user profile's file for a write: its name into `path`, *existed
// telling whether a file is there.  kStoreOk when it may be written;
// `create` makes the directories of one that is not there yet.
FcStoreStatus locate_for_writing(char path[kPathSize], bool create, bool *existed) {
  *existed = false;
  if (!FcUserProfilePath(path, kPathSize)) return kStoreFailed;
  struct stat st;
  *existed = stat(path, &st) == 0;
  if (*existed && !S_ISREG(st.st_mode)) return kStoreForeign;
  if (!*existed && create && !make_parents(path)) return kStoreFailed;
  return kStoreOk;
}

}  // namespace

// What an edit of the system's user profile is: its connection, inside
// the write transaction.
struct FcProfileEdit {
  sqlite3 *db;
};

FcStoreStatus FcUserProfileWrite(const char *app, const char *key, const void *data,
                                 size_t size) {
  char path[kPathSize];
  bool existed = false;
  if (!app || !key) return kStoreFailed;
  // Deleting from a profile that does not exist changes nothing.
  FcStoreStatus status = locate_for_writing(path, data != nullptr, &existed);
  if (status != kStoreOk || (!existed && !data)) return status;
  status = write_transaction(path, existed, kStoreBusyTimeoutMs, [&](sqlite3 *db) {
    return FcStoreFileWriteKey(db, app, key, data, size);
  });
  if (status == kStoreOk)
    follow_own_write(path, app, key, data, size);
  else
    drop_cache();
  return status;
}

FcStoreStatus FcUserProfileEdit(int wait_ms, FcProfileEditor editor, void *context) {
  char path[kPathSize];
  bool existed = false;
  FcStoreStatus status = locate_for_writing(path, true, &existed);
  if (status != kStoreOk) return status;
  status = write_transaction(path, existed, wait_ms, [&](sqlite3 *db) {
    FcProfileEdit edit = {db};
    return editor(context, &edit);
  });
  // The copy is read again at the next load, whoever committed last.
  drop_cache();
  return status;
}

FcStoreStatus FcUserProfileEditRows(FcProfileEdit *edit, const char *app, FcStoreTable *rows) {
  return FcStoreFileReadApplication(edit->db, app, rows);
}

FcStoreStatus FcUserProfileEditInsert(FcProfileEdit *edit, const char *app, const char *key,
                                      const void *data, size_t size, bool *inserted) {
  return FcStoreFileInsertNew(edit->db, app, key, data, size, inserted);
}

FcStoreStatus FcUserProfileEditDelete(FcProfileEdit *edit, const char *app, const char *key) {
  return FcStoreFileDeleteKey(edit->db, app, key);
}
