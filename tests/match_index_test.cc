// Matching and listing through the match index against a plain walk of the
// catalogue that follows the rules directly, over many generated
// catalogues and requests: the two must never differ, ties included.
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "pattern/pattern.hh"
#include "query/family_aliases.hh"
#include "support/fixture_catalogue.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::FaceRow;
using vmtest::FixtureCatalogue;

// ---- the reference: one walk per pass, straight from the rules ----------

std::string Upper(const std::string &s) {
  std::string u = s;
  // Only ASCII letters fold, whatever the locale; every other byte stays as it is.
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return u;
}

bool Equals(const std::string &a, const std::string &b) { return Upper(a) == Upper(b); }
// An empty needle is found at position 0, so an empty name is contained in every family.
bool Contains(const std::string &hay, const std::string &needle) {
  return Upper(hay).find(Upper(needle)) != std::string::npos;
}
bool AnyOf(const std::string &style, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (Contains(style, w)) return true;
  return false;
}

// One request in plain form. MakePattern turns it into a real pattern and the reference functions
// read it directly, so both sides answer the same question.
struct Ask {
  bool has_family;
  std::string family;
  int weight;
  int slant;
  int spacing;
  bool outline;
  std::string style;  // empty: none
};

// The weight a style's keywords name, or -1.
int NamedWeight(const std::string &style) {
  // Separators go first, so "Semi-Bold" and "Extra Bold" meet the one-word keywords below.
  std::string squeezed;
  for (char c : Upper(style))
    if (c != ' ' && c != '-' && c != '_') squeezed += c;
  // The first keyword found wins, so compounds must stand before the words they contain: "Extra
  // Bold" squeezes to EXTRABOLD and gives 205, where an earlier BOLD would have given 200.
  static const std::pair<const char *, int> kWords[] = {
      {"EXTRALIGHT", 40}, {"ULTRALIGHT", 40}, {"SEMILIGHT", 55}, {"DEMILIGHT", 55},
      {"SEMIBOLD", 180},  {"DEMIBOLD", 180},  {"EXTRABOLD", 205}, {"ULTRABOLD", 205},
      {"BLACK", 210},     {"HEAVY", 210},     {"BOLD", 200},      {"DEMI", 180},
      {"MEDIUM", 100},    {"LIGHT", 50},      {"THIN", 0},        {"HAIRLINE", 0},
      {"REGULAR", 80},    {"BOOK", 80},       {"NORMAL", 80},     {"ROMAN", 80}};
  for (const auto &w : kWords)
    if (squeezed.find(w.first) != std::string::npos) return w.second;
  return -1;
}

int NamedSlant(const std::string &style) {
  if (Contains(style, "ITALIC")) return 100;
  if (Contains(style, "OBLIQUE")) return 110;
  return -1;
}

// What a style or a PostScript suffix names replaces a default weight or slant.
void Name(Ask *a, int weight, int slant) {
  // Just 0 and 100 count as defaults. A request at 100 with style "Bold" becomes 200, while one at
  // 180 keeps its weight; -1 changes nothing.
  if (weight >= 0 && (a->weight == 0 || a->weight == 100)) a->weight = weight;
  if (slant >= 0 && a->slant == 0) a->slant = slant;
}

// Three bands: above 100 wants a heavy word, 75 to 100 wants neither a heavy nor a light word,
// below 75 wants a light one. Words match as substrings, so "SemiBold" counts as heavy through
// BOLD.
int ExactWeight(const Ask &a, const std::string &style) {
  if (a.weight > 100) return AnyOf(style, {"BOLD", "HEAVY", "BLACK"});
  if (a.weight >= 75) return !AnyOf(style, {"HAIRLINE", "THIN", "LIGHT", "BOLD", "HEAVY", "BLACK"});
  return AnyOf(style, {"LIGHT", "THIN", "HAIRLINE"});
}
// Coarser than ExactWeight: BOLD is the sole word looked at, so for a request at 210 a "Black"
// face fails here though it passes there.
int BoldWeight(const Ask &a, const std::string &style) {
  return Contains(style, "BOLD") == (a.weight > 100);
}
// Above 100 either slanted word will do, 1 to 100 needs ITALIC itself, and zero or below needs an
// upright style.
int Slant(const Ask &a, const std::string &style) {
  if (a.slant > 100) return AnyOf(style, {"ITALIC", "OBLIQUE"});
  if (a.slant >= 1) return Contains(style, "ITALIC");
  return !AnyOf(style, {"ITALIC", "OBLIQUE"});
}

