// The objects of a pattern as the compat functions name, write, test and
// unset them.  An object is set when the pattern answers it with a value
// other than a new pattern's: a string, a linked face's "file" and
// "index", or a number or boolean changed from its creation value.
#ifndef VORMASK_COMPAT_PATTERN_OBJECTS_HH
#define VORMASK_COMPAT_PATTERN_OBJECTS_HH

#include "base/internal.hh"
#include "compat/text_buffer.hh"
#include "pattern/pattern.hh"

// kFace: a string only a linked face answers, as FcPatternGetString
// gives it.
enum class FcObjectKind { kString, kInteger, kDouble, kBool, kFile, kIndex, kFace };

struct FcPatternObject {
  const char *name;
  FcObjectKind kind;
  FcChar8 *_FcPattern::*string_field;  // kString, else null
  int _FcPattern::*int_field;          // kInteger and kBool, else null
  double _FcPattern::*double_field;    // kDouble, else null
  double initial;                      // the value of a new pattern
  bool in_names;                       // a font name (FcNameParse) can carry it
};

// The objects, family first, then in the order a font name
// writes them.
FC_INTERNAL extern const FcPatternObject kPatternObjects[];
FC_INTERNAL extern const int kPatternObjectCount;

// The row named `name` (case matters), or null.
FC_INTERNAL const FcPatternObject *FcPatternObjectFind(const char *name);
// The row named by the `length` bytes at `name`, or null.
FC_INTERNAL const FcPatternObject *FcPatternObjectFind(const char *name, size_t length);
// Whether `object` is set in p (see above).
FC_INTERNAL bool FcPatternObjectIsSet(const FcPattern *p, const FcPatternObject *object);
// Gives `object` of p its creation value; the face's "file", "index"
// and "fullname" stay.  Returns whether it was set.
FC_INTERNAL bool FcPatternObjectUnset(FcPattern *p, const FcPatternObject *object);
// Appends the value of a set object: strings as they are,
// numbers in decimal (doubles as short as reads back exactly), booleans
// "true" or "false".  With `by_name`, an integer that a named constant of
// that object stands for is written as its name.
FC_INTERNAL void FcPatternObjectWrite(FcTextBuffer *out, const FcPattern *p,
                                      const FcPatternObject *object, bool by_name);
// The string of a string object (the face's, when the pattern
// has none of its own), or null (also when a face's string cannot be read
// for want of memory).
FC_INTERNAL const char *FcPatternObjectString(const FcPattern *p, const FcPatternObject *object);

#endif
