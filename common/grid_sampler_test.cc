#include "common/grid_sampler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

struct DrawCase {
  int draw;
  int resolution;
  long double expected;  // the nearest long double to the grid value
};

TEST(GridValue, MapsEdgeDrawsOntoTheGrid) {
  const DrawCase cases[] = {
      {0, 100, 0.01L},    {49, 100, 0.5L},   {99, 100, 1.0L},
      {100, 100, 0.01L},  {345, 100, 0.46L}, {0, 1000, 0.001L},
      {279, 1000, 0.28L}, {999, 1000, 1.0L}, {1000, 1000, 0.001L},
  };
  for (const DrawCase& c : cases)
    EXPECT_EQ(grid_value(c.draw, 0, 1, c.resolution), c.expected)
        << "draw " << c.draw << ", resolution " << c.resolution;
}

TEST(GridValue, NeverYieldsZeroAndNeverExceedsUpper) {
  for (int draw : {0, 1, 998, 999, 1000, 123456, RAND_MAX}) {
    const long double u = grid_value(draw, 0, 1, 1000);
    EXPECT_GT(u, 0.0L) << draw;
    EXPECT_LE(u, 1.0L) << draw;
  }
}

TEST(GridValue, IsNotNarrowedToFloat) {
  // The float nearest 0.29 lies below 0.29; only a full-precision grid value
  // compares greater.
  const long double u = grid_value(28, 0, 1, 100);
  EXPECT_GT(u, static_cast<long double>(0.29F));
  EXPECT_EQ(static_cast<float>(u), 0.29F);
  // Narrowing is the caller's choice and then gives the float nearest k/1000.
  EXPECT_EQ(static_cast<float>(grid_value(279, 0, 1, 1000)), 0.28F);
}

TEST(GridValue, NonzeroLowerBoundShiftsTheGrid) {
  EXPECT_EQ(grid_value(0, 2, 3, 10), 2.1L);
  EXPECT_EQ(grid_value(9, 2, 3, 10), 3.0L);
  EXPECT_EQ(grid_value(10, 2, 3, 10), 2.1L);
  EXPECT_EQ(grid_value(0, -1, 0, 4), -0.75L);
}

TEST(GridValue, DegenerateGridYieldsItsUpperBound) {
  EXPECT_EQ(grid_value(7, 1, 1, 100), 1.0L);  // empty
  EXPECT_EQ(grid_value(7, 2, 1, 100), 1.0L);  // inverted
  EXPECT_EQ(grid_value(7, 0, 1, 0), 1.0L);    // no steps per unit
  EXPECT_EQ(grid_value(7, 0, 1, -5), 1.0L);
}

TEST(GridValue, SpanBeyondIntStillReduces) {
  // (INT_MAX - INT_MIN) * 2 does not fit an int; every draw lies inside it.
  EXPECT_EQ(grid_value(5, INT_MIN, INT_MAX, 2), (2.0L * INT_MIN + 6) / 2);
}

TEST(GleichverteilteFolge, TakesOneDrawPerCallInOrder) {
  std::srand(20261215);
  int draws[4];
  for (int& draw : draws) draw = std::rand();

  std::srand(20261215);
  EXPECT_EQ(gleichverteilte_folge(0, 1, 100), grid_value(draws[0], 0, 1, 100));
  EXPECT_EQ(gleichverteilte_folge(0, 1, 1000), grid_value(draws[1], 0, 1, 1000));
  gleichverteilte_folge(1, 1, 100);  // a degenerate grid draws all the same
  EXPECT_EQ(std::rand(), draws[3]);
}

}  // namespace
