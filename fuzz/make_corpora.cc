// Writes the committed corpora made from generated fonts:
//   make_corpora SOURCE_DIR
// fills SOURCE_DIR/tests/fonts/bad (broken fonts the tests load and
// query), SOURCE_DIR/fuzz/corpus/font_bytes, cache_record and store_bytes.
// Run it again after changing the font builder or the record layout.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/cache_profile.hh"
#include "catalogue/font_entry.hh"
#include "platform/platform.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"

namespace {

// Builds fonts, collections and cache records in memory, damages copies by truncating them or
// overwriting header fields, and writes each result as a seed or test file. main must set root
// before the generators run, because Write puts it in front of every path, and must create the
// directories that Write expects. The generators do not depend on each other's output, but a
// failed write exits with status 1 and so skips the rest.
std::string root;

void Write(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::string path = root + "/" + dir + "/" + name;
  if (!vmtest::WriteFile(path, bytes)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

// Each byte passes through uint8_t because a signed char of 0x80 or more would sign-extend into
// the higher bits. The caller keeps at + 3 inside the string.
uint32_t U32(const std::string &b, size_t at) {
  return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 |
         (uint32_t)(uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3];
}
// Writes big-endian, the order of font header fields: i = 0 shifts by 24 and i = 3 by 0, so 4096
// is stored as 00 00 10 00.
void PutU32(std::string *b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*b)[at + i] = (char)(v >> (24 - 8 * i));
}

// The table record of `tag` in the directory at `dir`; npos when absent.
size_t Record(const std::string &font, size_t dir, const char *tag) {
  unsigned tables = (uint8_t)font[dir + 4] << 8 | (uint8_t)font[dir + 5];
  for (unsigned i = 0; i < tables; i++) {
    // A 12-byte header precedes the 16-byte records, so with dir 0 the record for i = 2 starts at
    // 44. Inside a record the offset is at 8 and the length at 12.
    size_t at = dir + 12 + 16 * i;
    if (font.compare(at, 4, tag) == 0) return at;
  }
  return std::string::npos;
}

// The first face of a collection, with `count` entries in its table of
// faces: the first one's own, the others too when `shared`, else 0 (the
// header).
std::string ManyFaces(const std::string &ttc, uint32_t count, bool shared) {
  uint32_t first = U32(ttc, 12);
  uint32_t grown = 4 * (count - 2);  // the collection had two entries
  std::string many = ttc.substr(0, 12) + std::string(4 * count, '\0') + ttc.substr(20);
  PutU32(&many, 8, count);
  // Every table offset of the first face moves with the larger header.
  size_t dir = first + grown;
  unsigned tables = (uint8_t)many[dir + 4] << 8 | (uint8_t)many[dir + 5];
  for (unsigned i = 0; i < tables; i++) {
    size_t at = dir + 12 + 16 * i + 8;
    PutU32(&many, at, U32(many, at) + grown);
  }
  for (uint32_t i = 0; i < count; i++)
    PutU32(&many, 12 + 4 * i, i == 0 || shared ? (uint32_t)dir : 0);
  // FreeType takes a count only of a file of at least 32 bytes a face.
  if (many.size() < 32 * (size_t)count) many.resize(32 * (size_t)count, '\0');
  return many;
}

void BadFonts() {
  const std::string dir = "tests/fonts/bad";
  vmtest::FaceSpec face = vmtest::Face("Broken Sans");
  face.names.push_back(vmtest::WinName(1, "Broken Sans"));
  face.names.push_back(vmtest::WinName(2, "Regular"));
  face.names.push_back(vmtest::WinName(1, "Cassé", 1036));
  const std::string font = vmtest::BuildFont(face);
  Write(dir, "empty.ttf", "");
  Write(dir, "cut_in_offset_table.ttf", font.substr(0, 6));
  Write(dir, "cut_in_table_directory.ttf", font.substr(0, 12 + 16 + 8));
  for (const char *tag : {"cmap", "head", "name", "maxp", "glyf"}) {
    size_t record = Record(font, 0, tag);
    if (record == std::string::npos) continue;
    uint32_t offset = U32(font, record + 8), length = U32(font, record + 12);
    Write(dir, std::string("cut_before_") + tag + ".ttf", font.substr(0, offset));
    Write(dir, std::string("cut_inside_") + tag + ".ttf", font.substr(0, offset + length / 2));
    std::string zero = font;
    PutU32(&zero, record + 12, 0);
    Write(dir, std::string("zero_length_") + tag + ".ttf", zero);
    std::string beyond = font;
    PutU32(&beyond, record + 8, (uint32_t)font.size() + 4096);
    Write(dir, std::string("offset_beyond_end_") + tag + ".ttf", beyond);
    std::string huge = font;
    PutU32(&huge, record + 12, 0xFFFFFFF0u);
    Write(dir, std::string("length_huge_") + tag + ".ttf", huge);
  }
  // A cmap of 1 GiB: the test makes the file that long, sparse, so that
  // the table lies inside it (tests/bad_fonts_test.cc, kSparseSizes).
  std::string sparse = font;
  PutU32(&sparse, Record(font, 0, "cmap") + 12, 1u << 30);
  Write(dir, "sparse_cmap_1gib.ttf", sparse);
  // 2,400 records over one 32 KiB string: a family is chosen from their
  // array, without loading every record's string (75 MiB).
  vmtest::FaceSpec shared = face;
  shared.share_name_strings = true;
  for (int i = 0; i < 2400; i++)
    shared.names.push_back(vmtest::WinNameRaw(5, 1, 1033, std::string(32768, 'v')));
  Write(dir, "name_2400_records_one_string.ttf", vmtest::BuildFont(shared));
  // Face 1's only family is Shift-JIS of bytes that are no Shift-JIS.
  vmtest::FaceSpec sjis = vmtest::Face("");
  sjis.names = {vmtest::WinNameRaw(1, 2, 1041, "\x81\x7F\x81\x7F"), vmtest::WinName(2, "Bold")};
  Write(dir, "collection_face_1_family_not_shift_jis.ttc",
        vmtest::BuildCollection({vmtest::Face("Broken Pair"), sjis}));
  std::string all_at_zero = font;
  unsigned tables = (uint8_t)font[4] << 8 | (uint8_t)font[5];
  for (unsigned i = 0; i < tables; i++) PutU32(&all_at_zero, 12 + 16 * i + 8, 0);
  Write(dir, "every_offset_zero.ttf", all_at_zero);

  const std::string ttc =
      vmtest::BuildCollection({vmtest::Face("Broken Pair"), vmtest::Face("Broken Pair", "Bold")});
  for (uint32_t lie : {3u, 200u, 0x7FFFFFFFu, 0u}) {
    std::string lying = ttc;
    PutU32(&lying, 8, lie);
    Write(dir, "collection_count_" + std::to_string(lie) + ".ttc", lying);
  }
  std::string far = ttc;
  PutU32(&far, 16, (uint32_t)ttc.size() + 100);
  Write(dir, "collection_second_offset_beyond_end.ttc", far);
  std::string self = ttc;
  PutU32(&self, 16, 0);
  Write(dir, "collection_second_offset_at_header.ttc", self);
  Write(dir, "collection_cut_after_header.ttc", ttc.substr(0, 20));
  // 2,000 faces, all but face 0 at the header: each open of one reads the
  // whole table of faces, and none opens.
  Write(dir, "collection_2000_faces_at_header.ttc", ManyFaces(ttc, 2000, false));
  // 1,100 faces that all are face 0: more than a load reads.
  Write(dir, "collection_1100_faces_shared.ttc", ManyFaces(ttc, 1100, true));
}

void FontBytes() {
  const std::string dir = "fuzz/corpus/font_bytes";
  Write(dir, "single.ttf", vmtest::BuildFont(vmtest::Face("Seed Sans", "Bold")));
  vmtest::FaceSpec names = vmtest::Face("Seed Names");
  names.names = {vmtest::WinName(1, "Seed Names"), vmtest::WinName(2, "Italic"),
                 vmtest::WinName(16, "Seed Typographic"), vmtest::MacName(1, "Seed Mac"),
                 vmtest::WinName(1, "Graine", 1036)};
  Write(dir, "names.ttf", vmtest::BuildFont(names));
  vmtest::FaceSpec nameless = vmtest::Face("");
  nameless.name_table = false;
  Write(dir, "nameless.ttf", vmtest::BuildFont(nameless));
  Write(dir, "pair.ttc",
        vmtest::BuildCollection({vmtest::Face("Seed Pair"), vmtest::Face("Seed Pair", "Bold")}));
}

// A stored record as the catalogue writes it: path, status block (only
// the face count set), family, style, index.
std::string Record(const std::string &path, long count, const std::string &family,
                   const std::string &style, int32_t index) {
  std::string r(kEntryStoredSize, '\0');
  // The zero fill ends a shorter text with a NUL. A text that reaches the field size is cut there
  // and gets none, which "unterminated" relies on.
  memcpy(&r[0], path.data(), std::min(path.size(), (size_t)kEntryPathSize));
  FcFontEntry entry = {};
  // A count of 0 leaves the whole status block zero instead of storing a zero count through the
  // setter.
  if (count) FcFontEntrySetFaceCount(&entry, count);
  memcpy(&r[offsetof(FcFontEntry, status)], entry.status, sizeof entry.status);
  memcpy(&r[offsetof(FcFontEntry, family)], family.data(),
         std::min(family.size(), (size_t)kEntryNameSize));
  memcpy(&r[offsetof(FcFontEntry, style)], style.data(),
         std::min(style.size(), (size_t)kEntryNameSize));
  memcpy(&r[offsetof(FcFontEntry, index)], &index, sizeof index);
  return r;
}

void CacheRecords() {
  // A leading '/' is odd: the target makes those records current.
  const std::string dir = "fuzz/corpus/cache_record";
  Write(dir, "current", Record("/fuzz/face.ttc", 2, "Stored Sans", "Bold", 0));
  // 'x' is 0x78, which is even, so the target leaves this path and status as they are.
  Write(dir, "stale", Record("xfuzz/face.ttc", 2, "Stale Sans", "Regular", 0));
  Write(dir, "count_lies", Record("/fuzz/face.ttc", 0x7FFFFFFF, "Many", "Regular", 0));
  Write(dir, "count_negative", Record("/fuzz/face.ttc", -5, "Few", "Regular", 0));
  Write(dir, "no_count", Record("/fuzz/face.ttc", 0, "Uncounted", "Regular", 0));
  Write(dir, "unterminated",
        Record(std::string(300, '/'), 2, std::string(200, 'F'), std::string(200, 'S'), 7));
  Write(dir, "index_negative", Record("/fuzz/face.ttc", 2, "Negative", "Bold", -1));
  Write(dir, "short", Record("/fuzz/face.ttc", 2, "Short", "Bold", 0).substr(0, 631));
  // One byte more than kEntryStoredSize, with a complete record in front.
  Write(dir, "long", Record("/fuzz/face.ttc", 2, "Long", "Bold", 0) + "x");
  Write(dir, "empty", "");
}

void StoreBytes() {
  const std::string dir = "fuzz/corpus/store_bytes";
  vmtest::ScopedHome home;
  std::string path = home.path("seed.ini");
  const FcPlatformOps *ops = FcPlatformSystem();
  FcProfile store = ops->open_profile(path.c_str());
  if (store == kProfileNone) {
    fprintf(stderr, "cannot create a store\n");
    exit(1);
  }
  std::string record = Record("/fuzz/face.ttc", 2, "Stored Sans", "Bold", 0);
  char key[kCacheKeySize];
  FcCacheKeyFormat(key, sizeof key, "/fuzz/face.ttc", 0);
  ops->write_data(store, kCacheApplication, key, record.data(), record.size());
  ops->write_data(store, kCacheApplication, "short", "abc", 3);
  ops->write_data(store, "PM_Fonts", "Some Font", "/fonts/some.ttf", 16);
  ops->close_profile(store);
  Write(dir, "two_applications.ini", vmtest::ReadFile(path));
  std::string empty_path = home.path("empty.ini");
  store = ops->open_profile(empty_path.c_str());
  ops->close_profile(store);
  Write(dir, "no_rows.ini", vmtest::ReadFile(empty_path));
  // A store another program made, without our marks: its schema is read
  // from its first page.
  std::string unmarked_path = home.path("unmarked.ini");
  {
    vmtest::SqliteProbe shell(unmarked_path);
    if (!shell.Exec(VM_PROFILE_TABLE
                    "; INSERT INTO profile VALUES('PM_Fonts', 'Some Font', '/fonts/some.ttf')")) {
      fprintf(stderr, "cannot write an unmarked store: %s\n", shell.error().c_str());
      exit(1);
    }
  }
  Write(dir, "unmarked.ini", vmtest::ReadFile(unmarked_path));
  Write(dir, "not_a_store.ini", "[PM_Fonts]\nkey=value\n");
  Write(dir, "empty.ini", "");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SOURCE_DIR\n", argv[0]);
    return 2;
  }
  char absolute[PATH_MAX];
  if (!realpath(argv[1], absolute)) {
    fprintf(stderr, "%s: no such directory %s\n", argv[0], argv[1]);
    return 1;
  }
  root = absolute;
  // mkdir makes one level at a time, so tests/fonts comes before tests/fonts/bad. Its result is
  // ignored because the directories exist on a repeated run; one that is really missing shows up
  // when Write fails.
  for (const char *dir : {"tests/fonts", "tests/fonts/bad", "fuzz/corpus/font_bytes",
                          "fuzz/corpus/cache_record", "fuzz/corpus/store_bytes"})
    mkdir((root + "/" + dir).c_str(), 0755);
  BadFonts();
  FontBytes();
  CacheRecords();
  StoreBytes();
  return 0;
}
