// The table of stand-in rows: lookups by either spelling, the families a
// row tries, and the facts about fonts that matching relies on.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "query/family_aliases.hh"

namespace {

// Walks a row by index until FcFamilyAliasAt gives null, so the result keeps the order in which
// the families are tried. The lookup is by exact spelling, and a name without a row gives an empty
// list.
std::vector<std::string> Tried(const char *name) {
  std::vector<std::string> families;
  const FcFamilyAliasRow *row = FcFamilyAliasRowOf(name, strlen(name), kSpeltExactly);
  for (int i = 0; row && FcFamilyAliasAt(*row, i); i++)
    families.push_back(FcFamilyAliasAt(*row, i));
  return families;
}

TEST(FamilyAliases, RowsTryTheirFamiliesThenTheirClass) {
  // Liberation Sans and Nimbus Sans come up twice: the list is not freed of repeats where the
  // row's own families and those of its class overlap.
  EXPECT_EQ(Tried("Arial"),
            (std::vector<std::string>{"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans",
                                      "Liberation Sans", "Nimbus Sans", "Noto Sans", "FreeSans"}));
  EXPECT_EQ(Tried("Consolas"),
            (std::vector<std::string>{"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS",
                                      "Noto Sans Mono", "FreeMono"}));
  EXPECT_EQ(Tried("MS Gothic"), (std::vector<std::string>{"Noto Sans CJK JP", "IPAGothic",
                                                          "IPAexGothic", "IPAPGothic"}));
  EXPECT_EQ(Tried("Dingbats"), (std::vector<std::string>{"D050000L"}));
  EXPECT_TRUE(Tried("Fantasy").empty());
  const FcFamilyAliasRow *row = FcFamilyAliasRowOf("Arial", 5, kSpeltExactly);
  ASSERT_NE(row, nullptr);
  // Arial tries eight families, at 0 to 7, so -1 and 8 are the nearest indexes outside the list;
  // both must give null, which is what ends the loop in Tried.
  EXPECT_EQ(FcFamilyAliasAt(*row, -1), nullptr);
  EXPECT_EQ(FcFamilyAliasAt(*row, 8), nullptr);
}

// Squeezing drops separators but still compares whole names, so "Times New Roma" finds nothing,
// and "---", which squeezes to no letters at all, must not match a row either.
TEST(FamilyAliases, ExactSpellingIgnoresCaseOnlyAndSqueezedAlsoSeparators) {
  struct Case {
    const char *family;
    FcAliasSpelling spelling;
    const char *found;  // the row's spelling of the name, or null
  } cases[] = {
      {"times new roman", kSpeltExactly, "Times New Roman"},
      {"TIMES NEW ROMAN", kSpeltExactly, "Times New Roman"},
      {"TimesNewRoman", kSpeltExactly, nullptr},
      {"TimesNewRoman", kSpeltSqueezed, "Times New Roman"},
      {"times_new-roman", kSpeltSqueezed, "Times New Roman"},
      {"MS-Gothic", kSpeltSqueezed, "MS Gothic"},
      {"HeiseiMin-W3", kSpeltSqueezed, "HeiseiMin W3"},
      {"Times New Roman ", kSpeltExactly, nullptr},
      {"Times New Roma", kSpeltSqueezed, nullptr},
      {"", kSpeltSqueezed, nullptr},
      {"---", kSpeltSqueezed, nullptr},
  };
  for (const Case &c : cases) {
    // Reset for each case, so that a spelling left by an earlier lookup cannot pass for this
    // one's.
    const char *name = nullptr;
    const FcFamilyAliasRow *row = FcFamilyAliasRowOf(c.family, strlen(c.family), c.spelling, &name);
    EXPECT_EQ(row != nullptr, c.found != nullptr) << c.family;
    if (row && c.found) {
      EXPECT_STREQ(name, c.found) << c.family;
    }
  }
  // Only `length` bytes are compared.
  EXPECT_NE(FcFamilyAliasRowOf("Arial Black", 5, kSpeltExactly), nullptr);
}

// No name stands in two rows (the first would hide the second), and every
// row ends on a family: the rows of a class with its generic families.
TEST(FamilyAliases, EveryNameHasOneRowAndEveryRowAFamily) {
  size_t count = 0;
  const FcFamilyAliasRow *rows = FcFamilyAliasRows(&count);
  std::set<std::string> seen;
  for (size_t r = 0; r < count; r++) {
    EXPECT_NE(FcFamilyAliasAt(rows[r], 0), nullptr) << rows[r].names[0];
    for (const char *name : rows[r].names) {
      // A row may leave some of its name slots null.
      if (!name) continue;
      // The key is upper case without spaces, hyphens or underscores: "MS Gothic" becomes
      // "MSGOTHIC", so two names that differ only in case or separators count as a duplicate.
      std::string squeezed;
      for (const char *p = name; *p; p++)
        if (*p != ' ' && *p != '-' && *p != '_') squeezed += (char)toupper((unsigned char)*p);
      EXPECT_TRUE(seen.insert(squeezed).second) << name;
      // Compares addresses: the lookup must return the very row of this table, not an equal copy.
      EXPECT_EQ(FcFamilyAliasRowOf(name, strlen(name), kSpeltSqueezed), &rows[r]) << name;
    }
  }
}

TEST(FamilyAliases, EarlierNamesAnswerOnlyTheirRenamedFamily) {
  // Case is ignored in both arguments, and the answer is in the table's own spelling, not the
  // caller's.
  EXPECT_STREQ(FcFamilyEarlierName("nimbus sans l", 13, "Nimbus Sans"), "Nimbus Sans L");
  EXPECT_STREQ(FcFamilyEarlierName("Nimbus Mono L", 13, "NIMBUS MONO PS"), "Nimbus Mono L");
  // The earlier name alone is not enough; the second argument must be the family it was renamed
  // to.
  EXPECT_EQ(FcFamilyEarlierName("Nimbus Sans L", 13, "Liberation Sans"), nullptr);
  EXPECT_EQ(FcFamilyEarlierName("Helvetica", 9, "Nimbus Sans"), nullptr);
  // A family's present name does not count as an earlier name of itself.
  EXPECT_EQ(FcFamilyEarlierName("Nimbus Sans", 11, "Nimbus Sans"), nullptr);
}

}  // namespace
