// Helpers for the compat copy's functions that hand clients a string of
// their own (FcNameUnparse, FcPatternFormat).
#ifndef VORMASK_TEST_HANDED_OUT_STRINGS_HH
#define VORMASK_TEST_HANDED_OUT_STRINGS_HH

#include <stdlib.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/alloc_failure.hh"
#include "vormask/compat.h"

namespace vmtest {

// The text of a handed-out string, "(null)" for none; releases it.
inline std::string TakeString(FcChar8 *text) {
  std::string out = text ? (const char *)text : "(null)";
  FcStrFree(text);
  return out;
}

// With each allocation failing in turn, `make` returns null or the whole
// text it gives without failures, and leaks nothing.  The strings are
// released with free(), as clients do as often as with FcStrFree.
inline void ExpectWholeOrNullWhenMemoryRunsOut(const std::function<FcChar8 *()> &make) {
  const std::string whole = TakeString(make());
  FcChar8 *text = nullptr;
  ForEachAllocFailure([&] { text = make(); },
                      [&](long n, bool failed) {
                        if (failed) {
                          EXPECT_EQ(text, nullptr) << n;
                        } else {
                          EXPECT_EQ(std::string((const char *)text), whole);
                        }
                        free(text);
                      });
}

}  // namespace vmtest

#endif
