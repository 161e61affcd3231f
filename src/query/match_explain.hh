// Why a match chose its face: the matcher reports each step of its work to
// an optional sink.  FcFontMatch runs the very same code with no sink, so
// an explanation always tells how the real answer came about.
//
// How to use it: fill an FcMatchTrace with a context pointer and the
// callbacks you care about (any may be null), then call FcFontMatchTraced
// instead of FcFontMatch.  For one request the calls arrive in this order:
//   refused                      (only when nothing is searched at all)
//   for each pass, in the order tried:
//     pass_skipped               (the pass does not apply), or
//     pass_begin, candidate..., pass_end
// The first pass whose pass_end names a winner decides and no later pass
// is reported.  style_read comes first when the request's style named
// its weight or slant.  The stand-in pass is reported once per stand-in
// family tried.  The PostScript pass reports name_read, then one pass per
// spelling tried (a catalogued family), or per stand-in family of a row
// (with `standard` set), all of kind kPassPostScript.  FcFontSortTraced
// reports its fallback family through `fallback` before the second match,
// whose steps follow as above.  FcFontListTraced reports through `listed`
// alone, once per face in listing order.
//
// Candidates: every face that passes the pass's family filter.  Within a
// family they come in catalogue order; a pass that accepts several
// families reports them family by family, so sort by `position` for the
// catalogue order.  The winner has the top score; among equal scores
// below 3 the nearer face wins (see FcMatchCandidate), then the first in
// catalogue order.  A score of 3 is perfect: the first such face in
// catalogue order wins and no later face can beat it.
//
// Everything handed to a callback is valid only during the call; entries
// belong to the catalogue.  The sink is called on the caller's thread
// only, from inside the traced call.
#ifndef VORMASK_MATCH_EXPLAIN_HH
#define VORMASK_MATCH_EXPLAIN_HH

#include <stdint.h>

#include "base/internal.hh"
#include "query/postscript_name.hh"
#include "vormask/fontconfig.h"

struct FcFontEntry;

enum FcMatchPassKind : int {
  kPassExactFamily,  // the entry's family equals the requested one
  kPassAlias,        // the entry's family is the generic family's alias
  kPassSubstring,    // the requested family occurs in the entry's family
  kPassStandIn,      // the entry's family stands in for the requested or the alias family
  kPassPostScript,   // the entry's family is the requested one read as a PostScript name
};

// Why nothing at all was searched.
enum FcMatchRefusal : int {
  kRefusedNotOutline,  // the request's "outline" is false
  kRefusedNotLoaded,   // the catalogue could not be loaded
  kRefusedNoMemory,    // no memory for the catalogue's match index
};

// Why a pass was not run.
enum FcPassSkip : int {
  kSkipNoFamily,    // the request has no "family"
  kSkipNoAlias,     // the family names no generic family (and no mono spacing)
  kSkipNoStandard,  // neither the family nor its alias has a row of stand-ins
  kSkipNoSpelling,  // no spelling of the PostScript reading is a family or has a row
};

// One keyword test on the style name: it passes when the style holds any
// of the keywords in `keywords` (want_any) or none of them (!want_any).
// `keywords` is a mask of kStyle… bits (catalogue/match_keys.hh);
// FcStyleKeywordName there spells each bit.
struct FcKeywordTest {
  uint32_t keywords;
  bool want_any;
};

struct FcMatchPassInfo {
  FcMatchPassKind kind;
  // The family the filter compares with: the requested family (exact,
  // substring), the alias (alias pass) or the stand-in family.
  const char *family;
  const char *second;    // alias pass: a second accepted spelling, or null
  const char *standard;  // stand-in pass: the name its row stands in for, else null
  FcKeywordTest weight;
  FcKeywordTest slant;
  // The weight and slant the tests and the tie-break look at: the
  // request's, or those its style or PostScript suffix named instead.
  int request_weight;
  int request_slant;
};

// Why a listing holds a face.
enum FcListReason : int {
  kListedByFamily,        // its family contains the requested one (or none was asked)
  kListedAlias,           // the first face of the generic family's alias; the walk ends
  kListedStandIn,         // the first face of the first catalogued stand-in, last
  kStandInListedAlready,  // that stand-in face was listed by family: not listed twice
};

struct FcMatchCandidate {
  const FcFontEntry *entry;
  uint32_t position;  // the entry's place in the catalogue, from 0
  bool weight_ok;
  bool slant_ok;
  int score;  // 2 * weight_ok + slant_ok
  // What breaks a tie of scores below 3, in this order: a face whose
  // slant is not that of the request (slanted or upright) is farther;
  // then the distance of the weight its style names from the request's.
  int style_weight;
  bool slant_far;
  int weight_distance;
};

struct FcMatchTrace {
  void *context;
  void (*refused)(void *context, FcMatchRefusal why);
  void (*pass_skipped)(void *context, FcMatchPassKind kind, FcPassSkip why);
  void (*pass_begin)(void *context, const FcMatchPassInfo &pass);
  void (*candidate)(void *context, const FcMatchCandidate &candidate);
  // `winner` is null when no face passed the family filter; `ties` counts
  // the candidates that reached `best_score` (the winner included).
  void (*pass_end)(void *context, const FcMatchPassInfo &pass, const FcFontEntry *winner,
                   int best_score, int ties);
  // The request's style named the weight or slant the passes use.
  void (*style_read)(void *context, const char *style, int weight, int slant);
  // The PostScript pass read the family so; `weight` and `slant` are what
  // its passes use.
  void (*name_read)(void *context, const FcPostScriptName &name, int weight, int slant);
  // Sorting only: the request matched nothing and `family` is tried next.
  void (*fallback)(void *context, const char *family);
  // Listing only: `entry` is listed (or, for kStandInListedAlready, not
  // listed again) for `why`; `standard` names the family a stand-in
  // stands in for, else null.
  void (*listed)(void *context, const FcFontEntry *entry, FcListReason why, const char *standard);
};

// FcFontMatch, reporting to `trace` (null: no reports).
FC_INTERNAL FcPattern *FcFontMatchTraced(FcPattern *pattern, FcResult *result,
                                         const FcMatchTrace *trace);

// FcFontSort, reporting both matches to `trace` (may be null).
FC_INTERNAL FcFontSet *FcFontSortTraced(FcPattern *pattern, FcResult *result,
                                        const FcMatchTrace *trace);

// FcFontList, reporting each listed face to `trace` (may be
// null).  Listing reports nothing but `listed`.
FC_INTERNAL FcFontSet *FcFontListTraced(FcPattern *pattern, const FcMatchTrace *trace);

#endif
