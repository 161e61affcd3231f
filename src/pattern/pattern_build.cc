// FcPatternBuild: fills a pattern from (object name, type code, value)
// triples ended by a null name.
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "pattern/pattern.hh"

namespace {

// Reads one triple's value after its code into *v.  False for a code
// outside integer to language set: the width of its value is unknown, so
// nothing after it can be read.
bool read_value(int32_t code, va_list *args, FcValue *v_out) {
  FcValue &v = *v_out;
  memset(&v, 0, sizeof(v));
  static_assert(sizeof(v.type) == sizeof(code), "type codes are 32-bit");
  memcpy(&v.type, &code, sizeof(code));
  switch (code) {
    case FcTypeInteger:
      v.u.i = va_arg(*args, int);
      break;
    case FcTypeBool:
      v.u.b = va_arg(*args, FcBool);
      break;
    case FcTypeDouble:
      v.u.d = va_arg(*args, double);
      break;
    case FcTypeString:
      v.u.s = va_arg(*args, const FcChar8 *);
      break;
    case FcTypeMatrix:
      v.u.m = va_arg(*args, const FcMatrix *);
      break;
    case FcTypeCharSet:
      v.u.c = va_arg(*args, const FcCharSet *);
      break;
    case FcTypeFTFace:
      v.u.f = va_arg(*args, struct FT_FaceRec_ *);
      break;
    case FcTypeLangSet:
      v.u.l = va_arg(*args, const FcLangSet *);
      break;
    default:
      return false;
  }
  return true;
}

// Adds every triple to p; false at a void or unknown code or a refused add.
bool add_triples(FcPattern *p, va_list *args) {
  for (;;) {
    const char *object = va_arg(*args, const char *);
    if (!object) return true;
    int32_t code = va_arg(*args, int);
    FcValue v;
    if (!read_value(code, args, &v) || !FcPatternAdd(p, object, v, 1)) return false;
  }
}

}  // namespace

FcPattern *FcPatternBuildList(FcPattern *orig, va_list *args) {
  // Building starts the library, as clients that build first expect; a
  // failed start only leaves the catalogue empty.
  if (!FcConfigGetCurrent()) FcInit();
  FcPattern *p = orig ? orig : FcPatternCreate();
  if (!p) return nullptr;
  if (add_triples(p, args)) return p;
  if (!orig) FcPatternDestroy(p);
  return nullptr;
}

FcPattern *FcPatternBuild(FcPattern *orig, ...) {
  va_list args;
  va_start(args, orig);
  FcPattern *p = FcPatternBuildList(orig, &args);
  va_end(args);
  return p;
}
