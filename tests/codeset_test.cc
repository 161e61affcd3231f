#include <gtest/gtest.h>

#include <string>

#include "catalogue/codeset.hh"

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of `in` with a converter for `codeset`; "<no converter>"
// when none opens, "<failed>" when the conversion stops early.
std::string ToUtf8(const char *codeset, const std::string &in) {
  iconv_t cd = FcCodesetOpenToUtf8(codeset);
  if (cd == kNoConverter) return "<no converter>";
  std::string input = in;
  char out[256];
  char *inp = &input[0];
  size_t left = input.size();
  char *outp = out;
  size_t room = sizeof out;
  size_t rc = iconv(cd, &inp, &left, &outp, &room);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || left != 0) return "<failed>";
  return std::string(out, outp);
}

TEST(Codeset, EachFontCodePageConvertsKnownText) {
  struct Case {
    const char *codeset;
    std::string bytes;
    const char *utf8;
  } cases[] = {
      {"UCS-2BE", std::string("\0A\x65\xE5", 4), "A\xE6\x97\xA5"},
      {"IBM-943", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},  // Shift-JIS "日本"
      {"IBM-1381", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // GB "中文"
      {"IBM-950", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},   // Big5 "中文"
      {"IBM-949", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},   // KS "한국"
  };
  for (const Case &c : cases) EXPECT_EQ(ToUtf8(c.codeset, c.bytes), c.utf8) << c.codeset;
}

TEST(Codeset, OtherNamesPassUnchanged) {
  // "" is the locale's code set; plain ASCII survives any of them.
  EXPECT_EQ(ToUtf8("", "Plain"), "Plain");
  EXPECT_EQ(ToUtf8("ISO-8859-1", "\xE9"), "\xC3\xA9");
  EXPECT_EQ(ToUtf8("NO-SUCH-CODESET-42", "x"), "<no converter>");
  EXPECT_EQ(FcCodesetOpenToUtf8(nullptr), kNoConverter);
}

}  // namespace
