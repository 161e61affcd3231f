#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/alloc.hh"
#include "platform/file_status.hh"
#include "platform/status_batch.hh"

namespace {

// Below this many files, starting threads costs more than it saves: on
// a 2-core and on a 15-core virtual machine the threads began to pay
// between 650 and 800 files, and cost 0.4-0.7 ms at 450.
constexpr size_t kHelpFrom = 700;
// A thread more for each so many files the series has had: the first
// batch goes along with the caller's own long work, and a small series
// does not pay for threads it has no use for.
constexpr size_t kFilesPerHelper = 512;
// Beyond this many, the threads mostly wait on one another in the kernel.
constexpr unsigned kHelpersMost = 8;
// Queries a thread takes at a time: neighbours in the registration mostly
// share a directory, which the thread's cursor then holds open.
constexpr size_t kSlice = 64;
// Descriptors left to the caller when helpers are hired, each of which
// holds a folder open while it answers: the font the load opens, the
// stores and their journals, and the program's own.
constexpr long kDescriptorsKept = 16;
// How long the caller waits for the helpers before it looks again whether
// they are its own: in a child forked meanwhile they are not there.
constexpr long kForkCheckNanoseconds = 20 * 1000 * 1000;

// A batch's queries, taken by whichever thread comes first.
struct Work {
  FcStatusQuery *queries;
  size_t count;
  size_t next;      // the first query not taken yet
  unsigned seats;   // helpers that may take part, one descriptor each
  unsigned seated;  // helpers that came for a seat so far
};

}  // namespace

// Threads that wait for a batch, help answer it and wait for the next one,
// until the series ends.  The caller never blocks on a lock of theirs: a
// child forked in a signal handler (fork is async-signal-safe) returns
// into the load with none of the threads, and must find that out instead
// of waiting for them for ever.
struct FcStatusPool {
  unsigned batches;   // futex: posted so far (and once more at the end)
  unsigned busy;      // futex: helpers not done with the batch posted last
  unsigned hired_at;  // batches posted when the newest helpers were started
  bool ending;
  pid_t owner;  // the process the threads run in
  Work work;    // the batch posted last
  unsigned helpers;
  pthread_t threads[kHelpersMost];
};

namespace {

void wait_while(unsigned *word, unsigned value, const struct timespec *bound) {
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, bound, nullptr, 0);
}

void wake(unsigned *word) {
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Whether the pool's threads run in this process.
bool ours(const FcStatusPool *pool) { return pool->owner == getpid(); }

// Takes slices of the batch until none is left.
void answer(Work *work) {
  FcStatusCursor cursor;
  cursor.fd_plus_one = 0;
  cursor.length = 0;
  for (;;) {
    size_t first = __atomic_fetch_add(&work->next, kSlice, __ATOMIC_RELAXED);
    if (first >= work->count) break;
    size_t end = work->count - first < kSlice ? work->count : first + kSlice;
    for (size_t i = first; i < end; i++) {
      FcStatusQuery &query = work->queries[i];
      query.result = FcFileStatusNear(&cursor, query.path, query.status);
    }
  }
  FcFileStatusDone(&cursor);
}

void *helper(void *context) {
  FcStatusPool *pool = (FcStatusPool *)context;
  unsigned seen = pool->hired_at;
  for (;;) {
    unsigned posted;
    while ((posted = __atomic_load_n(&pool->batches, __ATOMIC_ACQUIRE)) == seen)
      wait_while(&pool->batches, seen, nullptr);
    if (pool->ending) break;
    seen = posted;
    if (__atomic_fetch_add(&pool->work.seated, 1, __ATOMIC_RELAXED) < pool->work.seats)
      answer(&pool->work);
    if (__atomic_sub_fetch(&pool->busy, 1, __ATOMIC_RELEASE) == 0) wake(&pool->busy);
  }
  return nullptr;
}

// Posts the pool's next round: a batch, or the end.
void post(FcStatusPool *pool) {
  __atomic_store_n(&pool->busy, pool->helpers, __ATOMIC_RELAXED);
  __atomic_add_fetch(&pool->batches, 1, __ATOMIC_RELEASE);
  wake(&pool->batches);
}

// Waits until every helper is done with the batch posted last; false when
// the helpers are not in this process.
bool settle(FcStatusPool *pool) {
  for (;;) {
    unsigned busy = __atomic_load_n(&pool->busy, __ATOMIC_ACQUIRE);
    if (busy == 0) return true;
    if (!ours(pool)) return false;
    struct timespec bound = {0, kForkCheckNanoseconds};
    wait_while(&pool->busy, busy, &bound);
  }
}

void end_pool(FcStatusPool *pool) {
  pool->ending = true;
  post(pool);
  for (unsigned i = 0; i < pool->helpers; i++) pthread_join(pool->threads[i], nullptr);
  FcFree(pool);
}

// The pool's threads are started and joined, and its ownership checked,
// with every signal blocked: a handler that forks then sees either no
// pool or a whole one, never threads half started, and a fork between
// the check and the threads' start cannot happen.  The threads keep that
// mask: the program's handlers must not run on threads it does not know
// of.
struct SignalsHeld {
  sigset_t saved;
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
};

// A pool of this process without threads yet; null without memory.
FcStatusPool *begin_pool() {
  FcStatusPool *pool = (FcStatusPool *)FcAllocZero(1, sizeof *pool);
  if (pool) pool->owner = getpid();
  return pool;
}

// Starts threads until the pool has `helpers`: each new one waits for the
// batch about to be posted.
void hire(FcStatusPool *pool, unsigned helpers) {
  if (pool->helpers >= helpers) return;
  pool->hired_at = pool->batches;
  while (pool->helpers < helpers &&
         pthread_create(&pool->threads[pool->helpers], nullptr, helper, pool) == 0)
    pool->helpers++;
}

// Leaves the pool of another process (this is a child forked since its
// threads started): they are not here to join.
void drop_pool(FcStatusBatch *batch) {
  FcStatusPool *pool = batch->pool;
  batch->pool = nullptr;
  FcFree(pool);
}

// About how many more descriptors this process may open: the limit less
// the lowest free one, since descriptors are handed out lowest first.
// None is free when even that one cannot be had.
long descriptors_free() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > LONG_MAX)
    return LONG_MAX;
  int lowest = open("/", O_PATH | O_CLOEXEC);
  if (lowest < 0) return errno == EMFILE || errno == ENFILE ? 0 : LONG_MAX;
  close(lowest);
  return (long)limit.rlim_cur - lowest;
}

