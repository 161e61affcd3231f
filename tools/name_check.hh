// Telling a user why the library refuses a font name.
#ifndef VORMASK_TOOL_NAME_CHECK_HH
#define VORMASK_TOOL_NAME_CHECK_HH

#include <string>

// The element of `name` (the text between two unescaped colons, or the
// families and sizes before the first) at which FcNameParse fails, as the
// parser itself reports it.  Empty when no single element is at fault (the
// parse ran out of memory).
std::string RefusedElement(const char *name);

// Reports that `name` cannot be used, naming the refused element; returns
// that element (empty as for RefusedElement).
std::string ReportRefusedName(const char *command, const char *name);

#endif
