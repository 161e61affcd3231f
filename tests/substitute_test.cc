/*
 * Checks that FcDefaultSubstitute fills in weight, pixel size and size only where they are zero,
 * and that FcConfigSubstitute succeeds without touching the pattern. Fields are set directly or
 * through the FcPatternAdd calls, then read back from the struct.
 */
#include <math.h>

#include <gtest/gtest.h>

#include "pattern/pattern.hh"
#include "vormask/fontconfig.h"

namespace {

TEST(DefaultSubstitute, FillsOnlyUnsetWeightAndSizes) {
  struct Case {
    const char *what;
    int weight;
    double pixel_size;
    double size;
    int want_weight;
    double want_pixel_size;
    double want_size;
  } cases[] = {
      {"fresh values", 0, 0.0, 0.0, 100, 12.5, 12.0},
      {"set values stay", 200, 20.0, 10.0, 200, 20.0, 10.0},
      {"negative zero counts as zero", 50, -0.0, -0.0, 50, 12.5, 12.0},
      {"negative values stay", -1, -3.0, -4.0, -1, -3.0, -4.0},
  };
  for (const Case &c : cases) {
    FcPattern *p = FcPatternCreate();
    p->weight = c.weight;
    p->pixel_size = c.pixel_size;
    p->size = c.size;
    // Zero is a real slant here, not an unset one, and must survive.
    p->slant = 0;
    FcDefaultSubstitute(p);
    EXPECT_EQ(p->weight, c.want_weight) << c.what;
    EXPECT_EQ(p->pixel_size, c.want_pixel_size) << c.what;
    EXPECT_EQ(p->size, c.want_size) << c.what;
    EXPECT_EQ(p->slant, 0) << c.what;
    FcPatternDestroy(p);
  }
}

TEST(DefaultSubstitute, KeepsNaNAndOtherFields) {
  FcPattern *p = FcPatternCreate();
  FcPatternAddInteger(p, FC_WEIGHT, 0);  // an explicit "thin" is unset too
  // NaN is unequal to zero, so it counts as set; it is also unequal to itself, hence isnan below.
  FcPatternAddDouble(p, FC_PIXEL_SIZE, NAN);
  FcPatternAddInteger(p, FC_SLANT, 110);
  FcPatternAddBool(p, FC_HINTING, FcFalse);
  p->spacing = 100;
  FcDefaultSubstitute(p);
  EXPECT_EQ(p->weight, 100);
  EXPECT_TRUE(isnan(p->pixel_size));
  EXPECT_EQ(p->size, 12.0);
  EXPECT_EQ(p->slant, 110);
  EXPECT_EQ(p->spacing, 100);
  EXPECT_EQ(p->hinting, FcFalse);
  EXPECT_EQ(p->outline, FcTrue);
  FcDefaultSubstitute(nullptr);
  FcPatternDestroy(p);
}

TEST(ConfigSubstitute, AcceptsAnythingAndChangesNothing) {
  FcPattern *p = FcPatternCreate();
  FcPattern *before = FcPatternDuplicate(p);
  EXPECT_EQ(FcConfigSubstitute(nullptr, nullptr, FcMatchPattern), FcTrue);
  EXPECT_EQ(FcConfigSubstitute(nullptr, p, FcMatchFont), FcTrue);
  // Neither the config nor the kind may be interpreted: this config is really a pattern and 99 is
  // no listed kind.
  EXPECT_EQ(FcConfigSubstitute((FcConfig *)p, p, (FcMatchKind)99), FcTrue);
  EXPECT_TRUE(FcPatternEqual(p, before));
  // The weight stays 0 here, where FcDefaultSubstitute would make it 100.
  EXPECT_EQ(p->weight, 0);
  FcPatternDestroy(before);
  FcPatternDestroy(p);
}

}  // namespace
