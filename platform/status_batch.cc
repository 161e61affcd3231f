#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/file_status.hh"
#include "platform/status_batch.hh"

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread handle fits the batch");

namespace {

// Below this many files, starting threads costs more than it saves.
constexpr size_t kHelpFrom = 256;
// Queries a thread takes at a time: neighbours in the registration mostly
// share a directory, which the thread's cursor then holds open.
constexpr size_t kSlice = 64;

// Takes slices until none is left.
void answer(FcStatusBatch *batch) {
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

void *helper(void *batch) {
  answer((FcStatusBatch *)batch);
  return nullptr;
}

// One core stays the caller's, for the work it goes on with.
unsigned helpers_for(size_t count) {
  if (count < kHelpFrom) return 0;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores < 2) return 0;
  return cores - 1 < (long)kStatusHelpersMost ? (unsigned)(cores - 1) : kStatusHelpersMost;
}

}  // namespace

void FcFileStatusStart(FcStatusBatch *batch, FcStatusQuery *queries, size_t count) {
  FcFileStatusStartOver(batch, queries, count, helpers_for(count));
}

// The threads start with every signal blocked: the program's handlers
// must not run on threads it does not know of.
void FcFileStatusStartOver(FcStatusBatch *batch, FcStatusQuery *queries, size_t count,
                           unsigned helpers) {
  *batch = {queries, count, 0, 0, {}};
  if (helpers > kStatusHelpersMost) helpers = kStatusHelpersMost;
  if (helpers == 0) return;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  pthread_t thread;
  while (batch->helpers < helpers && pthread_create(&thread, nullptr, helper, batch) == 0)
    batch->threads[batch->helpers++] = (uintptr_t)thread;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void FcFileStatusFinish(FcStatusBatch *batch) {
  answer(batch);
  for (unsigned i = 0; i < batch->helpers; i++) pthread_join((pthread_t)batch->threads[i], nullptr);
  batch->helpers = 0;
}
