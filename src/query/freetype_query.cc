// Direct questions to FreeType about a file or face the caller names; the
// catalogue plays no part.
#include "catalogue/freetype_face.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "query/compat_hooks.hh"
#include "vormask/fontconfig.h"

FcPattern *FcFreeTypeQueryFace(struct FT_FaceRec_ *face, const FcChar8 *, int, FcBlanks *) {
  if (!face) return nullptr;
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcDefaultSubstitute(pattern);
  // A face without a name leaves that field unset.
  if (face->family_name) FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)face->family_name);
  if (face->style_name) FcPatternAddString(pattern, FC_STYLE, (const FcChar8 *)face->style_name);
  return pattern;
}

FcPattern *FcFreeTypeQuery(const FcChar8 *file, int id, FcBlanks *blanks, int *count) {
  if (count) *count = 0;
  FT_Library freetype = FcLibraryFreeType();
  if (!freetype || !file) return nullptr;
  FT_Face face;
  if (FcFreeTypeOpenFace(freetype, (const char *)file, id, &face) != 0) return nullptr;
  if (count) *count = (int)face->num_faces;
  FcPattern *pattern = FcFreeTypeQueryFace(face, file, id, blanks);
  if (pattern && FcFreeTypeQueryLink) FcFreeTypeQueryLink(pattern, face, (const char *)file, id);
  FT_Done_Face(face);
  return pattern;
}

unsigned int FcFreeTypeCharIndex(struct FT_FaceRec_ *face, FcChar32 ucs4) {
  if (!face) return 0;
  return FT_Get_Char_Index(face, ucs4);
}
