// Starting the library for a question about the catalogue, with the exit
// code that tells the user what stood in the way.
#ifndef VORMASK_TOOL_LIBRARY_SESSION_HH
#define VORMASK_TOOL_LIBRARY_SESSION_HH

// Checks that the user profile can be read and registers fonts, then runs
// FcInit.  kExitOk, or after saying why: kExitProfile (profile unusable),
// kExitNoMatch (nothing registered: names the command that registers
// fonts), kExitCatalogue (FcInit failed).
int ToolStartLibrary();
// FcFini, and `status` back.
int ToolStopLibrary(int status);

#endif
