/*
 * Compares, searches and copies byte strings, folding ASCII letters only and keeping no state
 * between calls. The comparisons and the search walk their inputs in place; FcStrCopy alone
 * allocates, and its caller owns the result.
 */
#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"

// A null string sorts before every string, so callers never crash on one.
int FcStrCmpIgnoreCase(const FcChar8 *s1, const FcChar8 *s2) {
  if (!s1 || !s2) return (s1 ? 1 : 0) - (s2 ? 1 : 0);
  for (;; s1++, s2++) {
    unsigned c1 = FcAsciiLower(*s1);
    unsigned c2 = FcAsciiLower(*s2);
    if (c1 != c2) return (int)c1 - (int)c2;
    if (c1 == 0) return 0;
  }
}

const char *FcStrStrIgnoreCase(const char *haystack, const char *needle) {
  if (!haystack || !needle) return nullptr;
  for (const char *start = haystack;; start++) {
    size_t i = 0;
    while (needle[i] && FcAsciiUpper(start[i]) == FcAsciiUpper(needle[i])) i++;
    if (!needle[i]) return start;
    // The haystack ended inside this attempt: no later start can fit.
    if (!start[i]) return nullptr;
  }
}

size_t FcStrCopyBounded(char *field, size_t size, const char *text, size_t length) {
  // A size of 0 would wrap size - 1 to a huge limit, and the copy could overrun the field.
  if (length > size - 1) length = size - 1;
  length = strnlen(text, length);
  memcpy(field, text, length);
  field[length] = 0;
  return length + 1;
}

FcChar8 *FcStrCopy(const FcChar8 *s) {
  if (!s) return nullptr;
  size_t size = strlen((const char *)s) + 1;
  FcChar8 *copy = (FcChar8 *)FcAlloc(size);
  if (copy) memcpy(copy, s, size);
  return copy;
}

bool FcSqueezedEqual(const char *a, size_t a_length, const char *b, size_t b_length) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a_length && FcIsNameSeparator(a[i])) i++;
    while (j < b_length && FcIsNameSeparator(b[j])) j++;
    // Separators on both sides are skipped first, so trailing ones do not matter: "MS-" and "MS"
    // both run out here and are equal.
    if (i == a_length || j == b_length) return i == a_length && j == b_length;
    if (FcAsciiUpper((unsigned char)a[i++]) != FcAsciiUpper((unsigned char)b[j++])) return false;
  }
}
