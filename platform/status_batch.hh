// Status queries for many files at once, answered while the caller goes
// on with other work.  Each answer is what a plain query gives; only the
// time they take together changes.
#ifndef VORMASK_STATUS_BATCH_HH
#define VORMASK_STATUS_BATCH_HH

#include "base/internal.hh"
#include "platform/platform.hh"

// file_status_start, file_status_finish and file_status_end of
// the system's services.  A series large enough to pay for them starts
// a few threads, more as it grows, which help with every later batch and
// end with the series; the caller answers what they have not taken when
// it finishes a batch.  Fewer threads take part when few descriptors are
// free, since each holds a folder open.  In a child forked meanwhile (in a
// signal handler, say) the threads are not there: the child drops them
// and answers every query itself.
FC_INTERNAL void FcFileStatusStart(FcStatusBatch *batch, FcStatusQuery *queries, size_t count);
FC_INTERNAL void FcFileStatusFinish(FcStatusBatch *batch);
FC_INTERNAL void FcFileStatusEnd(FcStatusBatch *batch);
// Test seam: FcFileStatusStart with `helpers` threads besides the caller
// by now (at most 8, and within the descriptors free); 0 with none yet
// leaves the batch to FcFileStatusFinish, a plain loop.
FC_INTERNAL void FcFileStatusStartOver(FcStatusBatch *batch, FcStatusQuery *queries, size_t count,
                                       unsigned helpers);

#endif
