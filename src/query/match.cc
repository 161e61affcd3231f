// Choosing one catalogued face for a request: passes over the catalogue's
// match index (exact family, generic family alias, the families that stand
// in for the requested or the alias family, the family read as a
// PostScript name, family substring), each ranking the faces it accepts by
// keywords in their style names.  The first pass that accepts any face
// decides.
#include "query/match.hh"

#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "pattern/pattern.hh"
#include "query/family_aliases.hh"
#include "query/match_explain.hh"
#include "query/postscript_name.hh"
#include "vormask/fontconfig.h"

namespace {

struct PassTests {
  FcKeywordTest weight;
  FcKeywordTest slant;
};

FcKeywordTest exact_weight_test(int weight) {
  if (weight > FC_WEIGHT_MEDIUM) return {kStyleHeavyWords, true};
  if (weight >= FC_WEIGHT_BOOK) return {kStyleWeightWords, false};
  return {kStyleLightWords, true};
}

// The alias, substring and stand-in passes look at "BOLD" only.
FcKeywordTest bold_weight_test(int weight) { return {kStyleBold, weight > FC_WEIGHT_MEDIUM}; }

FcKeywordTest slant_test(int slant) {
  if (slant > FC_SLANT_ITALIC) return {kStyleSlantWords, true};
  if (slant >= 1) return {kStyleItalic, true};
  return {kStyleSlantWords, false};
}

inline bool passes(uint32_t flags, FcKeywordTest test) {
  return ((flags & test.keywords) != 0) == test.want_any;
}

// What one request asks of every pass, prepared once.  `weight` and
// `slant` are the request's own, or what its style or its PostScript
// suffix named in their place.
struct Request {
  const FcMatchIndex *index;
  const FcPattern *pattern;
  const char *family_text;
  bool has_family;
  FcFamilyKey family;
  int weight;
  int slant;
  PassTests exact_tests;
  PassTests bold_tests;
};

void set_tests(Request *r) {
  const FcKeywordTest slant = slant_test(r->slant);
  r->exact_tests = {exact_weight_test(r->weight), slant};
  r->bold_tests = {bold_weight_test(r->weight), slant};
}

// A weight or slant a request leaves as it comes from FcPatternCreate or
// FcDefaultSubstitute may be named by its style instead.
bool weight_is_default(int weight) { return weight == 0 || weight == FC_WEIGHT_MEDIUM; }

void name_style(Request *r, int weight, int slant) {
  if (weight >= 0 && weight_is_default(r->weight)) r->weight = weight;
  if (slant >= 0 && r->slant == FC_SLANT_ROMAN) r->slant = slant;
}

int slant_named_by(uint32_t flags) {
  if (flags & kStyleItalic) return FC_SLANT_ITALIC;
  if (flags & kStyleOblique) return FC_SLANT_OBLIQUE;
  return -1;
}

void read_request_style(Request *r, const FcMatchTrace *trace) {
  const char *style = (const char *)r->pattern->style;
  if (!style) return;
  FcMatchKeys keys;
  FcMatchKeysInit(&keys, "", style);
  const int weight = r->weight, slant = r->slant;
  name_style(r, FcStyleNamedWeight(style), slant_named_by(keys.style_flags));
  if (trace && trace->style_read && (weight != r->weight || slant != r->slant))
    trace->style_read(trace->context, style, r->weight, r->slant);
}

void prepare(Request *r, const FcMatchIndex *index, const FcPattern *pattern,
             const FcMatchTrace *trace) {
  r->index = index;
  r->pattern = pattern;
  r->family_text = (const char *)pattern->family;
  r->has_family = pattern->family != nullptr;
  if (r->has_family) FcFamilyKeyInit(&r->family, r->family_text);
  r->weight = pattern->weight;
  r->slant = pattern->slant;
  read_request_style(r, trace);
  set_tests(r);
}

FcMatchPassInfo pass_info(FcMatchPassKind kind, const char *family, const PassTests &tests,
                          const Request &r) {
  return FcMatchPassInfo{kind, family, nullptr, nullptr, tests.weight, tests.slant,
                         r.weight,    r.slant};
}

void skip(const FcMatchTrace *trace, FcMatchPassKind kind, FcPassSkip why) {
  if (trace && trace->pass_skipped) trace->pass_skipped(trace->context, kind, why);
}

// How far a face is from the request where the tests cannot tell: its
// slant first (a slanted face is nearer to a slanted request than an
// upright one, whether italic or oblique), then the weight its style
// names.  Smaller is nearer.
struct Nearness {
  int slant;
  int weight;
};

// Any weight beyond the scale's ends orders the faces as the end does; the
// bound keeps the distance of a request's extreme weight from overflowing.
constexpr int kWeightBound = 1000;

Nearness nearness_of(const FcMatchIndex &index, uint32_t position, int weight, int slant) {
  const bool face_slanted = (index.styles[position] & kStyleSlantWords) != 0;
  if (weight > kWeightBound) weight = kWeightBound;
  if (weight < -kWeightBound) weight = -kWeightBound;
  const int distance = (int)index.weights[position] - weight;
  return {face_slanted != (slant > 0), distance < 0 ? -distance : distance};
}

// How the faces of one pass fare.  The winner has the top score; among
// equal scores below 3 the nearest face; then the first in catalogue
// order.  A face with the perfect score 3 ends the walk: the first such
// face in catalogue order wins.
struct Ranking {
  const FcMatchIndex &index;
  const FcMatchPassInfo &info;
  const FcMatchTrace *trace;
  uint32_t winner;  // catalogue position
  int best;
  Nearness near;
  int ties;
};

bool beats(const Ranking &r, int score, Nearness near, uint32_t position) {
  if (score != r.best) return score > r.best;
  if (score < 3) {
    if (near.slant != r.near.slant) return near.slant < r.near.slant;
    if (near.weight != r.near.weight) return near.weight < r.near.weight;
  }
  return position < r.winner;
}

void rank_family(Ranking *r, const FcIndexedFamily &family) {
  const uint32_t *members = r->index.members + family.first;
  // A perfect winner can only be beaten by an earlier face.
  if (!r->trace && r->best == 3 && members[0] > r->winner) return;
  for (uint32_t i = 0; i < family.count; i++) {
    const uint32_t position = members[i];
    const uint32_t flags = r->index.styles[position];
    const bool weight_ok = passes(flags, r->info.weight);
    const bool slant_ok = passes(flags, r->info.slant);
    const int score = 2 * weight_ok + slant_ok;
    const Nearness near =
        nearness_of(r->index, position, r->info.request_weight, r->info.request_slant);
    if (r->trace && r->trace->candidate)
      r->trace->candidate(r->trace->context,
                          FcMatchCandidate{r->index.entries[position], position, weight_ok,
                                           slant_ok, score, r->index.weights[position],
                                           near.slant != 0, near.weight});
    if (score == r->best) r->ties++;
    if (beats(*r, score, near, position)) {
      if (score != r->best) r->ties = 1;
      r->best = score;
      r->winner = position;
      r->near = near;
    }
    // The family's later faces come later in the catalogue: none can win.
    if (score == 3 && !r->trace) return;
  }
}

// Ranks the faces of every family `each_family` hands to its visitor.
template <typename Families>
FcFontEntry *run_pass(const FcMatchIndex &index, const FcMatchPassInfo &info,
                      const FcMatchTrace *trace, const Families &each_family) {
  if (trace && trace->pass_begin) trace->pass_begin(trace->context, info);
  Ranking r{index, info, trace, 0, -1, {0, 0}, 0};
  each_family([&](const FcIndexedFamily &family) { rank_family(&r, family); });
  FcFontEntry *winner = r.best >= 0 ? index.entries[r.winner] : nullptr;
  if (trace && trace->pass_end) trace->pass_end(trace->context, info, winner, r.best, r.ties);
  return winner;
}

// The family number `found` (none when negative), for run_pass.
auto family_number(const FcMatchIndex &index, int32_t found) {
  return [&index, found](auto visit) {
    if (found >= 0) visit(index.families[found]);
  };
}

// The family equal to `key`, for run_pass.
auto family_named(const FcMatchIndex &index, const FcFamilyKey &key) {
  return family_number(index, FcMatchIndexFind(index, key));
}

constexpr FcUpperName kNoName = {"", 0};
constexpr FcUpperName kCourier = FcUpper("COURIER");

constexpr FcAliasRow kAliasRows[kAliasRowCount] = {
    {{FcUpper("MONOSPACE")}, 1, kCourier, kNoName, "Courier"},
    {{FcUpper("SWISS"), FcUpper("HELV"), FcUpper("SANS-SERIF"), FcUpper("SANS")},
     4,
     FcUpper("HELVETICA"),
     kNoName,
     "Helvetica"},
    {{FcUpper("SERIF"), FcUpper("TMS RMN"), FcUpper("TIMES NEW ROMAN")},
     3,
     FcUpper("TIMES NEW ROMAN"),
     FcUpper("TIMES NEW ROMAN "),
     "Times New Roman"},
    {{FcUpper("OPENSYMBOL")}, 1, FcUpper("SYMBOL SET"), kNoName, "Symbol Set"},
    {{FcUpper("ZAPFDINGBATS"), FcUpper("ZAPF DINGBATS")},
     2,
     FcUpper("DEJAVU SANS"),
     kNoName,
     "DejaVu Sans"},
};

// The alias for a request, or null when it names no generic family.  A
// monospaced request wins over its family.
const FcAliasRow *choose_alias(const Request &r) {
  if (r.pattern->spacing == FC_MONO) return &kMonospaceAlias;
  if (!r.has_family) return nullptr;
  return FcAliasRowOf(r.family, kAliasRowCount);
}

FcFontEntry *exact_pass(const Request &r, const FcMatchTrace *trace) {
  if (!r.has_family) {
    skip(trace, kPassExactFamily, kSkipNoFamily);
    return nullptr;
  }
  return run_pass(*r.index, pass_info(kPassExactFamily, r.family_text, r.exact_tests, r), trace,
                  family_named(*r.index, r.family));
}

FcFontEntry *alias_pass(const Request &r, const FcAliasRow *row, const FcMatchTrace *trace) {
  if (!row) {
    skip(trace, kPassAlias, kSkipNoAlias);
    return nullptr;
  }
  FcMatchPassInfo info = pass_info(kPassAlias, row->spelling, r.bold_tests, r);
  FcFamilyKey alias, second;
  FcFamilyKeyInit(&alias, row->alias.text);
  FcFamilyKeyInit(&second, row->second.text);
  if (row->second.length) info.second = row->second.text;
  return run_pass(*r.index, info, trace, [&](auto visit) {
    family_named(*r.index, alias)(visit);
    if (row->second.length) family_named(*r.index, second)(visit);
  });
}

FcFontEntry *substring_pass(const Request &r, const FcMatchTrace *trace) {
  if (!r.has_family) {
    skip(trace, kPassSubstring, kSkipNoFamily);
    return nullptr;
  }
  const FcMatchIndex &index = *r.index;
  const uint64_t pairs = FcPairMask(r.family.upper, r.family.length);
  return run_pass(index, pass_info(kPassSubstring, r.family_text, r.bold_tests, r), trace,
                  [&](auto visit) {
                    if (!r.family.usable) return;
                    for (uint32_t f = 0; f < index.family_count; f++)
                      if (FcMatchIndexFamilyContains(index, f, r.family, pairs))
                        visit(index.families[f]);
                  });
}

// The alias row's families in turn, each as the alias pass would search
// it, until one yields a face.  `name` is the row's name that was asked;
// `kind` the step that asks, for the trace.
FcFontEntry *row_pass(const Request &r, const FcFamilyAliasRow &row, const char *name,
                      FcMatchPassKind kind, const FcMatchTrace *trace) {
  for (int i = 0; const char *family = FcFamilyAliasAt(row, i); i++) {
    FcFamilyKey key;
    FcFamilyKeyInit(&key, family);
    FcMatchPassInfo info = pass_info(kind, family, r.bold_tests, r);
    info.standard = name;
    if (FcFontEntry *e = run_pass(*r.index, info, trace, family_named(*r.index, key))) return e;
  }
  return nullptr;
}

// The row of the requested family, else of its generic alias.
const FcFamilyAliasRow *row_for(const Request &r, const FcAliasRow *alias, const char **name) {
  const FcFamilyAliasRow *row = nullptr;
  if (r.has_family && r.family.usable)
    row = FcFamilyAliasRowOf(r.family.upper, r.family.length, kSpeltExactly, name);
  if (!row && alias)
    row = FcFamilyAliasRowOf(alias->spelling, alias->alias.length, kSpeltExactly, name);
  return row;
}

// `row` is set to the row walked, or null.
FcFontEntry *stand_in_pass(const Request &r, const FcAliasRow *alias,
                           const FcFamilyAliasRow **row, const FcMatchTrace *trace) {
  const char *name = nullptr;
  *row = row_for(r, alias, &name);
  if (!*row) {
    skip(trace, kPassStandIn, kSkipNoStandard);
    return nullptr;
  }
  return row_pass(r, **row, name, kPassStandIn, trace);
}

// What the PostScript step reads and has tried.
struct Reading {
  Request request;
  const FcFamilyAliasRow *walked;  // the stand-in step's row, not walked again
  bool known;                      // a spelling named a family or a new row
};

// One spelling of a PostScript family part: a catalogued family first,
// then an alias row, compared without case, blanks, hyphens, underscores.
FcFontEntry *postscript_spelling(Reading *reading, const char *family, size_t length,
                                 const FcMatchTrace *trace) {
  const Request &r = reading->request;
  const FcMatchIndex &index = *r.index;
  const int32_t found = FcMatchIndexFindSqueezed(index, family, length);
  if (found >= 0) {
    reading->known = true;
    char spelt[kMatchKeyFamilySize];
    const uint32_t n = index.families[found].length;
    memcpy(spelt, index.entries[index.members[index.families[found].first]]->family, n);
    spelt[n] = 0;
    return run_pass(index, pass_info(kPassPostScript, spelt, r.exact_tests, r), trace,
                    family_number(index, found));
  }
  const char *name = nullptr;
  const FcFamilyAliasRow *row = FcFamilyAliasRowOf(family, length, kSpeltSqueezed, &name);
  if (!row || row == reading->walked) return nullptr;
  reading->known = true;
  return row_pass(r, *row, name, kPassPostScript, trace);
}

FcFontEntry *postscript_pass(const Request &r, const FcFamilyAliasRow *walked,
                             const FcMatchTrace *trace) {
  if (!r.has_family || !r.family.usable) {
    skip(trace, kPassPostScript, kSkipNoFamily);
    return nullptr;
  }
  const FcPostScriptName name = FcPostScriptNameRead(r.family_text, r.family.length);
  Reading reading{r, walked, false};
  name_style(&reading.request, name.weight, name.slant);
  set_tests(&reading.request);
  if (trace && trace->name_read)
    trace->name_read(trace->context, name, reading.request.weight, reading.request.slant);
  if (FcFontEntry *e = postscript_spelling(&reading, name.family, name.length, trace)) return e;
  if (name.plain_length != name.length)
    if (FcFontEntry *e = postscript_spelling(&reading, name.family, name.plain_length, trace))
      return e;
  if (!reading.known) skip(trace, kPassPostScript, kSkipNoSpelling);
  return nullptr;
}

FcFontEntry *run_passes(const FcMatchIndex *index, const FcPattern *pattern,
                        const FcMatchTrace *trace) {
  Request r;
  prepare(&r, index, pattern, trace);
  const FcAliasRow *alias = choose_alias(r);
  if (FcFontEntry *e = exact_pass(r, trace)) return e;
  if (FcFontEntry *e = alias_pass(r, alias, trace)) return e;
  const FcFamilyAliasRow *walked = nullptr;
  if (FcFontEntry *e = stand_in_pass(r, alias, &walked, trace)) return e;
  if (FcFontEntry *e = postscript_pass(r, walked, trace)) return e;
  return substring_pass(r, trace);
}

FcChar8 *copy_text(const char *text, size_t length) {
  FcChar8 *copy = (FcChar8 *)FcAlloc(length + 1);
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// The family the answer reports: the entry's, or the earlier name of a
// renamed family that the request asked for, which some programs compare
// the answer with.
FcChar8 *answer_family(const FcPattern *request, const FcFontEntry *entry) {
  char family[kMatchKeyFamilySize];
  const size_t length = entry->keys.family_length;
  memcpy(family, entry->family, length);
  family[length] = 0;
  const char *asked = (const char *)request->family;
  const char *earlier = asked ? FcFamilyEarlierName(asked, strlen(asked), family) : nullptr;
  return earlier ? copy_text(earlier, strlen(earlier)) : copy_text(family, length);
}

// The caller's pattern for a chosen entry.  A family copy that cannot be
// made is left unset: the link still answers "family".
FcPattern *build_result(const FcPattern *request, FcFontEntry *entry) {
  FcPattern *result = FcPatternCreate();
  if (!result) return nullptr;
  const uint32_t flags = entry->keys.style_flags;
  result->family = answer_family(request, entry);
  result->weight = (flags & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  result->slant = (flags & kStyleItalic)    ? FC_SLANT_ITALIC
                  : (flags & kStyleOblique) ? FC_SLANT_OBLIQUE
                                            : FC_SLANT_ROMAN;
  result->spacing = request->spacing;
  result->pixel_size = request->pixel_size;
  FcPatternLinkEntry(result, FcState().catalogue, entry);
  return result;
}

void refuse(const FcMatchTrace *trace, FcMatchRefusal why) {
  if (trace && trace->refused) trace->refused(trace->context, why);
}

}  // namespace

constexpr FcAliasRow kMonospaceAlias = {{}, 0, kCourier, kNoName, "Courier"};

bool FcLibraryStarted() { return FcConfigGetCurrent() || FcInitBringUptoDate(); }

const FcAliasRow *FcAliasRowOf(const FcFamilyKey &family, int rows) {
  for (int r = 0; r < rows && r < kAliasRowCount; r++)
    for (int i = 0; i < kAliasRows[r].request_count; i++)
      if (FcRequestFamilyIs(family, kAliasRows[r].requests[i])) return &kAliasRows[r];
  return nullptr;
}

FcPattern *FcFontMatchTraced(FcPattern *pattern, FcResult *result, const FcMatchTrace *trace) {
  if (!pattern) return nullptr;
  FcPattern *found = nullptr;
  const FcMatchIndex *index = nullptr;
  if (!FcLibraryStarted()) {
    refuse(trace, kRefusedNotLoaded);
  } else if (pattern->outline == FcFalse) {
    refuse(trace, kRefusedNotOutline);
  } else if (!(index = FcCurrentMatchIndex())) {
    refuse(trace, kRefusedNoMemory);
  } else if (FcFontEntry *entry = run_passes(index, pattern, trace)) {
    found = build_result(pattern, entry);
  }
  if (result) *result = found ? FcResultMatch : FcResultNoMatch;
  return found;
}

FcPattern *FcFontMatch(FcConfig *, FcPattern *pattern, FcResult *result) {
  return FcFontMatchTraced(pattern, result, nullptr);
}
