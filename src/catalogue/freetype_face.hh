// FreeType as the library uses it: counting and opening the faces of a
// font file.  Files are opened here, never by FreeType from a path: the
// descriptor is checked to be a regular file and read with pread, so a FIFO or device swapped in for a font cannot block
// the caller, and a file that shrinks while open gives read errors instead
// of the SIGBUS a memory map would raise.  Small reads are served from a
// window of the file read in one call.
#ifndef VORMASK_FREETYPE_FACE_HH
#define VORMASK_FREETYPE_FACE_HH

#include <ft2build.h>

#include "base/internal.hh"
#include FT_FREETYPE_H

// The faces of one file that a load reads: the first 1,024.  Opening a
// face of a collection reads the collection's whole table of faces, so
// reading every face would cost a time that grows with the square of
// their count.
enum : long { kFcFreeTypeFacesPerFile = 1024 };

// What FcFreeTypeOpenFace returns when the file could not be opened for
// want of descriptors or of kernel memory (EMFILE, ENFILE, ENOMEM): a
// failure of the moment, which says nothing of the file.  Outside
// FreeType's own codes.
constexpr FT_Error kFcFreeTypeNoResources = -1;

// The number of faces in the file (opened with face index -1).
FC_INTERNAL FT_Error FcFreeTypeCountFaces(FT_Library library, const char *path, long *count);
// Opens one face of the file (index -1: only to count faces).
// The face owns the descriptor; FT_Done_Face closes it.
FC_INTERNAL FT_Error FcFreeTypeOpenFace(FT_Library library, const char *path, long index,
                                        FT_Face *face);

// Test seams: the count of file and face opens made through this module
// since the process started; a hook called just before a file is opened and again once its face is open, so that a test
// can swap or truncate the file at those moments (null: none).
enum class FcFreeTypeMoment { kBeforeOpen, kFaceOpen };
FC_INTERNAL long FcFreeTypeOpenCalls();
FC_INTERNAL void FcFreeTypeHookForTest(void (*hook)(const char *path, FcFreeTypeMoment moment));

#endif
