/*
 * Checks a language table's tags, row numbers and language-set bits against a list spelled out
 * below. Position in that list is the row number, so one loop index addresses both the list and
 * the code under test. Two tests cover the numbering, in both directions; the other two cover
 * lookup by tag, where a hit gives the row and a miss gives a negative number that encodes where
 * the tag would go. A new language needs its row in sorted place here, and the insertion points
 * behind it shift by one.
 */
#include <ctype.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "lang/lang_table.hh"

namespace {

// FcChar8 is unsigned char, so bytes above 0x7F compare as large values; that is why "\xC3\xA9" is
// expected behind the last row.
const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

// The row number is not stored, it is the element's index: "ak" is element 3 but has bit 190.
struct RowBit {
  const char *tag;
  int bit;
};

// Every row in order with its language-set bit, worked out separately from
// the numbering rule rather than by the code under test.
const RowBit kExpected[] = {
    {"aa", 0}, {"ab", 1}, {"af", 2}, {"ak", 190}, {"am", 3}, {"an", 191},
    {"ar", 4}, {"as", 5}, {"ast", 6}, {"av", 7}, {"ay", 8}, {"az-az", 9},
    {"az-ir", 10}, {"ba", 11}, {"be", 13}, {"ber-dz", 192}, {"ber-ma", 193}, {"bg", 14},
    {"bh", 15}, {"bho", 16}, {"bi", 17}, {"bin", 18}, {"bm", 12}, {"bn", 19},
    {"bo", 20}, {"br", 21}, {"bs", 22}, {"bua", 23}, {"byn", 194}, {"ca", 24},
    {"ce", 25}, {"ch", 26}, {"chm", 27}, {"chr", 28}, {"co", 29}, {"crh", 195},
    {"cs", 30}, {"csb", 196}, {"cu", 31}, {"cv", 32}, {"cy", 33}, {"da", 34},
    {"de", 35}, {"dv", 197}, {"dz", 36}, {"ee", 198}, {"el", 37}, {"en", 38},
    {"eo", 39}, {"es", 40}, {"et", 41}, {"eu", 42}, {"fa", 43}, {"fat", 199},
    {"ff", 48}, {"fi", 44}, {"fil", 200}, {"fj", 45}, {"fo", 46}, {"fr", 47},
    {"fur", 49}, {"fy", 50}, {"ga", 51}, {"gd", 52}, {"gez", 53}, {"gl", 54},
    {"gn", 55}, {"gu", 56}, {"gv", 57}, {"ha", 58}, {"haw", 59}, {"he", 60},
    {"hi", 61}, {"hne", 201}, {"ho", 62}, {"hr", 63}, {"hsb", 202}, {"ht", 203},
    {"hu", 64}, {"hy", 65}, {"hz", 204}, {"ia", 66}, {"id", 68}, {"ie", 69},
    {"ig", 67}, {"ii", 205}, {"ik", 70}, {"io", 71}, {"is", 72}, {"it", 73},
    {"iu", 74}, {"ja", 75}, {"jv", 206}, {"ka", 76}, {"kaa", 77}, {"kab", 207},
    {"ki", 78}, {"kj", 208}, {"kk", 79}, {"kl", 80}, {"km", 81}, {"kn", 82},
    {"ko", 83}, {"kok", 84}, {"kr", 209}, {"ks", 85}, {"ku-am", 86}, {"ku-iq", 210},
    {"ku-ir", 87}, {"ku-tr", 211}, {"kum", 88}, {"kv", 89}, {"kw", 90}, {"kwm", 212},
    {"ky", 91}, {"la", 92}, {"lah", 237}, {"lb", 93}, {"lez", 94}, {"lg", 213},
    {"li", 214}, {"ln", 95}, {"lo", 96}, {"lt", 97}, {"lv", 98}, {"mai", 215},
    {"mg", 99}, {"mh", 100}, {"mi", 101}, {"mk", 102}, {"ml", 103}, {"mn-cn", 104},
    {"mn-mn", 216}, {"mo", 105}, {"mr", 106}, {"ms", 217}, {"mt", 107}, {"my", 108},
    {"na", 218}, {"nb", 109}, {"nds", 110}, {"ne", 111}, {"ng", 219}, {"nl", 112},
    {"nn", 113}, {"no", 114}, {"nr", 115}, {"nso", 116}, {"nv", 220}, {"ny", 117},
    {"oc", 118}, {"om", 119}, {"or", 120}, {"os", 121}, {"ota", 221}, {"pa", 122},
    {"pa-pk", 222}, {"pap-an", 223}, {"pap-aw", 224}, {"pl", 123}, {"ps-af", 124}, {"ps-pk", 125},
    {"pt", 126}, {"qu", 225}, {"rm", 127}, {"rn", 226}, {"ro", 128}, {"ru", 129},
    {"rw", 227}, {"sa", 130}, {"sah", 131}, {"sc", 228}, {"sco", 132}, {"sd", 229},
    {"se", 133}, {"sel", 134}, {"sg", 230}, {"sh", 135}, {"shs", 136}, {"si", 137},
    {"sid", 231}, {"sk", 138}, {"sl", 139}, {"sm", 140}, {"sma", 141}, {"smj", 142},
    {"smn", 143}, {"sms", 144}, {"sn", 232}, {"so", 145}, {"sq", 146}, {"sr", 147},
    {"ss", 148}, {"st", 149}, {"su", 233}, {"sv", 150}, {"sw", 151}, {"syr", 152},
    {"ta", 153}, {"te", 154}, {"tg", 155}, {"th", 156}, {"ti-er", 157}, {"ti-et", 158},
    {"tig", 159}, {"tk", 160}, {"tl", 161}, {"tn", 162}, {"to", 163}, {"tr", 164},
    {"ts", 165}, {"tt", 166}, {"tw", 167}, {"ty", 234}, {"tyv", 168}, {"ug", 169},
    {"uk", 170}, {"ur", 171}, {"uz", 172}, {"ve", 173}, {"vi", 174}, {"vo", 175},
    {"vot", 176}, {"wa", 177}, {"wal", 235}, {"wen", 178}, {"wo", 179}, {"xh", 180},
    {"yap", 181}, {"yi", 182}, {"yo", 183}, {"za", 236}, {"zh-cn", 184}, {"zh-hk", 185},
    {"zh-mo", 186}, {"zh-sg", 187}, {"zh-tw", 188}, {"zu", 189},
};

TEST(LangTable, EveryRowHasItsTagAndBit) {
  // A count mismatch has to stop the test here, since the loop below indexes kExpected up to
  // kLangTableRows.
  ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], size_t(kLangTableRows));
  for (int row = 0; row < kLangTableRows; row++) {
    EXPECT_STREQ(reinterpret_cast<const char *>(FcLangTableTag(row)), kExpected[row].tag);
    EXPECT_EQ(FcLangTableRowToBit(row), kExpected[row].bit) << kExpected[row].tag;
    // The way back must agree too: bit 190 has to lead to row 3, "ak".
    EXPECT_EQ(FcLangTableBitToRow(kExpected[row].bit), row) << kExpected[row].tag;
  }
}

