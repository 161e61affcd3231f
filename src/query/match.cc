// Choosing one catalogued face for a request: passes over the catalogue's
// match index (exact family, generic family alias, family substring, then
// the platform's stand-ins for a standard family), each ranking the faces
// it accepts by keywords in their style names.  The first pass that
// accepts any face decides.
#include "query/match.hh"

#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "pattern/pattern.hh"
#include "platform/standin_families.hh"
#include "query/match_explain.hh"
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

// What one request asks of every pass, prepared once.
struct Request {
  const FcMatchIndex *index;
  const FcPattern *pattern;
  bool has_family;
  FcFamilyKey family;
  PassTests exact_tests;
  PassTests bold_tests;
};

void prepare(Request *r, const FcMatchIndex *index, const FcPattern *pattern) {
  r->index = index;
  r->pattern = pattern;
  r->has_family = pattern->family != nullptr;
  if (r->has_family) FcFamilyKeyInit(&r->family, (const char *)pattern->family);
  const FcKeywordTest slant = slant_test(pattern->slant);
  r->exact_tests = {exact_weight_test(pattern->weight), slant};
  r->bold_tests = {bold_weight_test(pattern->weight), slant};
}

FcMatchPassInfo pass_info(FcMatchPassKind kind, const char *family, const PassTests &tests) {
  return FcMatchPassInfo{kind, family, nullptr, nullptr, tests.weight, tests.slant};
}

void skip(const FcMatchTrace *trace, FcMatchPassKind kind, FcPassSkip why) {
  if (trace && trace->pass_skipped) trace->pass_skipped(trace->context, kind, why);
}

// How the faces of one pass fare.  Faces are ranked family by family;
// the winner is the first face in catalogue order with the top score.
struct Ranking {
  const FcMatchIndex &index;
  const FcMatchPassInfo &info;
  const FcMatchTrace *trace;
  uint32_t winner;  // catalogue position
  int best;
  int ties;
};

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
    if (r->trace && r->trace->candidate)
      r->trace->candidate(r->trace->context, FcMatchCandidate{r->index.entries[position], position,
                                                              weight_ok, slant_ok, score});
    if (score > r->best) {
      r->best = score;
      r->winner = position;
      r->ties = 1;
    } else if (score == r->best) {
      r->ties++;
      if (position < r->winner) r->winner = position;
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
  Ranking r{index, info, trace, 0, -1, 0};
  each_family([&](const FcIndexedFamily &family) { rank_family(&r, family); });
  FcFontEntry *winner = r.best >= 0 ? index.entries[r.winner] : nullptr;
  if (trace && trace->pass_end) trace->pass_end(trace->context, info, winner, r.best, r.ties);
  return winner;
}

// The family equal to `key`, for run_pass.
auto family_named(const FcMatchIndex &index, const FcFamilyKey &key) {
  return [&index, &key](auto visit) {
    const int32_t found = FcMatchIndexFind(index, key);
    if (found >= 0) visit(index.families[found]);
  };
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
  return run_pass(*r.index,
                  pass_info(kPassExactFamily, (const char *)r.pattern->family, r.exact_tests),
                  trace, family_named(*r.index, r.family));
}

FcFontEntry *alias_pass(const Request &r, const FcAliasRow *row, const FcMatchTrace *trace) {
  if (!row) {
    skip(trace, kPassAlias, kSkipNoAlias);
    return nullptr;
  }
  FcMatchPassInfo info = pass_info(kPassAlias, row->spelling, r.bold_tests);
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
  return run_pass(index, pass_info(kPassSubstring, (const char *)r.pattern->family, r.bold_tests),
                  trace, [&](auto visit) {
                    if (!r.family.usable) return;
                    for (uint32_t f = 0; f < index.family_count; f++)
                      if (FcMatchIndexFamilyContains(index, f, r.family, pairs))
                        visit(index.families[f]);
                  });
}

// The standard family the rules looked for: the alias when it is one,
// else the requested family itself.
const FcStandIns *stand_ins_for(const Request &r, const FcAliasRow *row) {
  const FcStandIns *found = nullptr;
  if (row) found = FcStandInsOf(row->alias.text, row->alias.length);
  if (!found && r.has_family && r.family.usable)
    found = FcStandInsOf(r.family.upper, r.family.length);
  return found;
}

// The alias pass again, once per stand-in family, until one yields a face.
FcFontEntry *stand_in_pass(const Request &r, const FcAliasRow *row, const FcMatchTrace *trace) {
  const FcStandIns *stand_ins = stand_ins_for(r, row);
  if (!stand_ins) {
    skip(trace, kPassStandIn, kSkipNoStandard);
    return nullptr;
  }
  for (int i = 0; i < stand_ins->count; i++) {
    FcFamilyKey key;
    FcFamilyKeyInit(&key, stand_ins->families[i]);
    FcMatchPassInfo info = pass_info(kPassStandIn, stand_ins->families[i], r.bold_tests);
    info.standard = stand_ins->standard;
    if (FcFontEntry *e = run_pass(*r.index, info, trace, family_named(*r.index, key))) return e;
  }
  return nullptr;
}

FcFontEntry *run_passes(const FcMatchIndex *index, const FcPattern *pattern,
                        const FcMatchTrace *trace) {
  Request r;
  prepare(&r, index, pattern);
  const FcAliasRow *row = choose_alias(r);
  if (FcFontEntry *e = exact_pass(r, trace)) return e;
  if (FcFontEntry *e = alias_pass(r, row, trace)) return e;
  if (FcFontEntry *e = substring_pass(r, trace)) return e;
  return stand_in_pass(r, row, trace);
}

FcChar8 *copy_family(const FcFontEntry *entry) {
  const size_t length = entry->keys.family_length;
  FcChar8 *copy = (FcChar8 *)FcAlloc(length + 1);
  if (!copy) return nullptr;
  memcpy(copy, entry->family, length);
  copy[length] = 0;
  return copy;
}

// The caller's pattern for a chosen entry.  A family copy that cannot be
// made is left unset: the link still answers "family".
FcPattern *build_result(const FcPattern *request, FcFontEntry *entry) {
  FcPattern *result = FcPatternCreate();
  if (!result) return nullptr;
  const uint32_t flags = entry->keys.style_flags;
  result->family = copy_family(entry);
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
