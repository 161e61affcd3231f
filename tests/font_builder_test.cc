/*
 * Proves the test fonts themselves by letting FreeType, an independent reader, open what the
 * builder writes. A test describes a face, builds its bytes, opens them through FtFace or from
 * disk, and compares names, character mapping, outline or style with the description. The bytes
 * stay in a named string declared before the FtFace, so they are destroyed after it. Tests of font
 * lookup rest on these results, since a wrong font would make their answers meaningless.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include "support/font_builder.hh"
#include "support/hermetic.hh"

namespace {

// Opens a face from built bytes; the bytes must outlive the face.
class FtFace {
 public:
  // The index picks a face of a collection. If the library cannot start, error_ keeps its initial
  // -1, so error() reports that failure as well.
  FtFace(const std::string &bytes, FT_Long index = 0) {
    if (FT_Init_FreeType(&lib_) != 0) return;
    error_ = FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte *>(bytes.data()),
                                static_cast<FT_Long>(bytes.size()), index, &face_);
  }
  // The face goes before the library that owns it; either is skipped if it was never created.
  ~FtFace() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  // Null when opening failed, so error() has to be checked before the result is used.
  FT_Face get() const { return face_; }
  FT_Error error() const { return error_; }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Error error_ = -1;
};

// Turns a null name into text, so a missing name can be compared in a table instead of crashing
// std::string.
std::string Str(const char *s) { return s ? std::string(s) : std::string("(null)"); }

TEST(FontBuilder, SingleFontOpensWithItsNames) {
  std::string bytes = vmtest::BuildFont(vmtest::Face("Vormask Test", "Bold Italic"));
  FtFace f(bytes);
  ASSERT_EQ(f.error(), 0);
  EXPECT_EQ(f.get()->num_faces, 1);
  EXPECT_EQ(Str(f.get()->family_name), "Vormask Test");
  EXPECT_EQ(Str(f.get()->style_name), "Bold Italic");
  EXPECT_TRUE(FT_IS_SFNT(f.get()));
  EXPECT_TRUE(FT_IS_SCALABLE(f.get()));
  // FT_LOAD_NO_SCALE loads the outline in font units, so no character size has to be set first.
  EXPECT_EQ(FT_Load_Glyph(f.get(), 1, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(f.get()->glyph->outline.n_contours, 1);
}

TEST(FontBuilder, WrittenFileOpensFromDisk) {
  vmtest::ScopedHome home;
  const std::string path = home.path("a.ttf");
  ASSERT_TRUE(vmtest::WriteFont(path, vmtest::Face("On Disk")));
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  EXPECT_EQ(Str(face->family_name), "On Disk");
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Each face is opened separately by its index, yet each reports the total of 3. Index 3 is one
// past the last and must fail.
TEST(FontBuilder, CollectionHoldsEachFaceInOrder) {
  std::string bytes = vmtest::BuildCollection(
      {vmtest::Face("First", "Regular"), vmtest::Face("Second", "Bold"), vmtest::Face("Third", "Light")});
  const char *families[] = {"First", "Second", "Third"};
  const char *styles[] = {"Regular", "Bold", "Light"};
  for (FT_Long i = 0; i < 3; ++i) {
    FtFace f(bytes, i);
    ASSERT_EQ(f.error(), 0) << "face " << i;
    EXPECT_EQ(f.get()->num_faces, 3);
    EXPECT_EQ(Str(f.get()->family_name), families[i]);
    EXPECT_EQ(Str(f.get()->style_name), styles[i]);
  }
  FtFace beyond(bytes, 3);
  EXPECT_NE(beyond.error(), 0);
}

// Records with the same name ID but different languages or encodings must all survive, in the
// given order and not a sorted one, because the choice of a family can depend on which comes
// first.
TEST(FontBuilder, NameRecordsRoundTripInOrder) {
  vmtest::FaceSpec face_spec;
  face_spec.names = {
      vmtest::WinName(1, "Gothic", 1041),
      vmtest::WinName(1, "Gothic Latin"),
      vmtest::WinNameRaw(1, 2, 1041, std::string("\x83\x53\x83\x56", 4)),
      vmtest::MacName(1, "Mac Family"),
      vmtest::WinName(4, "Full \xE2\x82\xAC"),
  };
  std::string bytes = vmtest::BuildFont(face_spec);
  FtFace f(bytes);
  ASSERT_EQ(f.error(), 0);
  // An equal count has to hold first, as the loop pairs the records by index.
  ASSERT_EQ(FT_Get_Sfnt_Name_Count(f.get()), face_spec.names.size());
  for (FT_UInt i = 0; i < face_spec.names.size(); ++i) {
    FT_SfntName got;
    ASSERT_EQ(FT_Get_Sfnt_Name(f.get(), i, &got), 0);
    const vmtest::NameRecord &want = face_spec.names[i];
    EXPECT_EQ(got.platform_id, want.platform_id) << i;
    EXPECT_EQ(got.encoding_id, want.encoding_id) << i;
    EXPECT_EQ(got.language_id, want.language_id) << i;
    EXPECT_EQ(got.name_id, want.name_id) << i;
    // The string FreeType returns has no terminating zero and may contain zero bytes, so its
    // length is used.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(got.string), got.string_len), want.bytes) << i;
  }
}

// Beyond U+FFFF a character takes two units. For U+1F600, subtracting 0x10000 leaves 0xF600; its
// upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
TEST(FontBuilder, Utf16BeEncodesBmpAndSurrogatePairs) {
  EXPECT_EQ(vmtest::Utf16Be("Ab"), std::string("\0A\0b", 4));
  EXPECT_EQ(vmtest::Utf16Be("\xE2\x82\xAC"), std::string("\x20\xAC", 2));
  EXPECT_EQ(vmtest::Utf16Be("\xC3\xA9"), std::string("\x00\xE9", 2));
  EXPECT_EQ(vmtest::Utf16Be("\xF0\x9F\x98\x80"), std::string("\xD8\x3D\xDE\x00", 4));
}

// FreeType leaves a missing name null and does not borrow the other one. It accepts Macintosh
// names when there are no Windows ones, whereas FcSfntNameGet fails on such a face.
TEST(FontBuilder, MissingNamesLeaveFreeTypeNamesNull) {
  struct Case {
    const char *label;
    bool name_table;
    std::vector<vmtest::NameRecord> names;
    const char *family;
    const char *style;
  } cases[] = {
      {"no name table", false, {}, "(null)", "(null)"},
      {"style only", true, {vmtest::WinName(2, "Bold")}, "(null)", "Bold"},
      {"family only", true, {vmtest::WinName(1, "Lonely")}, "Lonely", "(null)"},
      {"Macintosh only", true, {vmtest::MacName(1, "Mac"), vmtest::MacName(2, "Plain")}, "Mac", "Plain"},
  };
  for (const Case &c : cases) {
    vmtest::FaceSpec face_spec;
    face_spec.name_table = c.name_table;
    face_spec.names = c.names;
    std::string bytes = vmtest::BuildFont(face_spec);
    FtFace f(bytes);
    ASSERT_EQ(f.error(), 0) << c.label;
    EXPECT_EQ(Str(f.get()->family_name), c.family) << c.label;
    EXPECT_EQ(Str(f.get()->style_name), c.style) << c.label;
  }
}

TEST(FontBuilder, CharsMapToGlyphsAndOthersDoNot) {
  vmtest::FaceSpec face_spec;
  // Unsorted and with a repeated 'A' on purpose; U+1F600 needs a mapping that reaches beyond 16
  // bits.
  face_spec.chars = {'z', 'A', 0x4E00, 0x1F600, 'A'};
  std::string bytes = vmtest::BuildFont(face_spec);
  FtFace f(bytes);
  ASSERT_EQ(f.error(), 0);
  // Sorted and without the duplicate: A, z, U+4E00, U+1F600.
  EXPECT_EQ(FT_Get_Char_Index(f.get(), 'A'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(f.get(), 'z'), 2u);
  EXPECT_EQ(FT_Get_Char_Index(f.get(), 0x4E00), 3u);
  EXPECT_EQ(FT_Get_Char_Index(f.get(), 0x1F600), 4u);
  // Glyph 0 means "not mapped". The values just after mapped characters would expose a range that
  // extends one too far.
  for (FT_ULong absent : {FT_ULong('B'), FT_ULong(0), FT_ULong(0x4E01), FT_ULong(0x1F601)})
    EXPECT_EQ(FT_Get_Char_Index(f.get(), absent), 0u) << absent;

  std::string plain = vmtest::BuildFont();
  FtFace d(plain);
  EXPECT_EQ(FT_Get_Char_Index(d.get(), 'A'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(d.get(), 'B'), 0u);
}

TEST(FontBuilder, StyleFieldsReachFreeType) {
  vmtest::FaceSpec face_spec;
  face_spec.bold = true;
  face_spec.italic = true;
  face_spec.monospaced = true;
  face_spec.weight_class = 700;
  std::string bytes = vmtest::BuildFont(face_spec);
  FtFace f(bytes);
  ASSERT_EQ(f.error(), 0);
  EXPECT_TRUE(f.get()->style_flags & FT_STYLE_FLAG_BOLD);
  EXPECT_TRUE(f.get()->style_flags & FT_STYLE_FLAG_ITALIC);
  EXPECT_TRUE(FT_IS_FIXED_WIDTH(f.get()));
  // The table belongs to the face and is not freed here; null means the font has none.
  auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(f.get(), FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(os2->usWeightClass, 700);
  // Bit 0x01 marks italic and 0x20 bold; the mask demands both.
  EXPECT_EQ(os2->fsSelection & 0x21, 0x21);

  // The default font has to be plain, or the flags above could be set without the fields having
  // any effect.
  std::string plain = vmtest::BuildFont();
  FtFace d(plain);
  EXPECT_EQ(d.get()->style_flags, 0);
  EXPECT_FALSE(FT_IS_FIXED_WIDTH(d.get()));
}

}  // namespace
