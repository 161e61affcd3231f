// FcNameConstant, the named-constant lookup that the compat copy exports.
#include <gtest/gtest.h>

#include "vormask/compat.h"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

TEST(NameConstant, KnowsTheNamesClientsAskFor) {
  struct Case {
    const char *name;
    int value;
  } cases[] = {
      // Widths.
      {"ultracondensed", 50}, {"extracondensed", 63}, {"condensed", 75}, {"semicondensed", 87},
      {"normal", 100}, {"semiexpanded", 113}, {"expanded", 125}, {"extraexpanded", 150},
      {"ultraexpanded", 200},
      // Hint styles, sub-pixel orders and LCD filters.
      {"hintnone", 0}, {"hintslight", 1}, {"hintmedium", 2}, {"hintfull", 3},
      {"unknown", 0}, {"rgb", 1}, {"bgr", 2}, {"vrgb", 3}, {"vbgr", 4}, {"none", 5},
      {"lcdnone", 0}, {"lcddefault", 1}, {"lcdlight", 2}, {"lcdlegacy", 3},
      // Weights, the aliases among them, in any case.
      {"demilight", 55}, {"SemiLight", 55}, {"ultralight", 40}, {"ultrabold", 205},
      {"BOLD", 200}, {"regular", 80}, {"black", 210},
      // Slants, spacings and the boolean objects' own names.
      {"italic", 100}, {"oblique", 110}, {"mono", 100}, {"charcell", 110},
      {"antialias", 1}, {"embolden", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int value = -7;
    EXPECT_TRUE(FcNameConstant(U(c.name), &value));
    EXPECT_EQ(value, c.value);
  }
}

TEST(NameConstant, LeavesTheValueAloneWhenNotFound) {
  for (const char *name : {"boldish", "demi", "", "semilight ", "ultra-bold"}) {
    SCOPED_TRACE(name);
    int value = -7;
    EXPECT_FALSE(FcNameConstant(U(name), &value));
    EXPECT_EQ(value, -7);
  }
  int value = -7;
  EXPECT_FALSE(FcNameConstant(nullptr, &value));
  EXPECT_EQ(value, -7);
  EXPECT_FALSE(FcNameConstant(U("bold"), nullptr));
}

}  // namespace
