// The double-byte code pages of Windows name records, by encoding ID,
// and converters from them to UTF-8 under the names this platform's iconv
// knows for them.
#ifndef VORMASK_CODESET_HH
#define VORMASK_CODESET_HH

#include <iconv.h>

#include "base/internal.hh"

enum : unsigned {
  kEncodingSymbol = 0,
  kEncodingUnicodeBmp = 1,
};

// A double-byte code page: the Windows encoding ID of its records and the
// local names iconv may know it under, most specific first.  Constant data.
struct FcCodePage {
  unsigned encoding_id;
  const char *local[3];
};

// What iconv_open returns when it fails; a function, since the
// cast cannot be a compile-time constant.
inline iconv_t FcNoConverter() { return (iconv_t)-1; }

// A converter from `code_set` to UTF-8, or FcNoConverter() with errno
// set: EINVAL when this system does not know the code set, another error
// (EMFILE, ENOMEM...) when it could not open one now.  The caller closes
// it with iconv_close.
FC_INTERNAL iconv_t FcConverterOpen(const char *code_set);

// The code page of Windows encoding `encoding_id`, or null when
// that encoding is not a double-byte code page (symbol, Unicode, unknown).
FC_INTERNAL const FcCodePage *FcCodePageOf(unsigned encoding_id);

// A converter from `page` to UTF-8, trying each local name in turn, or
// FcNoConverter() when none opens, with errno as FcConverterOpen sets it
// (EINVAL only when no name is known).  The caller closes it with
// iconv_close.
FC_INTERNAL iconv_t FcCodePageOpenToUtf8(const FcCodePage &page);

// Test seam: with a nonzero `error`, every FcConverterOpen fails with that
// errno; 0 turns the failure off.
FC_INTERNAL void FcConverterFailForTest(int error);

#endif
