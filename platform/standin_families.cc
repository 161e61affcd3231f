/*
 * Finds a standard family's row in a constant table by linear search and hands out a pointer into
 * that table, whose counts are checked at compile time.
 */
#include "platform/standin_families.hh"

#include "base/strings.hh"

namespace {

constexpr FcStandIns kStandIns[] = {
    {"Courier",
     {"Nimbus Mono PS", "Liberation Mono", "DejaVu Sans Mono", "FreeMono", "Noto Sans Mono"},
     5},
    {"Helvetica", {"Nimbus Sans", "Liberation Sans", "DejaVu Sans", "FreeSans", "Noto Sans"}, 5},
    {"Times New Roman",
     {"Liberation Serif", "Nimbus Roman", "DejaVu Serif", "FreeSerif", "Noto Serif"},
     5},
    {"Times New Roman WT J",
     {"Noto Serif CJK JP", "IPAMincho", "IPAexMincho", "Noto Sans CJK JP", "IPAGothic"},
     5},
    {"Symbol Set", {"Standard Symbols PS", "OpenSymbol"}, 2},
};

constexpr bool counts_agree() {
  // A count of 2 requires entries 0 and 1 to be set and 2 to 4 to be null.
  for (const FcStandIns &row : kStandIns)
    for (int i = 0; i < kMaxStandIns; i++)
      if ((row.families[i] != nullptr) != (i < row.count)) return false;
  return true;
}
static_assert(counts_agree(), "each row's count names exactly its stand-ins");

bool same_ignoring_case(const char *name, const char *family, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (!name[i] || FcAsciiUpper(name[i]) != FcAsciiUpper(family[i])) return false;
  // Rejects a mere prefix: the 15 bytes "Times New Roman" do not match "Times New Roman WT J",
  // where name[15] is a space.
  return name[length] == 0;
}

}  // namespace

const FcStandIns *FcStandInsOf(const char *family, size_t length) {
  for (const FcStandIns &row : kStandIns)
    if (same_ignoring_case(row.standard, family, length)) return &row;
  return nullptr;
}
