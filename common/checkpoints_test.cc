/*
 * Checks the 1-2-5 values and that checkpoints_up_to returns the series through a member. It
 * returns nothing for zero, negatives, and numbers between or off the series.
 */
#include "common/checkpoints.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Checkpoints, RunOneTwoFiveFromAHundred) {
  static_assert(program_checkpoints == std::array<int, 4>{100, 200, 500, 1000});
  EXPECT_EQ(checkpoints_up_to(100), std::vector<int>({100}));
  EXPECT_EQ(checkpoints_up_to(10000), std::vector<int>({100, 200, 500, 1000, 2000, 5000, 10000}));
  EXPECT_EQ(checkpoint(9), 100000);
}

TEST(Checkpoints, EndOnlyAtOneOfThem) {
  for (int last : {0, 99, 101, 300, 1500, 20001, -100})
    EXPECT_TRUE(checkpoints_up_to(last).empty()) << last;
}

}  // namespace
