// Pattern editing beyond the library's own interface: removing and
// filtering objects, a matched pattern prepared for drawing, the matrix
// value, a language set as "lang", its copy and its tags, value equality,
// object sets that name objects, and building from a va_list.
#include "vormask/compat.h"

#include <string.h>

#include "base/alloc.hh"
#include "base/hash.hh"
#include "base/str_set.hh"
#include "base/strings.hh"
#include "compat/pattern_objects.hh"
#include "lang/charset.hh"
#include "lang/lang_set.hh"
#include "lang/lang_table.hh"
#include "pattern/pattern.hh"

namespace {

// Case matters here, and null slots are skipped. `os` itself must not be null, which the callers
// check first.
bool names_object(const FcObjectSet *os, const char *name) {
  for (int i = 0; i < os->nobject; i++)
    if (os->objects[i] && strcmp(os->objects[i], name) == 0) return true;
  return false;
}

// Gives the filtered pattern its own copy of a face's name that the set
// keeps, before the link to the face goes.
bool keep_face_name(FcPattern *p, const FcObjectSet *os, const char *name) {
  // `name` has to be a kString row, here family or style: the other rows have a null string_field,
  // which must not be followed.
  const FcPatternObject *object = FcPatternObjectFind(name);
  FcChar8 **field = &(p->*object->string_field);
  // Nothing needs copying when the pattern has its own string or the set drops the name, so both
  // count as success.
  if (*field || !names_object(os, name)) return true;
  *field = FcStrCopy((const FcChar8 *)FcPatternObjectString(p, object));
  return *field != nullptr;
}

bool strings_equal(const FcChar8 *a, const FcChar8 *b) {
  // Two nulls are equal, while a null and a string, even an empty one, are not.
  if (!a || !b) return a == b;
  return FcStrCmpIgnoreCase(a, b) == 0;
}

bool matrices_equal(const FcMatrix *a, const FcMatrix *b) {
  if (!a || !b) return a == b;
  return a->xx == b->xx && a->xy == b->xy && a->yx == b->yx && a->yy == b->yy;
}

bool charsets_equal(const FcCharSet *a, const FcCharSet *b) {
  // A shared pointer or a null settles the answer without reading either set.
  if (!a || !b || a == b) return a == b;
  if (a->num != b->num) return false;
  const uint16_t *pages_a = FcCharSetNumbers(a), *pages_b = FcCharSetNumbers(b);
  // Pages and leaves run in parallel, so page i of one set is compared only with page i of the
  // other. This relies on both sets listing their pages in the same order.
  for (int i = 0; i < a->num; i++) {
    if (pages_a[i] != pages_b[i]) return false;
    if (memcmp(FcCharSetLeaf(a, i), FcCharSetLeaf(b, i), sizeof(FcCharLeaf)) != 0) return false;
  }
  return true;
}

// A missing extra set counts as zero tags, so the loop in lang_sets_equal runs only when both sets
// have one.
int extra_count(const FcLangSet *ls) { return ls->extra ? ls->extra->num : 0; }

bool lang_sets_equal(const FcLangSet *a, const FcLangSet *b) {
  if (!a || !b || a == b) return a == b;
  if (memcmp(a->map, b->map, sizeof a->map) != 0) return false;
  if (extra_count(a) != extra_count(b)) return false;
  // With equal counts, finding each of a's tags in b is enough, provided that neither set holds a
  // tag twice; order does not matter.
  for (int i = 0; i < extra_count(a); i++)
    if (!FcStringSetMember(b->extra, a->extra->strs[i])) return false;
  return true;
}

bool is_number(FcType type) { return type == FcTypeInteger || type == FcTypeDouble; }

// Call this only after is_number: any type but an integer is read as a double.
double number_of(const FcValue &v) { return v.type == FcTypeInteger ? v.u.i : v.u.d; }

// A copy of p with every string and language set of its own, or null:
// FcPatternDuplicate leaves a string it cannot copy unset.
FcPattern *duplicate_whole(const FcPattern *p) {
  FcPattern *dup = FcPatternDuplicate(p);
  if (!dup) return nullptr;
  // A field that is null in p may be null in the copy; only a value that p has and the copy lacks
  // means that memory ran out.
  if ((p->family && !dup->family) || (p->style && !dup->style) || (p->lang && !dup->lang) ||
      (p->lang_set && !dup->lang_set)) {
    FcPatternDestroy(dup);
    return nullptr;
  }
  return dup;
}

// Gives `to` the value that `from` has for `object`; false when memory
// runs out.  A face's objects cannot be given: only a link answers them.
bool take_object(FcPattern *to, const FcPattern *from, const FcPatternObject *object) {
  switch (object->kind) {
    case FcObjectKind::kString:
      // A language can be held as a string, as a set or as both, so both forms are carried over.
      if (object->string_field == &_FcPattern::lang) {
        to->lang = FcStrCopy(from->lang);
        to->lang_set = FcPatternCopyLangSet(from);
        // After a failure the half that was copied stays in `to`, which the caller destroys.
        return (!from->lang || to->lang) && (!from->lang_set || to->lang_set);
      }
      // A matched pattern's family and style may be its face's.
      to->*object->string_field = FcStrCopy((const FcChar8 *)FcPatternObjectString(from, object));
      return to->*object->string_field != nullptr;
    case FcObjectKind::kDouble:
      to->*object->double_field = from->*object->double_field;
      return true;
    case FcObjectKind::kInteger:
    case FcObjectKind::kBool:
      to->*object->int_field = from->*object->int_field;
      return true;
    // kFile, kIndex and kFace report success without a change, so that a `pat` linked to a face
    // does not make FcFontRenderPrepare fail.
    default:
      return true;
  }
}

}  // namespace

