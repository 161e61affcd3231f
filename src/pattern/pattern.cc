// The pattern record: creation, references, duplication, comparison and
// the typed accessors.  Each object name reaches exactly one field; names
// are compared byte for byte.
#include "pattern/pattern.hh"

#include <assert.h>
#include <string.h>

#include "base/alloc.hh"
#include "catalogue/catalogue.hh"
#include "base/strings.hh"
#include "pattern/compat_hooks.hh"

namespace {

struct IntObject {
  const char *name;
  int _FcPattern::*field;
};

struct DoubleObject {
  const char *name;
  double _FcPattern::*field;
};

// Objects read and written as plain integers.  "spacing" is here so that
// a monospaced request can reach matching.
constexpr IntObject kIntObjects[] = {
    {"slant", &_FcPattern::slant},
    {"weight", &_FcPattern::weight},
    {"hintstyle", &_FcPattern::hint_style},
    {"rgba", &_FcPattern::rgba},
    {"spacing", &_FcPattern::spacing},
};

// Booleans keep the integer given, unnormalised.
constexpr IntObject kBoolObjects[] = {
    {"hinting", &_FcPattern::hinting},
    {"antialias", &_FcPattern::antialias},
    {"embolden", &_FcPattern::embolden},
    {"verticallayout", &_FcPattern::vertical_layout},
    {"autohint", &_FcPattern::autohint},
    {"embeddedbitmap", &_FcPattern::embedded_bitmap},
    {"outline", &_FcPattern::outline},
};

constexpr DoubleObject kDoubleObjects[] = {
    {"pixelsize", &_FcPattern::pixel_size},
    {"size", &_FcPattern::size},
};

// Doubles closer than this compare equal (2 to the power -52).
constexpr double kDoubleBound = 2.220446049250313e-16;

bool same_name(const char *object, const char *name) {
  return object && strcmp(object, name) == 0;
}

template <typename Row, size_t N>
const Row *find_object(const Row (&table)[N], const char *object) {
  for (const Row &row : table) {
    if (same_name(object, row.name)) return &row;
  }
  return nullptr;
}

bool doubles_differ(double a, double b) {
  double d = a - b;
  // A NaN difference fails both tests and so counts as equal.
  return d > kDoubleBound || -d > kDoubleBound;
}

// The string field an object name reaches by adding, or null.
FcChar8 *_FcPattern::*string_field(const char *object) {
  if (same_name(object, FC_FAMILY)) return &_FcPattern::family;
  if (same_name(object, FC_STYLE)) return &_FcPattern::style;
  return nullptr;
}

// A boolean every face answers alike (the compat copy's), or false.
bool constant_bool(const char *object, FcBool *value) {
  return FcCompatConstantBool && object && FcCompatConstantBool(object, value);
}

// Replaces an owned string.  The copy comes first, so a string read from
// the same field may be stored back.  A failed copy leaves the field null.
void replace_string(FcChar8 **field, const FcChar8 *value) {
  FcChar8 *copy = FcStrCopy(value);
  FcFree(*field);
  *field = copy;
}

}  // namespace

namespace {

void set_creation_values(FcPattern *p) {
  p->hinting = 1;
  p->antialias = 1;
  p->embedded_bitmap = 1;
  p->outline = 1;
  p->ref = 1;
}

// The patterns of a block follow its header, suitably aligned.
constexpr size_t kBlockHeader =
    (sizeof(FcPatternBlock) + alignof(FcPattern) - 1) / alignof(FcPattern) * alignof(FcPattern);

}  // namespace

FcPattern *FcPatternCreate(void) {
  FcPattern *p = (FcPattern *)FcAllocZero(1, sizeof(FcPattern));
  if (!p) return nullptr;
  set_creation_values(p);
  return p;
}

FcPattern *FcPatternCreateMany(int count) {
  if (count <= 0 || (size_t)count > (SIZE_MAX - kBlockHeader) / sizeof(FcPattern)) return nullptr;
  unsigned char *memory = (unsigned char *)FcAllocZero(1, kBlockHeader + count * sizeof(FcPattern));
  if (!memory) return nullptr;
  FcPatternBlock *block = (FcPatternBlock *)memory;
  block->live = count;
  FcPattern *patterns = (FcPattern *)(memory + kBlockHeader);
  for (int i = 0; i < count; i++) {
    set_creation_values(&patterns[i]);
    patterns[i].block = block;
  }
  return patterns;
}

