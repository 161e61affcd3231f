#include "pattern/object_table.hh"

#include <stdint.h>
#include <string.h>

#include "base/hash.hh"
#include "base/strings.hh"

// A row's position fixes its registry node and its id, row + 1, and its type selects the
// conversion in the name parser.
constexpr FcObjectType kObjectTable[kObjectTableRows] = {
    {"family", FcTypeString},        {"familylang", FcTypeString},
    {"style", FcTypeString},         {"stylelang", FcTypeString},
    {"fullname", FcTypeString},      {"fullnamelang", FcTypeString},
    {"slant", FcTypeInteger},        {"weight", FcTypeInteger},
    {"width", FcTypeInteger},        {"size", FcTypeDouble},
    {"aspect", FcTypeDouble},        {"pixelsize", FcTypeDouble},
    {"spacing", FcTypeInteger},      {"foundry", FcTypeString},
    {"antialias", FcTypeBool},       {"hintstyle", FcTypeInteger},
    {"hinting", FcTypeBool},         {"verticallayout", FcTypeBool},
    {"autohint", FcTypeBool},        {"globaladvance", FcTypeBool},
    {"file", FcTypeString},          {"index", FcTypeInteger},
    {"rasterizer", FcTypeString},    {"outline", FcTypeBool},
    {"scalable", FcTypeBool},        {"dpi", FcTypeDouble},
    {"rgba", FcTypeInteger},         {"scale", FcTypeDouble},
    {"minspace", FcTypeBool},        {"charwidth", FcTypeInteger},
    {"charheight", FcTypeInteger},   {"matrix", FcTypeMatrix},
    {"charset", FcTypeCharSet},      {"lang", FcTypeLangSet},
    {"fontversion", FcTypeInteger},  {"capability", FcTypeString},
    {"fontformat", FcTypeString},    {"embolden", FcTypeBool},
    {"embeddedbitmap", FcTypeBool},  {"decorative", FcTypeBool},
    {"lcdfilter", FcTypeInteger},
};

// A bare word carries no object, so a name may occur only once across all objects: "normal" means
// width 100, not a weight. Values may repeat, as "demibold" and "semibold" both give 180.
constexpr FcConstant kConstantTable[kConstantTableRows] = {
    {"thin", "weight", 0},
    {"extralight", "weight", 40},
    {"ultralight", "weight", 40},
    {"light", "weight", 50},
    {"book", "weight", 75},
    {"regular", "weight", 80},
    {"medium", "weight", 100},
    {"demibold", "weight", 180},
    {"semibold", "weight", 180},
    {"bold", "weight", 200},
    {"extrabold", "weight", 205},
    {"ultrabold", "weight", 205},
    {"black", "weight", 210},
    {"heavy", "weight", 210},
    {"roman", "slant", 0},
    {"italic", "slant", 100},
    {"oblique", "slant", 110},
    {"ultracondensed", "width", 50},
    {"extracondensed", "width", 63},
    {"condensed", "width", 75},
    {"semicondensed", "width", 87},
    {"normal", "width", 100},
    {"semiexpanded", "width", 113},
    {"expanded", "width", 125},
    {"extraexpanded", "width", 150},
    {"ultraexpanded", "width", 200},
    {"proportional", "spacing", 0},
    {"dual", "spacing", 90},
    {"mono", "spacing", 100},
    {"charcell", "spacing", 110},
    {"unknown", "rgba", 0},
    {"rgb", "rgba", 1},
    {"bgr", "rgba", 2},
    {"vrgb", "rgba", 3},
    {"vbgr", "rgba", 4},
    {"none", "rgba", 5},
    {"hintnone", "hintstyle", 0},
    {"hintslight", "hintstyle", 1},
    {"hintmedium", "hintstyle", 2},
    {"hintfull", "hintstyle", 3},
    {"antialias", "antialias", 1},
    {"hinting", "hinting", 1},
    {"verticallayout", "verticallayout", 1},
    {"autohint", "autohint", 1},
    {"globaladvance", "globaladvance", 1},
    {"outline", "outline", 1},
    {"scalable", "scalable", 1},
    {"minspace", "minspace", 1},
    {"embolden", "embolden", 1},
    {"embeddedbitmap", "embeddedbitmap", 1},
    {"decorative", "decorative", 1},
    {"lcdnone", "lcdfilter", 0},
    {"lcddefault", "lcdfilter", 1},
    {"lcdlight", "lcdfilter", 2},
    {"lcdlegacy", "lcdfilter", 3},
};

