/*
 * Finds the element at fault by parsing the name's prefixes, shortest first, each ending before an
 * unescaped colon or at the end of the name, and builds the user's message around it.
 */
#include "name_check.hh"

#include "command_line.hh"
#include "vormask/fontconfig.h"

namespace {

bool parses(const std::string &text) {
  FcPattern *pattern = FcNameParse((const FcChar8 *)text.c_str());
  if (!pattern) return false;
  FcPatternDestroy(pattern);
  return true;
}

}  // namespace

std::string RefusedElement(const char *name) {
  std::string text = name;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && text[i] == '\\') {
      i++;
      continue;
    }
    if (i < text.size() && text[i] != ':') continue;
    // For "A:b:c" the prefixes are "A", "A:b" and "A:b:c"; if the second is the first to fail, "b"
    // is returned.
    if (!parses(text.substr(0, i))) return text.substr(start, i - start);
    start = i + 1;
  }
  return std::string();
}

void ReportRefusedName(const char *command, const char *name) {
  std::string element = RefusedElement(name);
  if (element.empty())
    ToolError("%s: \"%s\" could not be parsed (out of memory)", command, name);
  else
    ToolError("%s: \"%s\" is not a font name the library can use: it refuses the element \"%s\"",
              command, name, element.c_str());
}