// Smaller is nearer: slant kind first, then the named weight's distance.
std::pair<int, int> Nearness(const Ask &a, const std::string &style) {
  // Pairs compare left to right, so a wrong slant kind outweighs any weight distance. For weight
  // 200, slant 0, "Black" gives {0, 10} and "Regular" {0, 120}; a style naming no weight counts as
  // 80.
  const bool slanted = AnyOf(style, {"ITALIC", "OBLIQUE"});
  const int weight = NamedWeight(style) < 0 ? 80 : NamedWeight(style);
  return {slanted != (a.slant > 0), std::abs(weight - a.weight)};
}

template <typename Filter, typename Weight>
int Walk(const std::vector<FaceRow> &rows, const Ask &a, Filter accepts, Weight weight) {
  // Scores start at 0, so the first accepted row always replaces the -1. The walk therefore
  // returns -1 only when the filter accepts no row at all.
  int candidate = -1, best = -1;
  std::pair<int, int> nearest;
  for (size_t i = 0; i < rows.size(); i++) {
    if (!accepts(rows[i].family)) continue;
    // Weight counts double: a face right in weight alone (2) beats one right in slant alone (1),
    // and 3 means both fit.
    const int score = 2 * weight(a, rows[i].style) + Slant(a, rows[i].style);
    const auto near = Nearness(a, rows[i].style);
    // On an equal score a later row must be strictly nearer to take over, so full ties go to the
    // earlier row.
    if (score < best || (score == best && (score == 3 || near >= nearest))) continue;
    best = score;
    nearest = near;
    candidate = (int)i;
    // The first perfect score ends the walk; distance is not used to choose among perfect faces.
    if (score == 3) break;
  }
  return candidate;
}

// The alias and its second spelling, or empty strings.
std::pair<std::string, std::string> Alias(const Ask &a) {
  // Fixed spacing is tested before the name, so it yields Courier even for a request with another
  // family or none.
  if (a.spacing == 100) return {"Courier", ""};
  if (!a.has_family) return {"", ""};
  auto is = [&](std::initializer_list<const char *> names) {
    for (const char *n : names)
      if (Equals(a.family, n)) return true;
    return false;
  };
  if (is({"MONOSPACE"})) return {"Courier", ""};
  if (is({"SWISS", "HELV", "SANS-SERIF", "SANS"})) return {"Helvetica", ""};
  // The second spelling ends in a blank. Equals does not trim, so that family is reached only by
  // being listed here.
  if (is({"SERIF", "TMS RMN", "Times New Roman"})) return {"Times New Roman", "Times New Roman "};
  if (is({"OPENSYMBOL"})) return {"Symbol Set", ""};
  if (is({"ZAPFDINGBATS", "ZAPF DINGBATS"})) return {"DejaVu Sans", ""};
  return {"", ""};
}

// Makes "DejaVu Sans" and "DejaVuSans" the same key, DEJAVUSANS.
std::string Squeezed(const std::string &s) {
  std::string out;
  for (char c : Upper(s))
    if (c != ' ' && c != '-' && c != '_') out += c;
  return out;
}

// The stand-in families of the row naming `name`, in the order tried.
std::vector<std::string> StandIns(const std::string &name, bool squeezed) {
  size_t count = 0;
  const FcFamilyAliasRow *rows = FcFamilyAliasRows(&count);
  // The first row with a matching name decides; later rows naming it too are not consulted.
  for (size_t r = 0; r < count; r++)
    for (const char *n : rows[r].names) {
      // Name slots may be null and are skipped before any comparison.
      if (!n || !(squeezed ? Squeezed(n) == Squeezed(name) : Equals(n, name))) continue;
      std::vector<std::string> families;
      for (int i = 0; FcFamilyAliasAt(rows[r], i); i++)
        families.push_back(FcFamilyAliasAt(rows[r], i));
      return families;
    }
  return {};
}

