/*
 * Turns what stat reports about a file into a fixed little-endian block, and sorts paths by
 * whether they can be read as regular files. The plain query and the cursor query fill the block
 * through the same helper, so both lay it out alike. The cursor query keeps one directory
 * descriptor between calls and replaces it when the directory part of the path changes. A series
 * of such queries has to end with FcFileStatusDone, which closes that descriptor.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>

#include "base/byte_order.hh"
#include "platform/file_status.hh"

namespace {

uint64_t nanoseconds(const struct timespec &t) {
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

// One FNV-1a step per byte, lowest byte first. Shifting instead of reading memory gives the same
// hash on hosts of either byte order; the product wraps modulo 2^32.
uint32_t mix(uint32_t h, uint64_t v) {
  for (int i = 0; i < 8; i++) h = (h ^ (unsigned char)(v >> (8 * i))) * 16777619u;
  return h;
}

}  // namespace

// FROZEN: every stored record carries this value (docs/catalogue.md,
// docs/profile-store.md); a change to it makes every record miss, and every
// user's cache starts cold.  tests/file_status_test.cc pins its values.
uint32_t FcFileChangeTag(uint64_t inode, uint64_t device, uint64_t size, uint64_t changed_ns) {
  uint32_t h = 2166136261u;
  h = mix(h, inode);
  h = mix(h, device);
  h = mix(h, size);
  return mix(h, changed_ns);
}

namespace {

// Writes bytes 0 to 87 only; the caller zeroes the block first, which keeps the last 8 bytes zero.
void fill_block(const struct stat &st, unsigned char *status) {
  FcStoreLe64(status + kStatusDevice, (uint64_t)st.st_dev);
  FcStoreLe64(status + kStatusInode, (uint64_t)st.st_ino);
  FcStoreLe32(status + kStatusMode, (uint32_t)st.st_mode);
  FcStoreLe32(status + kStatusLinks, (uint32_t)st.st_nlink);
  FcStoreLe32(status + kStatusOwner, (uint32_t)st.st_uid);
  FcStoreLe32(status + kStatusGroup, (uint32_t)st.st_gid);
  FcStoreLe64(status + kStatusSize, (uint64_t)st.st_size);
  FcStoreLe64(status + kStatusSpecialDevice, (uint64_t)st.st_rdev);
  FcStoreLe32(status + kStatusChange32,
              FcFileChangeTag((uint64_t)st.st_ino, (uint64_t)st.st_dev, (uint64_t)st.st_size,
                              nanoseconds(st.st_ctim)));
  FcStoreLe32(status + kStatusBlockSize, (uint32_t)st.st_blksize);
  FcStoreLe64(status + kStatusBlocks, (uint64_t)st.st_blocks);
  FcStoreLe64(status + kStatusChange64, nanoseconds(st.st_mtim));
  FcStoreLe64(status + kStatusChangedAt, nanoseconds(st.st_ctim));
  FcStoreLe64(status + kStatusAccessedAt, nanoseconds(st.st_atim));
}

// Comparing lengths first keeps "/a/b" from matching a held "/a/bc".
bool holds(const FcStatusCursor *cursor, const char *path, size_t length) {
  return cursor->fd_plus_one && cursor->length == length &&
         memcmp(cursor->directory, path, length) == 0;
}

}  // namespace

int FcFileStatus(const char *path, unsigned char status[kFileStatusSize]) {
  memset(status, 0, kFileStatusSize);
  struct stat st;
  if (!path || stat(path, &st) != 0) return -1;
  fill_block(st, status);
  return 0;
}

// A font's directory stays open for the next query; one that cannot be
// opened (or a path without one) gets the plain query, with its failure.
int FcFileStatusNear(FcStatusCursor *cursor, const char *path,
                     unsigned char status[kFileStatusSize]) {
  const char *slash = path ? strrchr(path, '/') : nullptr;
  size_t length = slash ? (size_t)(slash - path) : 0;
  // These paths have no usable directory and name pair: "/x.ttf" gives length 0, and "/fonts/"
  // leaves an empty name, which fstatat would refuse though stat accepts the path.
  if (!slash || length == 0 || length >= sizeof cursor->directory || !slash[1])
    return FcFileStatus(path, status);
  if (!holds(cursor, path, length)) {
    // Must precede the copy: if the open then fails, the cursor holds no descriptor, so the new
    // directory text cannot match later.
    FcFileStatusDone(cursor);
    memcpy(cursor->directory, path, length);
    cursor->directory[length] = 0;
    int fd = open(cursor->directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FcFileStatus(path, status);
    // Stored plus one so that a zeroed cursor means none held; descriptor 0 is kept as 1.
    cursor->fd_plus_one = fd + 1;
    cursor->length = length;
  }
  memset(status, 0, kFileStatusSize);
  struct stat st;
  if (fstatat(cursor->fd_plus_one - 1, slash + 1, &st, 0) != 0) return -1;
  fill_block(st, status);
  return 0;
}

void FcFileStatusDone(FcStatusCursor *cursor) {
  if (cursor->fd_plus_one) close(cursor->fd_plus_one - 1);
  cursor->fd_plus_one = 0;
  cursor->length = 0;
}

bool FcStatusIsRegular(const unsigned char status[kFileStatusSize]) {
  uint32_t mode;
  memcpy(&mode, status + kStatusMode, sizeof mode);
  return S_ISREG(mode);
}

FcFileAccess FcFileAccessOf(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return errno == EACCES ? kFileDenied : kFileMissing;
  if (!S_ISREG(st.st_mode)) return kFileNotRegular;
  return access(path, R_OK) == 0 ? kFileReadable : kFileDenied;
}
