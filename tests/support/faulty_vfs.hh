// A SQLite VFS that wraps the default one and fails the n-th read, write,
// sync, lock or file-size query (SQLite's fstat) with an I/O error, so that
// tests can walk a store operation through every I/O failure point.
// Syncs are counted but not done (the disk would make every run slow).
// It also adds up the sleeps of SQLite's lock waits.
#ifndef VORMASK_TEST_FAULTY_VFS_HH
#define VORMASK_TEST_FAULTY_VFS_HH

namespace vmtest {

enum class IoOp { kRead, kWrite, kSync, kLock, kFileSize };
inline constexpr IoOp kIoOps[] = {IoOp::kRead, IoOp::kWrite, IoOp::kSync, IoOp::kLock,
                                  IoOp::kFileSize};
const char *IoOpName(IoOp op);

// Registers itself as SQLite's default VFS for its lifetime (one at a
// time) and restores the earlier default after.  Not thread-safe.
class FaultyVfs {
 public:
  FaultyVfs();
  ~FaultyVfs();
  FaultyVfs(const FaultyVfs &) = delete;
  FaultyVfs &operator=(const FaultyVfs &) = delete;

  // The n-th operation `op` from now fails, once (n = 0: none); counts restart.
  void FailAt(IoOp op, long n);
  // Operations `op` since the last FailAt.
  long Count(IoOp op) const;
  // Whether the armed failure happened.
  bool Injected() const;
  // Time SQLite asked to sleep since the last FailAt: its lock waits,
  // measured without a clock.
  long SleptMicroseconds() const;
};

}  // namespace vmtest

#endif