int StandInWalk(const std::vector<FaceRow> &rows, const Ask &a,
                const std::vector<std::string> &families) {
  for (const std::string &name : families) {
    int found = Walk(
        rows, a, [&](const std::string &f) { return Equals(f, name); }, BoldWeight);
    if (found >= 0) return found;
  }
  return -1;
}

// A PostScript name read: the family part, plain or without its noise, and
// what its style suffix names.
struct Reading {
  // The two names are equal when there was no noise to drop, and -1 means the suffix named no
  // weight or slant.
  std::string family, plain;
  int weight = -1, slant = -1;
};

std::string WithoutNoise(const std::string &s) {
  // PSMT has to come before its own ending MT: "TimesNewRomanPSMT" must become "TimesNewRoman",
  // not "TimesNewRomanPS". At most one ending is cut, case matters, and a string that is nothing
  // but noise is kept whole.
  for (const char *noise : {"PSMT", "MT", "PS"}) {
    const std::string n = noise;
    if (s.size() > n.size() && s.compare(s.size() - n.size(), n.size(), n) == 0)
      return s.substr(0, s.size() - n.size());
  }
  return s;
}

// Made only of style words (any case), blanks, hyphens and underscores:
// some split of it into words exists.
bool IsSuffix(const std::string &s) {
  static const char *const kWords[] = {"CONDENSED", "SEMIBOLD", "OBLIQUE", "REGULAR",
                                       "ITALIC",    "MEDIUM",   "LIGHT",   "BLACK",
                                       "ROMAN",     "BOLD",     "BOOK",    "DEMI"};
  const std::string u = Upper(s);
  // reachable[i] says that the first i characters split into words and separators. For
  // "BOLDITALIC", 0 reaches 4 through BOLD and 4 reaches 10 through ITALIC.
  std::vector<bool> reachable(u.size() + 1, false);
  reachable[0] = true;
  for (size_t i = 0; i < u.size(); i++) {
    if (!reachable[i]) continue;
    if (u[i] == ' ' || u[i] == '-' || u[i] == '_') reachable[i + 1] = true;
    // All words are tried from each position, not just the first that fits. Near the end compare
    // sees a shortened piece, which cannot equal a longer word, so the index stays in range.
    for (const char *w : kWords)
      if (u.compare(i, strlen(w), w) == 0) reachable[i + strlen(w)] = true;
  }
  // An empty string is no suffix, while one made of separators alone is.
  return !u.empty() && reachable[u.size()];
}

