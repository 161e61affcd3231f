// The built-in tables that give font name strings their meaning: which
// type of value each object takes, and which object and value each named
// constant stands for.  Both tables are constant data; the object
// registry that indexes object names by hash is built on first use and
// then lives until the process ends.  Nothing here is synchronised.
#ifndef VORMASK_OBJECT_TABLE_HH
#define VORMASK_OBJECT_TABLE_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// One row of the object table.  Rows are constant data, never freed.
struct FcObjectType {
  const char *object;
  FcType type;
};

// One row of the constant table.  Rows are constant data, never freed.
struct FcConstant {
  const char *name;
  const char *object;
  int value;
};

enum : int { kObjectTableRows = 41, kConstantTableRows = 55, kObjectRegistryBuckets = 31 };

// The rows themselves, in table order.
extern const FcObjectType kObjectTable[kObjectTableRows];
extern const FcConstant kConstantTable[kConstantTableRows];

// The row named `object` (case matters), or null.  The first
// call indexes the rows, in storage of the process's own: no allocation.
FC_INTERNAL const FcObjectType *FcNameGetObjectType(const char *object);
// The first constant named `string` (ASCII case ignored), or null.
FC_INTERNAL const FcConstant *FcNameGetConstant(const FcChar8 *string);
// Writes the constant's value and returns 1, or returns 0 and
// leaves *result alone.
FC_INTERNAL FcBool FcNameConstantValue(const FcChar8 *string, int *result);
// Reads a boolean word from its first one or two bytes; returns
// 0 and leaves *result alone when the text is not one.
FC_INTERNAL FcBool FcNameBool(const FcChar8 *text, FcBool *result);

#endif
