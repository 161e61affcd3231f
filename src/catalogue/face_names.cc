#include "catalogue/face_names.hh"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include FT_SFNT_NAMES_H

#include "catalogue/codeset.hh"
#include "base/strings.hh"

namespace {

enum : FT_UShort {
  kPlatformWindows = 3,
  kLanguageEnglishUs = 1033,
};

// A script that LANG prefers: the language of the Unicode records to take
// first, and the encoding of the other Windows records to take first.
struct ScriptPreference {
  char lang_prefix[6];
  FT_UShort language_id;
  FT_UShort encoding_id;
};

constexpr size_t kLangPrefixLength = 5;

constexpr ScriptPreference kScripts[] = {
    {"ko_KR", 1042, 5},
    {"ja_JP", 1041, 2},
    {"zh_CN", 2052, 3},
    {"zh_TW", 1028, 4},
};

// Zero-free input is fed to the converter through this much stack.
constexpr size_t kScratchSize = 64;

bool has_prefix_ignoring_case(const char *s, const char *prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\0' || FcAsciiLower(s[i]) != FcAsciiLower(prefix[i])) return false;
  }
  return true;
}

// Null when LANG names none of the scripts.
const ScriptPreference *preferred_script() {
  const char *lang = getenv("LANG");
  if (!lang) return nullptr;
  for (const ScriptPreference &script : kScripts) {
    if (has_prefix_ignoring_case(lang, script.lang_prefix, kLangPrefixLength)) return &script;
  }
  return nullptr;
}

bool read_record(FT_Face face, FT_UInt index, FT_SfntName *record) {
  return FT_Get_Sfnt_Name(face, index, record) == 0;
}

// Over the Unicode records: the first in the preferred language, else the
// last in US English, else the first.  False when there is no such record.
bool pick_unicode_record(FT_Face face, FT_UInt count, FT_UShort name_id,
                         const ScriptPreference *script, FT_UInt *chosen) {
  bool have_fallback = false;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName r;
    if (!read_record(face, i, &r)) continue;
    if (r.platform_id != kPlatformWindows || r.encoding_id != kEncodingUnicodeBmp ||
        r.name_id != name_id)
      continue;
    if (!have_fallback || r.language_id == kLanguageEnglishUs) {
      *chosen = i;
      have_fallback = true;
    }
    if (script && r.language_id == script->language_id) {
      *chosen = i;
      return true;
    }
  }
  return have_fallback;
}

// Over every Windows record: the first symbol or preferred-encoding one,
// else the first.  False when there is no such record.
bool pick_other_record(FT_Face face, FT_UInt count, FT_UShort name_id,
                       const ScriptPreference *script, FT_UInt *chosen) {
  bool have_fallback = false;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName r;
    if (!read_record(face, i, &r)) continue;
    if (r.platform_id != kPlatformWindows || r.name_id != name_id) continue;
    if (!have_fallback) {
      *chosen = i;
      have_fallback = true;
    }
    if (r.encoding_id == kEncodingSymbol || (script && r.encoding_id == script->encoding_id)) {
      *chosen = i;
      return true;
    }
  }
  return have_fallback;
}

// How a record's bytes reach UTF-8: the converter, and whether its zero
// bytes are part of the text (UCS-2) or dropped (byte code sets).
struct RecordConverter {
  iconv_t cd;
  bool keeps_zeros;
};

RecordConverter converter_of(const FT_SfntName &r) {
  const FcCodePage *page = FcCodePageOf(r.encoding_id);
  // A code-page record with zero or 0xFF bytes is UCS-2 after all.
  if (r.encoding_id == kEncodingUnicodeBmp || (page && !FcIsDbcsString(r.string, r.string_len)))
    return {iconv_open("UTF-8", "UCS-2BE"), true};
  if (page) return {FcCodePageOpenToUtf8(*page), false};
  return {iconv_open("UTF-8", ""), false};  // the locale's own code set
}

// iconv never writes part of an output character: when the room runs out
// it stops before the character that does not fit.
void convert_bytes(iconv_t cd, const FT_Byte *bytes, size_t length, char **out, size_t *room) {
  char *in = (char *)bytes;
  iconv(cd, &in, &length, out, room);
}

// Converts the bytes without their zero bytes, a bounded piece at a time.
// A character split at the end of a piece is carried into the next one,
// so the result equals that of converting the whole zero-free copy.
void convert_without_zeros(iconv_t cd, const FT_Byte *bytes, size_t length, char **out,
                           size_t *room) {
  char scratch[kScratchSize];
  size_t filled = 0;
  size_t next = 0;
  for (;;) {
    for (; next < length && filled < kScratchSize; ++next) {
      if (bytes[next] != 0) scratch[filled++] = (char)bytes[next];
    }
    if (filled == 0) return;
    char *in = scratch;
    size_t left = filled;
    if (iconv(cd, &in, &left, out, room) != (size_t)-1) {
      filled = 0;
      continue;
    }
    // Only an incomplete character with more input to come goes on.
    if (errno != EINVAL || next >= length || left == kScratchSize) return;
    memmove(scratch, in, left);
    filled = left;
  }
}

void convert_record(const FT_SfntName &r, char *field, size_t size) {
  char *out = field;
  size_t room = size - 1;
  RecordConverter converter = converter_of(r);
  if (converter.cd != FcNoConverter()) {
    // Double-byte records hold no zero bytes, so only the symbol and
    // unknown encodings lose anything here.
    if (converter.keeps_zeros)
      convert_bytes(converter.cd, r.string, r.string_len, &out, &room);
    else
      convert_without_zeros(converter.cd, r.string, r.string_len, &out, &room);
    iconv_close(converter.cd);
  }
  *out = '\0';
}

}  // namespace

FcBool FcIsDbcsString(const FT_Byte *bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0x00 || bytes[i] == 0xFF) return 0;
  }
  return 1;
}

FcBool FcSfntNameGet(FT_Face face, FT_UShort name_id, char *field, size_t size) {
  if (!face || !field || size == 0) return 0;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  if (count == 0) return 0;
  const ScriptPreference *script = preferred_script();
  FT_UInt chosen = 0;
  if (!pick_unicode_record(face, count, name_id, script, &chosen) &&
      !pick_other_record(face, count, name_id, script, &chosen))
    return 0;
  FT_SfntName record;
  if (!read_record(face, chosen, &record)) return 0;
  convert_record(record, field, size);
  return 1;
}
