// UTF-8 and UTF-16 decoding for clients that walk their own strings.
// Only well-formed text is read: no overlong forms, no lone surrogates,
// nothing above U+10FFFF.
#include "vormask/compat.h"

namespace {

// The length of a sequence by its first byte, 0 when it cannot start one.
int sequence_length(FcChar8 first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// One 16-bit unit in the given byte order.
FcChar32 unit16(const FcChar8 *src, FcEndian endian) {
  return endian == FcEndianBig ? (FcChar32)(src[0] << 8 | src[1])
                               : (FcChar32)(src[1] << 8 | src[0]);
}

bool is_high_surrogate(FcChar32 u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(FcChar32 u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

int FcUtf8ToUcs4(const FcChar8 *src, FcChar32 *dst, int len) {
  if (!src || !dst || len <= 0) return -1;
  int length = sequence_length(src[0]);
  if (length == 0 || length > len) return -1;
  constexpr FcChar32 kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr FcChar32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  FcChar32 c = src[0] & kLeadBits[length];
  for (int i = 1; i < length; i++) {
    if ((src[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (src[i] & 0x3F);
  }
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  *dst = c;
  return length;
}

FcBool FcUtf8Len(const FcChar8 *string, int len, int *nchar, int *wchar) {
  if (!string || !nchar || !wchar || len < 0) return FcFalse;
  int count = 0;
  FcChar32 widest = 0;
  while (len > 0) {
    FcChar32 c;
    int used = FcUtf8ToUcs4(string, &c, len);
    if (used < 0) return FcFalse;
    string += used;
    len -= used;
    count++;
    if (c > widest) widest = c;
  }
  *nchar = count;
  *wchar = widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 4;
  return FcTrue;
}

int FcUtf16ToUcs4(const FcChar8 *src, FcEndian endian, FcChar32 *dst, int len) {
  if (!src || !dst || len < 2) return -1;
  FcChar32 first = unit16(src, endian);
  if (is_low_surrogate(first)) return -1;
  if (!is_high_surrogate(first)) {
    *dst = first;
    return 2;
  }
  if (len < 4) return -1;
  FcChar32 second = unit16(src + 2, endian);
  if (!is_low_surrogate(second)) return -1;
  *dst = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  return 4;
}
