// Font name strings: "families-sizes:element:element...", each element an
// object name with values ("weight=bold") or a bare constant ("italic").
#include <limits.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "lang/charset.hh"
#include "lang/lang_set.hh"
#include "pattern/name_parser.hh"
#include "pattern/object_table.hh"
#include "vormask/fontconfig.h"

namespace {

// The bytes that end a token in one phase of the parse, one bit per byte.
struct Delimiters {
  uint32_t bits[8];

  constexpr bool Has(FcChar8 c) const { return bits[c >> 5] >> (c & 31) & 1; }
};

constexpr Delimiters make_delimiters(const char *bytes) {
  Delimiters d{};
  for (; *bytes; bytes++) {
    FcChar8 c = (FcChar8)*bytes;
    d.bits[c >> 5] |= 1u << (c & 31);
  }
  return d;
}

constexpr Delimiters kFamilyDelimiters = make_delimiters("-,:");
constexpr Delimiters kSizeDelimiters = make_delimiters("-,:");
constexpr Delimiters kElementNameDelimiters = make_delimiters("=_:");
constexpr Delimiters kElementValueDelimiters = make_delimiters(":,");

// The scanner tests the end of the text and the escape before the set.
constexpr bool leaves_end_and_escape(const Delimiters &d) { return !d.Has('\0') && !d.Has('\\'); }
static_assert(leaves_end_and_escape(kFamilyDelimiters) && leaves_end_and_escape(kSizeDelimiters) &&
                  leaves_end_and_escape(kElementNameDelimiters) &&
                  leaves_end_and_escape(kElementValueDelimiters),
              "neither the end of the text nor the escape may end a token");

// Copies the next token into `token` (which has room for the rest of the
// input), reports the byte that ended it in *last and returns the position
// after that byte.  A backslash makes the byte after it literal.
const FcChar8 *scan_token(const FcChar8 *cur, const Delimiters &delimiters, FcChar8 *token,
                          FcChar8 *last) {
  while (*cur) {
    if (*cur == '\\') {
      cur++;
      if (!*cur) break;
    } else if (delimiters.Has(*cur)) {
      break;
    }
    *token++ = *cur++;
  }
  *token = '\0';
  *last = *cur;
  return *cur ? cur + 1 : cur;
}

const char *as_text(const FcChar8 *s) { return (const char *)s; }

// The C locale, for reading numbers: font names write "10.5" whatever
// decimal point the calling program's locale uses.  Made on first use and
// kept for the life of the process.
locale_t c_numbers;

// strtod as in the C locale.  Should the locale object be unavailable,
// the caller's locale is the best left.
double parse_double(const FcChar8 *text, char **end) {
  if (!c_numbers) c_numbers = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  if (!c_numbers) return strtod(as_text(text), end);
  return strtod_l(as_text(text), end, c_numbers);
}

// Like atoi, but a number beyond the int range is clamped instead of
// being undefined.
int parse_integer(const FcChar8 *text) {
  long n = strtol(as_text(text), nullptr, 10);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return (int)n;
}

// The value `text` stands for as an object of `type`.  A string value
// points into `text` and a matrix value to `matrix`; a charset or language
// set in the result belongs to the caller (release_value).
FcValue convert_value(const FcChar8 *text, FcType type, FcMatrix *matrix) {
  FcValue v;
  v.type = type;
  switch (type) {
    case FcTypeInteger:
      if (!FcNameConstantValue(text, &v.u.i)) v.u.i = parse_integer(text);
      break;
    case FcTypeDouble:
      v.u.d = parse_double(text, nullptr);
      break;
    case FcTypeString:
      // The pattern copies the text; interning it would keep every distinct
      // value a caller ever parses alive until the process ends.
      v.u.s = text;
      break;
    case FcTypeBool:
      v.u.b = FcFalse;
      FcNameBool(text, &v.u.b);
      break;
    case FcTypeMatrix:
      *matrix = FcMatrix{1, 0, 0, 1};
      sscanf(as_text(text), "%lg %lg %lg %lg", &matrix->xx, &matrix->xy, &matrix->yx, &matrix->yy);
      v.u.m = matrix;
      break;
    case FcTypeCharSet:
      v.u.c = FcNameParseCharSet(text);
      if (!v.u.c) v.type = FcTypeVoid;
      break;
    case FcTypeLangSet:
      v.u.l = FcNameParseLangSet(text);
      if (!v.u.l) v.type = FcTypeVoid;
      break;
    default:
      v.type = FcTypeVoid;
      break;
  }
  return v;
}

void release_value(const FcValue &v) {
  if (v.type == FcTypeCharSet) FcCharSetRelease((FcCharSet *)v.u.c);
  if (v.type == FcTypeLangSet) FcLangSetDestroy((FcLangSet *)v.u.l);
}

// The comma-separated values of one "object=" element.  Values of an
// object outside the table are skipped.  False when the pattern refuses
// a value.
bool parse_values(FcPattern *pattern, const FcObjectType *object, const FcChar8 **cur,
                  FcChar8 *token, FcChar8 *last) {
  do {
    *cur = scan_token(*cur, kElementValueDelimiters, token, last);
    if (!object) continue;
    FcMatrix matrix;
    FcValue v = convert_value(token, object->type, &matrix);
    FcBool added = FcPatternAdd(pattern, object->object, v, FcTrue);
    release_value(v);
    if (!added) return false;
  } while (*last == ',');
  return true;
}

// A bare word: a named constant sets its own object; any other word is
// ignored.  False when the pattern refuses the constant's object.
bool apply_constant(FcPattern *pattern, const FcChar8 *word) {
  const FcConstant *c = FcNameGetConstant(word);
  if (!c) return true;
  const FcObjectType *object = FcNameGetObjectType(c->object);
  if (!object) return true;
  switch (object->type) {
    case FcTypeInteger:
    case FcTypeDouble:
      return FcPatternAddInteger(pattern, c->object, c->value);
    case FcTypeBool:
      return FcPatternAddBool(pattern, c->object, c->value);
    default:
      return true;
  }
}

// False when the pattern refuses a value, with *element at the start of
// the element that held it.
bool parse_name(FcPattern *pattern, const FcChar8 *cur, FcChar8 *token, const FcChar8 **element) {
  FcChar8 last;
  *element = cur;
  do {
    cur = scan_token(cur, kFamilyDelimiters, token, &last);
    if (token[0] && !FcPatternAddString(pattern, FC_FAMILY, token)) return false;
  } while (last == ',');

  if (last == '-') {
    do {
      cur = scan_token(cur, kSizeDelimiters, token, &last);
      char *end;
      double size = parse_double(token, &end);
      if (end != as_text(token) && !FcPatternAddDouble(pattern, FC_SIZE, size)) return false;
    } while (last == ',');
  }

  // A second dash after the sizes leaves the rest of the name unread.
  while (last == ':') {
    *element = cur;
    cur = scan_token(cur, kElementNameDelimiters, token, &last);
    if (!token[0]) continue;
    if (last == '=' || last == '_') {
      const FcObjectType *object = FcNameGetObjectType(as_text(token));
      if (!parse_values(pattern, object, &cur, token, &last)) return false;
    } else if (!apply_constant(pattern, token)) {
      return false;
    }
  }
  return true;
}

}  // namespace

FcPattern *FcNameParseWhere(const FcChar8 *name, ptrdiff_t *refused_at) {
  *refused_at = -1;
  if (!name) return nullptr;
  FcChar8 *token = (FcChar8 *)FcAlloc(strlen(as_text(name)) + 1);
  if (!token) return nullptr;
  FcPattern *pattern = FcPatternCreate();
  const FcChar8 *element = name;
  if (pattern && !parse_name(pattern, name, token, &element)) {
    FcPatternDestroy(pattern);
    pattern = nullptr;
    *refused_at = element - name;
  }
  FcFree(token);
  return pattern;
}

FcPattern *FcNameParse(const FcChar8 *name) {
  ptrdiff_t refused_at;
  return FcNameParseWhere(name, &refused_at);
}
