/*
 * Describes each object of a pattern by one table row, and finds, reads, tests, resets and writes
 * objects through these rows. A caller looks up a row by name or walks the table, then passes the
 * row to the other functions, which switch on its kind and reach the field through the member
 * pointer for that kind. Strings are looked up in the pattern first and then, for family and
 * style, in the linked face. Whether a number or boolean is set is not stored anywhere: it follows
 * from comparing the field with the row's initial value.
 */
#include "compat/pattern_objects.hh"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "pattern/object_table.hh"

namespace {

using P = _FcPattern;
constexpr FcObjectKind S = FcObjectKind::kString, I = FcObjectKind::kInteger,
                       D = FcObjectKind::kDouble, B = FcObjectKind::kBool;

}  // namespace

// The functions below follow a member pointer by kind alone, without a null test, so each row must
// fill the one that its kind calls for. The initial value must match what a new pattern holds, or
// untouched patterns would count as set: "hinting" starts at 1 and is set only when it differs
// from 1.
const FcPatternObject kPatternObjects[] = {
    {"family", S, &P::family, nullptr, nullptr, 0, true},
    {"style", S, &P::style, nullptr, nullptr, 0, true},
    {"slant", I, nullptr, &P::slant, nullptr, 0, true},
    {"weight", I, nullptr, &P::weight, nullptr, 0, true},
    {"size", D, nullptr, nullptr, &P::size, 0, true},
    {"pixelsize", D, nullptr, nullptr, &P::pixel_size, 0, true},
    {"spacing", I, nullptr, &P::spacing, nullptr, 0, true},
    {"hinting", B, nullptr, &P::hinting, nullptr, 1, true},
    {"antialias", B, nullptr, &P::antialias, nullptr, 1, true},
    {"embolden", B, nullptr, &P::embolden, nullptr, 0, true},
    {"verticallayout", B, nullptr, &P::vertical_layout, nullptr, 0, true},
    {"hintstyle", I, nullptr, &P::hint_style, nullptr, 0, true},
    {"autohint", B, nullptr, &P::autohint, nullptr, 0, true},
    {"embeddedbitmap", B, nullptr, &P::embedded_bitmap, nullptr, 1, true},
    {"outline", B, nullptr, &P::outline, nullptr, 1, true},
    {"rgba", I, nullptr, &P::rgba, nullptr, 0, true},
    // A parsed name cannot carry these: "file" and "index" belong to a
    // face, and the parser keeps no "lang".
    {"lang", S, &P::lang, nullptr, nullptr, 0, false},
    {"file", FcObjectKind::kFile, nullptr, nullptr, nullptr, 0, false},
    {"index", FcObjectKind::kIndex, nullptr, nullptr, nullptr, 0, false},
    // The parser refuses it: only a face has one.
    {"fullname", FcObjectKind::kFace, nullptr, nullptr, nullptr, 0, false},
};
// Computed here because the header declares the array without its size.
const int kPatternObjectCount = (int)(sizeof kPatternObjects / sizeof kPatternObjects[0]);

namespace {

// The shortest decimal form that reads back as the same double.  Sizes
// such as 10 or 20 are written so, not as 1e+01 or 2e+01: an exponent only
// for magnitudes below 1 or from 1e15 on.
void write_double(FcTextBuffer *out, double value) {
  char text[64];
  const bool plain = fabs(value) >= 1 && fabs(value) < 1e15;
  // Tries ever more digits until the text reads back equal; 17 significant digits are enough for
  // any finite IEEE double. For 20, one digit gives "2e+01", which is passed over, and two give
  // "20".
  for (int digits = 1; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (plain && strchr(text, 'e')) continue;
    // NaN equals nothing, itself included, so without its own test it would run through all the
    // rounds.
    if (isnan(value) || strtod(text, nullptr) == value) break;
  }
  FcTextAppendString(out, text);
}

const char *constant_name(const char *object, int value) {
  // The object is compared too, since one number can stand for different things in different
  // objects. If several names fit, the first in the table wins.
  for (const FcConstant &c : kConstantTable)
    if (c.value == value && strcmp(c.object, object) == 0) return c.name;
  return nullptr;
}

}  // namespace

const FcPatternObject *FcPatternObjectFind(const char *name) {
  return name ? FcPatternObjectFind(name, strlen(name)) : nullptr;
}

