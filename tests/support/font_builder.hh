// Builds small, valid TrueType fonts and collections for tests, with the
// name records, family and style names and face counts a test needs, so
// that every behaviour is reachable without system fonts.
//
// What FreeType reports for the faces built here:
// - `name_table = false`: no name records; `family_name` and `style_name`
//   are both null (bold/italic still show in `style_flags`).
// - `names` with only a record 2 (style): `family_name` null, `style_name`
//   set.  With only a record 1: `family_name` set, `style_name` null.
// - A record of length 0 is dropped by FreeType: it is not counted by
//   FT_Get_Sfnt_Name_Count and cannot be fetched.
// - Glyph i + 1 maps the i-th character of `chars` in ascending order;
//   glyph 0 is .notdef.  Every glyph is a one-contour triangle.
// - Characters above U+FFFF get a (3,10) format 12 cmap beside the (3,1)
//   format 4 one; FreeType then selects the format 12 map.
#ifndef VORMASK_TEST_FONT_BUILDER_HH
#define VORMASK_TEST_FONT_BUILDER_HH

#include <stdint.h>

#include <string>
#include <vector>

namespace vmtest {

// One record of the SFNT "name" table; `bytes` are stored as given.
struct NameRecord {
  uint16_t platform_id;
  uint16_t encoding_id;
  uint16_t language_id;
  uint16_t name_id;
  std::string bytes;
};

// Platform 3, encoding 1: `text` (ASCII or UTF-8) stored as UTF-16BE.
NameRecord WinName(uint16_t name_id, const std::string &text, uint16_t language_id = 1033);
// Platform 3 with another encoding; the raw bytes are stored unchanged.
NameRecord WinNameRaw(uint16_t name_id, uint16_t encoding_id, uint16_t language_id,
                      const std::string &bytes);
// Platform 1 (Macintosh), encoding 0, language 0, Roman bytes.
NameRecord MacName(uint16_t name_id, const std::string &text);
// `text` (UTF-8) as UTF-16BE bytes.
std::string Utf16Be(const std::string &utf8);

struct FaceSpec {
  // Family and style become Windows (1033) name records 1 and 2, unless
  // `names` is given, in which case exactly those records are written.
  std::string family = "Test Sans";
  std::string style = "Regular";
  std::vector<NameRecord> names;
  bool name_table = true;          // false: no "name" table at all
  bool share_name_strings = false; // records with equal bytes share one string
  std::vector<uint32_t> chars;     // characters with a glyph (cmap); default "A"
  uint16_t weight_class = 400;     // OS/2 usWeightClass
  bool italic = false;             // head.macStyle and OS/2 fsSelection
  bool bold = false;
  bool monospaced = false;         // post.isFixedPitch
  // head.unitsPerEm: the one triangle every glyph is drawn with renders
  // smaller as it grows, so faces can be told apart by their pixels.
  uint16_t units_per_em = 1000;
  int16_t ascender = 800, descender = -200;  // hhea, in font units
};

// The bytes of a .ttf file with one face.
std::string BuildFont(const FaceSpec &face = FaceSpec());
// The bytes of a .ttc collection with one face per FaceSpec, in order.
std::string BuildCollection(const std::vector<FaceSpec> &faces);
// Shorthand: writes BuildFont(face) to path; false on failure.
bool WriteFont(const std::string &path, const FaceSpec &face = FaceSpec());
// A FaceSpec with the given family and style, everything else default.
FaceSpec Face(const std::string &family, const std::string &style = "Regular");

}  // namespace vmtest

#endif
