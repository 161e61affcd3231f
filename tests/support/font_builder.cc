#include "support/font_builder.hh"

#include <algorithm>
#include <fstream>
#include <map>

namespace vmtest {
namespace {

// Big-endian byte writer for SFNT structures.
class Bytes {
 public:
  // Keeps the low eight bits only, so u16 can pass a value shifted and then unshifted without
  // masking it.
  void u8(uint32_t v) { data_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  // Negative values are stored in two's complement: -200 becomes the bytes FF 38.
  void i16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  void raw(const std::string &s) { data_ += s; }
  void zeros(size_t n) { data_.append(n, '\0'); }
  void pad4() {
    while (data_.size() % 4) u8(0);
  }
  // Overwrites four bytes that must already be there; indexing does not grow the buffer.
  void put_u32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  }
  size_t size() const { return data_.size(); }
  const std::string &str() const { return data_; }

 private:
  std::string data_;
};

// The bytes are held without padding, because the directory records the true length;
// WriteDirectory pads the data that follows.
struct Table {
  std::string tag;
  std::string bytes;
};

// Adds up big-endian 32-bit words modulo 2^32. Bytes missing from the last word count as zero, so
// the sum is the same before and after padding: 00 01 00 00 80 gives 0x00010000 + 0x80000000 =
// 0x80010000.
uint32_t Checksum(const std::string &bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) {
      uint8_t b = i + j < bytes.size() ? static_cast<uint8_t>(bytes[i + j]) : 0;
      word = (word << 8) | b;
    }
    sum += word;
  }
  return sum;
}

// Every glyph is the same small triangle, so each one loads and has ink.
constexpr int kGlyphXMin = 50, kGlyphXMax = 450, kGlyphYMax = 700;
constexpr int kAdvance = 600;
// Offset of the checksum adjustment in "head", after the four-byte version and the four-byte
// revision.
constexpr size_t kHeadChecksumAt = 8;

// Never returns an empty list, which Os2 and Cmap rely on when they call front() and back(). The
// sort must come before unique, which drops neighbouring duplicates only: B, A, B becomes A, B.
std::vector<uint32_t> SortedChars(const FaceSpec &face) {
  std::vector<uint32_t> chars = face.chars.empty() ? std::vector<uint32_t>{'A'} : face.chars;
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  return chars;
}

std::string GlyphBytes() {
  Bytes g;
  g.i16(1);  // one contour
  g.i16(kGlyphXMin);
  g.i16(0);
  g.i16(kGlyphXMax);
  g.i16(kGlyphYMax);
  g.u16(2);  // last point of the contour
  g.u16(0);  // no instructions
  for (int i = 0; i < 3; ++i) g.u8(0x01);  // on-curve, 16-bit coordinates
  // Each coordinate is the difference from the previous point. The x steps 50, 200, 200 and the y
  // steps 0, 700, -700 give the points (50,0), (250,700) and (450,0).
  g.i16(kGlyphXMin);
  g.i16((kGlyphXMin + kGlyphXMax) / 2 - kGlyphXMin);
  g.i16(kGlyphXMax - (kGlyphXMin + kGlyphXMax) / 2);
  g.i16(0);
  g.i16(kGlyphYMax);
  g.i16(-kGlyphYMax);
  // Pads the 29 bytes to 32, so that every glyph starts at a multiple of four.
  g.pad4();
  return g.str();
}

// Writes one more offset than there are glyphs, since a glyph's length is the distance to the next
// offset. Two glyphs of 32 bytes give 0, 32, 64.
void GlyfAndLoca(size_t num_glyphs, std::string *glyf, std::string *loca) {
  const std::string glyph = GlyphBytes();
  Bytes g, l;
  for (size_t i = 0; i < num_glyphs; ++i) {
    l.u32(static_cast<uint32_t>(g.size()));
    g.raw(glyph);
  }
  l.u32(static_cast<uint32_t>(g.size()));
  *glyf = g.str();
  *loca = l.str();
}

std::string Head(const FaceSpec &face) {
  Bytes h;
  h.u32(0x00010000);
  h.u32(0x00010000);  // font revision
  h.u32(0);           // checksum adjustment, filled in for single fonts
  h.u32(0x5F0F3CF5);
  h.u16(0x000B);
  h.u16(face.units_per_em);
  h.zeros(16);  // created, modified
  h.i16(kGlyphXMin);
  h.i16(0);
  h.i16(kGlyphXMax);
  h.i16(kGlyphYMax);
  // Bit 0 is bold and bit 1 italic, so a bold italic face stores 3. Os2 must tell the same story
  // in its own selection bits.
  h.u16((face.bold ? 1 : 0) | (face.italic ? 2 : 0));
  h.u16(8);  // lowest readable size
  h.i16(2);
  // Must stay 1 while GlyfAndLoca writes its offsets with u32.
  h.i16(1);  // long loca offsets
  h.i16(0);
  return h.str();
}

