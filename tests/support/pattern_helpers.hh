// Helpers shared by the pattern tests: byte-string casts and a pattern
// owned by one scope.
#ifndef VORMASK_TEST_PATTERN_HELPERS_HH
#define VORMASK_TEST_PATTERN_HELPERS_HH

#include <gtest/gtest.h>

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

}  // namespace vmtest

#endif