FcBool FcPatternRemove(FcPattern *p, const char *object, int id) {
  // An object has one value, so 0 is the only id that can be removed.
  if (!p || id != 0) return FcFalse;
  // The matrix and the FreeType face have no row in kPatternObjects and are handled by hand.
  // Clearing has_matrix is enough, since the matrix is read only while that flag is set.
  if (object && strcmp(object, "matrix") == 0) {
    FcBool had = p->has_matrix;
    p->has_matrix = FcFalse;
    return had;
  }
  if (object && strcmp(object, FC_FT_FACE) == 0) {
    FcBool had = p->ft_face != nullptr;
    p->ft_face = nullptr;
    return had;
  }
  // A null object passes both tests above, finds no row and gives FcFalse.
  const FcPatternObject *row = FcPatternObjectFind(object);
  return row && FcPatternObjectUnset(p, row);
}

// Works on a duplicate and leaves p as it was; a null `os` keeps everything.
FcPattern *FcPatternFilter(FcPattern *p, const FcObjectSet *os) {
  FcPattern *filtered = FcPatternDuplicate(p);
  if (!filtered || !os) return filtered;
  // Only a linked face answers these.
  bool face_kept =
      names_object(os, FC_FILE) || names_object(os, FC_INDEX) || names_object(os, FC_FULLNAME);
  // The link to the face stays or goes as a whole. For a linked pattern without a family of its
  // own and a set of "family" and "size", the family is copied from the face, the link is dropped,
  // and the loop below then resets the rows that the set does not name.
  if (!face_kept && filtered->entry) {
    if (!keep_face_name(filtered, os, FC_FAMILY) || !keep_face_name(filtered, os, FC_STYLE)) {
      FcPatternDestroy(filtered);
      return nullptr;
    }
    FcPatternLinkEntry(filtered, nullptr, nullptr);
  }
  for (int i = 0; i < kPatternObjectCount; i++)
    if (!names_object(os, kPatternObjects[i].name))
      FcPatternObjectUnset(filtered, &kPatternObjects[i]);
  if (!names_object(os, "matrix")) filtered->has_matrix = FcFalse;
  if (!names_object(os, FC_FT_FACE)) filtered->ft_face = nullptr;
  return filtered;
}