// Threads for a series that has had `files` so far.  One core stays the
// caller's, for the work it goes on with.
unsigned helpers_for(size_t files) {
  if (files < kHelpFrom) return 0;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores < 2) return 0;
  size_t wanted = (files + kFilesPerHelper - 1) / kFilesPerHelper;
  if (wanted > (size_t)(cores - 1)) wanted = (size_t)(cores - 1);
  return wanted < kHelpersMost ? (unsigned)wanted : kHelpersMost;
}

// At most `wanted` helpers, fewer when few descriptors are free.
unsigned helpers_within_descriptors(unsigned wanted) {
  if (wanted > kHelpersMost) wanted = kHelpersMost;
  long spare = descriptors_free() - kDescriptorsKept;
  if (spare <= 0) return 0;
  return spare < (long)wanted ? (unsigned)spare : wanted;
}

}  // namespace

void FcFileStatusStart(FcStatusBatch *batch, FcStatusQuery *queries, size_t count) {
  batch->posted += count;
  FcFileStatusStartOver(batch, queries, count, helpers_for(batch->posted));
}

void FcFileStatusStartOver(FcStatusBatch *batch, FcStatusQuery *queries, size_t count,
                           unsigned helpers) {
  batch->queries = queries;
  batch->count = count;
  if (!batch->pool && helpers == 0) return;
  SignalsHeld held;
  if (batch->pool && !ours(batch->pool)) drop_pool(batch);
  // Helpers started earlier stay; those beyond the seats sit this batch out.
  unsigned seats = helpers_within_descriptors(helpers);
  if (!batch->pool && seats > 0) batch->pool = begin_pool();
  FcStatusPool *pool = batch->pool;
  if (!pool) return;
  hire(pool, seats);
  pool->work = {queries, count, 0, seats, 0};
  post(pool);
}

// In a child forked since the batch was posted, the helpers are not
// there, and the queries they took are not answered: the child answers
// the whole batch itself.
void FcFileStatusFinish(FcStatusBatch *batch) {
  FcStatusPool *pool = batch->pool;
  if (pool) {
    answer(&pool->work);
    if (settle(pool)) return;
    drop_pool(batch);
  }
  Work alone = {batch->queries, batch->count, 0, 0, 0};
  answer(&alone);
}

void FcFileStatusEnd(FcStatusBatch *batch) {
  FcStatusPool *pool = batch->pool;
  if (!pool) return;
  SignalsHeld held;
  batch->pool = nullptr;
  if (ours(pool))
    end_pool(pool);
  else
    FcFree(pool);
}
