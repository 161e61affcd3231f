// Records what the matcher reports to an explain trace, and checks that
// the report tells a consistent story: the deciding pass's winner has the
// top score (below 3, the nearest such candidate; then the first in
// catalogue order), and nothing is reported after the deciding pass.
#ifndef VORMASK_TEST_MATCH_RECORDER_HH
#define VORMASK_TEST_MATCH_RECORDER_HH

#include <string>
#include <vector>

#include "query/match_explain.hh"

namespace vmtest {

struct RecordedPass {
  FcMatchPassInfo info;
  std::string family;  // copied: the info's strings live only in the call
  std::vector<FcMatchCandidate> candidates;
  const FcFontEntry *winner = nullptr;
  int best_score = -1;
  int ties = 0;
  bool ended = false;
};

class MatchRecorder {
 public:
  MatchRecorder();
  const FcMatchTrace *trace() const { return &trace_; }

  std::vector<RecordedPass> passes;
  std::vector<FcMatchPassKind> skipped;
  std::vector<FcMatchRefusal> refusals;
  std::vector<std::string> fallbacks;
  struct Listed {
    const FcFontEntry *entry;
    FcListReason why;
    std::string standard;
  };
  std::vector<Listed> listed;
  // The reports in order, one word each: "kind:family" for a pass run
  // ("*" after it when it named a winner), "-kind" for a pass skipped,
  // "refused:outline" or "refused:load", "fallback:family".
  std::string story;

  // The winner of the last pass that named one, or null.
  const FcFontEntry *Winner() const;
  // An empty string when the report is consistent, else what is wrong.
  std::string Inconsistency() const;

 private:
  FcMatchTrace trace_ = {};
};

}  // namespace vmtest

#endif
