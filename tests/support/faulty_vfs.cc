/*
 * Puts a thin layer between SQLite and its default VFS that counts five kinds of file operation
 * and makes one chosen operation fail. SQLite calls the vfs_ functions to open files, and vfs_open
 * gives each file the kMethods table, whose functions either return an injected error or forward
 * to the real file. All of them share one global state, which FailAt resets and the accessors
 * read. The wrapper must therefore be constructed before the files under test are opened.
 */
#include "support/faulty_vfs.hh"

#include <sqlite3.h>
#include <string.h>

namespace vmtest {

namespace {

struct State {
  sqlite3_vfs *real;
  IoOp op;
  long fail_at;
  // Indexed by IoOp, as are errors and kNames, so a new operation needs a place in all three and
  // in the same order.
  long counts[5];
  bool injected;
  long slept_us;
};
State state;
sqlite3_vfs faulty;

// Our file record, with the real VFS's record right after it.
struct FaultyFile {
  // Must stay the first member, because SQLite's sqlite3_file pointer is cast straight to
  // FaultyFile.
  sqlite3_file base;
  sqlite3_file *real;
};

int errors[5] = {SQLITE_IOERR_READ, SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_IOERR_LOCK,
                 SQLITE_IOERR_FSTAT};

// True when this operation is the one to fail.
bool fails(IoOp op) {
  // Counts before deciding, so Count covers unarmed operations too. The match is exact, which
  // makes the failure happen once: with fail_at 3, calls 1 and 2 pass, 3 fails and 4 passes again.
  long count = ++state.counts[(int)op];
  if (state.fail_at == 0 || op != state.op || count != state.fail_at) return false;
  state.injected = true;
  return true;
}

sqlite3_file *real_of(sqlite3_file *f) { return ((FaultyFile *)f)->real; }

int file_close(sqlite3_file *f) {
  sqlite3_file *r = real_of(f);
  // The real file has no methods if its open failed, and then there is nothing to close.
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int file_read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
  if (fails(IoOp::kRead)) return errors[(int)IoOp::kRead];
  sqlite3_file *r = real_of(f);
  return r->pMethods->xRead(r, buffer, amount, offset);
}
int file_write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
  if (fails(IoOp::kWrite)) return errors[(int)IoOp::kWrite];
  sqlite3_file *r = real_of(f);
  return r->pMethods->xWrite(r, buffer, amount, offset);
}
int file_truncate(sqlite3_file *f, sqlite3_int64 size) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xTruncate(r, size);
}
// A sync is counted and may fail, but never reaches the disk: these tests
// are about failure paths, not about surviving a power cut, and real
// syncs would make every run wait for the disk.
int file_sync(sqlite3_file *, int) {
  return fails(IoOp::kSync) ? errors[(int)IoOp::kSync] : SQLITE_OK;
}
int file_size(sqlite3_file *f, sqlite3_int64 *size) {
  if (fails(IoOp::kFileSize)) return errors[(int)IoOp::kFileSize];
  sqlite3_file *r = real_of(f);
  return r->pMethods->xFileSize(r, size);
}
int file_lock(sqlite3_file *f, int level) {
  if (fails(IoOp::kLock)) return errors[(int)IoOp::kLock];
  sqlite3_file *r = real_of(f);
  return r->pMethods->xLock(r, level);
}
int file_unlock(sqlite3_file *f, int level) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xUnlock(r, level);
}
int file_check_reserved(sqlite3_file *f, int *out) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xCheckReservedLock(r, out);
}
int file_control(sqlite3_file *f, int op, void *arg) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xFileControl(r, op, arg);
}
int file_sector_size(sqlite3_file *f) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xSectorSize(r);
}
int file_device(sqlite3_file *f) {
  sqlite3_file *r = real_of(f);
  return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1: no shared memory and no memory map, so every page read goes
// through file_read (the stores never use WAL).
const sqlite3_io_methods kMethods = {
    1,           file_close,          file_read,    file_write,  file_truncate,
    file_sync,   file_size,           file_lock,    file_unlock, file_check_reserved,
    file_control, file_sector_size,   file_device,  nullptr,     nullptr,
    nullptr,     nullptr,             nullptr,      nullptr,
};

int vfs_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags) {
  FaultyFile *file = (FaultyFile *)f;
  // SQLite allocates szOsFile bytes for each file, which the constructor sizes for both records,
  // so the real one starts just past ours.
  file->real = (sqlite3_file *)(file + 1);
  // Cleared first so that pMethods reads as null unless the real open sets it.
  memset(file->real, 0, (size_t)state.real->szOsFile);
  int rc = state.real->xOpen(state.real, name, file->real, flags, out_flags);
  // SQLite calls xClose after a failed open if pMethods is set, so ours is set exactly when the
  // real one is.
  f->pMethods = file->real->pMethods ? &kMethods : nullptr;
  return rc;
}
int vfs_delete(sqlite3_vfs *, const char *name, int) {
  // Passes 0 in place of the sync flag, so a delete does not wait for a directory sync either.
  return state.real->xDelete(state.real, name, 0);
}
int vfs_access(sqlite3_vfs *, const char *name, int flags, int *out) {
  return state.real->xAccess(state.real, name, flags, out);
}
int vfs_full_path(sqlite3_vfs *, const char *name, int size, char *out) {
  return state.real->xFullPathname(state.real, name, size, out);
}
int vfs_randomness(sqlite3_vfs *, int size, char *out) {
  return state.real->xRandomness(state.real, size, out);
}
int vfs_sleep(sqlite3_vfs *, int microseconds) {
  state.slept_us += microseconds;
  return state.real->xSleep(state.real, microseconds);
}
int vfs_current_time(sqlite3_vfs *, double *out) {
  return state.real->xCurrentTime(state.real, out);
}
int vfs_last_error(sqlite3_vfs *, int size, char *out) {
  return state.real->xGetLastError(state.real, size, out);
}
int vfs_current_time64(sqlite3_vfs *, sqlite3_int64 *out) {
  return state.real->xCurrentTimeInt64(state.real, out);
}

}  // namespace