std::string Hhea(const FaceSpec &face, size_t num_glyphs) {
  Bytes h;
  h.u32(0x00010000);
  h.i16(face.ascender);
  h.i16(face.descender);
  h.i16(0);
  h.u16(kAdvance);
  h.i16(kGlyphXMin);
  h.i16(kAdvance - kGlyphXMax);
  h.i16(kGlyphXMax);
  h.i16(1);
  h.i16(0);
  h.i16(0);
  h.zeros(8);
  h.i16(0);
  h.u16(static_cast<uint32_t>(num_glyphs));
  return h.str();
}

std::string Maxp(size_t num_glyphs) {
  Bytes m;
  m.u32(0x00010000);
  m.u16(static_cast<uint32_t>(num_glyphs));
  m.u16(3);  // points
  m.u16(1);  // contours
  m.u16(0);
  m.u16(0);
  m.u16(2);  // zones
  // Brings the table to the 32 bytes of version 1.0. The limits can be zero because the glyphs
  // have no instructions and no components.
  m.zeros(16);
  return m.str();
}

std::string Hmtx(size_t num_glyphs) {
  Bytes m;
  for (size_t i = 0; i < num_glyphs; ++i) {
    m.u16(kAdvance);
    // The left side bearing equals the outline's smallest x, so the triangle is not shifted when
    // it is placed.
    m.i16(kGlyphXMin);
  }
  return m.str();
}

std::string Os2(const FaceSpec &face, const std::vector<uint32_t> &chars) {
  Bytes o;
  o.u16(4);
  o.i16(kAdvance);
  o.u16(face.weight_class);
  o.u16(5);  // normal width
  o.u16(0);  // installable embedding
  o.zeros(20);  // sub/superscript and strikeout metrics
  o.i16(0);
  // PANOSE: Latin text; proportion 9 says monospaced.
  o.u8(2);
  o.zeros(2);
  o.u8(face.monospaced ? 9 : 3);
  // Completes the ten PANOSE bytes: one, two zeros, the proportion, then these six.
  o.zeros(6);
  o.zeros(16);  // Unicode ranges
  o.raw("VMTS");
  uint16_t selection = 0;
  if (face.italic) selection |= 0x0001;
  if (face.bold) selection |= 0x0020;
  // The regular bit excludes the other two: a plain face stores 0x0040, a bold italic one 0x0021.
  if (!face.italic && !face.bold) selection |= 0x0040;
  o.u16(selection);
  // The field has 16 bits. Without the clamp U+1F600 would be cut to 0xF600; with it, 0xFFFF is
  // stored.
  o.u16(std::min<uint32_t>(chars.front(), 0xFFFF));
  o.u16(std::min<uint32_t>(chars.back(), 0xFFFF));
  o.i16(800);
  o.i16(-200);
  o.i16(0);
  o.u16(800);
  o.u16(200);
  o.u32(0);  // code page ranges
  o.u32(0);
  o.i16(500);
  o.i16(700);
  o.u16(0);
  o.u16(' ');
  o.u16(1);
  return o.str();
}

std::string Post(const FaceSpec &face) {
  Bytes p;
  p.u32(0x00030000);  // no glyph names
  // The slant is a 16.16 fixed-point number of degrees: -12 * 65536 is stored as 0xFFF40000.
  p.u32(face.italic ? static_cast<uint32_t>(-12 * 65536) : 0);
  p.i16(-100);
  p.i16(50);
  // Declares the pitch only; the advance is 600 for every glyph whether or not this is set.
  p.u32(face.monospaced ? 1 : 0);
  p.zeros(16);
  return p.str();
}

