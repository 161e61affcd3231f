// Why a match, sort or listing gave its faces, told from the matcher's own
// trace: the calls run the library's matching code with a sink attached,
// so the explanation cannot drift from the answer.
#ifndef VORMASK_TOOL_MATCH_EXPLANATION_HH
#define VORMASK_TOOL_MATCH_EXPLANATION_HH

#include <string>
#include <vector>

#include <jansson.h>

#include "tool_output.hh"
#include "vormask/fontconfig.h"

struct ExplainedCandidate {
  FaceFields face;
  unsigned position = 0;  // in the catalogue, from 0
  bool weight_ok = false, slant_ok = false;
  int score = 0;
  int style_weight = 80;  // the weight its style names
  bool slant_far = false;  // upright for a slanted request, or slanted for an upright one
  int weight_distance = 0;
};

struct ExplainedPass {
  std::string kind;      // "exact family", "alias", "substring", "stand-in"
  std::string skipped;   // why the pass did not run, or empty
  std::string family;    // what the family filter compared with
  std::string second;    // the alias's other accepted spelling, or empty
  std::string standard;  // the standard family a stand-in stands in for
  std::string weight_test, slant_test;
  std::vector<ExplainedCandidate> candidates;
  int winner = -1;  // index into candidates, or -1
  int best_score = 0, ties = 0;
  int request_weight = 0, request_slant = 0;  // what the tests and the tie-break used
  std::string note;  // a step before this pass: the request's style or PostScript reading
};

struct ExplainedListing {
  FaceFields face;
  std::string why;
  bool in_set = true;  // false for a stand-in not listed twice
};

// One explained request.  Ownership: plain values; not shared.
struct Explanation {
  std::string refused;   // why nothing was searched, or empty
  std::string fallback;  // sorting: the family tried after a miss
  size_t fallback_at = 0;  // the passes before it belong to the first match
  std::vector<ExplainedPass> passes;
  std::vector<ExplainedListing> listed;
};

// The three calls, each run with a trace.  The library must be started;
// every face is named through FcConfigGetFonts.  The answers are the
// calls' own, to be released by the caller.
FcPattern *ExplainMatch(FcPattern *request, Explanation *out);
FcFontSet *ExplainSort(FcPattern *request, Explanation *out);
FcFontSet *ExplainList(FcPattern *request, Explanation *out);

// The explanation as text on stdout, or as JSON.
void PrintExplanation(const Explanation &explanation);
json_t *ExplanationJson(const Explanation &explanation);

#endif
