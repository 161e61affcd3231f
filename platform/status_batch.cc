#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/file_status.hh"
#include "platform/status_batch.hh"

namespace {

// Below this many files, starting threads costs more than it saves.
constexpr size_t kPoolFrom = 256;
constexpr unsigned kPoolMost = 4;
// Queries a thread takes at a time: neighbours in the registration mostly
// share a directory, which the thread's cursor then holds open.
constexpr size_t kSlice = 64;

struct Batch {
  FcStatusQuery *queries;
  size_t count;
  size_t next;  // first query no thread has taken yet
};

// Takes slices until none is left.  The calling thread answers too, so a
// batch is whole even when no other thread could be started.
void answer(Batch *batch) {
  FcStatusCursor cursor;
  cursor.fd_plus_one = 0;
  cursor.length = 0;
  for (;;) {
    size_t first = __atomic_fetch_add(&batch->next, kSlice, __ATOMIC_RELAXED);
    if (first >= batch->count) break;
    size_t end = batch->count - first < kSlice ? batch->count : first + kSlice;
    for (size_t i = first; i < end; i++) {
      FcStatusQuery &query = batch->queries[i];
      query.result = FcFileStatusNear(&cursor, query.path, query.status);
    }
  }
  FcFileStatusDone(&cursor);
}

void *worker(void *batch) {
  answer((Batch *)batch);
  return nullptr;
}

unsigned pool_size(size_t count) {
  if (count < kPoolFrom) return 1;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores < 1) return 1;
  return cores < (long)kPoolMost ? (unsigned)cores : kPoolMost;
}

}  // namespace

void FcFileStatusBatch(FcStatusQuery *queries, size_t count) {
  FcFileStatusBatchOver(queries, count, pool_size(count));
}

// The threads start with every signal blocked: the program's handlers
// must not run on threads it does not know of.
void FcFileStatusBatchOver(FcStatusQuery *queries, size_t count, unsigned threads) {
  Batch batch = {queries, count, 0};
  pthread_t pool[kPoolMost - 1];
  unsigned started = 0;
  if (threads > kPoolMost) threads = kPoolMost;
  if (threads > 1) {
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    while (started + 1 < threads && pthread_create(&pool[started], nullptr, worker, &batch) == 0)
      started++;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  answer(&batch);
  for (unsigned i = 0; i < started; i++) pthread_join(pool[i], nullptr);
}