// Format 4 for the BMP characters, one segment each; glyph i + 1 belongs
// to the i-th character in sorted order.
std::string CmapFormat4(const std::vector<uint32_t> &chars) {
  std::vector<std::pair<uint32_t, uint32_t>> segs;  // char, glyph
  // The index also counts characters that are left out here, so the glyph numbers agree with those
  // of CmapFormat12.
  for (size_t i = 0; i < chars.size(); ++i)
    if (chars[i] < 0xFFFF) segs.push_back({chars[i], static_cast<uint32_t>(i + 1)});
  // The format requires a last segment ending at 0xFFFF. Its delta of 1 wraps 0xFFFF to glyph 0.
  segs.push_back({0xFFFF, 0});
  const uint32_t seg_count = static_cast<uint32_t>(segs.size());
  uint32_t search = 1, selector = 0;
  // Finds the largest power of two not above the segment count. Three segments give search 2 and
  // selector 1, stored as 4, 1 and a remainder of 2.
  while (search * 2 <= seg_count) {
    search *= 2;
    ++selector;
  }
  Bytes c;
  c.u16(4);
  // Fourteen header bytes, two reserved bytes and four arrays of two bytes per segment: two
  // segments take 32 bytes.
  c.u16(16 + 8 * seg_count);
  c.u16(0);
  c.u16(seg_count * 2);
  c.u16(search * 2);
  c.u16(selector);
  c.u16(seg_count * 2 - search * 2);
  for (auto &s : segs) c.u16(s.first);
  // Reserved word that separates the end codes from the start codes. Both arrays hold the same
  // values because a segment covers one character.
  c.u16(0);
  for (auto &s : segs) c.u16(s.first);
  // The delta is added to the character modulo 65536. For 'A' with glyph 1 it is 1 - 65, stored as
  // 0xFFC0.
  for (auto &s : segs) c.u16((s.first == 0xFFFF ? 1 : s.second - s.first) & 0xFFFF);
  // A zero range offset means that the glyph comes from the delta alone, with no glyph array.
  for (size_t i = 0; i < segs.size(); ++i) c.u16(0);
  return c.str();
}

// Lists all characters, those of the BMP included, because a reader that picks this subtable does
// not consult the other one. Each group has equal start and end codes and takes 12 bytes after a
// 16-byte header.
std::string CmapFormat12(const std::vector<uint32_t> &chars) {
  Bytes c;
  c.u16(12);
  c.u16(0);
  c.u32(static_cast<uint32_t>(16 + 12 * chars.size()));
  c.u32(0);
  c.u32(static_cast<uint32_t>(chars.size()));
  for (size_t i = 0; i < chars.size(); ++i) {
    c.u32(chars[i]);
    c.u32(chars[i]);
    c.u32(static_cast<uint32_t>(i + 1));
  }
  return c.str();
}

std::string Cmap(const std::vector<uint32_t> &chars) {
  // U+FFFF itself counts as beyond, since CmapFormat4 gives that code to its closing segment. The
  // test needs the list sorted.
  const bool beyond_bmp = chars.back() >= 0xFFFF;
  std::vector<std::pair<uint32_t, std::string>> subtables;  // encoding, bytes
  subtables.push_back({1, CmapFormat4(chars)});
  if (beyond_bmp) subtables.push_back({10, CmapFormat12(chars)});
  Bytes c;
  c.u16(0);
  c.u16(static_cast<uint32_t>(subtables.size()));
  // Offsets count from the start of "cmap": the first subtable is at 12 when it is alone and at 20
  // when there are two.
  uint32_t offset = static_cast<uint32_t>(4 + 8 * subtables.size());
  for (auto &s : subtables) {
    c.u16(3);
    c.u16(s.first);
    c.u32(offset);
    offset += static_cast<uint32_t>(s.second.size());
  }
  for (auto &s : subtables) c.raw(s.second);
  return c.str();
}

std::string Name(const FaceSpec &face) {
  std::vector<NameRecord> records = face.names;
  if (records.empty()) {
    records.push_back(WinName(1, face.family));
    records.push_back(WinName(2, face.style));
  }
  Bytes n, storage;
  n.u16(0);
  n.u16(static_cast<uint32_t>(records.size()));
  n.u16(static_cast<uint32_t>(6 + 12 * records.size()));
  std::map<std::string, uint32_t> stored;  // with share_name_strings: where each string is
  for (const NameRecord &r : records) {
    n.u16(r.platform_id);
    n.u16(r.encoding_id);
    n.u16(r.language_id);
    n.u16(r.name_id);
    n.u16(static_cast<uint32_t>(r.bytes.size()));
    auto shared = face.share_name_strings ? stored.find(r.bytes) : stored.end();
    if (shared != stored.end()) {
      n.u16(shared->second);
      continue;
    }
    stored[r.bytes] = static_cast<uint32_t>(storage.size());
    n.u16(static_cast<uint32_t>(storage.size()));
    storage.raw(r.bytes);
  }
  n.raw(storage.str());
  return n.str();
}

// The tables of one face, sorted by tag as the directory requires.
std::vector<Table> FaceTables(const FaceSpec &face) {
  const std::vector<uint32_t> chars = SortedChars(face);
  const size_t num_glyphs = chars.size() + 1;  // glyph 0 is .notdef
  std::string glyf, loca;
  GlyfAndLoca(num_glyphs, &glyf, &loca);
  std::vector<Table> tables = {
      {"OS/2", Os2(face, chars)}, {"cmap", Cmap(chars)},      {"glyf", glyf},
      {"head", Head(face)},       {"hhea", Hhea(face, num_glyphs)}, {"hmtx", Hmtx(num_glyphs)},
      {"loca", loca},             {"maxp", Maxp(num_glyphs)}, {"post", Post(face)},
  };
  if (face.name_table) tables.push_back({"name", Name(face)});
  std::sort(tables.begin(), tables.end(),
            [](const Table &a, const Table &b) { return a.tag < b.tag; });
  return tables;
}