// As many distinct bits as rows, with 0 the smallest and kLangTableRows - 1 the largest, leave no
// room for a gap. Two rows sharing a bit would make the set one short.
TEST(LangTable, BitsAreAPermutation) {
  std::set<int> bits;
  for (int row = 0; row < kLangTableRows; row++) bits.insert(FcLangTableRowToBit(row));
  EXPECT_EQ(bits.size(), size_t(kLangTableRows));
  EXPECT_EQ(*bits.begin(), 0);
  EXPECT_EQ(*bits.rbegin(), kLangTableRows - 1);
}

TEST(LangTable, FindsEveryTagInAnyCase) {
  for (int row = 0; row < kLangTableRows; row++) {
    std::string lower = kExpected[row].tag, upper = lower, mixed = lower;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    // Hyphens pass unchanged, so "az-az" is tried as "AZ-AZ" and "Az-az".
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    mixed[0] = upper[0];
    EXPECT_EQ(FcLangTableFind(U(lower.c_str())), row) << lower;
    EXPECT_EQ(FcLangTableFind(U(upper.c_str())), row) << upper;
    EXPECT_EQ(FcLangTableFind(U(mixed.c_str())), row) << mixed;
  }
}

// Covers both ends, bare prefixes and bytes next to the letters. '[' is 0x5B, so a fold that set
// bit 0x20 on any byte would turn it into '{' and move "[x" from the front to the end.
TEST(LangTable, MissesGiveTheirInsertionPoint) {
  struct Case {
    const char *tag;
    // Row the missing tag would push back: 0 is the front, 238 is past the last row.
    int insert_before;
  } const cases[] = {
      {"en-US", 48},   // after "en", before "eo"
      {"zh", 232},     // before "zh-cn"
      {"ZH", 232},
      {"ku", 106},     // before "ku-am"
      {"ku-XX", 110},  // after "ku-tr", before "kum"
      {"ber", 15},     // before "ber-dz"
      {"pa-in", 156},  // before "pa-pk"
      {"pap", 157},    // before "pap-an"
      {"", 0},
      {"a", 0},
      {"9x", 0},
      {"-x", 0},
      {"[x", 0},       // folding only touches letters: '[' stays below 'a'
      {"`", 0},
      {"zz", 238},
      {"zu-za", 238},
      {"~x", 238},
      {"{x", 238},
      {"\xC3\xA9", 238},
      {"q", 163},
      {"x", 227},
      {"e", 45},       // a lone letter sorts before the letter's first row
      {"eng", 48},
      {"sz", 198},     // past the last "s" row, before "ta"
      {"aaa", 1},
  };
  // A miss is -insert_before - 1: "aaa" belongs before row 1 and gives -2. The extra one keeps a
  // miss at the front, -1, apart from a hit on row 0.
  for (const Case &c : cases)
    EXPECT_EQ(FcLangTableFind(U(c.tag)), -c.insert_before - 1) << '"' << c.tag << '"';
}

}  // namespace