void FcPatternReference(FcPattern *p) {
  if (p) p->ref++;
}

void FcPatternDestroy(FcPattern *p) {
  if (!p) return;
  assert(p->ref > 0 && "a pattern released more often than referenced");
  if (--p->ref > 0) return;
  FcFree(p->family);
  FcFree(p->style);
  FcFree(p->lang);
  FcPatternReleaseLangSet(p);
  FcCatalogueRelease(p->catalogue);
  if (!p->block) {
    FcFree(p);
    return;
  }
  if (--p->block->live == 0) FcFree(p->block);
}

void FcPatternLinkEntry(FcPattern *p, FcCatalogue *catalogue, FcFontEntry *entry) {
  FcCatalogueReference(catalogue);
  FcCatalogueRelease(p->catalogue);
  p->catalogue = catalogue;
  p->entry = entry;
}

FcPattern *FcPatternDuplicate(const FcPattern *p) {
  if (!p) return nullptr;
  FcPattern *dup = (FcPattern *)FcAlloc(sizeof(FcPattern));
  if (!dup) return nullptr;
  *dup = *p;
  dup->family = FcStrCopy(p->family);
  dup->style = FcStrCopy(p->style);
  dup->lang = FcStrCopy(p->lang);
  dup->lang_set = FcPatternCopyLangSet(p);
  FcCatalogueReference(dup->catalogue);
  dup->ref = 1;
  dup->block = nullptr;
  return dup;
}

FcBool FcPatternDel(FcPattern *, const char *) { return 1; }

FcBool FcPatternEqual(const FcPattern *pa, const FcPattern *pb) {
  if (pa == pb) return 1;
  if (!pa || !pb) return 0;
  // Two unset names are equal; an unset one equals no set one.
  if (FcStrCmpIgnoreCase(pa->family, pb->family) != 0) return 0;
  if (FcStrCmpIgnoreCase(pa->style, pb->style) != 0) return 0;
  if (pa->weight != pb->weight || pa->slant != pb->slant || pa->spacing != pb->spacing ||
      pa->hint_style != pb->hint_style || pa->rgba != pb->rgba) {
    return 0;
  }
  if (doubles_differ(pa->pixel_size, pb->pixel_size)) return 0;
  if (doubles_differ(pa->size, pb->size)) return 0;
  for (const IntObject &row : kBoolObjects) {
    if (pa->*row.field != pb->*row.field) return 0;
  }
  return 1;
}

// ---- getters -----------------------------------------------------------------

FcResult FcPatternGetInteger(const FcPattern *p, const char *object, int id, int *i) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!i) return FcResultNoMatch;
  if (same_name(object, FC_INDEX)) {
    if (!p->entry) return FcResultNoMatch;
    *i = p->entry->index;
    return FcResultMatch;
  }
  const IntObject *row = find_object(kIntObjects, object);
  if (!row) return FcResultNoMatch;
  *i = p->*row->field;
  return FcResultMatch;
}

FcResult FcPatternGetDouble(const FcPattern *p, const char *object, int id, double *d) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!d) return FcResultNoMatch;
  const DoubleObject *row = find_object(kDoubleObjects, object);
  if (!row) return FcResultNoMatch;
  *d = p->*row->field;
  return FcResultMatch;
}

FcResult FcPatternGetString(const FcPattern *p, const char *object, int id, FcChar8 **s) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!s) return FcResultNoMatch;
  FcChar8 *value = nullptr;
  if (same_name(object, FC_FILE)) {
    if (p->entry) value = (FcChar8 *)p->entry->path;
  } else if (same_name(object, FC_FAMILY)) {
    value = p->family ? p->family : p->entry ? (FcChar8 *)p->entry->family : nullptr;
  } else if (same_name(object, FC_STYLE)) {
    value = p->style ? p->style : p->entry ? (FcChar8 *)p->entry->style : nullptr;
  } else if (object && FcCompatFaceString) {
    return FcCompatFaceString(p, object, s);
  }
  if (!value) return FcResultNoMatch;
  *s = value;
  return FcResultMatch;
}

