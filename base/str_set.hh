// The reference-counted set of unique strings.
#ifndef VORMASK_STR_SET_HH
#define VORMASK_STR_SET_HH

#include "vormask/fontconfig.h"

// A set of unique strings (byte-exact), in insertion order.  Owns its
// strings and array; released when a destroy brings `ref` to 0.
// Unsynchronised: one thread at a time.
struct FcStrSet {
  int ref;
  int num;
  int size;
  FcChar8 **strs;  // size + 1 slots once allocated; strs[num] is null
};

FcStrSet *FcStrSetCreate();
void FcStrSetDestroy(FcStrSet *set);
FcBool FcStrSetMember(FcStrSet *set, const FcChar8 *s);
FcBool FcStrSetAdd(FcStrSet *set, const FcChar8 *s);

#endif
