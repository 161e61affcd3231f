// vormask match / list / sort: the questions a program asks the library,
// asked with a font name ("DejaVu Sans-12:bold") on the command line.
#include <stdio.h>

#include "tool_commands.hh"
#include "vormask/fontconfig.h"

namespace {

void print_face(const FcPattern *p) {
  FcChar8 *file = nullptr, *family = nullptr, *style = nullptr;
  int index = 0;
  FcPatternGetString(p, FC_FILE, 0, &file);
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  FcPatternGetString(p, FC_FAMILY, 0, &family);
  FcPatternGetString(p, FC_STYLE, 0, &style);
  printf("%s\t%d\t%s\t%s\n", file ? (const char *)file : "", index,
         family ? (const char *)family : "", style ? (const char *)style : "");
}

int print_set(FcFontSet *set) {
  for (int i = 0; i < set->nfont; i++)
    if (set->fonts[i]) print_face(set->fonts[i]);
  return kExitOk;
}

// Parses the request and loads the catalogue; null after reporting why.
FcPattern *start(const char *command, const char *name) {
  FcPattern *request = FcNameParse((const FcChar8 *)name);
  if (!request) {
    ToolError("%s: \"%s\" is not a font name this library can use", command, name);
    return nullptr;
  }
  if (!ToolLoadCatalogue()) {
    FcPatternDestroy(request);
    return nullptr;
  }
  FcConfigSubstitute(nullptr, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  return request;
}

int one_name(int argc, char **argv) {
  if (argc == 2) return 0;
  ToolError("%s takes one font name, for example \"DejaVu Sans:bold\"", argv[0]);
  return kExitUsage;
}

int finish(FcPattern *request, int status) {
  FcPatternDestroy(request);
  FcFini();
  return status;
}

}  // namespace

int RunMatchCommand(int argc, char **argv) {
  if (int usage = one_name(argc, argv)) return usage;
  FcPattern *request = start("match", argv[1]);
  if (!request) return kExitBadInput;
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, request, &result);
  if (!match) {
    ToolError("no catalogued face matches \"%s\"", argv[1]);
    return finish(request, kExitNoMatch);
  }
  print_face(match);
  FcPatternDestroy(match);
  return finish(request, kExitOk);
}

int RunListCommand(int argc, char **argv) {
  if (argc > 2) return one_name(argc, argv);
  FcPattern *request = start("list", argc == 2 ? argv[1] : "");
  if (!request) return kExitBadInput;
  FcFontSet *set = FcFontList(nullptr, request, nullptr);
  if (!set) {
    ToolError("the font list could not be made (out of memory)");
    return finish(request, kExitCatalogue);
  }
  int status = set->nfont ? print_set(set) : kExitNoMatch;
  if (!set->nfont) ToolError("no catalogued face is listed for \"%s\"", argc == 2 ? argv[1] : "");
  FcFontSetDestroy(set);
  return finish(request, status);
}

int RunSortCommand(int argc, char **argv) {
  if (int usage = one_name(argc, argv)) return usage;
  FcPattern *request = start("sort", argv[1]);
  if (!request) return kExitBadInput;
  FcResult result = FcResultNoMatch;
  FcFontSet *set = FcFontSort(nullptr, request, FcTrue, nullptr, &result);
  if (!set) {
    ToolError("the sorted list could not be made (out of memory)");
    return finish(request, kExitCatalogue);
  }
  int status = set->nfont ? print_set(set) : kExitNoMatch;
  if (!set->nfont) ToolError("no catalogued face is a candidate for \"%s\"", argv[1]);
  FcFontSetDestroy(set);
  return finish(request, status);
}
