// Every table here is built by the compiler; the static_asserts hold the
// invariants the lookups rely on.
#include "lang/lang_table.hh"

#include <stdint.h>

#include "base/strings.hh"

namespace {

struct LangRow {
  char tag[8];  // at most 6 characters, NUL-padded
};

// Row numbers are positions in this list, so adding or removing a tag also means updating
// kLangTableRows and the ranges in kLetterRows, and can shift the bits of other rows. Strict tag
// order serves the binary search and keeps a language's territory variants adjacent, which
// neighbour_rows in the language set depends on.
constexpr LangRow kRows[kLangTableRows] = {
    {"aa"}, {"ab"}, {"af"}, {"ak"}, {"am"}, {"an"}, {"ar"}, {"as"},
    {"ast"}, {"av"}, {"ay"}, {"az-az"}, {"az-ir"}, {"ba"}, {"be"}, {"ber-dz"},
    {"ber-ma"}, {"bg"}, {"bh"}, {"bho"}, {"bi"}, {"bin"}, {"bm"}, {"bn"},
    {"bo"}, {"br"}, {"bs"}, {"bua"}, {"byn"}, {"ca"}, {"ce"}, {"ch"},
    {"chm"}, {"chr"}, {"co"}, {"crh"}, {"cs"}, {"csb"}, {"cu"}, {"cv"},
    {"cy"}, {"da"}, {"de"}, {"dv"}, {"dz"}, {"ee"}, {"el"}, {"en"},
    {"eo"}, {"es"}, {"et"}, {"eu"}, {"fa"}, {"fat"}, {"ff"}, {"fi"},
    {"fil"}, {"fj"}, {"fo"}, {"fr"}, {"fur"}, {"fy"}, {"ga"}, {"gd"},
    {"gez"}, {"gl"}, {"gn"}, {"gu"}, {"gv"}, {"ha"}, {"haw"}, {"he"},
    {"hi"}, {"hne"}, {"ho"}, {"hr"}, {"hsb"}, {"ht"}, {"hu"}, {"hy"},
    {"hz"}, {"ia"}, {"id"}, {"ie"}, {"ig"}, {"ii"}, {"ik"}, {"io"},
    {"is"}, {"it"}, {"iu"}, {"ja"}, {"jv"}, {"ka"}, {"kaa"}, {"kab"},
    {"ki"}, {"kj"}, {"kk"}, {"kl"}, {"km"}, {"kn"}, {"ko"}, {"kok"},
    {"kr"}, {"ks"}, {"ku-am"}, {"ku-iq"}, {"ku-ir"}, {"ku-tr"}, {"kum"}, {"kv"},
    {"kw"}, {"kwm"}, {"ky"}, {"la"}, {"lah"}, {"lb"}, {"lez"}, {"lg"},
    {"li"}, {"ln"}, {"lo"}, {"lt"}, {"lv"}, {"mai"}, {"mg"}, {"mh"},
    {"mi"}, {"mk"}, {"ml"}, {"mn-cn"}, {"mn-mn"}, {"mo"}, {"mr"}, {"ms"},
    {"mt"}, {"my"}, {"na"}, {"nb"}, {"nds"}, {"ne"}, {"ng"}, {"nl"},
    {"nn"}, {"no"}, {"nr"}, {"nso"}, {"nv"}, {"ny"}, {"oc"}, {"om"},
    {"or"}, {"os"}, {"ota"}, {"pa"}, {"pa-pk"}, {"pap-an"}, {"pap-aw"}, {"pl"},
    {"ps-af"}, {"ps-pk"}, {"pt"}, {"qu"}, {"rm"}, {"rn"}, {"ro"}, {"ru"},
    {"rw"}, {"sa"}, {"sah"}, {"sc"}, {"sco"}, {"sd"}, {"se"}, {"sel"},
    {"sg"}, {"sh"}, {"shs"}, {"si"}, {"sid"}, {"sk"}, {"sl"}, {"sm"},
    {"sma"}, {"smj"}, {"smn"}, {"sms"}, {"sn"}, {"so"}, {"sq"}, {"sr"},
    {"ss"}, {"st"}, {"su"}, {"sv"}, {"sw"}, {"syr"}, {"ta"}, {"te"},
    {"tg"}, {"th"}, {"ti-er"}, {"ti-et"}, {"tig"}, {"tk"}, {"tl"}, {"tn"},
    {"to"}, {"tr"}, {"ts"}, {"tt"}, {"tw"}, {"ty"}, {"tyv"}, {"ug"},
    {"uk"}, {"ur"}, {"uz"}, {"ve"}, {"vi"}, {"vo"}, {"vot"}, {"wa"},
    {"wal"}, {"wen"}, {"wo"}, {"xh"}, {"yap"}, {"yi"}, {"yo"}, {"za"},
    {"zh-cn"}, {"zh-hk"}, {"zh-mo"}, {"zh-sg"}, {"zh-tw"}, {"zu"},
};

// Both ends are inclusive: 'q' owns {163, 163}, the single row "qu". A letter without rows would
// need last equal to first - 1, which leaves the search nothing to probe.
struct LetterRange {
  int first, last;
};

// The rows whose tags begin with each letter "a" to "z".
constexpr LetterRange kLetterRows[26] = {
    {0, 12},    {13, 28},   {29, 40},   {41, 44},   {45, 51},   {52, 61},   {62, 68},
    {69, 80},   {81, 90},   {91, 92},   {93, 114},  {115, 124}, {125, 137}, {138, 149},
    {150, 154}, {155, 162}, {163, 163}, {164, 168}, {169, 197}, {198, 214}, {215, 218},
    {219, 222}, {223, 226}, {227, 227}, {228, 230}, {231, 237},
};

// Languages that take the last bits, 190 onwards, in this order.
constexpr const char *kLateRows[] = {
    "ak", "an", "ber-dz", "ber-ma", "byn", "crh", "csb", "dv", "ee", "fat",
    "fil", "hne", "hsb", "ht", "hz", "ii", "jv", "kab", "kj", "kr",
    "ku-iq", "ku-tr", "kwm", "lg", "li", "mai", "mn-mn", "ms", "na", "ng",
    "nv", "ota", "pa-pk", "pap-an", "pap-aw", "qu", "rn", "rw", "sc", "sd",
    "sg", "sid", "sn", "su", "ty", "wal", "za", "lah",
};
constexpr int kLateCount = sizeof kLateRows / sizeof kLateRows[0];

// Three early languages whose bits sit right after another row's bit
// instead of in row order.
struct MovedRow {
  // This row must be neither late nor moved itself, because build_bit_tables skips such rows
  // before it looks for followers.
  const char *after;
  const char *moved;
};
constexpr MovedRow kMovedRows[] = {{"ba", "bm"}, {"fr", "ff"}, {"ia", "ig"}};

// An unknown tag gives -1. Using that as an array index in a constant expression stops the build,
// so a misspelt entry in kLateRows cannot pass.
constexpr int row_of(const char *tag) {
  for (int r = 0; r < kLangTableRows; r++)
    if (FcConstStrCmp(kRows[r].tag, tag) == 0) return r;
  return -1;
}

constexpr bool is_late(const char *tag) {
  for (const char *late : kLateRows)
    if (FcConstStrCmp(late, tag) == 0) return true;
  return false;
}

constexpr bool is_moved(const char *tag) {
  for (const MovedRow &m : kMovedRows)
    if (FcConstStrCmp(m.moved, tag) == 0) return true;
  return false;
}

// One byte per entry is enough because rows and bits both stay below 238. During the build, placed
// is the next free bit; afterwards it is the number of rows placed.
struct BitTables {
  uint8_t row_to_bit[kLangTableRows];
  uint8_t bit_to_row[kLangTableRows];
  int placed;
};

constexpr void place(BitTables &t, int row) {
  t.row_to_bit[row] = (uint8_t)t.placed;
  t.bit_to_row[t.placed] = (uint8_t)row;
  t.placed++;
}

// Ordinary rows take bits in row order, a moved row comes right after its anchor, and the late
// rows follow at the end. Row 13, "ba", gets bit 11 because "ak" and "an" are skipped before it;
// "bm" then gets 12 and "be" 13.
constexpr BitTables build_bit_tables() {
  BitTables t{};
  for (int r = 0; r < kLangTableRows; r++) {
    const char *tag = kRows[r].tag;
    if (is_late(tag) || is_moved(tag)) continue;
    place(t, r);
    for (const MovedRow &m : kMovedRows)
      if (FcConstStrCmp(m.after, tag) == 0) place(t, row_of(m.moved));
  }
  for (const char *late : kLateRows) place(t, row_of(late));
  return t;
}

constexpr BitTables kBits = build_bit_tables();

// ---- invariants -------------------------------------------------------------

constexpr bool well_formed_tags() {
  for (const LangRow &row : kRows) {
    int len = 0, dashes = 0;
    for (; len < 8 && row.tag[len]; len++) {
      char c = row.tag[len];
      if (c == '-') dashes++;
      else if (c < 'a' || c > 'z') return false;
    }
    // Six characters leave room for the terminator, and at least two let compare_row continue at
    // row_tag + 2 without passing it.
    if (len < 2 || len > 6 || dashes > 1) return false;
    for (int i = len; i < 8; i++)
      if (row.tag[i]) return false;
  }
  return true;
}

// Strict order rules out duplicates too. A dash sorts below the letters, hence "pa", "pa-pk",
// "pap-an".
constexpr bool strictly_sorted() {
  for (int r = 1; r < kLangTableRows; r++)
    if (FcConstStrCmp(kRows[r - 1].tag, kRows[r].tag) >= 0) return false;
  return true;
}

constexpr bool letter_rows_match_tags() {
  int row = 0;
  for (int letter = 0; letter < 26; letter++) {
    // Each range must begin where the previous one stopped, so there is no gap or overlap.
    if (kLetterRows[letter].first != row) return false;
    while (row < kLangTableRows && kRows[row].tag[0] == 'a' + letter) row++;
    if (kLetterRows[letter].last != row - 1) return false;
  }
  return row == kLangTableRows;
}

// A row that was never placed would keep bit 0, which leads back to "aa", so the round trip
// exposes it.
constexpr bool bit_tables_inverse() {
  if (kBits.placed != kLangTableRows) return false;
  for (int r = 0; r < kLangTableRows; r++)
    if (kBits.bit_to_row[kBits.row_to_bit[r]] != r) return false;
  return true;
}

constexpr int bit_of(const char *tag) { return kBits.row_to_bit[row_of(tag)]; }

static_assert(well_formed_tags(), "tags are 2-6 lowercase letters with at most one dash");
static_assert(strictly_sorted(), "rows are sorted strictly ascending");
static_assert(letter_rows_match_tags(), "the first-letter index covers each letter's rows");
static_assert(kLateCount == 48, "48 languages take bits 190 to 237");
static_assert(bit_tables_inverse(), "the bit tables are each other's inverse");
static_assert(bit_of("aa") == 0 && bit_of("am") == 3 && bit_of("bm") == 12 && bit_of("ff") == 48 &&
                  bit_of("ig") == 67 && bit_of("zu") == 189 && bit_of("ak") == 190 &&
                  bit_of("lah") == 237,
              "bits of the languages placed out of row order");

const FcChar8 *tag_of(int row) { return (const FcChar8 *)kRows[row].tag; }

// Sign of "row sorts before tag": two-letter tags settle on one byte.
int compare_row(int row, const FcChar8 *tag, unsigned first, unsigned second) {
  const FcChar8 *row_tag = tag_of(row);
  if (row_tag[0] != first) return FcStrCmpIgnoreCase(row_tag, tag);
  int result = (int)row_tag[1] - (int)second;
  if (result != 0) return result;
  if (row_tag[1] == 0) return 0;
  // Both tags end after two equal letters, as with "fr" and "FR". Reading tag[2] is within bounds
  // because tag[1] matched a non-zero byte.
  if (row_tag[2] == 0 && tag[2] == 0) return 0;
  return FcStrCmpIgnoreCase(row_tag + 2, tag + 2);
}

}  // namespace

