// Small string services: ASCII case folding, bounded and heap copies and
// the string hash.
#ifndef VORMASK_STRINGS_HH
#define VORMASK_STRINGS_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// ASCII case folding.  Only ASCII letters change: the library's
// own names are plain ASCII, and bytes above 127 belong to code pages
// that cannot be known here.
constexpr unsigned char FcAsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}
constexpr unsigned char FcAsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

// The first occurrence of `needle` in `haystack`, ASCII letters
// compared without regard to case, or null (also when either is null).  An
// empty needle occurs at the start of every haystack.  Allocates nothing.
FC_INTERNAL const char *FcStrStrIgnoreCase(const char *haystack, const char *needle);

// Strcmp, for constant tables checked at compile time.
constexpr int FcConstStrCmp(const char *a, const char *b) {
  for (; *a && *a == *b; a++, b++) {
  }
  return (unsigned char)*a - (unsigned char)*b;
}

// Copies `text`, up to its first NUL or `length` bytes, into the
// fixed field of `size` (> 0) bytes, cut to size - 1 bytes and terminated.
// Returns the bytes written, the terminator included.
FC_INTERNAL size_t FcStrCopyBounded(char *field, size_t size, const char *text,
                                    size_t length = SIZE_MAX);

// Heap copy of s (from the allocation module), null when s is
// null or memory runs out.  The caller frees it with FcFree.
FC_INTERNAL FcChar8 *FcStrCopy(const FcChar8 *s);

#endif