bool HasSubsetTag(const std::string &name) {
  // Eight characters are the least: six capitals, the plus sign and one character of actual name.
  if (name.size() < 8 || name[6] != '+') return false;
  for (int i = 0; i < 6; i++)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

Reading ReadPostScript(std::string name) {
  if (HasSubsetTag(name)) name = name.substr(7);
  Reading r;
  r.family = name;
  std::string style;
  const size_t comma = name.find(',');
  const size_t dash = name.rfind('-');
  // A comma takes precedence over a hyphen, and what follows it is split off even when it is not
  // made of style words. A leading comma would leave an empty family, so ",Bold" stays whole.
  if (comma != std::string::npos && comma > 0) {
    r.family = name.substr(0, comma);
    // The last hyphen splits only before a real style suffix: "Ryumin-Light" is divided,
    // "MS-Gothic" and "Arial-" are not.
    style = name.substr(comma + 1);
  } else if (dash != std::string::npos && dash > 0 &&
             IsSuffix(WithoutNoise(name.substr(dash + 1)))) {
    r.family = name.substr(0, dash);
    style = name.substr(dash + 1);
  }
  // "TimesNewRomanPS-BoldItalicMT" ends as family "TimesNewRomanPS", plain "TimesNewRoman", weight
  // 200 and slant 100.
  r.plain = WithoutNoise(r.family);
  style = WithoutNoise(style);
  if (IsSuffix(style)) {
    r.weight = NamedWeight(style);
    r.slant = NamedSlant(style);
  }
  return r;
}

int PostScriptSpelling(const std::vector<FaceRow> &rows, const Ask &a, const std::string &family) {
  for (const FaceRow &row : rows)
    if (Squeezed(row.family) == Squeezed(family)) {
      // Several families can share one squeezed form, such as "Nimbus Sans" and "Nimbus-Sans". The
      // first row settles which spelling is meant, and only faces of that spelling compete.
      const std::string found = row.family;
      return Walk(
          rows, a, [&](const std::string &f) { return Equals(f, found); }, ExactWeight);
    }
  return StandInWalk(rows, a, StandIns(family, true));
}

int ReferenceMatch(const std::vector<FaceRow> &rows, Ask a) {
  if (!a.outline) return -1;
  if (!a.style.empty()) Name(&a, NamedWeight(a.style), NamedSlant(a.style));
  if (a.has_family) {
    int found = Walk(
        rows, a, [&](const std::string &f) { return Equals(f, a.family); }, ExactWeight);
    if (found >= 0) return found;
  }
  const auto alias = Alias(a);
  if (!alias.first.empty()) {
    int found = Walk(
        rows, a,
        [&](const std::string &f) {
          return Equals(f, alias.first) || (!alias.second.empty() && Equals(f, alias.second));
        },
        BoldWeight);
    if (found >= 0) return found;
  }
  std::vector<std::string> stand_ins;
  if (a.has_family && a.family.size() < 128) stand_ins = StandIns(a.family, false);
  if (stand_ins.empty() && !alias.first.empty()) stand_ins = StandIns(alias.first, false);
  if (!stand_ins.empty()) {
    const int found = StandInWalk(rows, a, stand_ins);
    if (found >= 0) return found;
  }
  if (!a.has_family) return -1;
  if (a.family.size() < 128) {
    const Reading r = ReadPostScript(a.family);
    // The suffix's weight and slant go into a copy; the substring pass below still uses the
    // request without them.
    Ask read = a;
    Name(&read, r.weight, r.slant);
    int found = PostScriptSpelling(rows, read, r.family);
    // The noisy spelling goes first because the letters may belong to the family, as PS does in
    // "NimbusMonoPS".
    if (found < 0 && r.plain != r.family) found = PostScriptSpelling(rows, read, r.plain);
    if (found >= 0) return found;
  }
  return Walk(
      rows, a, [&](const std::string &f) { return Contains(f, a.family); }, BoldWeight);
}

// Only family and spacing matter here; weight, slant, style and the outline flag are not
// consulted.
std::vector<int> ReferenceList(const std::vector<FaceRow> &rows, const Ask &a) {
  std::vector<int> listed;
  std::vector<std::pair<std::string, std::string>> aliases;
  if (a.spacing == 100) aliases.push_back({"Courier", ""});
  // Alias is asked again with spacing 0, otherwise fixed spacing would hide what the name itself
  // stands for. A fixed-spacing request for "serif" thus has two aliases, Courier and Times New
  // Roman.
  const auto named = Alias(Ask{a.has_family, a.family, 0, 0, 0, true, ""});
  if (!named.first.empty() && named.first != "Symbol Set" && named.first != "DejaVu Sans")
    aliases.push_back(named);
  auto is_alias = [&](const std::string &f) {
    for (const auto &al : aliases)
      if (Equals(f, al.first) || (!al.second.empty() && Equals(f, al.second))) return true;
    return false;
  };
  bool alias_listed = false;
  for (size_t i = 0; i < rows.size(); i++) {
    if (!a.has_family || Contains(rows[i].family, a.family)) {
      listed.push_back((int)i);
      alias_listed = alias_listed || is_alias(rows[i].family);
    } else if (is_alias(rows[i].family)) {
      // An alias row that does not contain the name is listed and ends the list. For "sans" over
      // "DejaVu Sans", "Helvetica", "Liberation Sans" the result is rows 0 and 1; row 2 is not
      // reached.
      listed.push_back((int)i);
      return listed;
    }
  }
  if (!a.has_family || alias_listed) return listed;
  for (const auto &al : aliases)
    for (const std::string &family : StandIns(al.first, false))
      for (size_t i = 0; i < rows.size(); i++)
        if (Equals(rows[i].family, family)) {
          if (!Contains(rows[i].family, a.family)) listed.push_back((int)i);
          return listed;
        }
  return listed;
}

// ---- generated catalogues and requests ------------------------------------

const char *const kFamilies[] = {
    "Arial",
    "Arial Narrow",
    "arial",
    "DejaVu Sans",
    "DejaVu Sans Mono",
    "Helvetica",
    "HELVETICA",
    "Courier",
    "Times New Roman",
    "Times New Roman ",
    "Times New Roman WT J",
    "Symbol Set",
    "Liberation Mono",
    "Liberation Sans",
    "Liberation Serif",
    "Nimbus Sans",
    "Nimbus Mono PS",
    "FreeMono",
    "Noto Serif CJK JP",
    "IPAGothic",
    "OpenSymbol",
    "Standard Symbols PS",
    "Sans",
    "",
    "Mono",
    "Serif Display",
    "Nimbus Roman",
    "TeX Gyre Heros",
    "Liberation Sans Narrow",
    "Gelasio",
    "DejaVu Serif",
    "Noto Sans CJK JP",
    "D050000L",
    "Arimo",
    "DejaVu Sans Light",
    "Nimbus-Sans",
};
const char *const kStyles[] = {"Regular",    "Bold",         "Italic",      "Bold Italic",
                               "Light",      "Thin",         "Black",       "Heavy",
                               "Oblique",    "Bold Oblique", "SemiBold",    "Book",
                               "Medium",     "Hairline Italic", "ExtraLight", "bold italic",
                               "Demi",       "Extra Bold",   "UltraLight Oblique", "Condensed Bold",
                               "Semi-Bold Italic", "Black Oblique", "Roman", ""};
const char *const kGeneric[] = {"sans",  "serif",      "monospace",     "mono",       "tms rmn",
                                "swiss", "sans-serif", "zapf dingbats", "opensymbol", "helv"};
// Named families with stand-ins, and names as PDF producers write them.
const char *const kNamed[] = {
    "Arial",         "Helvetica",         "Times",           "Courier New",
    "Georgia",       "Verdana",           "MS Gothic",       "Arial Narrow",
    "Nimbus Sans L", "Zapf Dingbats",     "ArialMT",         "Arial-BoldMT",
    "Arial,Bold",    "Arial,BoldItalic",  "TimesNewRomanPSMT", "TimesNewRomanPS-BoldItalicMT",
    "DejaVuSans",    "DejaVuSans-Bold",   "ABCDEF+DejaVuSans-Oblique", "NimbusMonoPS",
    "Helvetica-Oblique", "Times-Roman",   "MS-Gothic",       "Ryumin-Light",
    "nimbussans-demi", "abcdef+Arial",    "Arial-",          ",Bold",
    "NimbusSans-CondensedBold", "LiberationSansNarrow-Bold", "Gelasio-SemiboldItalicPS",
    "SymbolMT"};
const char *const kRequestStyles[] = {"Bold", "Italic", "Bold Oblique", "Light", "SemiBold",
                                      "Regular", "Oblique", "ExtraBold Italic", "Condensed"};
// 74 and 75, and 100 and 101, lie on either side of ExactWeight's limits; 0 and 100 are the values
// a style may replace.
const int kWeights[] = {0, 40, 50, 74, 75, 80, 100, 101, 180, 200, 205, 210};
// The values straddle the limits in Slant: below 1, 1 to 100, and above 100.
const int kSlants[] = {-1, 0, 1, 100, 101, 110};

template <typename T, size_t N>
const T &Pick(std::mt19937 &rng, const T (&items)[N]) {
  return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string RandomCase(std::mt19937 &rng, std::string s) {
  for (char &c : s)
    if (rng() % 4 == 0)
      c = (char)(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
  return s;
}

// Short names over a few letters, so that substrings and shared masks abound.
std::string RandomName(std::mt19937 &rng) {
  static const char kLetters[] = "abAB s";
  std::string s;
  for (size_t n = rng() % 6 + 1; n; n--) s += kLetters[rng() % 6];
  return s;
}

std::string RandomFamily(std::mt19937 &rng) {
  // About two in three names come from the fixed list, the rest are random.
  return rng() % 3 ? RandomCase(rng, Pick(rng, kFamilies)) : RandomName(rng);
}

std::vector<FaceRow> RandomCatalogue(std::mt19937 &rng, size_t faces) {
  std::vector<FaceRow> rows;
  while (rows.size() < faces) {
    const std::string family = RandomFamily(rng);
    // Families come in runs, as files of one family usually do.
    for (size_t n = rng() % 5 + 1; n && rows.size() < faces; n--)
      rows.push_back({family, RandomCase(rng, Pick(rng, kStyles))});
  }
  return rows;
}

Ask RandomAsk(std::mt19937 &rng, const std::vector<FaceRow> &rows) {
  // Braces evaluate their values left to right, so the random draws happen in a fixed order. About
  // one request in five has fixed spacing and one in twenty asks for a non-outline font.
  Ask a{true, "", Pick(rng, kWeights), Pick(rng, kSlants), rng() % 5 ? 0 : 100, rng() % 20 != 0,
        ""};
  if (rng() % 4 == 0) a.style = RandomCase(rng, Pick(rng, kRequestStyles));
  switch (rng() % 9) {
    case 7:
    case 8:
      a.family = RandomCase(rng, Pick(rng, kNamed));
      break;
    case 0:
      a.has_family = false;
      break;
    case 1:
      a.family = RandomCase(rng, Pick(rng, kGeneric));
      break;
    case 2:
      a.family = RandomName(rng);
      break;
    case 3:
      if (!rows.empty()) {
        const std::string &f = rows[rng() % rows.size()].family;
        // The check keeps an empty family from causing a division by zero. The piece taken may be
        // empty too, which gives a request with an empty family rather than none.
        const size_t from = f.empty() ? 0 : rng() % f.size();
        a.family = RandomCase(rng, f.substr(from, rng() % (f.size() - from + 1)));
      }
      break;
    case 4:
      a.family = std::string(130, 'a');  // longer than any entry family
      break;
    default:
      a.family = RandomFamily(rng);
  }
  return a;
}

// The caller owns the pattern and must destroy it. A missing family adds no FC_FAMILY value at
// all, which is a different request from an empty one.
FcPattern *MakePattern(const Ask &a) {
  FcPattern *p = FcPatternCreate();
  if (a.has_family) FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)a.family.c_str());
  FcPatternAddInteger(p, FC_WEIGHT, a.weight);
  FcPatternAddInteger(p, FC_SLANT, a.slant);
  FcPatternAddBool(p, FC_OUTLINE, a.outline);
  if (!a.style.empty()) FcPatternAddString(p, FC_STYLE, (const FcChar8 *)a.style.c_str());
  p->spacing = a.spacing;
  return p;
}

std::string Describe(const std::vector<FaceRow> &rows, const Ask &a) {
  std::string text = "request " + (a.has_family ? "\"" + a.family + "\"" : std::string("(none)")) +
                     " weight " + std::to_string(a.weight) + " slant " + std::to_string(a.slant) +
                     " spacing " + std::to_string(a.spacing) + (a.outline ? "" : " not outline") +
                     (a.style.empty() ? "" : " style \"" + a.style + "\"") +
                     "\ncatalogue:";
  for (size_t i = 0; i < rows.size(); i++)
    text += "\n  " + std::to_string(i) + " \"" + rows[i].family + "\" / " + rows[i].style;
  return text;
}

void Compare(const std::vector<FaceRow> &rows, std::mt19937 &rng, int requests) {
  // The fixture must outlive the requests: it supplies the catalogue and turns each returned entry
  // back into its row number.
  FixtureCatalogue fonts(rows);
  for (int r = 0; r < requests; r++) {
    const Ask a = RandomAsk(rng, rows);
    FcPattern *request = MakePattern(a);
    FcPattern *found = FcFontMatch(nullptr, request, nullptr);
    // No match becomes -1, the reference's own value for it.
    const int row = found ? fonts.RowOf(found->entry) : -1;
    ASSERT_EQ(row, ReferenceMatch(rows, a)) << Describe(rows, a);
    FcPatternDestroy(found);

    FcFontSet *set = FcFontList(nullptr, request, nullptr);
    std::vector<int> listed;
    for (int i = 0; i < set->nfont; i++) listed.push_back(fonts.RowOf(set->fonts[i]->entry));
    // Vectors compare element by element, so order and repeats must agree as well as the set of
    // rows.
    ASSERT_EQ(listed, ReferenceList(rows, a)) << Describe(rows, a);
    FcFontSetDestroy(set);
    FcPatternDestroy(request);
  }
}

TEST(MatchIndex, AgreesWithThePlainWalkOnSmallCatalogues) {
  std::mt19937 rng(20261222);
  for (int catalogue = 0; catalogue < 400; catalogue++) {
    SCOPED_TRACE("catalogue " + std::to_string(catalogue));
    // Sizes run from 0 to 39, so empty catalogues are covered too.
    Compare(RandomCatalogue(rng, rng() % 40), rng, 40);
    // A failed ASSERT in Compare returns only from Compare; this check stops the test at the first
    // disagreement.
    if (HasFatalFailure()) return;
  }
}

// Enough distinct families to fill and wrap the hash table many times.
TEST(MatchIndex, AgreesWithThePlainWalkOnLargeCatalogues) {
  std::mt19937 rng(7);
  for (size_t faces : {600u, 3000u}) {
    std::vector<FaceRow> rows = RandomCatalogue(rng, faces);
    // Every third row gets a number that makes its family distinct and breaks up the runs. Numbers
    // first repeat at row 2991, where 2991 % 997 is 0 again, as for row 0.
    for (size_t i = 0; i < rows.size(); i += 3) rows[i].family += " " + std::to_string(i % 997);
    Compare(rows, rng, 300);
    if (HasFatalFailure()) return;
  }
}

TEST(MatchIndex, GroupsEachFamilysFacesInCatalogueOrder) {
  FixtureCatalogue fonts(
      {{"B", "Regular"}, {"a", "Bold"}, {"b", "Italic"}, {"A", "Regular"}, {"C", ""}});
  const FcMatchIndex *index = FcCurrentMatchIndex();
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->count, 5u);
  ASSERT_EQ(index->family_count, 3u);
  // Families are numbered by first appearance and fold case: "B" and "b" are rows 0 and 2, "a" and
  // "A" rows 1 and 3.
  const std::vector<std::vector<uint32_t>> expected = {{0, 2}, {1, 3}, {4}};
  for (uint32_t f = 0; f < 3; f++) {
    const FcIndexedFamily &family = index->families[f];
    // All families share one members array; each owns the stretch of count items starting at
    // first.
    std::vector<uint32_t> members(index->members + family.first,
                                  index->members + family.first + family.count);
    EXPECT_EQ(members, expected[f]) << f;
  }
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(index->entries[i], fonts.entry(i));
}

// An entry appended after the index was built is matched all the same.
TEST(MatchIndex, IsRebuiltAfterAnAppend) {
  FixtureCatalogue fonts({{"Alpha", "Regular"}});
  // Asking for the index here builds it with one entry, so the append below really leaves it out
  // of date.
  ASSERT_NE(FcCurrentMatchIndex(), nullptr);
  FcFontEntry record;
  // Zeroing gives the fields not set below a known value.
  memset(&record, 0, sizeof record);
  strcpy(record.family, "Beta");
  strcpy(record.style, "Bold");
  FcFontEntry *appended = FcCatalogueAppend(FcState().catalogue, &record);
  ASSERT_NE(appended, nullptr);
  FcPattern *request = MakePattern(Ask{true, "beta", 200, 0, 0, true, ""});
  FcPattern *found = FcFontMatch(nullptr, request, nullptr);
  // "Alpha" does not contain "beta", so an index still holding one entry would find nothing here.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->entry, appended);
  EXPECT_EQ(FcCurrentMatchIndex()->count, 2u);
  FcPatternDestroy(found);
  FcPatternDestroy(request);
}

}  // namespace