// Searches only the rows of the tag's first letter. For "de-at" these are 41 to 44: row 42, "de",
// sorts before it and row 43, "dv", after it, so the result is ~43, which is -44. The language set
// starts its neighbour scan there and steps back to "de".
int FcLangTableFind(const FcChar8 *tag) {
  unsigned first = FcAsciiLower(tag[0]);
  unsigned second = first ? FcAsciiLower(tag[1]) : 0;
  // A first byte below 'a', the empty tag included, probes row 0 alone, sorts before it and yields
  // ~0.
  int low = 0, high = 0;
  if (first > 'z') {
    low = kLetterRows[25].first;
    high = kLetterRows[25].last;
  } else if (first >= 'a') {
    low = kLetterRows[first - 'a'].first;
    high = kLetterRows[first - 'a'].last;
  }
  int mid = low, result = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    result = compare_row(mid, tag, first, second);
    if (result == 0) return mid;
    if (result < 0) low = mid + 1;
    else high = mid - 1;
  }
  // The last row probed is mid, so the tag belongs just after it or in its place. The complement
  // keeps a miss before row 0, -1, apart from a hit on row 0.
  return ~(result < 0 ? mid + 1 : mid);
}

const FcChar8 *FcLangTableTag(int row) { return tag_of(row); }

// There is no range check here; locate_bit tests the row before it calls.
int FcLangTableRowToBit(int row) { return kBits.row_to_bit[row]; }

// The map has 256 bits for 238 rows, so FcLangSetContains skips the higher bits before asking.
int FcLangTableBitToRow(int bit) { return kBits.bit_to_row[bit]; }
