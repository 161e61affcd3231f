// vormask match / list / sort / catalog: the questions a program asks the
// library, asked with a font name ("DejaVu Sans-12:bold").
#include <stdio.h>

#include <iostream>
#include <string>

#include "library_session.hh"
#include "font_request.hh"
#include "match_explanation.hh"
#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

// The face is null for any status but kExitOk, so the fields of an unfilled FaceFields never reach
// the output. The caller owns the object and may add keys to it, as explain_match does.
json_t *match_json(const std::string &name, int status, const FaceFields &face) {
  json_t *object = json_object();
  json_object_set_new(object, "request", JsonText(name.c_str()));
  json_object_set_new(object, "face", status == kExitOk ? FaceJson(face) : json_null());
  return object;
}

// The worse of two outcomes: an unusable name outweighs a miss.
int worse(int a, int b) {
  // Otherwise the earlier failure stays. A batch with a miss, an unusable name and a hit goes from
  // kExitOk to kExitNoMatch, then to kExitBadInput, and ends there.
  if (a == kExitBadInput || b == kExitBadInput) return kExitBadInput;
  return a != kExitOk ? a : b;
}

// One name per line of stdin; one answer per name, in order.  A name
// without a face gets a row of empty fields, so rows stay aligned.
int match_batch(bool json) {
  json_t *answers = json ? json_array() : nullptr;
  int status = kExitOk;
  std::string name;
  // An empty line counts as an empty name and gets its own answer; skipping it would put the
  // answers out of step with the input.
  while (std::getline(std::cin, name)) {
    // Declared inside the loop so that a miss cannot carry the fields of the name before it.
    FaceFields face;
    int one = ToolMatch("match", name, &face);
    status = worse(status, one);
    if (json) {
      json_array_append_new(answers, match_json(name, one, face));
      continue;
    }
    // Three tabs part four empty fields: file, index, family and style. With the name in front,
    // each row has five columns either way.
    std::string row = one == kExitOk ? FaceRow(face) : "\t\t\t";
    printf("%s\t%s\n", RowField(name.c_str()).c_str(), row.c_str());
    // Output to a pipe is buffered in blocks. Without the flush, a program that waits for each
    // answer before it sends the next name would wait forever.
    fflush(stdout);
  }
  if (json) {
    json_t *document = json_object();
    json_object_set_new(document, "matches", answers);
    JsonPrint(document);
  }
  return status;
}

// match --explain: the same match, run with the matcher's trace.
int explain_match(const ToolArgs &args) {
  const std::string &name = args.operand(0);
  FcPattern *request = ToolRequest("match", name);
  if (!request) return kExitBadInput;
  Explanation explanation;
  FcPattern *match = ExplainMatch(request, &explanation);
  // The explanation holds plain values, so the request can go before it is printed.
  FcPatternDestroy(request);
  FaceFields face;
  // A miss does not end the command here: the explanation is printed all the same, since it shows
  // what each pass tried.
  int status = match ? kExitOk : kExitNoMatch;
  if (match) {
    face = FaceFieldsOf(match);
    FcPatternDestroy(match);
  } else {
    ToolError("match: no catalogued face fits \"%s\"", name.c_str());
  }
  if (args.json()) {
    json_t *document = match_json(name, status, face);
    json_object_set_new(document, "explanation", ExplanationJson(explanation));
    JsonPrint(document);
  } else {
    PrintExplanation(explanation);
    if (status == kExitOk) printf("answer: %s\n", FaceRow(face).c_str());
  }
  return status;
}

// Why the operands do not fit the options, or null when they do.
const char *match_usage_fault(const ToolArgs &args) {
  // The order of the tests decides which fault is named: --batch and --explain together with a
  // NAME complains about the NAME, and about --explain only when no NAME is given.
  bool batch = args.has("batch"), named = !args.operands().empty();
  if (!batch) return named ? nullptr : "missing NAME";
  if (named) return "--batch reads the names from stdin: give no NAME";
  return args.has("explain") ? "--explain takes one NAME, not --batch" : nullptr;
}

int run_match(const ToolArgs &args) {
  // Usage is checked before the library is started, so a wrong command line costs no load and
  // needs no stop.
  if (const char *fault = match_usage_fault(args)) {
    ToolUsageError(args.command(), "%s", fault);
    return kExitUsage;
  }
  bool batch = args.has("batch");
  // A nonzero status means that the start failed, and the function leaves without ToolStopLibrary.
  // Every later return goes through it.
  if (int status = ToolStartLibrary()) return status;
  // The argument is evaluated before the call, so the matching and printing are finished by the
  // time the library is stopped.
  if (batch) return ToolStopLibrary(match_batch(args.json()));
  if (args.has("explain")) return ToolStopLibrary(explain_match(args));
  FaceFields face;
  int status = ToolMatch("match", args.operand(0), &face);
  // JSON mode prints a document even on a miss, with a null face; text mode prints no row then.
  if (args.json())
    JsonPrint(match_json(args.operand(0), status, face));
  else if (status == kExitOk)
    printf("%s\n", FaceRow(face).c_str());
  return ToolStopLibrary(status);
}

