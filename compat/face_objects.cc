// Objects a face answers that the pattern record has no field for.
//
// "scalable" and "variable" are the same for every catalogued face: each
// is the outline face FreeType opens at its index, at its default
// instance, so it is scalable and not a variable font.  Every pattern
// answers them so, as it answers "outline"; adding that value asks for
// nothing, and another one, which no face has, cannot be held.
#include "vormask/compat.h"

#include <string.h>

#include "pattern/compat_hooks.hh"

namespace {

struct ConstantBool {
  const char *name;
  FcBool value;
};

constexpr ConstantBool kConstantBools[] = {
    {FC_SCALABLE, FcTrue},
    {FC_VARIABLE, FcFalse},
};

}  // namespace

bool FcCompatConstantBool(const char *object, FcBool *value) {
  for (const ConstantBool &row : kConstantBools) {
    if (strcmp(row.name, object) != 0) continue;
    *value = row.value;
    return true;
  }
  return false;
}
