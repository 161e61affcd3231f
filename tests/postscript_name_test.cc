// Reading font names as PDF and PostScript producers write them.
#include <string>

#include <gtest/gtest.h>

#include "query/postscript_name.hh"

namespace {

struct Case {
  const char *name;
  const char *family;  // the family part as written
  const char *plain;   // without its noise
  const char *style;   // the style suffix without its noise, or null
  int weight;
  int slant;
};

const Case kCases[] = {
    {"DejaVuSans", "DejaVuSans", "DejaVuSans", nullptr, -1, -1},
    {"DejaVuSans-Bold", "DejaVuSans", "DejaVuSans", "Bold", 200, -1},
    {"ABCDEF+DejaVuSans", "DejaVuSans", "DejaVuSans", nullptr, -1, -1},
    {"ABCDEF+Arial-BoldMT", "Arial", "Arial", "Bold", 200, -1},
    {"ArialMT", "ArialMT", "Arial", nullptr, -1, -1},
    {"Arial-ItalicMT", "Arial", "Arial", "Italic", -1, 100},
    {"Arial,Bold", "Arial", "Arial", "Bold", 200, -1},
    {"Arial,BoldItalic", "Arial", "Arial", "BoldItalic", 200, 100},
    {"TimesNewRomanPSMT", "TimesNewRomanPSMT", "TimesNewRoman", nullptr, -1, -1},
    {"TimesNewRomanPS", "TimesNewRomanPS", "TimesNewRoman", nullptr, -1, -1},
    {"TimesNewRomanPS-BoldItalicMT", "TimesNewRomanPS", "TimesNewRoman", "BoldItalic", 200, 100},
    {"Helvetica-Oblique", "Helvetica", "Helvetica", "Oblique", -1, 110},
    {"Helvetica-BoldOblique", "Helvetica", "Helvetica", "BoldOblique", 200, 110},
    {"Times-Roman", "Times", "Times", "Roman", 80, -1},
    {"Myriad-SemiboldCondensed", "Myriad", "Myriad", "SemiboldCondensed", 180, -1},
    {"URWBookman-Demi", "URWBookman", "URWBookman", "Demi", 180, -1},
    {"Ryumin-Light", "Ryumin", "Ryumin", "Light", 50, -1},
    // A suffix that is no style stays in the family.
    {"MS-Gothic", "MS-Gothic", "MS-Gothic", nullptr, -1, -1},
    {"HeiseiMin-W3", "HeiseiMin-W3", "HeiseiMin-W3", nullptr, -1, -1},
    {"Helvetica-Narrow-Bold", "Helvetica-Narrow", "Helvetica-Narrow", "Bold", 200, -1},
    // Only the last hyphen splits, and a comma before it.
    {"A-Bold-Italic", "A-Bold", "A-Bold", "Italic", -1, 100},
    {"A,Bold-Italic", "A", "A", "Bold-Italic", 200, 100},
    // Nothing is left empty: a name of noise, a leading hyphen or comma, a
    // tag alone, a trailing separator.
    {"MT", "MT", "MT", nullptr, -1, -1},
    {"-Bold", "-Bold", "-Bold", nullptr, -1, -1},
    {",Bold", ",Bold", ",Bold", nullptr, -1, -1},
    {"ABCDEF+", "ABCDEF+", "ABCDEF+", nullptr, -1, -1},
    {"Arial-", "Arial-", "Arial-", nullptr, -1, -1},
    {"Arial,", "Arial", "Arial", nullptr, -1, -1},
    {"abcdef+Arial", "abcdef+Arial", "abcdef+Arial", nullptr, -1, -1},
    {"Arial,Wide", "Arial", "Arial", nullptr, -1, -1},
};

TEST(PostScriptName, ReadsProducersNames) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const FcPostScriptName n = FcPostScriptNameRead(c.name, strlen(c.name));
    EXPECT_EQ(std::string(n.family, n.length), c.family);
    EXPECT_EQ(std::string(n.family, n.plain_length), c.plain);
    EXPECT_EQ(n.style ? std::string(n.style, n.style_length) : "(none)",
              c.style ? c.style : "(none)");
    EXPECT_EQ(n.weight, c.weight);
    EXPECT_EQ(n.slant, c.slant);
  }
}

// Only the given bytes are read: a name cut out of a longer buffer.
TEST(PostScriptName, ReadsOnlyTheGivenLength) {
  const char buffer[] = "Arial-BoldMT and more";
  const FcPostScriptName n = FcPostScriptNameRead(buffer, 12);
  EXPECT_EQ(std::string(n.family, n.length), "Arial");
  EXPECT_EQ(n.weight, 200);
}

}  // namespace
