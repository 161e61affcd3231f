/*
 * Maps a requested font family to an ordered list of families that may replace it, using tables
 * fixed at compile time. The names of every row are flattened into an array of hashes, which
 * FcFamilyAliasRowOf scans to find a row. Callers then walk that row with FcFamilyAliasAt,
 * counting up from 0 until it returns null. FcFamilyEarlierName works apart from the rows: once a
 * face has been chosen, it tells whether the answer should carry the old name that was asked for.
 * Nothing here changes at run time, and the pointers handed out refer to static data.
 */
#include "query/family_aliases.hh"

#include <stdint.h>
#include <string.h>

#include "base/strings.hh"

namespace {

// Facts about the fonts: which families replace which, best first.
constexpr FcFamilyAliasRow kRows[] = {
    // The standard families of the generic aliases, and the old URW names.
    {{"Helvetica", "Nimbus Sans L"},
     {"Nimbus Sans", "TeX Gyre Heros", "Liberation Sans", "Arimo"},
     kSansClass},
    {{"Arial"}, {"Liberation Sans", "Arimo", "Nimbus Sans"}, kSansClass},
    {{"Arial Narrow", "Helvetica Narrow", "Helvetica Condensed"},
     {"Liberation Sans Narrow", "Nimbus Sans Narrow"},
     kSansClass},
    {{"Times", "Times Roman", "Nimbus Roman No9 L"},
     {"Nimbus Roman", "TeX Gyre Termes", "Liberation Serif", "Tinos"},
     kSerifClass},
    {{"Times New Roman"},
     {"Liberation Serif", "Tinos", "Nimbus Roman", "TeX Gyre Termes"},
     kSerifClass},
    {{"Courier", "Nimbus Mono L"},
     {"Nimbus Mono PS", "TeX Gyre Cursor", "Liberation Mono", "Cousine"},
     kMonoClass},
    {{"Courier New"}, {"Liberation Mono", "Cousine", "Nimbus Mono PS"}, kMonoClass},
    {{"Palatino", "Palatino Linotype", "Book Antiqua", "URW Palladio L"},
     {"P052", "TeX Gyre Pagella"},
     kSerifClass},
    {{"Bookman", "Bookman Old Style", "ITC Bookman", "URW Bookman L"},
     {"URW Bookman", "TeX Gyre Bonum"},
     kSerifClass},
    {{"New Century Schoolbook", "Century Schoolbook", "Century Schoolbook L"},
     {"C059", "TeX Gyre Schola"},
     kSerifClass},
    {{"Avant Garde", "ITC Avant Garde Gothic", "URW Gothic L"},
     {"URW Gothic", "TeX Gyre Adventor"},
     kSansClass},
    {{"Zapf Chancery", "ITC Zapf Chancery", "URW Chancery L"},
     {"Z003", "TeX Gyre Chorus"},
     kSerifClass},
    {{"Symbol", "Standard Symbols L", "Symbol Set"},
     {"Standard Symbols PS", "OpenSymbol"},
     kNoClass},
    {{"Dingbats", "Zapf Dingbats"}, {"D050000L"}, kNoClass},
    {{"Georgia"}, {"Gelasio"}, kSerifClass},
    {{"Cambria"}, {"Caladea"}, kSerifClass},
    {{"Calibri"}, {"Carlito"}, kSansClass},
    {{"Verdana", "Tahoma", "Segoe UI", "Trebuchet MS", "Lucida Grande", "Lucida Sans",
      "Lucida Sans Unicode", "Microsoft Sans Serif", "MS Sans Serif", "Geneva", "Gill Sans",
      "Futura", "Franklin Gothic", "Century Gothic", "Optima", "Helvetica Neue", "system-ui",
      "ui-sans-serif", "sans serif"},
     {},
     kSansClass},
    {{"Garamond", "Baskerville", "Constantia", "Didot", "Bodoni", "Century", "MS Serif",
      "ui-serif"},
     {},
     kSerifClass},
    {{"Consolas", "Lucida Console", "Monaco", "Menlo", "Andale Mono", "SF Mono", "Fixed",
      "ui-monospace", "mono"},
     {},
     kMonoClass},
    // Japanese: Mincho (serif) and Gothic (sans) faces.
    {{"MS Mincho", "MS PMincho", "Yu Mincho", "Hiragino Mincho", "Ryumin", "Ryumin Light",
      "HeiseiMin", "HeiseiMin W3", "KozMinPr6N", "KozMinPro", "KozMinProVI", "Kozuka Mincho",
      "Times New Roman WT J"},
     {"Noto Serif CJK JP", "IPAMincho", "IPAexMincho", "Noto Sans CJK JP", "IPAGothic"},
     kNoClass},
    {{"MS Gothic", "MS PGothic", "Meiryo", "Yu Gothic", "Hiragino Sans", "GothicBBB",
      "GothicBBB Medium", "HeiseiKakuGo", "HeiseiKakuGo W5", "KozGoPr6N", "KozGoPro",
      "Kozuka Gothic"},
     {"Noto Sans CJK JP", "IPAGothic", "IPAexGothic", "IPAPGothic"},
     kNoClass},
    // Chinese, simplified and traditional.
    {{"SimSun", "SimSun ExtB", "NSimSun", "SimHei", "SimKai", "FangSong", "KaiTi",
      "Microsoft YaHei", "PingFang SC", "STSong", "STSong Light", "STSongti", "STHeiti", "STKaiti",
      "AdobeSongStd", "Times New Roman WT SC"},
     {"Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"},
     kNoClass},
    {{"MingLiU", "PMingLiU", "MSung", "MSung Light", "MHei", "MHei Medium", "AdobeMingStd",
      "Microsoft JhengHei", "PingFang TC", "Times New Roman WT TC"},
     {"Noto Serif CJK TC", "Noto Sans CJK TC", "AR PL UMing TW"},
     kNoClass},
    // Korean: Gothic (sans) and Myeongjo (serif) faces.
    {{"Malgun Gothic", "Gulim", "Dotum", "Apple SD Gothic Neo", "HYGoThic", "HYGoThic Medium"},
     {"Noto Sans CJK KR", "NanumGothic"},
     kNoClass},
    {{"Batang", "HYSMyeongJo", "HYSMyeongJo Medium", "AdobeMyungjoStd", "Times New Roman WT K"},
     {"Noto Serif CJK KR", "NanumMyeongjo"},
     kNoClass},
    // Acrobat's and Office's Latin families.
    {{"Myriad Pro", "Arial Unicode MS", "Impact", "Swiss 721", "Swiss 742"}, {}, kSansClass},
    {{"Minion Pro"}, {}, kSerifClass},
    {{"cursive"}, {"Z003", "TeX Gyre Chorus"}, kNoClass},
    {{"emoji"}, {"Noto Color Emoji", "Symbola"}, kNoClass},
    {{"math"},
     {"DejaVu Math TeX Gyre", "Noto Sans Math", "STIX Two Math", "Latin Modern Math"},
     kNoClass},
};

constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// URW's fonts of the standard PostScript families, renamed in 2017: the
// same faces under their present names.
struct Rename {
  // This spelling is what FcFamilyEarlierName returns, whatever case the request used.
  const char *earlier;
  const char *present;
};

constexpr Rename kRenames[] = {
    {"Nimbus Sans L", "Nimbus Sans"},
    {"Nimbus Roman No9 L", "Nimbus Roman"},
    {"Nimbus Mono L", "Nimbus Mono PS"},
    {"URW Palladio L", "P052"},
    {"URW Bookman L", "URW Bookman"},
    {"Century Schoolbook L", "C059"},
    {"URW Gothic L", "URW Gothic"},
    {"URW Chancery L", "Z003"},
    {"Standard Symbols L", "Standard Symbols PS"},
    {"Dingbats", "D050000L"},
};

// The generic families of each class, after a row's own.
constexpr const char *kClassFamilies[][5] = {
    {},
    {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "Noto Sans", "FreeSans"},
    {"DejaVu Serif", "Liberation Serif", "Nimbus Roman", "Noto Serif", "FreeSerif"},
    {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS", "Noto Sans Mono", "FreeMono"},
};

// Must equal the second dimension of kClassFamilies, since FcFamilyAliasAt bounds its index with
// it.
constexpr int kClassSize = 5;

// Counts by hand because strlen is not declared constexpr, and the hashes are computed at compile
// time.
constexpr size_t length_of(const char *name) {
  size_t n = 0;
  while (name[n]) n++;
  return n;
}

// One name of one row. The two indexes lead back to the text, which must still be compared, as
// different names can share a hash.
struct NameHash {
  uint32_t hash;
  uint16_t row;
  uint16_t name;
};

// Counts every non-null name, while all_name_hashes stops at a row's first null. The two agree
// only when rows have no gaps, which rows_are_dense enforces.
constexpr size_t name_count() {
  size_t count = 0;
  for (const FcFamilyAliasRow &row : kRows)
    for (const char *name : row.names) count += name != nullptr;
  return count;
}

constexpr size_t kNameCount = name_count();

// Wraps the array because a function cannot return a bare one.
struct NameHashes {
  NameHash of[kNameCount];
};

// Entries follow table order, so when a request fits names in two rows, the earlier row wins.
constexpr NameHashes all_name_hashes() {
  NameHashes all = {};
  size_t n = 0;
  for (size_t r = 0; r < kRowCount; r++)
    for (size_t i = 0; i < kMaxAliasNames && kRows[r].names[i]; i++)
      all.of[n++] = {FcSqueezedHash(kRows[r].names[i], length_of(kRows[r].names[i])), (uint16_t)r,
                     (uint16_t)i};
  return all;
}

constexpr NameHashes kNameHashes = all_name_hashes();

// Every row lists its names and families without gaps.
constexpr bool rows_are_dense() {
  // Readers of a row stop at its first null, so an entry after a gap would be silently ignored.
  for (const FcFamilyAliasRow &row : kRows) {
    for (int i = 1; i < kMaxAliasNames; i++)
      if (row.names[i] && !row.names[i - 1]) return false;
    for (int i = 1; i < kMaxAliasFamilies; i++)
      if (row.families[i] && !row.families[i - 1]) return false;
    // A row may leave out its own families if it has a class, as the "Verdana" row does. With
    // neither, a lookup would succeed and then offer nothing.
    if (!row.names[0] || (!row.families[0] && row.then == kNoClass)) return false;
  }
  return true;
}
static_assert(rows_are_dense(), "each row names at least one family and lists them without gaps");

// Only `length` bytes of `family` are read, so it needs no terminator. The name must end at that
// same point: "Courier" against "Courier New" fails in either direction.
bool same_exactly(const char *name, const char *family, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (!name[i] || FcAsciiUpper(name[i]) != FcAsciiUpper(family[i])) return false;
  return name[length] == 0;
}

}  // namespace

// A linear scan over the hashes, with text compared only on a hash hit. `name` is written only on
// success, so a caller that may find nothing should set it beforehand. For "arial" with length 5,
// it becomes "Arial" and the second row is returned.
const FcFamilyAliasRow *FcFamilyAliasRowOf(const char *family, size_t length,
                                           FcAliasSpelling spelling, const char **name) {
  // The same hash serves both spellings, so it must come out equal for any two names that either
  // comparison accepts.
  const uint32_t hash = FcSqueezedHash(family, length);
  for (const NameHash &h : kNameHashes.of) {
    if (h.hash != hash) continue;
    const char *candidate = kRows[h.row].names[h.name];
    const bool same = spelling == kSpeltExactly
                          ? same_exactly(candidate, family, length)
                          : FcSqueezedEqual(candidate, strlen(candidate), family, length);
    // The hash matched but the text did not under this spelling; a later entry may still fit, so
    // the scan goes on.
    if (!same) continue;
    if (name) *name = candidate;
    return &kRows[h.row];
  }
  return nullptr;
}

// For the "Georgia" row, 0 gives "Gelasio", 1 to 5 give "DejaVu Serif" to "FreeSerif", and 6 gives
// null. A family can come up twice: "Arial" yields "Liberation Sans" at 0 and again at 4.
const char *FcFamilyAliasAt(const FcFamilyAliasRow &row, int i) {
  if (i < 0) return nullptr;
  if (i < kMaxAliasFamilies && row.families[i]) return row.families[i];
  int own = 0;
  while (own < kMaxAliasFamilies && row.families[own]) own++;
  // Not negative here: the row has no gaps, so an index that found no family of its own is at
  // least `own`.
  i -= own;
  // The kNoClass line holds only nulls, so such a row ends after its own families.
  return i < kClassSize ? kClassFamilies[row.then][i] : nullptr;
}

// Both names must match one pair. "nimbus sans l" answered by "Nimbus Sans" gives "Nimbus Sans L",
// but answered by "Arimo" gives null, as does "Helvetica" answered by "Nimbus Sans".
const char *FcFamilyEarlierName(const char *family, size_t length, const char *found) {
  for (const Rename &r : kRenames)
    if (same_exactly(r.earlier, family, length) && same_exactly(r.present, found, strlen(found)))
      return r.earlier;
  return nullptr;
}

// `count` must not be null, as it is written unconditionally.
const FcFamilyAliasRow *FcFamilyAliasRows(size_t *count) {
  *count = kRowCount;
  return kRows;
}