// The font's values win and `pat` only fills the gaps; neither argument is changed.
FcPattern *FcFontRenderPrepare(FcConfig *, FcPattern *pat, FcPattern *font) {
  if (!pat || !font) return nullptr;
  FcPattern *prepared = duplicate_whole(font);
  if (!prepared) return nullptr;
  for (int i = 0; i < kPatternObjectCount; i++) {
    const FcPatternObject *object = &kPatternObjects[i];
    // A value equal to the creation value counts as a gap. Hinting starts at 1, so a font with 1
    // and a `pat` with 0 give 0, while a font with 0 keeps its 0 whatever `pat` holds. The test
    // also ensures that take_object never overwrites, and so leaks, a string.
    if (FcPatternObjectIsSet(prepared, object) || !FcPatternObjectIsSet(pat, object)) continue;
    if (take_object(prepared, pat, object)) continue;
    FcPatternDestroy(prepared);
    return nullptr;
  }
  if (!prepared->has_matrix && pat->has_matrix) {
    prepared->matrix = pat->matrix;
    prepared->has_matrix = FcTrue;
  }
  // Only the pointer is copied, so both patterns then refer to the same face.
  if (!prepared->ft_face) prepared->ft_face = pat->ft_face;
  return prepared;
}

FcResult FcPatternGetMatrix(const FcPattern *p, const char *object, int id, FcMatrix **m) {
  if (!p) return FcResultNoMatch;
  // The id is tested before the object, so a non-zero id gives FcResultNoId even for an unknown
  // name.
  if (id != 0) return FcResultNoId;
  // On a match the caller gets a pointer into p, not a copy: it lasts no longer than p and sees
  // what a later FcPatternAddMatrix stores.
  if (!m || !object || strcmp(object, "matrix") != 0 || !p->has_matrix) return FcResultNoMatch;
  *m = (FcMatrix *)&p->matrix;
  return FcResultMatch;
}

// A pattern holds one matrix, so a second call replaces the first.
FcBool FcPatternAddMatrix(FcPattern *p, const char *object, const FcMatrix *m) {
  if (!p || !m || !object || strcmp(object, "matrix") != 0) return FcFalse;
  p->matrix = *m;
  p->has_matrix = FcTrue;
  return FcTrue;
}

void FcMatrixMultiply(FcMatrix *result, const FcMatrix *a, const FcMatrix *b) {
  if (!result || !a || !b) return;
  // The product is built in a local because `result` may be `a` or `b`, as in FcMatrixRotate.
  // Written in place, the new xx would already be used in computing xy.
  FcMatrix r;
  r.xx = a->xx * b->xx + a->xy * b->yx;
  r.xy = a->xx * b->xy + a->xy * b->yy;
  r.yx = a->yx * b->xx + a->yy * b->yx;
  r.yy = a->yx * b->xy + a->yy * b->yy;
  *result = r;
}

void FcMatrixRotate(FcMatrix *m, double c, double s) {
  if (!m) return;
  // The rotation is the left factor, so it applies after what m already does. With c = 0 and s = 1
  // an identity matrix becomes xx 0, xy -1, yx 1, yy 0.
  const FcMatrix rotation = {c, -s, s, c};
  FcMatrixMultiply(m, &rotation, m);
}

FcBool FcPatternAddLangSet(FcPattern *p, const char *object, const FcLangSet *ls) {
  if (!p || !ls || !object || strcmp(object, FC_LANG) != 0) return FcFalse;
  // The copy is made before the old language is released, so a failure leaves p unchanged and `ls`
  // may even be p's own set.
  FcLangSet *copy = FcLangSetClone(ls);
  if (!copy) return FcFalse;
  // This drops the language string as well as the old set, leaving the new set as the only
  // language.
  FcPatternObjectUnset(p, FcPatternObjectFind(FC_LANG));
  p->lang_set = copy;
  return FcTrue;
}

FcLangSet *FcLangSetCopy(const FcLangSet *ls) { return FcLangSetClone(ls); }

FcStrSet *FcLangSetGetLangs(const FcLangSet *ls) {
  if (!ls) return nullptr;
  FcStrSet *langs = FcStringSetCreate();
  // `ok` stops both loops at the first failure, so the caller gets the full list or null, never a
  // part. Table tags come first, in row order, then the extra ones.
  bool ok = langs != nullptr;
  for (int row = 0; ok && row < kLangTableRows; row++)
    if (FcLangSetTestBit(ls, row)) ok = FcStringSetAdd(langs, FcLangTableTag(row));
  for (int i = 0; ok && ls->extra && i < ls->extra->num; i++)
    ok = FcStringSetAdd(langs, ls->extra->strs[i]);
  if (ok) return langs;
  FcStringSetDestroy(langs);
  return nullptr;
}

