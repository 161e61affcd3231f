// Patterns written as font names, the strings handed out with them, and
// the interface version.
#include "vormask/compat.h"

#include <stdlib.h>
#include <string.h>

#include "compat/name_unparse.hh"
#include "compat/pattern_objects.hh"

namespace {

// A family list ends at these; an element's values at the last two.
constexpr char kFamilySpecial[] = "\\-,:";
constexpr char kValueSpecial[] = "\\,:";

// The size as the "-size" of a name, when its text has no dash (which
// would end it there): positive and not written with an exponent's minus.
bool write_leading_size(FcTextBuffer *out, const FcPattern *p, const FcPatternObject *size) {
  if (!(p->size > 0)) return false;
  FcTextBuffer text = {};
  FcPatternObjectWrite(&text, p, size, false);
  bool fits = !text.failed && !strchr(text.data, '-');
  if (fits) {
    FcTextAppendString(out, "-");
    FcTextAppendString(out, text.data);
  }
  if (text.failed) out->failed = true;
  FcTextRelease(&text);
  return fits;
}

}  // namespace

void FcNameUnparseTo(FcTextBuffer *out, const FcPattern *p) {
  const FcPatternObject *family = FcPatternObjectFind(FC_FAMILY);
  const FcPatternObject *size = FcPatternObjectFind(FC_SIZE);
  const char *family_name = FcPatternObjectString(p, family);
  // An empty family cannot lead a name, which skips empty families.
  bool family_led = family_name && *family_name;
  if (family_led) FcTextAppendEscaped(out, family_name, kFamilySpecial);
  bool size_led = write_leading_size(out, p, size);
  for (int i = 0; i < kPatternObjectCount; i++) {
    const FcPatternObject *object = &kPatternObjects[i];
    if (!object->in_names || !FcPatternObjectIsSet(p, object)) continue;
    if ((object == family && family_led) || (object == size && size_led)) continue;
    FcTextAppendString(out, ":");
    FcTextAppendString(out, object->name);
    FcTextAppendString(out, "=");
    if (object->kind != FcObjectKind::kString) {
      FcPatternObjectWrite(out, p, object, true);
    } else {
      FcTextAppendEscaped(out, FcPatternObjectString(p, object), kValueSpecial);
    }
  }
}

FcChar8 *FcNameUnparse(FcPattern *p) {
  if (!p) return nullptr;
  FcTextBuffer out = {};
  FcTextAppend(&out, "", 0);
  FcNameUnparseTo(&out, p);
  return FcTextHandOut(&out);
}

void FcStrFree(FcChar8 *s) { free(s); }

int FcGetVersion(void) { return FC_VERSION; }
