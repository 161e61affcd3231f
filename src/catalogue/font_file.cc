/*
 * Wraps FreeType's start-up and its opening of font files by path; counting and opening both raise
 * one unsynchronised counter before the attempt, so failures count too.
 */
#include "catalogue/font_file.hh"

namespace {
bool init_fails;  // test seam
long open_calls;  // test seam: counts every open
}  // namespace

FT_Error FcFreeTypeStart(FT_Library *library) {
  if (init_fails) return FT_Err_Out_Of_Memory;
  return FT_Init_FreeType(library);
}

FT_Error FcFreeTypeCountFaces(FT_Library library, const char *path, long *count) {
  FT_Face face;
  open_calls++;
  FT_Error error = FT_New_Face(library, path, -1, &face);
  // On failure `*count` stays unwritten and no face needs releasing.
  if (error) return error;
  *count = face->num_faces;
  FT_Done_Face(face);
  return 0;
}

FT_Error FcFreeTypeOpenFace(FT_Library library, const char *path, long index, FT_Face *face) {
  open_calls++;
  // On success the caller owns the face and must release it with FT_Done_Face before the library
  // goes.
  return FT_New_Face(library, path, index, face);
}

void FcFreeTypeInitFailForTest(bool fail) { init_fails = fail; }

long FcFreeTypeOpenCalls() { return open_calls; }
