// Helpers shared by the pattern tests: byte-string casts, a pattern
// owned by one scope, and a library presented as started.
#ifndef VORMASK_TEST_PATTERN_HELPERS_HH
#define VORMASK_TEST_PATTERN_HELPERS_HH

#include <gtest/gtest.h>

#include "catalogue/library_state.hh"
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

// Building a pattern starts the library when it is not started; tests
// that look at the pattern only present a started library.
class StartedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FcState().config;
    FcState().config = &token_;
  }
  void TearDown() override { FcState().config = saved_; }

 private:
  char token_ = 0;
  void *saved_ = nullptr;
};

}  // namespace vmtest

#endif
