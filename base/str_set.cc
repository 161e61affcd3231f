// Reference-counted sets of unique strings.
#include "base/str_set.hh"

#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"

FcStrSet *FcStrSetCreate() {
  FcStrSet *set = (FcStrSet *)FcAlloc(sizeof(FcStrSet));
  if (!set) return nullptr;
  set->ref = 1;
  set->num = 0;
  set->size = 0;
  set->strs = nullptr;
  return set;
}

void FcStrSetDestroy(FcStrSet *set) {
  if (!set) return;
  if (--set->ref != 0) return;
  for (int i = 0; i < set->num; i++) FcFree(set->strs[i]);
  FcFree(set->strs);
  FcFree(set);
}

FcBool FcStrSetMember(FcStrSet *set, const FcChar8 *s) {
  if (!set || !s) return FcFalse;
  for (int i = 0; i < set->num; i++)
    if (strcmp((const char *)set->strs[i], (const char *)s) == 0) return FcTrue;
  return FcFalse;
}

// The sets hold a few extra languages at most, so growing by one slot per
// new string costs nothing that matters and keeps the array exact.
FcBool FcStrSetAdd(FcStrSet *set, const FcChar8 *s) {
  if (!set) return FcFalse;
  FcChar8 *copy = FcStrCopy(s);
  if (!copy) return FcFalse;
  if (FcStrSetMember(set, copy)) {
    FcFree(copy);
    return FcTrue;
  }
  if (set->num == set->size) {
    void *grown = FcReallocArray(set->strs, (size_t)set->size + 2, sizeof(FcChar8 *));
    if (!grown) {
      FcFree(copy);
      return FcFalse;
    }
    set->strs = (FcChar8 **)grown;
    set->size++;
  }
  set->strs[set->num++] = copy;
  set->strs[set->num] = nullptr;
  return FcTrue;
}
