// vormask catalog: loads the library as a program would and prints the
// catalogue it built.
#include <stdio.h>

#include "catalogue/library_state.hh"
#include "tool_commands.hh"
#include "vormask/fontconfig.h"

int RunCatalogCommand(int argc, char **argv) {
  if (argc != 1) {
    ToolError("catalog takes no arguments (got \"%s\")", argv[1]);
    return kExitUsage;
  }
  if (!ToolLoadCatalogue()) return kExitCatalogue;
  for (const FcFontEntry *e = FcState().head; e; e = e->next)
    printf("%s\t%d\t%s\t%s\n", e->path, (int)e->index, e->family, e->style);
  FcFini();
  return kExitOk;
}
