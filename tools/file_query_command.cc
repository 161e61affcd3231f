// vormask query FILE: describes a font file the way a load would record it,
// without registering it and without touching any profile.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "font_faces.hh"
#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

// "U+0041", "u+41" or "0x41" or one UTF-8 character; false when the text is
// none of these or not a Unicode code point.
bool parse_character(const char *text, FcChar32 *out) {
  // Unsigned bytes are needed for the shifts and comparisons below; a signed char would make bytes
  // from 0x80 up negative.
  const unsigned char *s = (const unsigned char *)text;
  bool unicode = (s[0] == 'U' || s[0] == 'u') && s[1] == '+';
  bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  // Something must follow the prefix. A lone "U" or "0" is therefore taken as that character, and
  // "U+" by itself fails the length test further down.
  if ((unicode || hex) && s[2]) {
    char *end = nullptr;
    unsigned long value = strtoul(text + 2, &end, 16);
    // strtoul accepts a minus sign and negates the value, so a "-" is refused outright. A number
    // too large comes back as ULONG_MAX and fails the range test.
    if (*end || value > 0x10FFFF || strchr(text + 2, '-')) return false;
    *out = (FcChar32)value;
    return true;
  }
  // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one.
  size_t length = s[0] < 0x80 ? 1 : (s[0] >> 5) == 6 ? 2 : (s[0] >> 4) == 14 ? 3 : (s[0] >> 3) == 30 ? 4 : 0;
  // Exactly one character is allowed, so "AB" fails. Empty text fails too: its terminator asks for
  // length 1 but strlen gives 0.
  if (length == 0 || strlen(text) != length) return false;
  // The mask keeps the lead byte's payload. For the bytes E2 82 AC the length is 3, the mask 0x0F
  // and the start 2; the loop then makes 0x82 and 0x20AC, the euro sign.
  FcChar32 value = length == 1 ? s[0] : s[0] & (0x7F >> length);
  for (size_t i = 1; i < length; i++) {
    if ((s[i] & 0xC0) != 0x80) return false;
    value = (value << 6) | (s[i] & 0x3F);
  }
  *out = value;
  // Four bytes can encode values past the last code point. *out is already written by then, so
  // callers must go by the return value.
  return value <= 0x10FFFF;
}

// The face range includes both ends. run_query first sets it to the whole file and narrows it to
// one face for --index.
struct Request {
  long first = 0, last = 0;  // the faces to describe
  bool has_char = false;
  FcChar32 character = 0;
};

// In text mode this prints one row and returns null; in JSON mode it prints nothing and returns a
// new object that the caller owns.
json_t *describe_face(FT_Face face, const Request &request, bool json) {
  RecordedNames names = RecordedNamesOf(face);
  // Glyph 0 means the face lacks the character. Text rows say "no glyph" for it, while JSON gives
  // the 0 as it is.
  unsigned glyph = request.has_char ? FcFreeTypeCharIndex(face, request.character) : 0;
  if (!json) {
    printf("face %ld\tfamily %s\tstyle %s", face->face_index, RowField(names.family.c_str()).c_str(),
           RowField(names.style.c_str()).c_str());
    if (request.has_char) {
      if (glyph)
        printf("\tU+%04X glyph %u", (unsigned)request.character, glyph);
      else
        printf("\tU+%04X no glyph", (unsigned)request.character);
    }
    if (names.family.empty()) fputs("\t(no family name: a load leaves it out)", stdout);
    putchar('\n');
    return nullptr;
  }
  json_t *object = json_object();
  // The _new calls take over the reference to the value, so nothing has to be released here.
  json_object_set_new(object, "index", json_integer(face->face_index));
  json_object_set_new(object, "family", JsonText(names.family.c_str()));
  json_object_set_new(object, "style", JsonText(names.style.c_str()));
  json_object_set_new(object, "catalogued", json_boolean(!names.family.empty()));
  if (request.has_char) json_object_set_new(object, "glyph", json_integer(glyph));
  return object;
}

int run_query(const ToolArgs &args) {
  const std::string &path = args.operand(0);
  Request request;
  if (const char *c = args.value("char")) {
    if (!parse_character(c, &request.character)) {
      ToolUsageError(args.command(), "--char %s is not a character (write U+0041 or A)", c);
      return kExitUsage;
    }
    request.has_char = true;
  }
  // Declared before any face is opened and destroyed on return, so each face must be closed on
  // every path out of this function.
  FontOpener opener;
  if (!opener.ok()) {
    ToolError("query: FreeType could not be started");
    return kExitCatalogue;
  }
  FontOpener::Failure failure;
  // A face index of -1 asks FreeType only for the number of faces. The probe is closed once that
  // is read, and the loop below opens the real faces.
  FT_Face probe = opener.Open(path, -1, &failure);
  if (!probe) {
    ToolError("%s: %s", path.c_str(), failure.why.c_str());
    return kExitBadInput;
  }
  long count = probe->num_faces;
  FT_Done_Face(probe);
  request.last = count - 1;
  if (const char *index = args.value("index")) {
    char *end = nullptr;
    long value = strtol(index, &end, 10);
    // An empty text leaves end on its terminator, so it needs a test of its own. An overflowing
    // number becomes LONG_MAX and is reported below as a face the file does not have.
    if (!*index || *end || value < 0) {
      ToolUsageError(args.command(), "--index %s is not a face number", index);
      return kExitUsage;
    }
    if (value >= count) {
      ToolError("%s: has %ld face%s; there is no face %ld", path.c_str(), count,
                count == 1 ? "" : "s", value);
      return kExitBadInput;
    }
    request.first = request.last = value;
  }
  // From here on, a null faces array also stands for text mode.
  json_t *faces = args.json() ? json_array() : nullptr;
  if (!faces) printf("%s\t%ld face%s\n", RowField(path.c_str()).c_str(), count, count == 1 ? "" : "s");
  // Rows already printed stay when a later face fails to open; in JSON mode the array is dropped
  // and nothing is printed.
  for (long i = request.first; i <= request.last; i++) {
    FT_Face face = opener.Open(path, i, &failure);
    if (!face) {
      ToolError("%s: face %ld: %s", path.c_str(), i, failure.why.c_str());
      if (faces) json_decref(faces);
      return kExitBadInput;
    }
    json_t *described = describe_face(face, request, faces != nullptr);
    if (faces) json_array_append_new(faces, described);
    FT_Done_Face(face);
  }
  if (!faces) return kExitOk;
  json_t *document = json_object();
  json_object_set_new(document, "file", JsonText(path.c_str()));
  json_object_set_new(document, "face_count", json_integer(count));
  if (request.has_char) {
    // The longest text is "U+10FFFF", eight characters and the terminator.
    char code[16];
    snprintf(code, sizeof code, "U+%04X", (unsigned)request.character);
    json_object_set_new(document, "char", json_string(code));
  }
  json_object_set_new(document, "faces", faces);
  JsonPrint(document);
  return kExitOk;
}

const ToolOption kQueryOptions[] = {
    {"index", "N", "describe face N only (faces count from 0)", 0},
    {"char", "U+XXXX", "also give the glyph index of this character", 0},
    TOOL_JSON_OPTION,
    TOOL_END_OPTIONS,
};

}  // namespace

const ToolCommand kQueryCommand = {
    "query", "FILE", "describe a font file as a load would catalogue it, without registering it",
    "The first row gives the file and its number of faces; then one row per face:\n"
    "its index, and the family and style a load records (the family from the\n"
    "face's name table in the language LANG prefers).  No profile is read or written.",
    kQueryOptions, 1, 1, run_query};
