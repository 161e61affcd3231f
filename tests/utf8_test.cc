// FcUtf8ToUcs4, FcUtf8Len and FcUtf16ToUcs4 of the compat copy.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vormask/compat.h"

namespace {

// The pointer is valid only as long as the string. A temporary made from a literal lives to the
// end of the full expression, which is enough for a single call.
const FcChar8 *U(const std::string &s) { return reinterpret_cast<const FcChar8 *>(s.data()); }

TEST(Utf8, DecodesOneWellFormedCharacter) {
  struct Case {
    // The size of this string is the length passed in, and it may exceed the character: E4 B8 80
    // followed by "x" offers 4 bytes and must use 3, giving 0x4000 + 0xE00 + 0 = 0x4E00.
    std::string bytes;
    int used;  // -1: refused
    FcChar32 ucs4;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE4\xB8\x80x", 3, 0x4E00},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", -1, 0},          // overlong
      {"\xE0\x80\xAF", -1, 0},      // overlong
      {"\xED\xA0\x80", -1, 0},      // a surrogate
      {"\xF4\x90\x80\x80", -1, 0},  // above U+10FFFF
      {"\x80", -1, 0},              // a continuation byte first
      {"\xC3(", -1, 0},             // a continuation missing
      {"\xFF", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    // 7 is none of the expected characters, so finding it afterwards shows that a refused call
    // left the output alone.
    FcChar32 ucs4 = 7;
    EXPECT_EQ(FcUtf8ToUcs4(U(c.bytes), &ucs4, (int)c.bytes.size()), c.used);
    EXPECT_EQ(ucs4, c.used < 0 ? 7 : c.ucs4);
  }
  FcChar32 ucs4 = 7;
  // The length ends inside the character.
  EXPECT_EQ(FcUtf8ToUcs4(U("\xE4\xB8\x80"), &ucs4, 2), -1);
  // A length of 0 is refused with -1; it does not return 0 bytes used.
  EXPECT_EQ(FcUtf8ToUcs4(U("A"), &ucs4, 0), -1);
  EXPECT_EQ(FcUtf8ToUcs4(nullptr, &ucs4, 1), -1);
  EXPECT_EQ(FcUtf8ToUcs4(U("A"), nullptr, 1), -1);
  EXPECT_EQ(ucs4, 7u);
}

TEST(Utf8, CountsCharactersAndTheWidthTheyNeed) {
  struct Case {
    std::string bytes;
    FcBool ok;
    // wchar is the number of bytes the widest character needs: 1 for U+00E9, 2 for U+4E00, 4 for
    // U+1F600, and 1 for an empty string.
    int nchar, wchar;
  } cases[] = {
      {"", FcTrue, 0, 1},
      {"abc", FcTrue, 3, 1},
      {"caf\xC3\xA9", FcTrue, 4, 1},
      {"\xE4\xB8\x80" "a", FcTrue, 2, 2},
      {"a\xF0\x9F\x98\x80", FcTrue, 2, 4},
      {"ab\xC3", FcFalse, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    int nchar = -1, wchar = -1;
    EXPECT_EQ(FcUtf8Len(U(c.bytes), (int)c.bytes.size(), &nchar, &wchar), c.ok);
    // A refused string must leave both outputs at -1, even when good characters come before the
    // bad one, as in "ab" and a cut-off C3. The zeros in that row are not compared.
    EXPECT_EQ(nchar, c.ok ? c.nchar : -1);
    EXPECT_EQ(wchar, c.ok ? c.wchar : -1);
  }
  int nchar = -1, wchar = -1;
  // The count stops at the given length, not at the end of the string: 2 of the 3 bytes.
  EXPECT_TRUE(FcUtf8Len(U("abc"), 2, &nchar, &wchar));
  EXPECT_EQ(nchar, 2);
  EXPECT_FALSE(FcUtf8Len(nullptr, 1, &nchar, &wchar));
}

TEST(Utf16, DecodesOneCharacterInEitherByteOrder) {
  struct Case {
    // A pair decodes as 0x10000 plus ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    std::vector<unsigned char> big;  // big-endian; the little-endian case swaps each pair
    int used;                        // -1: refused
    FcChar32 ucs4;
  } cases[] = {
      {{0x00, 0x41}, 2, 'A'},
      {{0x4E, 0x00}, 2, 0x4E00},
      {{0xFF, 0xFD}, 2, 0xFFFD},
      {{0xD8, 0x3D, 0xDE, 0x00}, 4, 0x1F600},
      {{0xDB, 0xFF, 0xDF, 0xFF}, 4, 0x10FFFF},
      {{0xD8, 0x00, 0xDC, 0x00}, 4, 0x10000},
      {{0xDC, 0x00, 0x00, 0x41}, -1, 0},  // a low surrogate first
      {{0xD8, 0x3D, 0x00, 0x41}, -1, 0},  // a high one not followed by a low one
      {{0xD8, 0x3D}, -1, 0},              // the length ends inside the pair
      {{0x41}, -1, 0},                    // half a unit
  };
  for (const Case &c : cases) {
    std::string big(c.big.begin(), c.big.end()), little = big;
    // The bound i + 1 leaves an odd last byte where it is, so the half unit {0x41} is the same in
    // both orders.
    for (size_t i = 0; i + 1 < little.size(); i += 2) std::swap(little[i], little[i + 1]);
    for (const auto &order :
         {std::make_pair(FcEndianBig, big), std::make_pair(FcEndianLittle, little)}) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.ucs4 << " in " << big.size()
                                      << " bytes, endian " << order.first);
      FcChar32 ucs4 = 7;
      EXPECT_EQ(FcUtf16ToUcs4(U(order.second), order.first, &ucs4, (int)order.second.size()),
                c.used);
      EXPECT_EQ(ucs4, c.used < 0 ? 7 : c.ucs4);
    }
  }
  FcChar32 ucs4 = 7;
  // The string conversion stops at the zero byte and keeps 3 bytes, which is just the length
  // passed, so the low surrogate is cut in half.
  EXPECT_EQ(FcUtf16ToUcs4(U("\xD8\x3D\xDE\x00"), FcEndianBig, &ucs4, 3), -1);
  EXPECT_EQ(FcUtf16ToUcs4(nullptr, FcEndianBig, &ucs4, 2), -1);
  // The second byte is 01, not 00, because the conversion to a string would stop at a zero byte.
  EXPECT_EQ(FcUtf16ToUcs4(U("\x4E\x01"), FcEndianBig, nullptr, 2), -1);
  EXPECT_EQ(ucs4, 7u);
}

}  // namespace
