// Named constants for clients: the parser's table and a few weight names
// that clients ask for and font names never use.
#include "vormask/compat.h"

#include "pattern/object_table.hh"

namespace {

struct ExtraConstant {
  const char *name;
  int value;
};

// Consulted after the parser's table, whose rows win on a shared name.
constexpr ExtraConstant kExtraConstants[] = {{"demilight", 55}, {"semilight", 55}};

}  // namespace

FcBool FcNameConstant(const FcChar8 *name, int *value) {
  if (!name || !value) return FcFalse;
  if (FcNameConstantValue(name, value)) return FcTrue;
  for (const ExtraConstant &c : kExtraConstants) {
    if (FcStrCmpIgnoreCase(name, (const FcChar8 *)c.name) != 0) continue;
    *value = c.value;
    return FcTrue;
  }
  return FcFalse;
}
