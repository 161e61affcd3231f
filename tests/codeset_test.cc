#include <gtest/gtest.h>

#include <string>

#include "catalogue/codeset.hh"

namespace {

// Converts all of `in` from the code page of Windows encoding `id`;
// "<no page>" when the encoding has none, "<no converter>" when none
// opens, "<failed>" when the conversion stops early.
std::string ToUtf8(unsigned id, const std::string &in) {
  const FcCodePage *page = FcCodePageOf(id);
  if (!page) return "<no page>";
  EXPECT_EQ(page->encoding_id, id);
  iconv_t cd = FcCodePageOpenToUtf8(*page);
  if (cd == FcNoConverter()) return "<no converter>";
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

TEST(Codeset, EachEncodingIdConvertsKnownText) {
  struct Case {
    unsigned id;
    std::string bytes;
    const char *utf8;
  } cases[] = {
      {2, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},  // Shift-JIS "日本"
      {3, "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // GB "中文"
      {4, "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},  // Big5 "中文"
      {5, "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},  // KS "한국"
      // Symbol, Unicode and the encodings past Wansung have no code page.
      {kEncodingSymbol, "x", "<no page>"},
      {kEncodingUnicodeBmp, "x", "<no page>"},
      {6, "x", "<no page>"},
      {10, "x", "<no page>"},
      {0xFFFF, "x", "<no page>"},
  };
  for (const Case &c : cases) EXPECT_EQ(ToUtf8(c.id, c.bytes), c.utf8) << c.id;
}

}  // namespace
