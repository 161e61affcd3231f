/*
 * Checks how FcSfntNameGet picks one family name out of a font's name table, converts it to UTF-8
 * and fits it into the caller's field. Most tests describe a font as a list of name records, and
 * the NameOf helpers build it in memory, open it with FreeType and report the result, the text and
 * whether the field was written at all. The choice depends on the LANG variable at the time of the
 * call, so tests set it in a scope around the call. Later tests cover converters that cannot open,
 * memory kept by the face, real system fonts, and the family a catalogue caches across restarts.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <locale.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/alloc.hh"
#include "catalogue/codeset.hh"
#include "catalogue/face_names.hh"
#include "catalogue/freetype_library.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"

namespace {

using vmtest::MacName;
using vmtest::NameRecord;
using vmtest::Utf16Be;
using vmtest::WinName;
using vmtest::WinNameRaw;

// Any non-zero byte would do: even a lone terminator written into the field then shows as a
// change.
constexpr char kSentinel = 'Z';

// What FcSfntNameGet made of one face.
struct Outcome {
  FcBool ok;
  std::string family;
  bool untouched;  // the field kept its sentinel bytes
};

// The field gets one byte more than the size passed on, so that size 0 still has a valid buffer
// and a write just past the limit into that byte breaks the sentinel check when no name is
// expected. The bytes must outlive the face, because FT_New_Memory_Face reads from them without
// copying.
Outcome NameOf(const vmtest::FaceSpec &font, size_t size = 128, FT_UShort name_id = 1) {
  const std::string bytes = vmtest::BuildFont(font);
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face),
            0);
  std::vector<char> field(size + 1, kSentinel);
  Outcome o;
  o.ok = FcSfntNameGet(face, name_id, field.data(), size);
  o.untouched = std::all_of(field.begin(), field.end(), [](char c) { return c == kSentinel; });
  // An untouched field has no terminator, so it must not be read as a C string.
  o.family = o.untouched ? std::string() : std::string(field.data());
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return o;
}

// Covers the common case of a font that matters only for its name records, asked for name ID 1,
// the family.
Outcome NameOf(const std::vector<NameRecord> &names, size_t size = 128) {
  vmtest::FaceSpec font;
  font.names = names;
  return NameOf(font, size);
}

std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// These constants come in groups: the bytes as a record stores them in a legacy code set, and the
// same text in UTF-8 as the result must have it. The Big5 and GB strings differ in bytes but share
// one expected text.
const std::string kSjisNihon = "\x93\xFA\x96\x7B";  // "日本"
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kBig5Chinese = "\xA4\xA4\xA4\xE5";  // "中文"
const std::string kGbChinese = "\xD6\xD0\xCE\xC4";
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kKsKorean = "\xC7\xD1\xB1\xB9";  // "한국"
const std::string kKorean = "\xED\x95\x9C\xEA\xB5\xAD";
const std::string kGothic = "\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // "ゴシック"

struct ChoiceCase {
  const char *label;
  const char *lang;  // null: unset
  std::vector<NameRecord> names;
  // The expected UTF-8 text. For the record bytes 30 FF, the 0xFF rules out Shift-JIS, so they are
  // read as UCS-2 U+30FF, which is E3 83 BF.
  std::string family;
};

// Records that decide which family wins, and the family that must win.
const std::vector<ChoiceCase> &ChoiceCases() {
  // The order of records within a case matters. Among Unicode family records, the first in LANG's
  // language wins and ends the search; otherwise the last US English one wins, and failing that
  // the first record. So E1, Japanese, E2, J2 under ko_KR gives E2. Only without a Unicode family
  // record does a second pass consider the other encodings, where a symbol record is taken at
  // once. The language IDs are 1033 US English, 1041 Japanese, 1042 Korean, 1028 Taiwan and 2052
  // Simplified Chinese.
  static const std::vector<ChoiceCase> cases = {
      {"no LANG: US English after Japanese", nullptr,
       {WinName(1, "Japanese", 1041), WinName(1, "English", 1033)}, "English"},
      {"no LANG: the later of two US English", nullptr,
       {WinName(1, "First", 1033), WinName(1, "Second", 1033)}, "Second"},
      {"no LANG, no US English: the first record", nullptr,
       {WinName(1, "Japanese", 1041), WinName(1, "Taiwan", 1028)}, "Japanese"},
      {"unknown LANG acts as none", "de_DE.UTF-8",
       {WinName(1, "Japanese", 1041), WinName(1, "English")}, "English"},
      {"ja_JP: first Japanese even after English", "ja_JP.UTF-8",
       {WinName(1, "English"), WinName(1, kGothic, 1041), WinName(1, "Later", 1041)}, kGothic},
      {"ja_JP in another letter case", "JA_jp.SJIS",
       {WinName(1, "English"), WinName(1, kGothic, 1041)}, kGothic},
      {"ja_JP exactly", "ja_JP", {WinName(1, "English"), WinName(1, kGothic, 1041)}, kGothic},
      {"ja_JP stops the pass before a later English", "ja_JP",
       {WinName(1, "E1"), WinName(1, kGothic, 1041), WinName(1, "E2")}, kGothic},
      {"too short a LANG prefers nothing", "ja_J",
       {WinName(1, kGothic, 1041), WinName(1, "English")}, "English"},
      {"ja-JP is not ja_JP", "ja-JP", {WinName(1, kGothic, 1041), WinName(1, "English")}, "English"},
      {"ko_KR without Korean: the last English", "ko_KR.UTF-8",
       {WinName(1, "E1"), WinName(1, "Japanese", 1041), WinName(1, "E2"), WinName(1, "J2", 1041)},
       "E2"},
      {"ko_KR with Korean", "ko_KR", {WinName(1, "English"), WinName(1, kKorean, 1042)}, kKorean},
      {"zh_CN with Simplified Chinese", "zh_CN.GB2312",
       {WinName(1, "English"), WinName(1, kChinese, 2052)}, kChinese},
      {"zh_TW with Traditional Chinese", "zh_TW.Big5",
       {WinName(1, kChinese, 2052), WinName(1, "English"), WinName(1, "Taiwan", 1028)}, "Taiwan"},
      {"other name IDs are never considered", "ja_JP",
       {WinName(4, "Full Japanese", 1041), WinName(16, "Typographic", 1033), WinName(1, "Family"),
        WinName(2, "Style", 1041)},
       "Family"},
      {"Macintosh records are skipped", nullptr, {MacName(1, "Mac"), WinName(1, "Windows", 1041)},
       "Windows"},
      {"a Unicode record beats a symbol one", nullptr,
       {WinNameRaw(1, 0, 1033, Utf16Be("Symbol")), WinName(1, "Unicode", 1041)}, "Unicode"},

      // No Unicode family record: the second pass over every encoding.
      {"Shift-JIS bytes convert as such whatever LANG says", "ko_KR",
       {WinNameRaw(1, 2, 1041, kSjisNihon)}, kNihon},
      {"encoding 2 with zero bytes is UCS-2", nullptr, {WinNameRaw(1, 2, 1041, Utf16Be("Ab"))},
       "Ab"},
      {"encoding 2 with a 0xFF byte is UCS-2", nullptr,
       {WinNameRaw(1, 2, 1041, std::string("\x30\xFF", 2))}, "\xE3\x83\xBF"},
      {"zh_TW takes Big5 after Shift-JIS", "zh_TW",
       {WinNameRaw(1, 2, 1041, kSjisNihon), WinNameRaw(1, 4, 1028, kBig5Chinese)}, kChinese},
      {"zh_CN takes GB", "zh_CN", {WinNameRaw(1, 4, 1028, kBig5Chinese), WinNameRaw(1, 3, 2052, kGbChinese)},
       kChinese},
      {"ko_KR takes Wansung", "ko_KR", {WinNameRaw(1, 2, 1041, kSjisNihon), WinNameRaw(1, 5, 1042, kKsKorean)},
       kKorean},
      {"no preference: the first of the others", nullptr,
       {WinNameRaw(1, 4, 1028, kBig5Chinese), WinNameRaw(1, 2, 1041, kSjisNihon)}, kChinese},
      {"a symbol record is taken at once", "zh_TW",
       {WinNameRaw(1, 2, 1041, kSjisNihon), WinNameRaw(1, 0, 1033, Utf16Be("Symbol Font")),
        WinNameRaw(1, 4, 1028, kBig5Chinese)},
       "Symbol Font"},
      {"a Unicode record of another name ID does not stop the second pass", nullptr,
       {WinName(4, "Full"), WinNameRaw(1, 2, 1041, kSjisNihon)}, kNihon},
      {"an unknown encoding loses its zero bytes", nullptr,
       {WinNameRaw(1, 10, 1033, std::string("\0\0\0U\0\0\0C\0\0\0S", 12))}, "UCS"},

      // Bytes the converter stops at.
      {"odd-length UCS-2 loses its last byte", nullptr,
       {WinNameRaw(1, 1, 1033, std::string("\0A\0B\0", 5))}, "AB"},
      {"UCS-2 stops before a surrogate", nullptr,
       {WinNameRaw(1, 1, 1033, std::string("\0A\xD8\x3D\xDE\x00\0B", 8))}, "A"},
      {"Shift-JIS stops before an invalid byte", nullptr,
       {WinNameRaw(1, 2, 1041, kSjisNihon + "\x81\x7F\x93\xFA")}, kNihon},
      {"the locale code set stops before a non-ASCII byte", nullptr,
       {WinNameRaw(1, 0, 1033, "Ab\xE9" "cd")}, "Ab"},
  };
  return cases;
}

TEST(FaceNames, ChoosesTheRecordForTheLanguage) {
  for (const ChoiceCase &c : ChoiceCases()) {
    // Set before the name is asked for and limited to this iteration; a null value removes LANG,
    // so the cases for no language do not depend on the machine's setting.
    vmtest::ScopedEnv lang("LANG", c.lang);
    Outcome o = NameOf(c.names);
    EXPECT_EQ(o.ok, 1) << c.label;
    EXPECT_EQ(o.family, c.family) << c.label;
  }
}

// The same records are asked for twice in one process, so a preference remembered from the first
// call would give the Japanese name again in the second.
TEST(FaceNames, LangIsReadAtEveryCall) {
  const std::vector<NameRecord> names = {WinName(1, "English"), WinName(1, kGothic, 1041)};
  {
    vmtest::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(NameOf(names).family, kGothic);
  }
  {
    vmtest::ScopedEnv lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(NameOf(names).family, "English");
  }
}

// LANG is Japanese here, so the Japanese record with name ID 4 would be tempting if the ID were
// not checked. A font with no name table and one whose table has nothing usable must fail alike,
// with the field as it was, so a caller can go on to another source.
TEST(FaceNames, FailsWithoutAWindowsRecordAndLeavesTheFieldAlone) {
  struct Case {
    const char *label;
    bool name_table;
    std::vector<NameRecord> names;
  } cases[] = {
      {"no name table", false, {}},
      {"Macintosh names only", true, {MacName(1, "Mac Family"), MacName(2, "Regular")}},
      {"other name IDs only", true, {WinName(2, "Bold"), WinName(4, "Full Name", 1041)}},
      // FreeType drops records of length 0, so such a face has no family record.
      {"a family record of length 0", true, {WinName(1, ""), WinName(2, "Regular")}},
  };
  for (const Case &c : cases) {
    vmtest::ScopedEnv lang("LANG", "ja_JP");
    vmtest::FaceSpec font;
    font.name_table = c.name_table;
    font.names = c.names;
    Outcome o = NameOf(font);
    EXPECT_EQ(o.ok, 0) << c.label;
    EXPECT_TRUE(o.untouched) << c.label;
  }
}

// The default field of 128 bytes leaves 127 for text. Of the 3-byte characters 42 fit (126 bytes),
// as a 43rd would need 129; a leading "a" makes exactly 127. Of the 2-byte ones 63 fit. The
// Shift-JIS pair becomes 6 bytes of UTF-8, so 21 pairs fit: the limit applies to the converted
// text, not to the record. The symbol record's 130 digits are cut to 127, since ASCII can be cut
// anywhere.
TEST(FaceNames, LongNamesAreCutAtACharacterBoundary) {
  const std::string kJp = "\xE6\x97\xA5";  // 3 bytes
  const std::string kAcute = "\xC3\xA9";   // 2 bytes
  struct Case {
    const char *label;
    NameRecord record;
    std::string family;
  } cases[] = {
      {"3-byte characters", WinName(1, Repeat(kJp, 50)), Repeat(kJp, 42)},
      {"ASCII then 3-byte characters, filling all 127 bytes", WinName(1, "a" + Repeat(kJp, 50)),
       "a" + Repeat(kJp, 42)},
      {"2-byte characters", WinName(1, Repeat(kAcute, 70)), Repeat(kAcute, 63)},
      {"ASCII", WinName(1, Repeat("x", 300)), Repeat("x", 127)},
      {"Shift-JIS", WinNameRaw(1, 2, 1041, Repeat(kSjisNihon, 30)), Repeat(kNihon, 21)},
      {"symbol record, converted piece by piece", WinNameRaw(1, 0, 1033, Utf16Be(Repeat("0123456789", 30))),
       Repeat("0123456789", 13).substr(0, 127)},
  };
  for (const Case &c : cases) {
    Outcome o = NameOf({c.record});
    EXPECT_EQ(o.ok, 1) << c.label;
    EXPECT_LE(o.family.size(), 127u) << c.label;
    EXPECT_EQ(o.family, c.family) << c.label;
  }
}

// The size includes the terminator: 4 bytes hold "Fam", and 7 are just enough for the six letters
// of "Family".
TEST(FaceNames, FieldSizeBoundsTheResult) {
  const std::vector<NameRecord> names = {WinName(1, "Family")};
  EXPECT_EQ(NameOf(names, 4).family, "Fam");
  EXPECT_EQ(NameOf(names, 7).family, "Family");
  // Size 1 could hold an empty string, but that counts as no name, so not even the terminator is
  // written.
  for (size_t size : {0, 1}) {  // no room for a character: no name
    Outcome none = NameOf(names, size);
    EXPECT_EQ(none.ok, 0) << size;
    EXPECT_TRUE(none.untouched) << size;
  }
}

// A record whose bytes convert to nothing gives no name, so that the next
// source of the family applies: an empty family is never a name.
TEST(FaceNames, FailsWhenNothingConvertsAndLeavesTheFieldAlone) {
  // In each record the very first character already fails to convert. In the UCS-2 case DE 00 is a
  // low surrogate with nothing before it, so the valid "A" after it is never reached.
  struct Case {
    const char *label;
    NameRecord record;
  } cases[] = {
      {"Shift-JIS of bytes that are no Shift-JIS", WinNameRaw(1, 2, 1041, "\x81\x7F\x81\x7F")},
      {"UCS-2 that begins with a lone surrogate", WinNameRaw(1, 1, 1033, std::string("\xDE\x00\0A", 4))},
      {"a symbol record of zero bytes only", WinNameRaw(1, 0, 1033, std::string("\0\0", 2))},
      {"the locale code set with a first non-ASCII byte", WinNameRaw(1, 0, 1033, "\xE9" "cd")},
  };
  for (const Case &c : cases) {
    // The style record has another name ID and converts without trouble, yet it must not stand in
    // for the family.
    Outcome o = NameOf({c.record, WinName(2, "Regular")});
    EXPECT_EQ(o.ok, 0) << c.label;
    EXPECT_TRUE(o.untouched) << c.label;
  }
}

// A converter that cannot be opened gives no name; when the system lacked
// memory or descriptors for it, the refusal is counted like a refused
// allocation, so that a load does not store the face as nameless.
TEST(FaceNames, ConverterThatCannotOpenGivesNoNameAndCountsARefusal) {
  // The expected growth of the failure count. The first three errors mean that the system was
  // short of something and a later try may succeed; EINVAL means that the conversion itself is not
  // available, so it is not counted.
  struct Case {
    int error;
    long refusals;
  } cases[] = {{EMFILE, 1}, {ENFILE, 1}, {ENOMEM, 1}, {EINVAL, 0}};
  for (const Case &c : cases) {
    // One record is Unicode and the other Shift-JIS, so both passes of the choice meet a converter
    // that cannot open.
    for (const NameRecord &record : {WinName(1, "Unicode"), WinNameRaw(1, 2, 1041, kSjisNihon)}) {
      // The counter runs on over the whole process, so only the difference across the call means
      // anything.
      long before = FcAllocFailures();
      FcConverterFailForTest(c.error);
      Outcome o = NameOf({record});
      // The forced error stays in effect until it is cleared, so it is reset before anything else
      // can open a converter.
      FcConverterFailForTest(0);
      EXPECT_EQ(o.ok, 0) << c.error;
      EXPECT_TRUE(o.untouched) << c.error;
      EXPECT_EQ(FcAllocFailures() - before, c.refusals) << c.error;
    }
  }
}

// The family is chosen from the name table's array of records: only the
// chosen record's string is read, and nothing stays with the face.
// FreeType keeps the string of every record FT_Get_Sfnt_Name is asked for,
// so reading them all cost 344 MB for a font of 131 KB.
TEST(FaceNames, ReadsOnlyTheChosenRecordsString) {
  vmtest::FaceSpec font;
  // The name table addresses its strings with 16-bit offsets, so 500 separate strings of 4096
  // bytes (2,048,000 in all) would not fit; the records have to share their text.
  font.share_name_strings = true;
  // These decoys have name ID 5 and stand before the one family record, so a search that fetched
  // each string on its way would leave all of them with the face.
  for (int i = 0; i < 500; i++) font.names.push_back(WinNameRaw(5, 1, 1033, std::string(4096, 'v')));
  font.names.push_back(WinName(1, "Chosen"));
  const std::string bytes = vmtest::BuildFont(font);
  FT_Library lib;
  // Started through the library's own call and not FT_Init_FreeType, because the check below
  // relies on FreeType's blocks being part of FcAllocLive. It is paired with FcFreeTypeStop.
  ASSERT_EQ(FcFreeTypeStart(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, (const FT_Byte *)bytes.data(), (FT_Long)bytes.size(), 0, &face), 0);
  char field[128];
  // Taken once the face is open, so the blocks that opening needs are part of the baseline and
  // only what the name lookup leaves behind would differ.
  long live = FcAllocLive();
  EXPECT_EQ(FcSfntNameGet(face, 1, field, sizeof field), 1);
  EXPECT_STREQ(field, "Chosen");
  EXPECT_EQ(FcAllocLive(), live) << "blocks kept by the face";
  FT_Done_Face(face);
  FcFreeTypeStop(lib);
}

TEST(FaceNames, RejectsMissingArguments) {
  char field[8] = "keep";
  EXPECT_EQ(FcSfntNameGet(nullptr, 1, field, sizeof field), 0);
  EXPECT_STREQ(field, "keep");
}

// With a multi-byte locale code set and a large field, characters split
// between the pieces of a symbol record must survive.
TEST(FaceNames, SymbolRecordPiecesKeepSplitCharacters) {
  // The locale belongs to the whole process, so it is changed only around the call and set back to
  // "C" before the checks.
  if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is not available";
  // The leading "a" puts the 2-byte characters at offsets 1-2, 3-4 and so on, so a piece that ends
  // at any even offset inside the text cuts one in half. The whole is 601 bytes and fits the field
  // of 1024, so nothing is lost to the size limit.
  const std::string text = "a" + Repeat("\xC3\xA9", 300);
  Outcome o = NameOf({WinNameRaw(1, 0, 1033, text)}, 1024);
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(o.ok, 1);
  EXPECT_EQ(o.family, text);
}

// A string counts as double-byte text when no byte is 0x00 or 0xFF, which the empty string meets
// trivially; 0xFE, just below the limit, still passes. Strings with a zero byte are built with an
// explicit length, as a plain literal would end at the zero.
TEST(FaceNames, DbcsStringHasNoZeroAndNoFF) {
  struct Case {
    std::string bytes;
    FcBool dbcs;
  } cases[] = {
      {"", 1},
      {"\x81\x40\xFE", 1},
      {std::string("\x81\0", 2), 0},
      {"\x81\xFF", 0},
      {std::string("\0", 1), 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FcIsDbcsString(reinterpret_cast<const FT_Byte *>(c.bytes.data()), c.bytes.size()),
              c.dbcs)
        << testing::PrintToString(c.bytes);
  }
}

}  // namespace

namespace {

// Real CJK fonts where the machine has them (Debian's fonts-ipafont-gothic
// and fonts-nanum): the preferred language yields the localized family.
TEST(FaceNamesSystemFonts, LocalizedFamilyForThePreferredLanguage) {
  struct Case {
    const char *path;
    const char *lang;
    const char *localized;
    const char *english;
  } cases[] = {
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "ja_JP.UTF-8",
       "IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"},
      {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "ko_KR.UTF-8",
       "\xEB\x82\x98\xEB\x88\x94\xEA\xB3\xA0\xEB\x94\x95", "NanumGothic"},
  };
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int checked = 0;
  for (const Case &c : cases) {
    FT_Face face;
    // A font that is not installed is passed over; the test is skipped only if neither could be
    // opened.
    if (FT_New_Face(lib, c.path, 0, &face) != 0) continue;
    ++checked;
    char field[128];
    {
      vmtest::ScopedEnv lang("LANG", c.lang);
      ASSERT_EQ(FcSfntNameGet(face, 1, field, sizeof field), 1) << c.path;
      EXPECT_STREQ(field, c.localized) << c.path;
    }
    {
      // Asks the same open face again with LANG removed, so the English name also shows that the
      // face does not hold on to the earlier choice.
      vmtest::ScopedEnv lang("LANG", nullptr);
      ASSERT_EQ(FcSfntNameGet(face, 1, field, sizeof field), 1) << c.path;
      EXPECT_STREQ(field, c.english) << c.path;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  if (checked == 0) GTEST_SKIP() << "no Japanese or Korean system font (fonts-ipafont-gothic, fonts-nanum)";
}

}  // namespace

namespace {

// Reads the families of the catalogue as it stands, so the test calls it between FcInit and
// FcFini.
std::vector<std::string> CatalogueFamilies() {
  std::vector<std::string> families;
  for (const vmtest::CataloguedFace &f : vmtest::CatalogueFaces()) families.push_back(f.family);
  return families;
}

// A family taken from the name table is cached with the face: a later
// LANG does not change it until the font file itself changes.
TEST(FaceNamesCatalogue, CachedFamilyKeepsItsLanguageUntilTheFileChanges) {
  vmtest::ScopedHome home;
  vmtest::MemoryPlatform platform;
  const std::string path = home.path("gothic.ttf");
  vmtest::FaceSpec font;
  font.names = {WinName(1, "Gothic"), WinName(1, kGothic, 1041), WinName(2, "Regular")};
  ASSERT_TRUE(vmtest::WriteFont(path, font));
  platform.Register("Gothic", path);

  {
    // Japanese is preferred only during this first load. FcFini ends it, so the next FcInit has to
    // build the catalogue again from what was stored.
    vmtest::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    ASSERT_EQ(FcInit(), 1);
    EXPECT_EQ(CatalogueFamilies(), std::vector<std::string>{kGothic});
    FcFini();
  }
  ASSERT_EQ(FcInit(), 1);
  // LANG is no longer set to Japanese here, and reading the font afresh would give "Gothic"; the
  // Japanese name shows that the stored one was used.
  EXPECT_EQ(CatalogueFamilies(), std::vector<std::string>{kGothic});
  FcFini();

  // Changes the status the platform reports for the file without touching its contents. The stored
  // face no longer matches, so the name table is read again, now without a Japanese preference,
  // and gives "Gothic".
  platform.status_bump[path] = 1;
  ASSERT_EQ(FcInit(), 1);
  EXPECT_EQ(CatalogueFamilies(), std::vector<std::string>{"Gothic"});
  FcFini();
}

}  // namespace