const char *IoOpName(IoOp op) {
  static const char *const kNames[] = {"read", "write", "sync", "lock", "fstat"};
  return kNames[(int)op];
}

FaultyVfs::FaultyVfs() {
  sqlite3_initialize();
  memset(&state, 0, sizeof state);
  // Must be looked up before the registration below, or the wrapper would find itself and forward
  // calls in a circle.
  state.real = sqlite3_vfs_find(nullptr);
  memset(&faulty, 0, sizeof faulty);
  // Version 2 is the first with xCurrentTimeInt64 and stops short of the system-call methods of
  // version 3.
  faulty.iVersion = 2;
  faulty.szOsFile = (int)sizeof(FaultyFile) + state.real->szOsFile;
  faulty.mxPathname = state.real->mxPathname;
  faulty.zName = "vormask-faulty";
  faulty.xOpen = vfs_open;
  faulty.xDelete = vfs_delete;
  faulty.xAccess = vfs_access;
  faulty.xFullPathname = vfs_full_path;
  faulty.xRandomness = vfs_randomness;
  faulty.xSleep = vfs_sleep;
  faulty.xCurrentTime = vfs_current_time;
  faulty.xGetLastError = vfs_last_error;
  faulty.xCurrentTimeInt64 = vfs_current_time64;
  sqlite3_vfs_register(&faulty, 1);
}

FaultyVfs::~FaultyVfs() {
  sqlite3_vfs_unregister(&faulty);
  // Unregistering a default VFS leaves SQLite to pick another, so the earlier one is named as
  // default again.
  sqlite3_vfs_register(state.real, 1);
}

void FaultyVfs::FailAt(IoOp op, long n) {
  state.op = op;
  state.fail_at = n;
  state.injected = false;
  state.slept_us = 0;
  // Restarting the counts makes n relative to this call, whatever was opened or read before it.
  memset(state.counts, 0, sizeof state.counts);
}

long FaultyVfs::SleptMicroseconds() const { return state.slept_us; }

long FaultyVfs::Count(IoOp op) const { return state.counts[(int)op]; }

bool FaultyVfs::Injected() const { return state.injected; }

}  // namespace vmtest
