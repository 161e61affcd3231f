#include "tool_commands.hh"

#include <stdarg.h>
#include <stdio.h>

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
};

const int kToolCommandCount = (int)(sizeof kToolCommands / sizeof kToolCommands[0]);

void ToolError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vormask: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}
