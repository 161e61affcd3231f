/*
 * Checks the precomputed name and style keys against direct work on the raw strings. Each name is
 * put alone into a one-face catalogue, then every name in the list is asked of it through the
 * entry's keys and through the match index, and both must agree with the plain comparisons. The
 * index is fetched after each fixture is built, since it describes the current catalogue. Style
 * names are checked against tables of flags and weights.
 */
#include <stdint.h>

#include <gtest/gtest.h>

#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/match_index.hh"
#include "catalogue/match_keys.hh"
#include "support/fixture_catalogue.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::FixtureCatalogue;

// The folded keys that the walks use must agree with FcStrStrIgnoreCase and with a
// case-insensitive equality on the raw names.
TEST(MatchKeys, AgreeWithPlainNameComparisons) {
  // The odd names are traps for folding: [ and { differ by 0x20 just as A and a do, yet are not
  // letters, and so do @ and the backquote. Finding AAB in aaab needs a restart one byte after a
  // failed start.
  const char *names[] = {"",      "A",           "Arial",        "arial narrow", "ARIAL",
                         "Aria",  "rial",        "DejaVu Sans",  "Sans",         "sans mono",
                         "Times New Roman ",     "Times New Roman", "x\xc4y",     "\xe4",
                         "aaab",  "AAB",         "Semi-Bold",    "-b",           "l",
                         "a[b",   "A{B",         "`",            "@"};
  for (const char *family : names) {
    FixtureCatalogue fonts({{family, "Regular"}});
    const FcFontEntry *entry = fonts.entry(0);
    const FcMatchIndex *index = FcCurrentMatchIndex();
    ASSERT_NE(index, nullptr);
    for (const char *request : names) {
      FcFamilyKey key;
      FcFamilyKeyInit(&key, request);
      bool contains = FcStrStrIgnoreCase(family, request) != nullptr;
      EXPECT_EQ(FcFamilyContains(entry->family, entry->keys, key), contains)
          << family << " / " << request;
      EXPECT_EQ(FcMatchIndexFamilyContains(*index, 0, key, FcPairMask(key.upper, key.length)),
                contains)
          << family << " / " << request;
      // The fixture holds one face, so position 0 is the only hit a lookup can give.
      EXPECT_EQ(FcMatchIndexFind(*index, key) == 0,
                FcStrCmpIgnoreCase((const FcChar8 *)family, (const FcChar8 *)request) == 0)
          << family << " / " << request;
    }
  }
}

TEST(MatchKeys, StyleKeywordsAreFoundAnywhere) {
  // Keywords need no word boundary, so HairlineItalic sets two flags. B\xd6LD sets none, because a
  // foreign byte replaces a letter.
  struct Case {
    const char *style;
    uint32_t flags;
  } cases[] = {
      {"Regular", 0},
      {"ExtraBold", kStyleBold},
      {"heavy", kStyleHeavy},
      {"UltraBlack Oblique", kStyleBlack | kStyleOblique},
      {"ExtraLight Italic", kStyleLight | kStyleItalic},
      {"Thin", kStyleThin},
      {"HairlineItalic", kStyleHairline | kStyleItalic},
      {"Bold Heavy Black Light Thin Hairline Italic Oblique", 0xffu},
      {"bOlD iTaLiC", kStyleBold | kStyleItalic},
      {"\xc3\xa9"
       "Bold\xe2\x80\x94",
       kStyleBold},
      {"B\xd6LD It\xc1lic", 0},
  };
  for (const Case &c : cases) {
    FixtureCatalogue fonts({{"F", c.style}});
    EXPECT_EQ(fonts.entry(0)->keys.style_flags, c.flags) << c.style;
  }
}

}  // namespace

namespace {

// The weight a style's keywords name: compound keywords before the words
// they contain, separators inside a keyword ignored.
TEST(MatchKeys, StylesNameTheirWeight) {
  // A weight of -1 means that no keyword names one. Semi-Bold gives 180 and not the 200 of Bold.
  const struct {
    const char *style;
    int weight;
  } cases[] = {
      {"Regular", 80},         {"Book", 80},          {"Roman", 80},        {"Italic", -1},
      {"", -1},                {"Oblique", -1},       {"Condensed", -1},    {"Thin", 0},
      {"Hairline Italic", 0},  {"ExtraLight", 40},    {"Ultra Light", 40},  {"Light", 50},
      {"SemiLight", 55},       {"Medium Italic", 100}, {"Demi", 180},       {"SemiBold", 180},
      {"Semi-Bold Italic", 180}, {"DemiBold", 180},   {"Bold", 200},        {"Condensed Bold", 200},
      {"Bold Oblique", 200},   {"ExtraBold", 205},    {"Extra Bold", 205},  {"UltraBold", 205},
      {"Black", 210},          {"Heavy", 210},        {"bold italic", 200},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FcStyleNamedWeight(c.style), c.weight) << c.style;
    // FcStyleWeight turns only the negative answer into 80, so Thin keeps its 0.
    EXPECT_EQ(FcStyleWeight(c.style), c.weight < 0 ? 80 : c.weight) << c.style;
  }
}

}  // namespace
