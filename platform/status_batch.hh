// Status queries for many files at once, answered while the caller goes
// on with other work.  Each answer is what a plain query gives; only the
// time they take together changes.
#ifndef VORMASK_STATUS_BATCH_HH
#define VORMASK_STATUS_BATCH_HH

#include "platform/platform.hh"

// Internal: file_status_start and file_status_finish of the system's
// services.  A batch large enough to pay for them goes to a few threads
// at once; the caller answers what they have not taken when it finishes
// the batch, and the threads end before that returns.
void FcFileStatusStart(FcStatusBatch *batch, FcStatusQuery *queries, size_t count);
void FcFileStatusFinish(FcStatusBatch *batch);
// Test seam: FcFileStatusStart with at most `helpers` threads besides the
// caller; 0 leaves the whole batch to FcFileStatusFinish, a plain loop.
void FcFileStatusStartOver(FcStatusBatch *batch, FcStatusQuery *queries, size_t count,
                           unsigned helpers);

#endif
