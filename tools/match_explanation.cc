/*
 * Records how a font query reached its answer and shows the record as text or JSON. Each Explain
 * function makes a Collector, hands its callbacks to the traced query, and the callbacks fill the
 * Explanation as reports arrive. They depend on the order of those reports: a note waits for the
 * next pass, a begin opens a pass, and candidates and the end go to the last pass opened.
 * PrintExplanation and ExplanationJson only read the finished record.
 */
#include "match_explanation.hh"

#include <ctype.h>
#include <stdio.h>

#include "catalogue/match_keys.hh"
#include "query/match_explain.hh"

namespace {

// The result is both the heading in the text and the value of "pass" in the JSON, so a change of
// wording reaches programs that read the output. A kind outside the list gives "?".
const char *pass_name(FcMatchPassKind kind) {
  switch (kind) {
    case kPassExactFamily: return "exact family";
    case kPassAlias: return "alias";
    case kPassSubstring: return "substring";
    case kPassStandIn: return "stand-in";
    case kPassPostScript: return "PostScript name";
  }
  return "?";
}

// Must not return an empty text: print_pass and pass_json recognise a skipped pass by its reason
// being non-empty.
const char *skip_reason(FcPassSkip why) {
  switch (why) {
    case kSkipNoFamily: return "the request names no family";
    case kSkipNoAlias: return "the family is no generic family, and the request is not monospaced";
    case kSkipNoStandard: return "neither the family nor its alias has a row of stand-ins";
    case kSkipNoSpelling: return "read as a PostScript name, it is no catalogued family and has no row of stand-ins";
  }
  return "?";
}

const char *list_reason(FcListReason why) {
  switch (why) {
    case kListedByFamily: return "its family contains the requested one";
    case kListedAlias: return "first face of the generic family's alias; the listing ends here";
    case kListedStandIn: return "first face of the first catalogued stand-in";
    case kStandInListedAlready: return "the first face of the first catalogued stand-in, listed already by its family";
  }
  return "?";
}

// "bold, heavy or black" / "none of bold, heavy, black".
std::string keyword_test(const FcKeywordTest &test) {
  std::vector<std::string> words;
  // Walks all 32 bits; shifting the top bit out leaves 0, which ends the loop. The words therefore
  // come out in bit order, lowest first.
  for (uint32_t bit = 1; bit; bit <<= 1) {
    if (!(test.keywords & bit)) continue;
    std::string word = FcStyleKeywordName(bit) ? FcStyleKeywordName(bit) : "?";
    for (char &c : word) c = (char)tolower((unsigned char)c);
    words.push_back(word);
  }
  // With no keywords the two kinds of test are opposites: having any of none can never hold,
  // having none of none holds for every style.
  if (words.empty()) return test.want_any ? "a keyword of none (never passes)" : "any style";
  std::string list;
  for (size_t i = 0; i < words.size(); i++)
    list += (i == 0 ? "" : i + 1 == words.size() && test.want_any ? " or " : ", ") + words[i];
  return test.want_any ? "style has " + list : "style has none of " + list;
}

// Gathers the trace's reports into an Explanation.
struct Collector {
  Explanation *out;
  FcFontSet *all;  // every face, in catalogue order
  // on_candidate keeps this in step with the pass's candidates, and on_listed with out->listed, so
  // that an index in one is the same index in the other. Both on_end and name_listed depend on
  // that.
  std::vector<const FcFontEntry *> entries;  // the current pass's candidates
  FcMatchTrace trace;
  std::string note;  // for the next pass reported