namespace {

constexpr int object_row(const char *object) {
  for (int row = 0; row < kObjectTableRows; row++)
    if (FcConstStrCmp(kObjectTable[row].object, object) == 0) return row;
  return -1;
}

// The first match is what object_row returns, so a duplicate further down gets an earlier row back
// and fails.
constexpr bool object_names_unique() {
  for (int row = 0; row < kObjectTableRows; row++)
    if (object_row(kObjectTable[row].object) != row) return false;
  return true;
}

// The lookup folds case on the input only, so the table must be lower case.
constexpr bool constant_names_lower_case() {
  for (const FcConstant &c : kConstantTable)
    for (const char *s = c.name; *s; s++)
      if (*s < 'a' || *s > 'z') return false;
  return true;
}

// FcNameGetConstant stops at the first match, so a second entry of the same name could never be
// reached.
constexpr bool constant_names_unique() {
  for (int i = 0; i < kConstantTableRows; i++)
    for (int j = i + 1; j < kConstantTableRows; j++)
      if (FcConstStrCmp(kConstantTable[i].name, kConstantTable[j].name) == 0) return false;
  return true;
}

// A bare constant is stored through its object's type; an object missing
// from the table would make the word silently useless.
constexpr bool constant_objects_known() {
  for (const FcConstant &c : kConstantTable)
    if (object_row(c.object) < 0) return false;
  return true;
}

// A constant named after its object is a bare boolean: the object must be
// a bool and the constant true.
constexpr bool bare_booleans_are_true() {
  for (const FcConstant &c : kConstantTable) {
    if (FcConstStrCmp(c.name, c.object) != 0) continue;
    // This lets a bare ":antialias" go through the bool case of apply_constant with the value 1.
    if (kObjectTable[object_row(c.object)].type != FcTypeBool || c.value != 1) return false;
  }
  return true;
}

static_assert(object_names_unique(), "object names must be unique");
static_assert(constant_names_lower_case(), "constant names must be lower-case ASCII");
static_assert(constant_names_unique(), "constant names must be unique");
static_assert(constant_objects_known(), "every constant must name a known object");
static_assert(bare_booleans_are_true(), "bare boolean constants must be true bools");

// A registry node indexes one object table row (id = row + 1).
struct RegistryNode {
  // Next node in the same bucket, null at the end of the chain.
  RegistryNode *next;
  // The full hash, kept so that node_names can reject other names in a shared bucket without
  // comparing strings.
  uint32_t hash;
  int id;
};

// Process-wide, zero-initialised; `built` is set once every row is indexed.
// The nodes live here rather than on the heap, so that nothing the
// registry holds is left after FcFini and building it cannot fail.
struct ObjectRegistry {
  bool built;
  RegistryNode *buckets[kObjectRegistryBuckets];
  RegistryNode nodes[kObjectTableRows];
};

ObjectRegistry registry;

RegistryNode **bucket_of(uint32_t hash) { return &registry.buckets[hash % kObjectRegistryBuckets]; }

bool node_names(const RegistryNode *node, uint32_t hash, const char *object) {
  return node->hash == hash && strcmp(kObjectTable[node->id - 1].object, object) == 0;
}

void index_row(int row) {
  RegistryNode *node = &registry.nodes[row];
  node->hash = FcHashString(kObjectTable[row].object);
  node->id = row + 1;
  RegistryNode **link = bucket_of(node->hash);
  while (*link) link = &(*link)->next;
  *link = node;
}

void build_registry() {
  for (int row = 0; row < kObjectTableRows; row++) index_row(row);
  registry.built = true;
}

}  // namespace

const FcObjectType *FcNameGetObjectType(const char *object) {
  if (!object) return nullptr;
  uint32_t hash = FcHashString(object);
  if (!registry.built) build_registry();
  for (const RegistryNode *node = *bucket_of(hash); node; node = node->next)
    if (node_names(node, hash, object)) return &kObjectTable[node->id - 1];
  return nullptr;
}

// Case is ignored, so "BOLD" finds the weight entry with value 200; an unknown or null word gives
// null.
const FcConstant *FcNameGetConstant(const FcChar8 *string) {
  if (!string) return nullptr;
  for (const FcConstant &c : kConstantTable)
    if (FcStrCmpIgnoreCase((const FcChar8 *)c.name, string) == 0) return &c;
  return nullptr;
}

FcBool FcNameConstantValue(const FcChar8 *string, int *result) {
  const FcConstant *c = FcNameGetConstant(string);
  if (!c) return FcFalse;
  *result = c->value;
  return FcTrue;
}

// The first letter decides, whatever follows, unless it is an "o": "yes", "T" and "1" are true,
// "no" and "0" are false. Unrecognised text returns FcFalse and leaves *result untouched, so a
// caller needs a default in place first, as convert_value has.
FcBool FcNameBool(const FcChar8 *text, FcBool *result) {
  if (!text) return FcFalse;
  int first = FcAsciiLower(text[0]);
  if (first == 't' || first == 'y' || first == '1') {
    *result = FcTrue;
    return FcTrue;
  }
  if (first == 'f' || first == 'n' || first == '0') {
    *result = FcFalse;
    return FcTrue;
  }
  // The second letter separates "on" from "off"; a lone "o" or a word like "other" is not
  // recognised.
  if (first != 'o') return FcFalse;
  int second = FcAsciiLower(text[1]);
  if (second != 'n' && second != 'f') return FcFalse;
  *result = second == 'n' ? FcTrue : FcFalse;
  return FcTrue;
}
