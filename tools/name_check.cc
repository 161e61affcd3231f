/*
 * Parses the name with FcNameParseWhere, which gives the offset of the failing element, and cuts
 * the text from there to the next unescaped colon for the error message.
 */
#include "name_check.hh"

#include "command_line.hh"
#include "pattern/name_parser.hh"
#include "vormask/fontconfig.h"

std::string RefusedElement(const char *name) {
  ptrdiff_t at = -1;
  FcPattern *pattern = FcNameParseWhere((const FcChar8 *)name, &at);
  if (pattern) FcPatternDestroy(pattern);
  if (at < 0) return std::string();
  // An escaped colon does not end the element: "a\:b:c" at offset 0 gives "a\:b".
  const char *end = name + at;
  while (*end && *end != ':') end += end[0] == '\\' && end[1] ? 2 : 1;
  return std::string(name + at, end);
}

std::string ReportRefusedName(const char *command, const char *name) {
  std::string element = RefusedElement(name);
  if (element.empty())
    ToolError("%s: \"%s\" could not be parsed (out of memory)", command, name);
  else
    ToolError("%s: \"%s\" is not a font name the library can use: it refuses the element \"%s\"",
              command, name, element.c_str());
  return element;
}