  // A position outside the set, or a missing set, gives blank fields, so the candidate still gets
  // its row in the report.
  FaceFields face_at(unsigned position) const {
    if (!all || position >= (unsigned)all->nfont || !all->fonts[position]) return FaceFields();
    return FaceFieldsOf(all->fonts[position]);
  }
};

// Valid only because each Explain function sets the trace's context to its own Collector before
// the query runs.
Collector &collector(void *context) { return *(Collector *)context; }

// A non-empty reason is what marks the query as refused in both outputs.
const char *refusal_reason(FcMatchRefusal why) {
  switch (why) {
    case kRefusedNotOutline: return "the request asks for no outline fonts";
    case kRefusedNotLoaded: return "the catalogue could not be loaded";
    case kRefusedNoMemory: return "out of memory for the catalogue's match index";
  }
  return "?";
}

void on_refused(void *context, FcMatchRefusal why) {
  collector(context).out->refused = refusal_reason(why);
}

// Moves a pending note onto the pass that follows it.
ExplainedPass new_pass(Collector &c, FcMatchPassKind kind) {
  ExplainedPass pass;
  pass.kind = pass_name(kind);
  // Swapping with the new pass's empty note also clears the pending one, so that a note appears on
  // one pass and is not repeated on the next.
  pass.note.swap(c.note);
  return pass;
}

// Adds a pass that holds only its kind, its reason and any pending note. It gets no candidates,
// and the printers stop at the reason before they reach the other fields.
void on_skipped(void *context, FcMatchPassKind kind, FcPassSkip why) {
  Collector &c = collector(context);
  ExplainedPass pass = new_pass(c, kind);
  pass.skipped = skip_reason(why);
  c.out->passes.push_back(pass);
}

std::string weight_and_slant(int weight, int slant) {
  return "weight " + std::to_string(weight) + ", slant " + std::to_string(slant);
}

// The style is read before the pass that uses it exists, so the text waits in the collector. A
// later report replaces a note that no pass has taken yet.
void on_style_read(void *context, const char *style, int weight, int slant) {
  collector(context).note = "the request's style \"" + RowField(style) + "\" sets " +
                            weight_and_slant(weight, slant);
}

// The pieces of a PostScript name are given as a pointer and a length into a longer text, so each
// is copied to get a terminated string.
std::string part(const char *text, size_t length) {
  return RowField(std::string(text, length).c_str());
}

void on_name_read(void *context, const FcPostScriptName &name, int weight, int slant) {
  std::string note = "read as a PostScript name: family \"" + part(name.family, name.length) + "\"";
  // Both spellings start at name.family and differ only in length: for "ArialMT" with lengths 7
  // and 5 the note reads family "ArialMT", then "Arial" without its suffix.
  if (name.plain_length != name.length)
    note += ", then \"" + part(name.family, name.plain_length) + "\" without its suffix";
  if (name.style) note += "; style suffix \"" + part(name.style, name.style_length) + "\"";
  note += "; the passes use " + weight_and_slant(weight, slant) +
          "; families are compared ignoring case, blanks, hyphens and underscores";
  collector(context).note = note;
}

// Opens the pass that the following candidate and end reports write to. Null names become empty
// texts, which the printers treat as absent.
void on_begin(void *context, const FcMatchPassInfo &info) {
  Collector &c = collector(context);
  ExplainedPass pass = new_pass(c, info.kind);
  pass.family = info.family ? info.family : "";
  pass.second = info.second ? info.second : "";
  pass.standard = info.standard ? info.standard : "";
  pass.weight_test = keyword_test(info.weight);
  pass.slant_test = keyword_test(info.slant);
  pass.request_weight = info.request_weight;
  pass.request_slant = info.request_slant;
  c.out->passes.push_back(pass);
  // The winner is stored as an index within its pass, so entries of an earlier pass must not shift
  // the count.
  c.entries.clear();
}

// Needs an open pass, since back() on an empty list is undefined. The entry pointer is kept beside
// the copied values so that on_end can recognise the winner.
void on_candidate(void *context, const FcMatchCandidate &candidate) {
  Collector &c = collector(context);
  ExplainedCandidate explained;
  explained.face = c.face_at(candidate.position);
  explained.position = candidate.position;
  explained.weight_ok = candidate.weight_ok;
  explained.slant_ok = candidate.slant_ok;
  explained.score = candidate.score;
  explained.style_weight = candidate.style_weight;
  explained.slant_far = candidate.slant_far;
  explained.weight_distance = candidate.weight_distance;
  c.out->passes.back().candidates.push_back(explained);
  c.entries.push_back(candidate.entry);
}

void on_end(void *context, const FcMatchPassInfo &, const FcFontEntry *winner, int best, int ties) {
  Collector &c = collector(context);
  ExplainedPass &pass = c.out->passes.back();
  pass.best_score = best;
  pass.ties = ties;
  // The winner arrives as an entry pointer and is turned into its index among the candidates.
  // Without a winner the index is left alone; the printers read a negative one as no choice.
  for (size_t i = 0; i < c.entries.size(); i++)
    if (winner && c.entries[i] == winner) pass.winner = (int)i;
}

void on_fallback(void *context, const char *family) {
  Explanation *out = collector(context).out;
  out->fallback = family ? family : "";
  // The number of passes so far is the index of the first pass the fallback will add: after three
  // passes it is 3, and passes[3] onwards belong to the fallback.
  out->fallback_at = out->passes.size();
}

void on_listed(void *context, const FcFontEntry *entry, FcListReason why, const char *standard) {
  Collector &c = collector(context);
  std::string text = list_reason(why);
  if (standard) text += std::string(" (standing in for ") + standard + ")";
  c.out->listed.push_back({FaceFields(), text, why != kStandInListedAlready});
  c.entries.push_back(entry);
}

Collector make_collector(Explanation *out) {
  Collector c{out, FcConfigGetFonts(nullptr, FcSetSystem), {}, {}, {}};
  // The callbacks are matched to the trace's fields by position, so they must stay in the order in
  // which FcMatchTrace declares them. The context is null until the caller sets it, because the
  // Collector may still move when it is returned.
  c.trace = FcMatchTrace{nullptr, on_refused,    on_skipped,   on_begin,    on_candidate, on_end,
                         on_style_read, on_name_read, on_fallback, on_listed};
  return c;
}

void release(Collector *c) {
  if (c->all) FcFontSetDestroy(c->all);
}

// What chose the winner among the faces with the top score.
enum class Decided { kPerfect, kOnly, kSlant, kWeight, kOrder };

// Needs a pass with a winner. The rules are tried from strongest to weakest, so the answer is the
// first one that separated the winner from the other faces with its score.
Decided decided_by(const ExplainedPass &pass) {
  if (pass.best_score == 3) return Decided::kPerfect;
  if (pass.ties == 1) return Decided::kOnly;
  const ExplainedCandidate &w = pass.candidates[(size_t)pass.winner];
  bool slant = false, weight = false;
  for (const ExplainedCandidate &c : pass.candidates) {
    // Faces with a lower score had already lost, so their slant and weight explain nothing.
    if (c.score != pass.best_score) continue;
    slant = slant || c.slant_far != w.slant_far;
    // Weight counts only against faces as near in slant as the winner. If a rival differs in
    // slant, slant is the answer even when another differs in weight; with equal slant and
    // distances 0 and 300 it is weight; with no difference it is catalogue order.
    weight = weight || (c.slant_far == w.slant_far && c.weight_distance != w.weight_distance);
  }
  return slant ? Decided::kSlant : weight ? Decided::kWeight : Decided::kOrder;
}

// Needs a winner, like decided_by. With 3 ties at score 2, a style that names 700 and a request
// for 600, it gives "of 3 with the top score 2, the nearest in weight (its style names 700, the
// request asks 600)".
std::string decision(const ExplainedPass &pass) {
  const ExplainedCandidate &w = pass.candidates[(size_t)pass.winner];
  const std::string of = "of " + std::to_string(pass.ties) + " with the top score " +
                         std::to_string(pass.best_score) + ", ";
  switch (decided_by(pass)) {
    case Decided::kPerfect: return "the first with the perfect score 3, which ends the walk";
    case Decided::kOnly:
      return "the only face with the top score " + std::to_string(pass.best_score);
    case Decided::kSlant:
      return of + "the nearest in slant (" + (pass.request_slant > 0 ? "slanted" : "upright") +
             " like the request)";
    case Decided::kWeight:
      return of + "the nearest in weight (its style names " + std::to_string(w.style_weight) +
             ", the request asks " + std::to_string(pass.request_weight) + ")";
    case Decided::kOrder: return of + "the first in catalogue order of the nearest";
  }
  return "?";
}

// The short form for JSON leaves out the numbers, since pass_json writes the score, the ties and
// the requested values as fields of their own.
const char *decision_word(const ExplainedPass &pass) {
  switch (decided_by(pass)) {
    case Decided::kPerfect: return "perfect score ends the walk";
    case Decided::kOnly: return "only face with the top score";
    case Decided::kSlant: return "nearest in slant";
    case Decided::kWeight: return "nearest in weight";
    case Decided::kOrder: return "first in catalogue order";
  }
  return "?";
}

void print_pass(const ExplainedPass &pass) {
  if (!pass.note.empty()) printf("%s\n", pass.note.c_str());
  // A skipped pass was not searched, so it has no families, tests or candidates to show.
  if (!pass.skipped.empty()) {
    printf("%s pass: skipped: %s\n", pass.kind.c_str(), pass.skipped.c_str());
    return;
  }
  printf("%s pass, family \"%s\"", pass.kind.c_str(), RowField(pass.family.c_str()).c_str());
  if (!pass.second.empty()) printf(" or \"%s\"", RowField(pass.second.c_str()).c_str());
  if (!pass.standard.empty()) printf(", standing in for %s", pass.standard.c_str());
  printf("\n  weight test: %s\n  slant test: %s\n", pass.weight_test.c_str(),
         pass.slant_test.c_str());
  if (pass.candidates.empty()) {
    puts("  no catalogued face passes the family filter");
    return;
  }
  puts("  score  weight  slant  near slant  named weight  face");
  for (size_t i = 0; i < pass.candidates.size(); i++) {
    const ExplainedCandidate &c = pass.candidates[i];
    // The column widths equal the lengths of the headings above, from 5 for "score" to 12 for
    // "named weight", so a renamed heading needs its width changed too. slant_far is shown
    // inverted, under "near slant".
    printf("  %-5d  %-6s  %-5s  %-10s  %-12d  %s %s  (%s:%d)%s\n", c.score,
           c.weight_ok ? "yes" : "no", c.slant_ok ? "yes" : "no", c.slant_far ? "no" : "yes",
           c.style_weight, RowField(c.face.family.c_str()).c_str(),
           RowField(c.face.style.c_str()).c_str(), RowField(c.face.file.c_str()).c_str(),
           c.face.index, (int)i == pass.winner ? "  <- chosen" : "");
  }
  // Also guards the index below: a negative winner cast to size_t would point far outside the
  // candidates.
  if (pass.winner < 0) return;
  const ExplainedCandidate &w = pass.candidates[(size_t)pass.winner];
  printf("  chosen: %s %s, %s\n", RowField(w.face.family.c_str()).c_str(),
         RowField(w.face.style.c_str()).c_str(), decision(pass).c_str());
}

// The _new calls take over the reference they are given, so nothing is released here and the
// caller owns only the returned object. json_string refuses text that is not valid UTF-8, so it is
// used for wording made by the program, while names from requests and fonts go through JsonText.
json_t *pass_json(const ExplainedPass &pass) {
  json_t *object = json_object();
  json_object_set_new(object, "pass", json_string(pass.kind.c_str()));
  if (!pass.note.empty()) json_object_set_new(object, "note", JsonText(pass.note.c_str()));
  // A skipped pass ends here, so a reader must look for "skipped" before expecting "candidates" or
  // "winner".
  if (!pass.skipped.empty()) {
    json_object_set_new(object, "skipped", json_string(pass.skipped.c_str()));
    return object;
  }
  json_object_set_new(object, "family", JsonText(pass.family.c_str()));
  // An absent family is written as null, so the key is present in every pass that was searched.
  json_object_set_new(object, "also_family",
                      pass.second.empty() ? json_null() : JsonText(pass.second.c_str()));
  json_object_set_new(object, "stands_in_for",
                      pass.standard.empty() ? json_null() : JsonText(pass.standard.c_str()));
  json_object_set_new(object, "weight_test", json_string(pass.weight_test.c_str()));
  json_object_set_new(object, "slant_test", json_string(pass.slant_test.c_str()));
  json_t *candidates = json_array();
  for (const ExplainedCandidate &c : pass.candidates) {
    json_t *row = FaceJson(c.face);
    json_object_set_new(row, "position", json_integer(c.position));
    json_object_set_new(row, "weight_ok", json_boolean(c.weight_ok));
    json_object_set_new(row, "slant_ok", json_boolean(c.slant_ok));
    json_object_set_new(row, "score", json_integer(c.score));
    json_object_set_new(row, "style_weight", json_integer(c.style_weight));
    json_object_set_new(row, "slant_near", json_boolean(!c.slant_far));
    json_array_append_new(candidates, row);
  }
  json_object_set_new(object, "candidates", candidates);
  bool won = pass.winner >= 0;
  // The winner is repeated as a whole face, so a reader need not search the candidates for it;
  // with no winner both this and "why" are null.
  json_object_set_new(object, "winner",
                      won ? FaceJson(pass.candidates[(size_t)pass.winner].face) : json_null());
  json_object_set_new(object, "why",
                      won ? json_string(decision_word(pass)) : json_null());
  json_object_set_new(object, "request_weight", json_integer(pass.request_weight));
  json_object_set_new(object, "request_slant", json_integer(pass.request_slant));
  json_object_set_new(object, "top_score", json_integer(pass.best_score));
  json_object_set_new(object, "ties", json_integer(pass.ties));
  return object;
}

// Names the listed faces: each report but a repeated stand-in added the
// next face of the set; a repeated one names the face listed before.
void name_listed(const Collector &c, const FcFontSet *set) {
  std::vector<ExplainedListing> &listed = c.out->listed;
  int next = 0;
  // With reports A, B and a repeat of A, the first two take faces 0 and 1 of the set, and the
  // third takes A's face by matching entries. It looks only at earlier reports, which are named by
  // then. Without a set the faces stay blank.
  for (size_t i = 0; i < listed.size() && set; i++) {
    if (listed[i].in_set && next < set->nfont) listed[i].face = FaceFieldsOf(set->fonts[next++]);
    for (size_t j = 0; !listed[i].in_set && j < i; j++)
      if (c.entries[j] == c.entries[i]) listed[i].face = listed[j].face;
  }
}

}  // namespace

