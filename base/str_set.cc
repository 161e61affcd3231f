// Sets of unique strings.
#include "base/str_set.hh"

#include <stdint.h>
#include <string.h>

#include "base/alloc.hh"
#include "base/hash.hh"
#include "base/strings.hh"

namespace {

// Sets up to this size are scanned; larger ones get a hash index.
constexpr int kScanLimit = 8;
constexpr int kFirstCapacity = 4;

uint32_t set_hash(const FcChar8 *s) { return FcHashString((const char *)s); }

// The index slot that holds s, or the empty slot where it would go.
int *index_slot(const FcStrSet *set, const FcChar8 *s) {
  unsigned mask = (unsigned)set->index_size - 1;
  for (unsigned at = set_hash(s) & mask;; at = (at + 1) & mask) {
    int *slot = &set->index[at];
    if (*slot == 0 || strcmp((const char *)set->strs[*slot - 1], (const char *)s) == 0) return slot;
  }
}

// An index with room for `num` strings at half load or less.
bool reindex(FcStrSet *set, int num) {
  if (num <= kScanLimit) return true;
  if (set->index && set->index_size >= 2 * num) return true;
  int size = set->index_size ? set->index_size : 2 * kScanLimit;
  while (size < 2 * num) {
    if (size > INT32_MAX / 2) return false;
    size *= 2;
  }
  int *index = (int *)FcAllocZero((size_t)size, sizeof(int));
  if (!index) return false;
  FcFree(set->index);
  set->index = index;
  set->index_size = size;
  for (int i = 0; i < set->num; i++) *index_slot(set, set->strs[i]) = i + 1;
  return true;
}

// Room in the array for one more string and its null.  The array
// doubles, so that n adds cost O(n) copies in all.
bool make_room(FcStrSet *set) {
  if (set->num < set->size) return true;
  if (set->size > INT32_MAX / 2 - 1) return false;
  int size = set->size ? 2 * set->size : kFirstCapacity;
  void *grown = FcReallocArray(set->strs, (size_t)size + 1, sizeof(FcChar8 *));
  if (!grown) return false;
  set->strs = (FcChar8 **)grown;
  set->size = size;
  return true;
}

}  // namespace

FcStrSet *FcStringSetCreate() { return (FcStrSet *)FcAllocZero(1, sizeof(FcStrSet)); }

void FcStringSetDestroy(FcStrSet *set) {
  if (!set) return;
  for (int i = 0; i < set->num; i++) FcFree(set->strs[i]);
  FcFree(set->strs);
  FcFree(set->index);
  FcFree(set);
}

FcBool FcStringSetMember(FcStrSet *set, const FcChar8 *s) {
  if (!set || !s) return FcFalse;
  if (set->index) return *index_slot(set, s) != 0;
  for (int i = 0; i < set->num; i++)
    if (strcmp((const char *)set->strs[i], (const char *)s) == 0) return FcTrue;
  return FcFalse;
}

// Every allocation comes before the set changes, so a failed add leaves
// its strings as they were.
FcBool FcStringSetAdd(FcStrSet *set, const FcChar8 *s) {
  if (!set) return FcFalse;
  FcChar8 *copy = FcStrCopy(s);
  if (!copy) return FcFalse;
  if (FcStringSetMember(set, copy)) {
    FcFree(copy);
    return FcTrue;
  }
  if (!make_room(set) || !reindex(set, set->num + 1)) {
    FcFree(copy);
    return FcFalse;
  }
  set->strs[set->num++] = copy;
  set->strs[set->num] = nullptr;
  if (set->index) *index_slot(set, copy) = set->num;
  return FcTrue;
}
