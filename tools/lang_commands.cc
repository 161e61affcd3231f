// vormask lang has / lang contains: the library's answers about language
// sets, given in their text form ("en|fr-ca").
#include <stdio.h>

#include <string>

#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

// The set that the text form names: tags separated by "|".  Null (after
// saying so) when memory runs out.
FcLangSet *lang_set_of(const std::string &text) {
  // A failed creation skips the loop and ends at the same message as a failed addition. An empty
  // text is no failure: it gives an empty set.
  FcLangSet *set = FcLangSetCreate();
  size_t start = 0;
  // For "en|fr-ca", 8 characters long, the first bar is at 2 and gives "en"; from 3 no bar is
  // left, so the end at 8 closes "fr-ca" and start becomes 9, which ends the loop. A start equal
  // to the size yields an empty tag.
  while (set && start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    std::string tag = text.substr(start, bar - start);
    // Empty tags, as in "en||fr" or after a trailing bar, are passed over. On failure the set is
    // cleared after its release, which both stops the loop and makes the function return null.
    if (!tag.empty() && !FcLangSetAdd(set, (const FcChar8 *)tag.c_str())) {
      FcLangSetDestroy(set);
      set = nullptr;
    }
    start = bar + 1;
  }
  if (!set) ToolError("lang: out of memory");
  return set;
}

// `second` names the second operand in JSON: "tag" or "other".
void print_answer(const ToolArgs &args, const char *second, const char *answer, bool yes,
                  const std::string &words) {
  // Text mode prints only `words`; JSON leaves them out and gives `answer` and `yes` instead, so
  // callers must keep the two in agreement.
  if (!args.json()) {
    printf("%s\n", words.c_str());
    return;
  }
  json_t *document = json_object();
  json_object_set_new(document, "set", JsonText(args.operand(0).c_str()));
  json_object_set_new(document, second, JsonText(args.operand(1).c_str()));
  json_object_set_new(document, "answer", json_string(answer));
  json_object_set_new(document, "yes", json_boolean(yes));
  JsonPrint(document);
}

int run_has(const ToolArgs &args) {
  const std::string &set_text = args.operand(0), &tag = args.operand(1);
  // An empty TAG is refused as a usage error, although empty tags inside SET are merely skipped.
  if (tag.empty()) {
    ToolUsageError(args.command(), "TAG is empty");
    return kExitUsage;
  }
  FcLangSet *set = lang_set_of(set_text);
  if (!set) return kExitCatalogue;
  FcLangResult result = FcLangSetHasLang(set, (const FcChar8 *)tag.c_str());
  // The result is a plain enum value, so the set can go before the answer is printed and no return
  // below has to release it.
  FcLangSetDestroy(set);
  std::string quoted = "\"" + set_text + "\"";
  switch (result) {
    case FcLangEqual:
      print_answer(args, "tag", "equal", true, "yes: " + quoted + " has " + tag);
      return kExitOk;
    case FcLangDifferentTerritory:
      print_answer(args, "tag", "different-territory", true,
                   "yes, for another territory: " + quoted + " has the language of " + tag +
                       " but not that territory");
      return kExitOk;
    // Everything but the two kinds of yes ends here, with an exit code of its own so that scripts
    // can tell "no" from a failure.
    default:
      print_answer(args, "tag", "different-language", false, "no: " + quoted + " lacks " + tag);
      return kExitNoMatch;
  }
}

int run_contains(const ToolArgs &args) {
  FcLangSet *a = lang_set_of(args.operand(0));
  // The second set is built only when the first exists, so a null `b` covers both failures and
  // lack of memory is reported once.
  FcLangSet *b = a ? lang_set_of(args.operand(1)) : nullptr;
  if (!b) {
    if (a) FcLangSetDestroy(a);
    return kExitCatalogue;
  }
  bool yes = FcLangSetContains(a, b);
  FcLangSetDestroy(a);
  FcLangSetDestroy(b);
  std::string first = "\"" + args.operand(0) + "\"", second = "\"" + args.operand(1) + "\"";
  print_answer(args, "other", yes ? "contains" : "lacks", yes,
               yes ? "yes: " + first + " covers every language of " + second
                   : "no: " + first + " does not cover every language of " + second);
  return yes ? kExitOk : kExitNoMatch;
}

const ToolOption kLangOptions[] = {TOOL_JSON_OPTION, TOOL_END_OPTIONS};

}  // namespace

// The bounds 2, 2 are what lets run_has read operands 0 and 1 without checking that they are
// there.
const ToolCommand kLangHasCommand = {
    "lang has", "SET TAG", "whether the language set SET (\"en|fr-ca\") has the language TAG",
    "Answers yes (exit 0) when SET holds TAG, or holds its language for another\n"
    "territory (the answer says which); no (exit 5) otherwise.",
    kLangOptions, 2, 2, run_has};

const ToolCommand kLangContainsCommand = {
    "lang contains", "SET-A SET-B", "whether the language set SET-A covers every language of SET-B",
    "Answers yes (exit 0) or no (exit 5).", kLangOptions, 2, 2, run_contains};