FcResult FcPatternGetBool(const FcPattern *p, const char *object, int id, FcBool *b) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!b) return FcResultNoMatch;
  const IntObject *row = find_object(kBoolObjects, object);
  if (!row) return constant_bool(object, b) ? FcResultMatch : FcResultNoMatch;
  *b = p->*row->field;
  return FcResultMatch;
}

FcResult FcPatternGetFTFace(const FcPattern *p, const char *object, int id,
                            struct FT_FaceRec_ **f) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!f) return FcResultNoMatch;
  if (!same_name(object, FC_FT_FACE) || !p->ft_face) return FcResultNoMatch;
  *f = p->ft_face;
  return FcResultMatch;
}

// Antialiasing is always on: the answer does not depend on the pattern.
FcResult FcPatternGet(const FcPattern *, const char *object, int id, FcValue *v) {
  if (!v) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!same_name(object, FC_ANTIALIAS)) return FcResultNoMatch;
  v->type = FcTypeBool;
  v->u.b = 1;
  return FcResultMatch;
}

// ---- adders ------------------------------------------------------------------

FcBool FcPatternAddInteger(FcPattern *p, const char *object, int i) {
  if (!p) return 0;
  if (same_name(object, FC_INDEX)) {
    // The index lives in the catalogue record, shared by every pattern
    // linked to it.
    if (!p->entry) return 0;
    p->entry->index = i;
    return 1;
  }
  const IntObject *row = find_object(kIntObjects, object);
  if (!row) return 0;
  p->*row->field = i;
  return 1;
}

FcBool FcPatternAddDouble(FcPattern *p, const char *object, double d) {
  if (!p) return 0;
  const DoubleObject *row = find_object(kDoubleObjects, object);
  if (!row) return 0;
  p->*row->field = d;
  return 1;
}

FcBool FcPatternAddString(FcPattern *p, const char *object, const FcChar8 *s) {
  if (!p) return 0;
  if (same_name(object, FC_LANG)) return s ? FcPatternAddLang(p, s) : 0;
  FcChar8 *_FcPattern::*field = string_field(object);
  if (!field || !s) return 0;
  replace_string(&(p->*field), s);
  return 1;
}

FcBool FcPatternAddBool(FcPattern *p, const char *object, FcBool b) {
  if (!p) return 0;
  const IntObject *row = find_object(kBoolObjects, object);
  if (row) {
    p->*row->field = b;
    return 1;
  }
  // The value every face has asks for nothing and is accepted; the record
  // cannot hold another, so a request for one is refused.
  FcBool value;
  return constant_bool(object, &value) && (b != 0) == (value != 0);
}

FcBool FcPatternAddFTFace(FcPattern *p, const char *object, struct FT_FaceRec_ *f) {
  if (!p) return 0;
  if (!same_name(object, FC_FT_FACE)) return 0;
  p->ft_face = f;
  return 1;
}

FcBool FcPatternAdd(FcPattern *p, const char *object, FcValue value, FcBool) {
  // Read the code as a plain integer: callers may pass codes beyond FcType.
  int32_t code;
  static_assert(sizeof(value.type) == sizeof(code), "type codes are 32-bit");
  memcpy(&code, &value.type, sizeof(code));
  switch (code) {
    case FcTypeInteger:
      return FcPatternAddInteger(p, object, value.u.i);
    case FcTypeDouble:
      return FcPatternAddDouble(p, object, value.u.d);
    case FcTypeString:
      return FcPatternAddString(p, object, value.u.s);
    case FcTypeBool:
      return FcPatternAddBool(p, object, value.u.b);
    case FcTypeFTFace:
      return FcPatternAddFTFace(p, object, value.u.f);
    default:
      // Values the record has no field for are accepted and dropped.
      return 1;
  }
}

FcBool FcPatternAddWeak(FcPattern *p, const char *object, FcValue value, FcBool append) {
  return FcPatternAdd(p, object, value, append);
}
