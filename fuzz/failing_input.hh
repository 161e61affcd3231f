// The input of a parser fuzz target: its first byte chooses an allocation
// to fail during the parse (n: the n-th from the parse's start; 0: none),
// so that fuzzing reaches the failure paths too; the rest is the text.
#ifndef VORMASK_FUZZ_FAILING_INPUT_HH
#define VORMASK_FUZZ_FAILING_INPUT_HH

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/alloc.hh"
#include "fuzz_files.hh"

namespace vmfuzz {

class FailingInput {
 public:
  FailingInput(const uint8_t *data, size_t size)
      : fail_at_(size ? data[0] : 0), text_(size ? (const char *)data + 1 : "", size ? size - 1 : 0) {}

  const std::string &text() const { return text_; }
  // Arms the failure for the parse that follows.
  void Arm() {
    live_ = FcAllocLive();
    failures_ = FcAllocFailures();
    FcAllocFailAt(fail_at_);
  }
  // Ends it; true when an allocation of the parse failed.
  bool Disarm() {
    FcAllocFailAt(0);
    return FcAllocFailures() != failures_;
  }
  // Once everything the parse made is released: no block is left.
  void CheckNothingLeft() const { Check(FcAllocLive() == live_); }

 private:
  long fail_at_;
  std::string text_;
  long live_ = 0;
  long failures_ = 0;
};

}  // namespace vmfuzz

#endif
