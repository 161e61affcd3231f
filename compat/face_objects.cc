// Objects a face answers that the pattern record has no field for.
//
// "fullname" is the face's full name, name 4 of its name table, chosen in
// the language LANG prefers as the family is; it is read through FreeType
// the first time a client asks and then kept with the catalogue
// (face_store.hh), so that no load pays for it.  A face whose table has
// none (a Type 1 font, say) has no "fullname".
//
// "scalable" and "variable" are the same for every catalogued face: each
// is the outline face FreeType opens at its index, at its default
// instance, so it is scalable and not a variable font.  Every pattern
// answers them so, as it answers "outline"; adding that value asks for
// nothing, and another one, which no face has, cannot be held.
#include "vormask/compat.h"

#include <string.h>

#include <ft2build.h>
#include FT_TRUETYPE_IDS_H

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/face_names.hh"
#include "catalogue/font_entry.hh"
#include "compat/face_store.hh"
#include "pattern/compat_hooks.hh"
#include "pattern/pattern.hh"

namespace {

struct ConstantBool {
  const char *name;
  FcBool value;
};

constexpr ConstantBool kConstantBools[] = {
    {FC_SCALABLE, FcTrue},
    {FC_VARIABLE, FcFalse},
};

// Name 4 into *(char **)context, a copy of our own; none leaves it null.
// False when memory runs out.
bool read_fullname(FT_Face face, void *context) {
  char name[kEntryNameSize];
  if (!FcSfntNameGet(face, TT_NAME_ID_FULL_NAME, name, sizeof name) || !name[0]) return true;
  char **fullname = (char **)context;
  *fullname = (char *)FcStrCopy((const FcChar8 *)name);
  return *fullname != nullptr;
}

}  // namespace

bool FcCompatConstantBool(const char *object, FcBool *value) {
  for (const ConstantBool &row : kConstantBools) {
    if (strcmp(row.name, object) != 0) continue;
    *value = row.value;
    return true;
  }
  return false;
}

FcResult FcCompatFaceString(const FcPattern *p, const char *object, FcChar8 **s) {
  if (strcmp(object, FC_FULLNAME) != 0 || !p->entry || !p->catalogue) return FcResultNoMatch;
  FcFaceKept *kept = FcFaceKeptOf(p->catalogue, p->entry);
  if (!kept) return FcResultOutOfMemory;
  if (!kept->fullname_read) {
    char *fullname = nullptr;
    if (!FcFaceRead(p->entry, read_fullname, &fullname)) {
      FcFree(fullname);
      return FcResultOutOfMemory;
    }
    kept->fullname = fullname;
    kept->fullname_read = true;
  }
  if (!kept->fullname) return FcResultNoMatch;
  *s = (FcChar8 *)kept->fullname;
  return FcResultMatch;
}
