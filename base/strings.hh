// Small string services: ASCII case folding, bounded and heap copies and
// the string hash.
#ifndef VORMASK_STRINGS_HH
#define VORMASK_STRINGS_HH

#include <stddef.h>
#include <stdint.h>

#include "base/hash.hh"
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

// Family names as PDF producers and other systems spell them: compared
// without ASCII case and without blanks, hyphens and underscores
// ("TimesNewRoman" is "Times New Roman", "MS-Gothic" is "MS Gothic").
constexpr bool FcIsNameSeparator(char c) { return c == ' ' || c == '-' || c == '_'; }

// The hash (base/hash.hh) of the first `length` bytes of `name`, up to a
// NUL, in that spelling: equal for every two names FcSqueezedEqual finds
// equal.
constexpr uint32_t FcSqueezedHash(const char *name, size_t length) {
  uint32_t hash = kHashStart;
  for (size_t i = 0; i < length && name[i]; i++)
    if (!FcIsNameSeparator(name[i])) hash = FcHashByte(hash, FcAsciiUpper((unsigned char)name[i]));
  return hash;
}

// The `a_length` bytes of `a` and the `b_length` bytes of `b` are equal in
// that spelling.
FC_INTERNAL bool FcSqueezedEqual(const char *a, size_t a_length, const char *b, size_t b_length);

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
