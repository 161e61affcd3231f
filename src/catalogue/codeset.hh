// Converters from the code sets that font name records imply to UTF-8,
// under the names this platform's iconv knows for the same code pages.
#ifndef VORMASK_CODESET_HH
#define VORMASK_CODESET_HH

#include <iconv.h>

// Internal: what iconv_open returns when it fails; a function, since the
// cast cannot be a compile-time constant.
inline iconv_t FcNoConverter() { return reinterpret_cast<iconv_t>(-1); }

// Internal: a converter from `codeset` to UTF-8, or (iconv_t)-1 when none
// opens.  The double-byte code pages ("IBM-943", "IBM-1381", "IBM-950",
// "IBM-949") are tried under each of their local names in turn; any other
// name, "" (the locale's own code set) included, is passed on unchanged.
// The caller closes it with iconv_close.
iconv_t FcCodesetOpenToUtf8(const char *codeset);

#endif
