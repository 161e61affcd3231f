#include "catalogue/face_names.hh"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/codeset.hh"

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

// The name table's array of records, read as stored, so that a record is
// chosen without loading the string of any other: FreeType loads and
// keeps the string of every record that FT_Get_Sfnt_Name is asked for.
struct NameTable {
  FT_Byte *records;      // 12 bytes a record, big-endian
  FT_UInt count;
  FT_ULong storage;      // where the strings are counted from
  FT_ULong strings_from; // the first byte a string may start at
  FT_ULong length;       // of the whole table
};

// One record, as the table stores it.
struct NameRecord {
  FT_UShort platform_id, encoding_id, language_id, name_id;
  FT_ULong at;  // of its string in the table
  FT_ULong length;
};

FT_UShort read16(const FT_Byte *at) { return (FT_UShort)(at[0] << 8 | at[1]); }

bool read_table(FT_Face face, FT_ULong offset, FT_Byte *buffer, FT_ULong length) {
  return FT_Load_Sfnt_Table(face, TTAG_name, (FT_Long)offset, buffer, &length) == 0;
}

// The table's header and records (6 + 12 × count bytes); the strings
// stay unread.  False without a table, or without memory.
bool load_records(FT_Face face, NameTable *table) {
  *table = {};
  FT_ULong length = 0;
  FT_Byte header[6];
  if (FT_Load_Sfnt_Table(face, TTAG_name, 0, nullptr, &length) != 0 || length < sizeof header ||
      !read_table(face, 0, header, sizeof header))
    return false;
  FT_UShort format = read16(header);
  table->count = read16(header + 2);
  table->storage = read16(header + 4);
  table->length = length;
  table->strings_from = sizeof header + 12 * (FT_ULong)table->count;
  if (table->count == 0 || table->strings_from > length) return false;
  FT_Byte tags[2];
  if (format == 1 && table->strings_from + 2 <= length && read_table(face, table->strings_from, tags, 2))
    table->strings_from += 2 + 4 * (FT_ULong)read16(tags);
  table->records = (FT_Byte *)FcAlloc(12 * (size_t)table->count);
  if (!table->records) return false;
  if (read_table(face, sizeof header, table->records, 12 * (FT_ULong)table->count)) return true;
  FcFree(table->records);
  table->records = nullptr;
  return false;
}

// Record `index`; false for one FreeType drops too: empty, or with a
// string outside the table's strings.
bool record_at(const NameTable &table, FT_UInt index, NameRecord *r) {
  const FT_Byte *at = table.records + 12 * (size_t)index;
  r->platform_id = read16(at);
  r->encoding_id = read16(at + 2);
  r->language_id = read16(at + 4);
  r->name_id = read16(at + 6);
  r->length = read16(at + 8);
  r->at = table.storage + read16(at + 10);
  return r->length > 0 && r->at >= table.strings_from && r->at + r->length <= table.length;
}

// Over the Unicode records: the first in the preferred language, else the
// last in US English, else the first.  False when there is no such record.
bool pick_unicode_record(const NameTable &table, FT_UShort name_id, const ScriptPreference *script,
                         NameRecord *chosen) {
  bool have_fallback = false;
  for (FT_UInt i = 0; i < table.count; ++i) {
    NameRecord r;
    if (!record_at(table, i, &r)) continue;
    if (r.platform_id != kPlatformWindows || r.encoding_id != kEncodingUnicodeBmp ||
        r.name_id != name_id)
      continue;
    if (!have_fallback || r.language_id == kLanguageEnglishUs) {
      *chosen = r;
      have_fallback = true;
    }
    if (script && r.language_id == script->language_id) {
      *chosen = r;
      return true;
    }
  }
  return have_fallback;
}

// Over every Windows record: the first symbol or preferred-encoding one,
// else the first.  False when there is no such record.
bool pick_other_record(const NameTable &table, FT_UShort name_id, const ScriptPreference *script,
                       NameRecord *chosen) {
  bool have_fallback = false;
  for (FT_UInt i = 0; i < table.count; ++i) {
    NameRecord r;
    if (!record_at(table, i, &r)) continue;
    if (r.platform_id != kPlatformWindows || r.name_id != name_id) continue;
    if (!have_fallback) {
      *chosen = r;
      have_fallback = true;
    }
    if (r.encoding_id == kEncodingSymbol || (script && r.encoding_id == script->encoding_id)) {
      *chosen = r;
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

RecordConverter converter_of(FT_UShort encoding_id, const FT_Byte *bytes, size_t length) {
  const FcCodePage *page = FcCodePageOf(encoding_id);
  // A code-page record with zero or 0xFF bytes is UCS-2 after all.
  if (encoding_id == kEncodingUnicodeBmp || (page && !FcIsDbcsString(bytes, length)))
    return {FcConverterOpen("UCS-2BE"), true};
  if (page) return {FcCodePageOpenToUtf8(*page), false};
  return {FcConverterOpen(""), false};  // the locale's own code set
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

// Converts the record's string into the field, terminated.  False, with
// the field untouched, when the converter cannot be opened or nothing
// converts: then the record gives no name.  A converter refused for want
// of memory or descriptors counts as a refused allocation, so that the
// face is not stored as if it had no such name.
bool convert_record(FT_UShort encoding_id, const FT_Byte *bytes, size_t length, char *field,
                    size_t size) {
  RecordConverter converter = converter_of(encoding_id, bytes, length);
  if (converter.cd == FcNoConverter()) {
    if (errno != EINVAL) FcAllocNoteRefusal();
    return false;
  }
  char *out = field;
  size_t room = size - 1;
  // Double-byte records hold no zero bytes, so only the symbol and
  // unknown encodings lose anything here.
  if (converter.keeps_zeros)
    convert_bytes(converter.cd, bytes, length, &out, &room);
  else
    convert_without_zeros(converter.cd, bytes, length, &out, &room);
  iconv_close(converter.cd);
  if (out == field) return false;
  *out = '\0';
  return true;
}

// Reads the chosen record's string alone (at most 64 KiB) and converts it.
bool read_and_convert(FT_Face face, const NameRecord &r, char *field, size_t size) {
  FT_Byte *bytes = (FT_Byte *)FcAlloc(r.length);
  if (!bytes) return false;
  bool converted = read_table(face, r.at, bytes, r.length) &&
                   convert_record(r.encoding_id, bytes, r.length, field, size);
  FcFree(bytes);
  return converted;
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
  // FreeType counts no record when the table is missing or broken.
  if (FT_Get_Sfnt_Name_Count(face) == 0) return 0;
  NameTable table;
  if (!load_records(face, &table)) return 0;
  const ScriptPreference *script = preferred_script();
  NameRecord chosen;
  bool found = pick_unicode_record(table, name_id, script, &chosen) ||
               pick_other_record(table, name_id, script, &chosen);
  FcFree(table.records);
  return found && read_and_convert(face, chosen, field, size);
}
