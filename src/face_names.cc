#include "face_names.hh"

// Until the name tables are read, every face falls back to FreeType's own
// family name.
FcBool FcSfntNameGet(FT_Face, FT_UShort, char *, size_t) { return 0; }
