#include "tool_commands.hh"

#include <stdarg.h>
#include <stdio.h>

#include "vormask/fontconfig.h"

const ToolCommand kToolCommands[] = {
    {"fonts",
     "vormask fonts add PATH...       register font files, or the fonts below directories\n"
     "vormask fonts list              show every registration: key, tab, path\n"
     "vormask fonts remove KEY|PATH...  unregister by key or by file path",
     RunFontsCommand},
    {"catalog",
     "vormask catalog                 load the library and show each catalogued face:\n"
     "                                path, face index, family, style (tab-separated)",
     RunCatalogCommand},
    {"match",
     "vormask match NAME              the face a program asking for the font name NAME\n"
     "                                gets (\"DejaVu Sans-12:bold\"): path, index, family, style",
     RunMatchCommand},
    {"list",
     "vormask list [NAME]             the faces listed for NAME (all faces without NAME)",
     RunListCommand},
    {"sort",
     "vormask sort NAME               the sorted candidates for NAME",
     RunSortCommand},
    {"exec",
     "vormask exec [--check] -- COMMAND [ARGS...]\n"
     "                                run a program built for the fontconfig library on\n"
     "                                vormask, after checking that vormask has every Fc\n"
     "                                function it imports; --check only reports.  Exit:\n"
     "                                the program's own, 125 refused, 126 cannot run,\n"
     "                                127 command not found",
     RunExecCommand},
};

const int kToolCommandCount = (int)(sizeof kToolCommands / sizeof kToolCommands[0]);

bool ToolLoadCatalogue() {
  if (FcInit()) return true;
  ToolError("the font catalogue could not be loaded (FreeType or memory failed)");
  return false;
}

void ToolError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vormask: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}
