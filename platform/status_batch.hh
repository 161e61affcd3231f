// Status queries for many files at once.  Each answer is what a plain
// query gives; only the time they take together changes.
#ifndef VORMASK_STATUS_BATCH_HH
#define VORMASK_STATUS_BATCH_HH

#include "platform/platform.hh"

// Internal: file_status_batch of the system's services.  A batch large
// enough to pay for them is shared with a few threads, which end before
// the call returns.
void FcFileStatusBatch(FcStatusQuery *queries, size_t count);
// Test seam: the same over at most `threads` threads, the calling one
// included; 1 answers the batch in a plain loop.
void FcFileStatusBatchOver(FcStatusQuery *queries, size_t count, unsigned threads);

#endif
