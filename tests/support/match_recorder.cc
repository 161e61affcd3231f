/*
 * Turns the matcher's trace callbacks into plain records and then judges them. The constructor
 * fills the callback table with lambdas that find their recorder through the context pointer. A
 * pass is added by pass_begin, filled by candidate and closed by pass_end, so these must be called
 * in that order. Inconsistency afterwards recomputes scores, ties and winner from the recorded
 * candidates and compares them with what pass_end was given.
 */
#include "support/match_recorder.hh"

namespace vmtest {
namespace {

MatchRecorder &recorder(void *context) { return *static_cast<MatchRecorder *>(context); }

// The kind is the index, so the names must stay in the order of the enum's values and cover each
// of them.
const char *kind_name(FcMatchPassKind kind) {
  static const char *const kNames[] = {"exact", "alias", "substring", "stand-in", "postscript"};
  return kNames[kind];
}

void tell(void *context, const std::string &word) {
  std::string &story = recorder(context).story;
  story += (story.empty() ? "" : " ") + word;
}

// `a` wins over `b` of the same score.
bool nearer(const FcMatchCandidate &a, const FcMatchCandidate &b) {
  // A score of 3 means both tests passed, so only the position is left to decide. Below 3 the
  // slant is compared first and the weight distance second.
  if (a.score < 3 && a.slant_far != b.slant_far) return !a.slant_far;
  if (a.score < 3 && a.weight_distance != b.weight_distance)
    return a.weight_distance < b.weight_distance;
  return a.position < b.position;
}

// The consistency of one ended pass with its candidates.
std::string check_pass(const RecordedPass &pass) {
  const FcMatchCandidate *first_best = nullptr;
  int best = -1, ties = 0;
  for (const FcMatchCandidate &c : pass.candidates) {
    // Weight counts double: weight alone gives 2, slant alone 1, both 3.
    if (c.score != 2 * c.weight_ok + c.slant_ok) return "a score disagrees with its tests";
    // A higher score restarts the count. Scores 1, 2, 2 end with best 2 and ties 2, so a lone top
    // candidate counts as one tie.
    if (c.score > best) {
      best = c.score;
      ties = 0;
      first_best = nullptr;
    }
    if (c.score == best) {
      ties++;
      if (!first_best || nearer(c, *first_best)) first_best = &c;
    }
  }
  // A pass without candidates must have reported -1, no ties and a null winner.
  if (pass.best_score != best) return "the best score is not the candidates' best";
  if (pass.ties != ties) return "the tie count is wrong";
  if ((first_best ? first_best->entry : nullptr) != pass.winner)
    return "the winner is not the nearest candidate with the top score";
  return "";
}

}  // namespace

MatchRecorder::MatchRecorder() {
  // The callbacks get this address back, so the recorder must not move while its trace is in use.
  trace_.context = this;
  trace_.refused = [](void *context, FcMatchRefusal why) {
    recorder(context).refusals.push_back(why);
    tell(context, why == kRefusedNotOutline ? "refused:outline" : "refused:load");
  };
  trace_.pass_skipped = [](void *context, FcMatchPassKind kind, FcPassSkip) {
    recorder(context).skipped.push_back(kind);
    tell(context, std::string("-") + kind_name(kind));
  };
  trace_.pass_begin = [](void *context, const FcMatchPassInfo &info) {
    RecordedPass pass;
    pass.info = info;
    pass.family = info.family ? info.family : "";
    recorder(context).passes.push_back(pass);
    tell(context, std::string(kind_name(info.kind)) + ":" + pass.family);
  };
  trace_.candidate = [](void *context, const FcMatchCandidate &candidate) {
    recorder(context).passes.back().candidates.push_back(candidate);
  };
  trace_.pass_end = [](void *context, const FcMatchPassInfo &, const FcFontEntry *winner,
                       int best_score, int ties) {
    RecordedPass &pass = recorder(context).passes.back();
    pass.winner = winner;
    pass.best_score = best_score;
    pass.ties = ties;
    pass.ended = true;
    // Added without a space, so that the star joins the word from pass_begin.
    if (winner) recorder(context).story += "*";
  };
  trace_.fallback = [](void *context, const char *family) {
    recorder(context).fallbacks.push_back(family);
    tell(context, std::string("fallback:") + family);
  };
  trace_.listed = [](void *context, const FcFontEntry *entry, FcListReason why,
                     const char *standard) {
    recorder(context).listed.push_back({entry, why, standard ? standard : ""});
  };
}

const FcFontEntry *MatchRecorder::Winner() const {
  for (auto p = passes.rbegin(); p != passes.rend(); ++p)
    if (p->winner) return p->winner;
  return nullptr;
}

std::string MatchRecorder::Inconsistency() const {
  for (size_t i = 0; i < passes.size(); i++) {
    const RecordedPass &pass = passes[i];
    if (!pass.ended) return "a pass began and never ended";
    std::string wrong = check_pass(pass);
    if (!wrong.empty()) return pass.family + ": " + wrong;
    // A winner decides the match; a sort may only go on with its fallback.
    if (pass.winner && i + 1 != passes.size()) return "a pass was reported after the winner";
  }
  return "";
}

}  // namespace vmtest
