/*
 * Turns a font name into a catalogued face: ToolRequest builds the substituted pattern, and
 * ToolMatch matches it, takes the face's fields and destroys both patterns.
 */
#include "font_request.hh"

#include "command_line.hh"
#include "name_check.hh"

FcPattern *ToolRequest(const char *command, const std::string &name) {
  FcPattern *request = FcNameParse((const FcChar8 *)name.c_str());
  if (!request) {
    ReportRefusedName(command, name.c_str());
    return nullptr;
  }
  FcConfigSubstitute(nullptr, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  return request;
}

int ToolMatch(const char *command, const std::string &name, FaceFields *face) {
  FcPattern *request = ToolRequest(command, name);
  if (!request) return kExitBadInput;
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, request, &result);
  // The match is a separate pattern, so the request can go before the result is tested.
  FcPatternDestroy(request);
  if (!match) {
    ToolError("%s: no catalogued face fits \"%s\"", command, name.c_str());
    return kExitNoMatch;
  }
  *face = FaceFieldsOf(match);
  FcPatternDestroy(match);
  return kExitOk;
}
