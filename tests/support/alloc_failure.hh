// The allocation-failure loop: one entry point run with each of its
// allocations failing in turn.
#ifndef VORMASK_TEST_ALLOC_FAILURE_HH
#define VORMASK_TEST_ALLOC_FAILURE_HH

#include <functional>

#include <gtest/gtest.h>

#include "base/alloc.hh"

namespace vmtest {

// Runs `step` with allocation n failing, for n = 1, 2, ... until a run
// needs fewer than n allocations.  `setup` runs before each step with no
// failure armed; `check(n, failed)` judges the run and releases what setup
// and step made, so that every run ends with no block left.
inline void ForEachAllocFailure(const std::function<void()> &setup,
                                const std::function<void()> &step,
                                const std::function<void(long n, bool failed)> &check) {
  for (long n = 1; n < 1000; n++) {
    long live = FcAllocLive();
    setup();
    FcAllocFailAt(n);
    step();
    bool failed = FcAllocCalls() >= n;
    FcAllocFailAt(0);
    check(n, failed);
    EXPECT_EQ(FcAllocLive(), live) << "leak with allocation " << n << " failing";
    if (!failed) return;
  }
  ADD_FAILURE() << "allocation-failure loop did not end";
}

// The same loop for a step that needs no setup.
inline void ForEachAllocFailure(const std::function<void()> &step,
                                const std::function<void(long n, bool failed)> &check) {
  ForEachAllocFailure([] {}, step, check);
}

}  // namespace vmtest

#endif
