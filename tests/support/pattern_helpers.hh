// Helpers shared by the pattern tests: byte-string casts, a pattern owned
// by one scope, and the allocation-failure loop.
#ifndef VORMASK_TEST_PATTERN_HELPERS_HH
#define VORMASK_TEST_PATTERN_HELPERS_HH

#include <functional>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "vormask/fontconfig.h"

namespace vmtest {

inline const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }
inline const char *C(const FcChar8 *s) { return reinterpret_cast<const char *>(s); }

// Owns one reference to a pattern (a new one by default).
class PatternPtr {
 public:
  explicit PatternPtr(FcPattern *pattern = FcPatternCreate()) : p_(pattern) {}
  ~PatternPtr() { FcPatternDestroy(p_); }
  PatternPtr(const PatternPtr &) = delete;
  PatternPtr &operator=(const PatternPtr &) = delete;
  FcPattern *get() const { return p_; }
  FcPattern *operator->() const { return p_; }

 private:
  FcPattern *p_;
};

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

}  // namespace vmtest

#endif
