#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "base/alloc.hh"
#include "platform/file_status.hh"
#include "platform/status_batch.hh"

namespace {

// Below this many files, starting threads costs more than it saves.
constexpr size_t kHelpFrom = 256;
// A thread more for each so many files the series has had: the first
// batch goes along with the caller's own long work, and a small series
// does not pay for threads it has no use for.
constexpr size_t kFilesPerHelper = 512;
// Beyond this many, the threads mostly wait on one another in the kernel.
constexpr unsigned kHelpersMost = 8;
// Queries a thread takes at a time: neighbours in the registration mostly
// share a directory, which the thread's cursor then holds open.
constexpr size_t kSlice = 64;

// A batch's queries, taken by whichever thread comes first.
struct Work {
  FcStatusQuery *queries;
  size_t count;
  size_t next;  // the first query not taken yet
};

}  // namespace

// Threads that wait for a batch, help answer it and wait for the next one,
// until the series ends.
struct FcStatusPool {
  pthread_mutex_t lock;
  pthread_cond_t posted;   // a batch is posted, or the series ends
  pthread_cond_t settled;  // a helper is done with the batch
  Work work;         // the batch posted last
  unsigned batches;  // posted so far
  unsigned busy;     // helpers not done with the batch posted last
  unsigned hired_at;  // batches posted when the newest helpers were started
  bool ending;
  unsigned helpers;
  pthread_t threads[kHelpersMost];
};

namespace {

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
  pthread_mutex_lock(&pool->lock);
  unsigned seen = pool->hired_at;
  for (;;) {
    while (!pool->ending && pool->batches == seen) pthread_cond_wait(&pool->posted, &pool->lock);
    if (pool->ending) break;
    seen = pool->batches;
    pthread_mutex_unlock(&pool->lock);
    answer(&pool->work);
    pthread_mutex_lock(&pool->lock);
    if (--pool->busy == 0) pthread_cond_signal(&pool->settled);
  }
  pthread_mutex_unlock(&pool->lock);
  return nullptr;
}

void end_pool(FcStatusPool *pool) {
  pthread_mutex_lock(&pool->lock);
  pool->ending = true;
  pthread_cond_broadcast(&pool->posted);
  pthread_mutex_unlock(&pool->lock);
  for (unsigned i = 0; i < pool->helpers; i++) pthread_join(pool->threads[i], nullptr);
  pthread_cond_destroy(&pool->settled);
  pthread_cond_destroy(&pool->posted);
  pthread_mutex_destroy(&pool->lock);
  FcFree(pool);
}

// A pool without threads yet; null without memory.
FcStatusPool *begin_pool() {
  FcStatusPool *pool = (FcStatusPool *)FcAllocZero(1, sizeof *pool);
  if (!pool) return nullptr;
  pthread_mutex_init(&pool->lock, nullptr);
  pthread_cond_init(&pool->posted, nullptr);
  pthread_cond_init(&pool->settled, nullptr);
  return pool;
}

// Starts threads until the pool has `helpers`, with the pool's lock held:
// each new one waits for the batch about to be posted.  The threads start
// with every signal blocked: the program's handlers must not run on
// threads it does not know of.
void hire(FcStatusPool *pool, unsigned helpers) {
  if (pool->helpers >= helpers) return;
  pool->hired_at = pool->batches;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  while (pool->helpers < helpers &&
         pthread_create(&pool->threads[pool->helpers], nullptr, helper, pool) == 0)
    pool->helpers++;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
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

}  // namespace

void FcFileStatusStart(FcStatusBatch *batch, FcStatusQuery *queries, size_t count) {
  batch->posted += count;
  FcFileStatusStartOver(batch, queries, count, helpers_for(batch->posted));
}

void FcFileStatusStartOver(FcStatusBatch *batch, FcStatusQuery *queries, size_t count,
                           unsigned helpers) {
  batch->queries = queries;
  batch->count = count;
  if (!batch->pool && helpers > 0) batch->pool = begin_pool();
  FcStatusPool *pool = batch->pool;
  if (!pool) return;
  pthread_mutex_lock(&pool->lock);
  hire(pool, helpers < kHelpersMost ? helpers : kHelpersMost);
  pool->work = {queries, count, 0};
  pool->busy = pool->helpers;
  pool->batches++;
  pthread_cond_broadcast(&pool->posted);
  pthread_mutex_unlock(&pool->lock);
}

void FcFileStatusFinish(FcStatusBatch *batch) {
  FcStatusPool *pool = batch->pool;
  if (!pool) {
    Work alone = {batch->queries, batch->count, 0};
    answer(&alone);
    return;
  }
  answer(&pool->work);
  pthread_mutex_lock(&pool->lock);
  while (pool->busy > 0) pthread_cond_wait(&pool->settled, &pool->lock);
  pthread_mutex_unlock(&pool->lock);
}

void FcFileStatusEnd(FcStatusBatch *batch) {
  if (batch->pool) end_pool(batch->pool);
  batch->pool = nullptr;
}
