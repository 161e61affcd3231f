// The 96-byte status block of a font file, little-endian.  The core
// compares only the two change values; the other fields are carried along.
#ifndef VORMASK_FILE_STATUS_HH
#define VORMASK_FILE_STATUS_HH

#include <stdint.h>

#include "base/internal.hh"
#include "platform/platform.hh"

enum : size_t {
  kStatusDevice = 0,         // 64: st_dev
  kStatusInode = 8,          // 64: st_ino
  kStatusMode = 16,          // 32: st_mode
  kStatusLinks = 20,         // 32: st_nlink
  kStatusOwner = 24,         // 32: st_uid
  kStatusGroup = 28,         // 32: st_gid
  kStatusSize = 32,          // 64: st_size
  kStatusSpecialDevice = 40, // 64: st_rdev
  kStatusChange32 = 48,      // 32: mix of inode, device, size, st_ctim
  kStatusBlockSize = 52,     // 32: st_blksize
  kStatusBlocks = 56,        // 64: st_blocks
  kStatusChange64 = 64,      // 64: st_mtim in nanoseconds
  kStatusChangedAt = 72,     // 64: st_ctim in nanoseconds
  kStatusAccessedAt = 80,    // 64: st_atim in nanoseconds
  kStatusEnd = 88,           // 88..95: zero
};
static_assert(kStatusEnd + 8 == kFileStatusSize, "the block ends with 8 zero bytes");

// The 32-bit change value of a file's status.  A rename brings
// another inode, and any write moves the status change time (nanoseconds).
// Part of the stored format: frozen.
FC_INTERNAL uint32_t FcFileChangeTag(uint64_t inode, uint64_t device, uint64_t size,
                                     uint64_t changed_ns);
// Fills the block from stat(path); -1 (block zeroed) on failure.
FC_INTERNAL int FcFileStatus(const char *path, unsigned char status[kFileStatusSize]);
// file_status_near and file_status_done of the system's services.
FC_INTERNAL int FcFileStatusNear(FcStatusCursor *cursor, const char *path,
                                 unsigned char status[kFileStatusSize]);
FC_INTERNAL void FcFileStatusDone(FcStatusCursor *cursor);
// Whether the block's mode is that of a regular file.  Only such
// a file can hold a font: FreeType would block for good on a FIFO without
// a writer or on a device, and a directory is no font.
FC_INTERNAL bool FcStatusIsRegular(const unsigned char status[kFileStatusSize]);

enum FcFileAccess {
  kFileReadable,    // a regular file this process may read
  kFileMissing,     // nothing there, or a directory above is missing
  kFileDenied,      // permission refused
  kFileNotRegular,  // a directory, FIFO, device...
};
// Whether `path` names a font file this process can read.
FC_INTERNAL FcFileAccess FcFileAccessOf(const char *path);

#endif
