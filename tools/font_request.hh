// A font name asked as a program would ask it: parsed, substituted and
// matched, with what went wrong said in the command's name.
#ifndef VORMASK_TOOL_FONT_REQUEST_HH
#define VORMASK_TOOL_FONT_REQUEST_HH

#include <string>

#include "tool_output.hh"
#include "vormask/fontconfig.h"

// The request for `name`: parsed, then substituted as FcConfigSubstitute
// and FcDefaultSubstitute do.  Null after naming the refused element.
FcPattern *ToolRequest(const char *command, const std::string &name);

// The face FcFontMatch gives for `name`: kExitOk with *face filled, or
// kExitBadInput (refused name) or kExitNoMatch after saying why.
int ToolMatch(const char *command, const std::string &name, FaceFields *face);

#endif
