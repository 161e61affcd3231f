#include "user_profile.hh"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kPathSize = PATH_MAX;

// What tells whether the file changed since it was read: its identity and
// SQLite's own change counter, which every commit increments.
struct Signature {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t modified_ns;
  uint32_t change_counter;
};

struct UserCache {
  char path[kPathSize];
  Signature signature;
  bool loaded;
  FcStoreTable table;
};

UserCache cache;             // zero-initialised: nothing loaded
const FcStoreTable empty{};  // the view of a missing profile

bool same_signature(const Signature &a, const Signature &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.change_counter == b.change_counter;
}

// 0 on success, else the errno of the failed stat.
int read_signature(const char *path, Signature *sig) {
  memset(sig, 0, sizeof *sig);
  struct stat st;
  if (stat(path, &st) != 0) return errno ? errno : EIO;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  sig->device = (uint64_t)st.st_dev;
  sig->inode = (uint64_t)st.st_ino;
  sig->size = (int64_t)st.st_size;
  sig->modified_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char counter[4];
  if (pread(fd, counter, sizeof counter, 24) == (ssize_t)sizeof counter)
    sig->change_counter = (uint32_t)counter[0] << 24 | (uint32_t)counter[1] << 16 |
                          (uint32_t)counter[2] << 8 | counter[3];
  close(fd);
  return 0;
}

void drop_cache() {
  FcStoreTableFree(&cache.table);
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

FcStoreStatus read_into_cache(const char *path, const Signature &sig) {
  sqlite3 *db = FcStoreFileConnect(path, false, false);
  if (!db) return kStoreFailed;
  bool has_table = false;
  FcStoreStatus status = FcStoreFileEnsure(db, false, &has_table);
  if (status == kStoreOk && has_table)
    status = FcStoreFileRead(db, &cache.table, (size_t)sig.size);
  sqlite3_close(db);
  if (status != kStoreOk) {
    drop_cache();
    return status;
  }
  snprintf(cache.path, sizeof cache.path, "%s", path);
  cache.signature = sig;
  cache.loaded = true;
  return kStoreOk;
}

// After our own commit: when nobody else committed since the copy was
// read, apply the write to it instead of reading the whole file again.
void follow_own_write(const char *path, const char *app, const char *key, const void *data,
                      size_t size) {
  Signature now;
  if (!cache.loaded || strcmp(cache.path, path) != 0 || read_signature(path, &now) != 0 ||
      now.device != cache.signature.device || now.inode != cache.signature.inode ||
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

FcStoreStatus FcUserProfileLoad(const FcStoreTable **view) {
  *view = &empty;
  char path[kPathSize];
  if (!FcUserProfilePath(path, sizeof path)) return kStoreFailed;
  Signature sig;
  int error = read_signature(path, &sig);
  if (error == ENOENT || error == ENOTDIR) {
    drop_cache();
    return kStoreOk;
  }
  if (error) return kStoreFailed;
  if (cache.loaded && strcmp(cache.path, path) == 0 && same_signature(cache.signature, sig)) {
    *view = &cache.table;
    return kStoreOk;
  }
  drop_cache();
  FcStoreStatus status = read_into_cache(path, sig);
  if (status == kStoreOk) *view = &cache.table;
  return status;
}

FcStoreStatus FcUserProfileWrite(const char *app, const char *key, const void *data,
                                 size_t size) {
  char path[kPathSize];
  if (!app || !key || !FcUserProfilePath(path, sizeof path)) return kStoreFailed;
  struct stat st;
  bool existed = stat(path, &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) return kStoreForeign;
  // Deleting from a profile that does not exist changes nothing.
  if (!existed && !data) return kStoreOk;
  if (!existed && !make_parents(path)) return kStoreFailed;
  sqlite3 *db = FcStoreFileConnect(path, true, false);
  if (!db) return kStoreFailed;
  FcStoreStatus status = FcStoreFileWriteOne(db, app, key, data, size);
  sqlite3_close(db);
  // Only an empty file that this call created is removed again.
  if (status != kStoreOk && !existed && stat(path, &st) == 0 && st.st_size == 0) unlink(path);
  if (status == kStoreOk)
    follow_own_write(path, app, key, data, size);
  else
    drop_cache();
  return status;
}