FcPattern *ExplainMatch(FcPattern *request, Explanation *out) {
  Collector c = make_collector(out);
  // Set here and not in make_collector, so that it is the address of the Collector that lives
  // through the query.
  c.trace.context = &c;
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatchTraced(request, &result, &c.trace);
  release(&c);
  return match;
}

// A sort can record a fallback family as well as passes, and fallback_at then marks where the
// passes of that second match begin.
FcFontSet *ExplainSort(FcPattern *request, Explanation *out) {
  Collector c = make_collector(out);
  c.trace.context = &c;
  FcResult result = FcResultNoMatch;
  FcFontSet *set = FcFontSortTraced(request, &result, &c.trace);
  release(&c);
  return set;
}

FcFontSet *ExplainList(FcPattern *request, Explanation *out) {
  Collector c = make_collector(out);
  c.trace.context = &c;
  FcFontSet *set = FcFontListTraced(request, &c.trace);
  // Must follow the query, which returns the set, and needs the Collector's entries to resolve
  // repeats.
  name_listed(c, set);
  release(&c);
  return set;
}

void PrintExplanation(const Explanation &e) {
  if (!e.refused.empty()) printf("nothing searched: %s\n", e.refused.c_str());
  for (size_t i = 0; i < e.passes.size(); i++) {
    // Printed just ahead of the first pass of the fallback, so the reader sees why the family
    // changes at that point.
    if (!e.fallback.empty() && i == e.fallback_at)
      printf("no face fits; sorting falls back to the family \"%s\"\n",
             RowField(e.fallback.c_str()).c_str());
    print_pass(e.passes[i]);
  }
  for (const ExplainedListing &listed : e.listed)
    printf("%s: %s %s (%s:%d): %s\n", listed.in_set ? "listed" : "not listed again",
           RowField(listed.face.family.c_str()).c_str(),
           RowField(listed.face.style.c_str()).c_str(), RowField(listed.face.file.c_str()).c_str(),
           listed.face.index, listed.why.c_str());
}

// "refused", "fallback" and "passes" are always present, the first two as null when nothing
// happened; "fallback_from_pass" and "listed" appear only when there is something to tell.
json_t *ExplanationJson(const Explanation &e) {
  json_t *object = json_object();
  json_object_set_new(object, "refused", e.refused.empty() ? json_null() : json_string(e.refused.c_str()));
  json_object_set_new(object, "fallback",
                      e.fallback.empty() ? json_null() : JsonText(e.fallback.c_str()));
  // The passes from this index on are the fallback's match.
  if (!e.fallback.empty()) json_object_set_new(object, "fallback_from_pass", json_integer((json_int_t)e.fallback_at));
  json_t *passes = json_array();
  for (const ExplainedPass &pass : e.passes) json_array_append_new(passes, pass_json(pass));
  json_object_set_new(object, "passes", passes);
  if (!e.listed.empty()) {
    json_t *listed = json_array();
    for (const ExplainedListing &l : e.listed) {
      json_t *row = FaceJson(l.face);
      json_object_set_new(row, "why", json_string(l.why.c_str()));
      json_object_set_new(row, "in_answer", json_boolean(l.in_set));
      json_array_append_new(listed, row);
    }
    json_object_set_new(object, "listed", listed);
  }
  return object;
}
