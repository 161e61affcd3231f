// The set of unique strings.
#ifndef VORMASK_STR_SET_HH
#define VORMASK_STR_SET_HH

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// A set of unique strings (byte-exact), in insertion order.  Has one
// owner, which releases it with FcStringSetDestroy; owns its strings, array
// and index.  Unsynchronised: one thread at a time.  Past a few strings the set keeps
// a hash index, so that a set filled from outside input (a name with
// thousands of lang tags) costs linear time.
struct FcStrSet {
  int num;
  int size;
  FcChar8 **strs;  // size + 1 slots once allocated; strs[num] is null
  int *index;      // null, or index_size slots: 0 empty, else position + 1
  int index_size;  // a power of two, at least twice num
};

FC_INTERNAL FcStrSet *FcStringSetCreate();
FC_INTERNAL void FcStringSetDestroy(FcStrSet *set);
FC_INTERNAL FcBool FcStringSetMember(FcStrSet *set, const FcChar8 *s);
FC_INTERNAL FcBool FcStringSetAdd(FcStrSet *set, const FcChar8 *s);

#endif