FcChar32 FcPatternHash(const FcPattern *p) {
  if (!p) return 0;
  uint32_t hash = kHashStart;
  // Only the pattern's own names are hashed, not those of a linked face. Sizes, language and
  // matrix take no part either, so patterns that differ only there share a hash.
  const FcChar8 *const names[] = {p->family, p->style};
  for (const FcChar8 *name : names) {
    // An unset name and an empty one hash apart, as they compare.
    hash = FcHashByte(hash, name ? 1 : 0);
    for (const FcChar8 *c = name; c && *c; c++) hash = FcHashByte(hash, FcAsciiLower(*c));
  }
  // The order of these fields is part of the hash: moving, adding or dropping one changes the
  // result for existing patterns.
  const int values[] = {
      p->weight,          p->slant,     p->spacing,  p->hint_style,      p->rgba,
      p->hinting,         p->antialias, p->embolden, p->vertical_layout, p->autohint,
      p->embedded_bitmap, p->outline};
  return FcHashBytes(values, sizeof values, hash);
}

FcBool FcValueEqual(FcValue a, FcValue b) {
  // Numbers are compared across types before the type check, so the integer 200 equals the double
  // 200.0.
  if (is_number(a.type) && is_number(b.type)) return number_of(a) == number_of(b);
  if (a.type != b.type) return FcFalse;
  switch (a.type) {
    case FcTypeVoid:
      return FcTrue;
    case FcTypeString:
      return strings_equal(a.u.s, b.u.s);
    case FcTypeBool:
      return a.u.b == b.u.b;
    case FcTypeMatrix:
      return matrices_equal(a.u.m, b.u.m);
    case FcTypeCharSet:
      return charsets_equal(a.u.c, b.u.c);
    case FcTypeFTFace:
      return a.u.f == b.u.f;
    case FcTypeLangSet:
      return lang_sets_equal(a.u.l, b.u.l);
    // A type not listed here equals nothing, not even itself.
    default:
      return FcFalse;
  }
}

// The zeroed set has no array yet; the first FcObjectSetAdd allocates it.
FcObjectSet *FcObjectSetCreate(void) { return (FcObjectSet *)FcAllocZero(1, sizeof(FcObjectSet)); }

FcBool FcObjectSetAdd(FcObjectSet *os, const char *object) {
  if (!os || !object) return FcFalse;
  // Adding a name twice succeeds and changes nothing, so names stay unique.
  if (names_object(os, object)) return FcTrue;
  if (os->nobject == os->sobject) {
    // Room grows 8, 16, 32 and so on.
    int room = os->sobject ? os->sobject * 2 : 8;
    const char **grown =
        (const char **)FcReallocArray(os->objects, (size_t)room, sizeof(const char *));
    // The old array stays in `os` until the new one is known to exist, so a failure loses no
    // names.
    if (!grown) return FcFalse;
    os->objects = grown;
    os->sobject = room;
  }
  // The set keeps its own copy, so the caller's string need not outlive the call. If copying
  // fails, nobject has not moved and the set still holds what it held.
  FcChar8 *copy = FcStrCopy((const FcChar8 *)object);
  if (!copy) return FcFalse;
  os->objects[os->nobject++] = (const char *)copy;
  return FcTrue;
}

FcPattern *FcPatternVaBuild(FcPattern *p, va_list va) {
  // FcPatternBuildList takes a pointer to a va_list. Where va_list is an array type, the parameter
  // `va` has decayed to a pointer and `&va` would have the wrong type; a local copy has the right
  // one.
  va_list args;
  va_copy(args, va);
  FcPattern *built = FcPatternBuildList(p, &args);
  va_end(args);
  return built;
}

// The library writes nothing to the program's output.
void FcPatternPrint(const FcPattern *p) { (void)p; }
