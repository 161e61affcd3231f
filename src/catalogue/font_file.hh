// FreeType as the catalogue uses it: starting the library, counting and
// opening the faces of a font file.
#ifndef VORMASK_FONT_FILE_HH
#define VORMASK_FONT_FILE_HH

#include <ft2build.h>
#include FT_FREETYPE_H

// Internal: FT_Init_FreeType, unless a test made start-up fail.
FT_Error FcFreeTypeStart(FT_Library *library);
// Internal: the number of faces in the file (opened with face index -1).
FT_Error FcFreeTypeCountFaces(FT_Library library, const char *path, long *count);
// Internal: opens one face of the file.
FT_Error FcFreeTypeOpenFace(FT_Library library, const char *path, long index, FT_Face *face);

// Test seams: make FcFreeTypeStart fail; the count of file and face opens
// made through this module since the process started.
void FcFreeTypeInitFailForTest(bool fail);
long FcFreeTypeOpenCalls();

#endif