// Prints the set (or says that it is empty), with its explanation when
// there is one, and releases it.
int finish_set(const ToolArgs &args, const char *command, const char *name, FcFontSet *set,
               const Explanation *explanation) {
  // A null set is a failure to build the answer and an empty one is a miss, so the two get
  // different exit codes. Only a set that exists is released below.
  if (!set) {
    ToolError("%s: the answer could not be made (out of memory)", command);
    return kExitCatalogue;
  }
  int status = set->nfont ? kExitOk : kExitNoMatch;
  if (!set->nfont) ToolError("%s: no catalogued face fits \"%s\"", command, name);
  // Null in text mode. The document is handed to PrintFaceSet last, after the request and
  // explanation have been added, and is not touched here again.
  json_t *document = args.json() ? json_object() : nullptr;
  if (document) json_object_set_new(document, "request", JsonText(name));
  if (document && explanation)
    json_object_set_new(document, "explanation", ExplanationJson(*explanation));
  if (!document && explanation) {
    PrintExplanation(*explanation);
    // An empty set has no rows to introduce, so the heading is left out.
    if (set->nfont) puts("answer:");
  }
  PrintFaceSet(set, document);
  FcFontSetDestroy(set);
  return status;
}

int run_list(const ToolArgs &args) {
  // Without a NAME the request is made from an empty name, which is also what the JSON document
  // shows as the request.
  std::string name = args.operands().empty() ? "" : args.operand(0);
  // The request is made before the library is started, so an unusable name returns without a load.
  // From here on it must be destroyed on both the started and the failed path.
  FcPattern *request = ToolRequest("list", name);
  if (!request) return kExitBadInput;
  int status = ToolStartLibrary();
  if (status == kExitOk) {
    Explanation explanation;
    bool explain = args.has("explain");
    FcFontSet *set = explain ? ExplainList(request, &explanation)
                             : FcFontList(nullptr, request, nullptr);
    // finish_set prints and releases the set while the library is still running; ToolStopLibrary
    // comes after it.
    status = ToolStopLibrary(
        finish_set(args, "list", name.c_str(), set, explain ? &explanation : nullptr));
  }
  FcPatternDestroy(request);
  return status;
}

int run_sort(const ToolArgs &args) {
  FcPattern *request = ToolRequest("sort", args.operand(0));
  if (!request) return kExitBadInput;
  int status = ToolStartLibrary();
  if (status == kExitOk) {
    Explanation explanation;
    bool explain = args.has("explain");
    // FcFontSort needs somewhere to put its result, but finish_set judges the outcome by the set
    // alone, as it must for ExplainSort, which gives no such result.
    FcResult result = FcResultNoMatch;
    FcFontSet *set = explain ? ExplainSort(request, &explanation)
                             : FcFontSort(nullptr, request, FcTrue, nullptr, &result);
    status = ToolStopLibrary(finish_set(args, "sort", args.operand(0).c_str(), set,
                                        explain ? &explanation : nullptr));
  }
  FcPatternDestroy(request);
  return status;
}

// An empty catalogue still ends with kExitOk, whereas finish_set treats an empty set as a miss.
int run_catalog(const ToolArgs &args) {
  if (int status = ToolStartLibrary()) return status;
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
  if (!set) {
    ToolError("catalog: the catalogue could not be listed (out of memory)");
    return ToolStopLibrary(kExitCatalogue);
  }
  PrintFaceSet(set, args.json() ? json_object() : nullptr);
  FcFontSetDestroy(set);
  return ToolStopLibrary(kExitOk);
}

const ToolOption kMatchOptions[] = {
    {"explain", nullptr, "say which pass chose the face, every candidate and its score, and why", 0},
    {"batch", nullptr, "read one font name per line from stdin; answer each on its row", 0},
    TOOL_JSON_OPTION,
    TOOL_END_OPTIONS,
};
const ToolOption kExplainOptions[] = {
    {"explain", nullptr, "say why each face is in the answer (passes, stand-ins, fallback)", 0},
    TOOL_JSON_OPTION,
    TOOL_END_OPTIONS,
};
const ToolOption kJsonOnly[] = {TOOL_JSON_OPTION, TOOL_END_OPTIONS};

}  // namespace

// NAME may be absent because --batch takes the names from stdin; match_usage_fault is what demands
// it in the other modes.
const ToolCommand kMatchCommand = {
    "match", "NAME", "the face a program asking for the font name NAME gets",
    "NAME is a font name such as \"DejaVu Sans-12:bold\".  The answer is one row:\n"
    "FILE, face INDEX, FAMILY, STYLE, separated by tabs.  With --batch, each row\n"
    "starts with the name asked for, and a name without a face has empty fields.\n"
    "With --explain, the passes come first (exact family, alias, substring,\n"
    "stand-in), each with its weight and slant tests and every candidate's score,\n"
    "then \"answer: \" and the row.",
    kMatchOptions, 0, 1, run_match};

const ToolCommand kListCommand = {
    "list", "[NAME]", "the faces listed for NAME (every face without NAME)",
    "One row per face: FILE, face INDEX, FAMILY, STYLE, separated by tabs.",
    kExplainOptions, 0, 1, run_list};

const ToolCommand kSortCommand = {
    "sort", "NAME", "the sorted candidates for NAME",
    "One row per candidate: FILE, face INDEX, FAMILY, STYLE, separated by tabs.",
    kExplainOptions, 1, 1, run_sort};

const ToolCommand kCatalogCommand = {
    "catalog", "", "load the library as a program would and show every catalogued face",
    "One row per face, in catalogue order: FILE, face INDEX, FAMILY, STYLE.  The load\n"
    "uses and refreshes the cache profile like any other program.",
    kJsonOnly, 0, 0, run_catalog};