size_t DirectorySize(const std::vector<Table> &tables) { return 12 + 16 * tables.size(); }

// Writes a face's offset table at the writer's position; its tables are
// laid out from `data_at` on, and appended to `data`.
void WriteDirectory(const std::vector<Table> &tables, size_t data_at, Bytes *dir, Bytes *data,
                    size_t *head_at) {
  const uint32_t count = static_cast<uint32_t>(tables.size());
  uint32_t search = 1, selector = 0;
  // Ten tables give search 8 and selector 3, stored as 128, 3 and a remainder of 32.
  while (search * 2 <= count) {
    search *= 2;
    ++selector;
  }
  dir->u32(0x00010000);
  dir->u16(count);
  dir->u16(search * 16);
  dir->u16(selector);
  dir->u16(count * 16 - search * 16);
  for (const Table &t : tables) {
    // Offset from the start of the file. `data` may already hold the tables of earlier faces, so
    // its size is part of the sum.
    const size_t at = data_at + data->size();
    if (t.tag == "head") *head_at = at;
    dir->raw(t.tag);
    // For "head" this sum is taken with the checksum adjustment still zero, as the format asks.
    dir->u32(Checksum(t.bytes));
    dir->u32(static_cast<uint32_t>(at));
    dir->u32(static_cast<uint32_t>(t.bytes.size()));
    data->raw(t.bytes);
    data->pad4();
  }
}

}  // namespace

std::string Utf16Be(const std::string &utf8) {
  std::string out;
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>(u & 0xFF);
  };
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut short by the end of the text is decoded from the bytes that are there,
    // without reading past it.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // Characters outside the BMP become a surrogate pair: U+1F600 leaves 0xF600, which is written
    // as D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

NameRecord WinName(uint16_t name_id, const std::string &text, uint16_t language_id) {
  return NameRecord{3, 1, language_id, name_id, Utf16Be(text)};
}

NameRecord WinNameRaw(uint16_t name_id, uint16_t encoding_id, uint16_t language_id,
                      const std::string &bytes) {
  return NameRecord{3, encoding_id, language_id, name_id, bytes};
}

NameRecord MacName(uint16_t name_id, const std::string &text) {
  return NameRecord{1, 0, 0, name_id, text};
}

std::string BuildFont(const FaceSpec &face) {
  const std::vector<Table> tables = FaceTables(face);
  Bytes dir, data;
  size_t head_at = 0;
  WriteDirectory(tables, DirectorySize(tables), &dir, &data, &head_at);
  Bytes file;
  file.raw(dir.str());
  file.raw(data.str());
  // The sum is computed while the adjustment is zero; storing the difference makes the words of
  // the finished file add up to 0xB1B0AFBA.
  file.put_u32_at(head_at + kHeadChecksumAt, 0xB1B0AFBA - Checksum(file.str()));
  return file.str();
}

std::string BuildCollection(const std::vector<FaceSpec> &faces) {
  std::vector<std::vector<Table>> all;
  for (const FaceSpec &f : faces) all.push_back(FaceTables(f));
  Bytes header;
  header.raw("ttcf");
  header.u32(0x00010000);
  header.u32(static_cast<uint32_t>(all.size()));
  size_t dir_at = 12 + 4 * all.size();
  size_t dirs_size = 0;
  // The directory offsets go into the header before any directory is written, so sizes are added
  // up first. Two faces of ten tables have directories at 20 and 192, and the table data starts at
  // 364.
  for (const auto &tables : all) {
    header.u32(static_cast<uint32_t>(dir_at + dirs_size));
    dirs_size += DirectorySize(tables);
  }
  Bytes dirs, data;
  const size_t data_at = dir_at + dirs_size;
  for (const auto &tables : all) {
    size_t head_at = 0;
    WriteDirectory(tables, data_at, &dirs, &data, &head_at);
  }
  return header.str() + dirs.str() + data.str();
}

bool WriteFont(const std::string &path, const FaceSpec &face) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string bytes = BuildFont(face);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

FaceSpec Face(const std::string &family, const std::string &style) {
  FaceSpec face_spec;
  face_spec.family = family;
  face_spec.style = style;
  return face_spec;
}

}  // namespace vmtest
