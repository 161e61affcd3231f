// Small string services: a heap copy, the string hash, interned names and
// the reference-counted string set with its iterator.
#ifndef VORMASK_STRINGS_HH
#define VORMASK_STRINGS_HH

#include <stddef.h>
#include <stdint.h>

#include "vormask/fontconfig.h"

// Internal: ASCII case folding.  Only ASCII letters change: the library's
// own names are plain ASCII, and bytes above 127 belong to code pages
// that cannot be known here.
constexpr unsigned char FcAsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}
constexpr unsigned char FcAsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

// Internal: the first occurrence of `needle` in `haystack`, ASCII letters
// compared without regard to case, or null (also when either is null).  An
// empty needle occurs at the start of every haystack.  Allocates nothing.
const char *FcStrStrIgnoreCase(const char *haystack, const char *needle);

// Internal: strcmp, for constant tables checked at compile time.
constexpr int FcConstStrCmp(const char *a, const char *b) {
  for (; *a && *a == *b; a++, b++) {
  }
  return (unsigned char)*a - (unsigned char)*b;
}

// Internal: copies `text`, up to its first NUL or `length` bytes, into the
// fixed field of `size` (> 0) bytes, cut to size - 1 bytes and terminated.
// Returns the bytes written, the terminator included.
size_t FcStrCopyBounded(char *field, size_t size, const char *text, size_t length = SIZE_MAX);

// Internal: heap copy of s (from the allocation module), null when s is
// null or memory runs out.  The caller frees it with FcFree.
FcChar8 *FcStrCopy(const FcChar8 *s);
// Internal: rotate-left-xor hash; 0 for null and for "".
uint32_t FcStringHash(const FcChar8 *s);
// Internal: the interned copy of s, alive until the process ends; null
// only when memory runs out.
const FcChar8 *FcStrStaticName(const FcChar8 *s);

// A set of unique strings (byte-exact), in insertion order.  Owns its
// strings and array; released when a destroy brings `ref` to 0 (-1: a
// constant set, never released).  Unsynchronised: one thread at a time.
struct FcStrSet {
  int ref;
  int num;
  int size;
  FcChar8 **strs;  // size + 1 slots once allocated; strs[num] is null
};

// An iterator over a set; holds one reference to it (none on a constant
// set), dropped by FcStrListDone.  Same threading rule as the set.
struct FcStrList {
  FcStrSet *set;
  int n;
};

FcStrSet *FcStrSetCreate();
void FcStrSetDestroy(FcStrSet *set);
FcBool FcStrSetMember(FcStrSet *set, const FcChar8 *s);
FcBool FcStrSetAdd(FcStrSet *set, const FcChar8 *s);
FcStrList *FcStrListCreate(FcStrSet *set);
FcChar8 *FcStrListNext(FcStrList *list);
void FcStrListDone(FcStrList *list);

#endif
