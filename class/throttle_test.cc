#include "class/throttle.h"

#include <gtest/gtest.h>

#include "class/test_folder.h"

namespace classroom {
namespace {

TEST(Throttle, AnAddressHasBurstTriesRefilledAtTheRate) {
  SetClock clock;
  Throttle throttle(clock, 3, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(throttle.allows("a"));
    throttle.spend("a");
  }
  EXPECT_FALSE(throttle.allows("a"));
  EXPECT_TRUE(throttle.allows("b"));
  clock.now += 499;
  EXPECT_FALSE(throttle.allows("a"));
  clock.now += 1;  // half a second: one try
  EXPECT_TRUE(throttle.allows("a"));
  throttle.spend("a");
  EXPECT_FALSE(throttle.allows("a"));
  clock.now += 60000;  // never more than the burst
  for (int i = 0; i < 3; ++i) throttle.spend("a");
  EXPECT_FALSE(throttle.allows("a"));
  // A clock set back takes no tries away.
  clock.now -= 10000;
  throttle.spend("b");
  EXPECT_TRUE(throttle.allows("b"));
  // Taking is asking and spending at once.
  EXPECT_TRUE(throttle.take("c"));
  EXPECT_TRUE(throttle.take("c"));
  EXPECT_TRUE(throttle.take("c"));
  EXPECT_FALSE(throttle.take("c"));
  EXPECT_FALSE(throttle.allows("c"));
}

}  // namespace
}  // namespace classroom