const FcPatternObject *FcPatternObjectFind(const char *name, size_t length) {
  // Comparing lengths first keeps "hint" from matching "hinting" and lets `name` point into a
  // longer text with no terminator after the name.
  for (const FcPatternObject &object : kPatternObjects)
    if (strlen(object.name) == length && memcmp(object.name, name, length) == 0) return &object;
  return nullptr;
}

// The result still belongs to the pattern or its face, so callers copy it when they need to keep
// it.
const char *FcPatternObjectString(const FcPattern *p, const FcPatternObject *object) {
  switch (object->kind) {
    case FcObjectKind::kString: {
      const FcChar8 *own = p->*object->string_field;
      // A string of the pattern's own hides the face's.
      if (own) return (const char *)own;
      if (!p->entry) return nullptr;
      if (object->string_field == &P::family) return p->entry->family;
      if (object->string_field == &P::style) return p->entry->style;
      return nullptr;
    }
    case FcObjectKind::kFile:
      return p->entry ? p->entry->path : nullptr;
    case FcObjectKind::kFace: {
      FcChar8 *s = nullptr;
      // Any result but a match becomes null, so a failed read looks like a missing name.
      // FcPatternFormat therefore asks for the full name once beforehand, to catch memory running
      // out.
      return FcPatternGetString(p, object->name, 0, &s) == FcResultMatch ? (const char *)s
                                                                         : nullptr;
    }
    default:
      return nullptr;
  }
}

bool FcPatternObjectIsSet(const FcPattern *p, const FcPatternObject *object) {
  switch (object->kind) {
    case FcObjectKind::kString:
      // Either form of the language counts; asking for the string alone would miss a pattern that
      // holds only a language set.
      if (object->string_field == &P::lang) return p->lang || p->lang_set;
      return FcPatternObjectString(p, object) != nullptr;
    case FcObjectKind::kFile:
    case FcObjectKind::kFace:
      return FcPatternObjectString(p, object) != nullptr;
    case FcObjectKind::kIndex:
      // The link decides, not the number, since 0 is also a face's index.
      return p->entry != nullptr;
    case FcObjectKind::kDouble:
      // A value explicitly given as the initial one cannot be told from an untouched one: a size
      // of 0 is unset.
      return p->*object->double_field != object->initial;
    default:
      return p->*object->int_field != (int)object->initial;
  }
}

bool FcPatternObjectUnset(FcPattern *p, const FcPatternObject *object) {
  bool was_set = FcPatternObjectIsSet(p, object);
  switch (object->kind) {
    case FcObjectKind::kString:
      // Only the pattern's own string can be removed. A family answered by the face alone passes
      // FcPatternObjectIsSet, yet nothing is removed here and the result is false.
      was_set = p->*object->string_field != nullptr;
      FcFree(p->*object->string_field);
      p->*object->string_field = nullptr;
      if (object->string_field == &P::lang) {
        // The language set has to be looked at before it is released.
        was_set = was_set || p->lang_set;
        FcPatternReleaseLangSet(p);
      }
      return was_set;
    case FcObjectKind::kFile:
    case FcObjectKind::kIndex:
    case FcObjectKind::kFace:
      return false;
    case FcObjectKind::kDouble:
      p->*object->double_field = object->initial;
      return was_set;
    default:
      p->*object->int_field = (int)object->initial;
      return was_set;
  }
}

void FcPatternObjectWrite(FcTextBuffer *out, const FcPattern *p, const FcPatternObject *object,
                          bool by_name) {
  // Holds any 32-bit int: "-2147483648" takes 11 characters and the terminator.
  char number[16];
  switch (object->kind) {
    case FcObjectKind::kString:
    case FcObjectKind::kFile:
    case FcObjectKind::kFace:
      if (const char *s = FcPatternObjectString(p, object)) FcTextAppendString(out, s);
      return;
    case FcObjectKind::kIndex:
      if (!p->entry) return;
      snprintf(number, sizeof number, "%d", (int)p->entry->index);
      FcTextAppendString(out, number);
      return;
    case FcObjectKind::kDouble:
      write_double(out, p->*object->double_field);
      return;
    case FcObjectKind::kBool:
      // Any non-zero value is written as "true".
      FcTextAppendString(out, p->*object->int_field ? "true" : "false");
      return;
    case FcObjectKind::kInteger: {
      int value = p->*object->int_field;
      // A value without a named constant falls back to its digits.
      const char *name = by_name ? constant_name(object->name, value) : nullptr;
      if (!name) snprintf(number, sizeof number, "%d", value);
      FcTextAppendString(out, name ? name : number);
      return;
    }
  }
}
