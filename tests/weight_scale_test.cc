// FcWeightFromOpenTypeDouble and FcWeightToOpenTypeDouble of the compat
// copy: the two weight scales side by side.
#include <limits>

#include <gtest/gtest.h>

#include "vormask/compat.h"

namespace {

struct Point {
  double open_type;
  double library;
};

// Written out here rather than read from the library's table, so that a
// wrong entry there shows.
constexpr Point kNamed[] = {
    {100, 0},   {200, 40},  {300, 50},  {350, 55},  {380, 75},  {400, 80},
    {500, 100}, {600, 180}, {700, 200}, {800, 205}, {900, 210}, {1000, 215},
};

TEST(WeightScale, NamedWeightsMeetEachOtherBothWays) {
  for (const Point &p : kNamed) {
    SCOPED_TRACE(p.open_type);
    EXPECT_DOUBLE_EQ(FcWeightFromOpenTypeDouble(p.open_type), p.library);
    EXPECT_DOUBLE_EQ(FcWeightToOpenTypeDouble(p.library), p.open_type);
  }
  EXPECT_EQ(FcWeightFromOpenTypeDouble(400), FC_WEIGHT_REGULAR);
  EXPECT_EQ(FcWeightFromOpenTypeDouble(700), FC_WEIGHT_BOLD);
  EXPECT_EQ(FcWeightFromOpenTypeDouble(350), FC_WEIGHT_DEMILIGHT);
  EXPECT_EQ(FcWeightToOpenTypeDouble(FC_WEIGHT_EXTRABLACK), 1000);
}

TEST(WeightScale, BetweenNamedWeightsTheLineJoinsTheirNeighbours) {
  const struct {
    double open_type, library;
  } cases[] = {
      {150, 20},     // thin to extralight
      {250, 45},     // extralight to light
      {390, 77.5},   // book to regular
      {450, 90},     // regular to medium
      {550, 140},    // medium to demibold
      {650, 190},    // demibold to bold
      {950, 212.5},  // black to extrablack
      {365, 65},     // demilight to book
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.open_type);
    EXPECT_DOUBLE_EQ(FcWeightFromOpenTypeDouble(c.open_type), c.library);
    EXPECT_DOUBLE_EQ(FcWeightToOpenTypeDouble(c.library), c.open_type);
  }
}

TEST(WeightScale, EachUndoesTheOtherAndKeepsOrder) {
  double previous = -1;
  for (double ot = 100; ot <= 1000; ot += 7.25) {
    const double fc = FcWeightFromOpenTypeDouble(ot);
    EXPECT_GT(fc, previous) << ot;
    EXPECT_NEAR(FcWeightToOpenTypeDouble(fc), ot, 1e-9) << ot;
    previous = fc;
  }
}

TEST(WeightScale, WeightsBeyondTheEndsTakeTheEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double open_type, library;
  } from_open_type[] = {{0, 0}, {50, 0}, {-inf, 0}, {nan, 0}, {1200, 215}, {inf, 215}};
  for (const auto &c : from_open_type) {
    SCOPED_TRACE(c.open_type);
    EXPECT_EQ(FcWeightFromOpenTypeDouble(c.open_type), c.library);
  }
  const struct {
    double library, open_type;
  } to_open_type[] = {{-10, 100}, {-inf, 100}, {nan, 100}, {300, 1000}, {inf, 1000}};
  for (const auto &c : to_open_type) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(FcWeightToOpenTypeDouble(c.library), c.open_type);
  }
}

}  // namespace
