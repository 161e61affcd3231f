#include "library_state.hh"
#include "vormask/fontconfig.h"

// Placeholder lifecycle until the catalogue is built.
FcBool FcInit(void) { return 0; }
void FcFini(void) {}
FcBool FcInitReinitialize(void) { return 0; }
FcBool FcInitBringUptoDate(void) { return 0; }
FcBool FcConfigUptoDate(FcConfig *) { return 1; }
FcConfig *FcConfigGetCurrent(void) { return (FcConfig *)FcState().config; }
