#include "markov/markov_step.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using markov::randmarkov;

namespace {

struct StepCase {
  float threshold;
  int state;
  int last_switching_k;  // the chain leaves `state` exactly on the grid values k/100, k <= this
};

// Replays the draws of a seeded run: grid value k/100 comes from the draw
// with draw % 100 == k - 1.
TEST(Randmarkov, SwitchesExactlyOnGridValuesUpToTheThreshold) {
  const StepCase cases[] = {
      {0.5F, 0, 50}, {1.0F / 3.0F, 1, 33}, {0.29F, 0, 28}, {0.29F, 1, 28}, {0.0F, 0, 0},
      {0.0F, 1, 0},  {1.0F, 0, 100},       {1.0F, 1, 100}, {0.005F, 0, 0}, {2.0F, 1, 100},
  };
  constexpr int steps = 5000;
  for (const StepCase& c : cases) {
    std::srand(42);
    int draws[steps];
    for (int& draw : draws) draw = std::rand();

    std::srand(42);
    std::set<int> seen;
    for (int draw : draws) {
      const int k = draw % 100 + 1;
      seen.insert(k);
      const bool switches = k <= c.last_switching_k;
      const float other = 0.0F;  // the threshold of the state not taken
      const int next =
          c.state == 0 ? randmarkov(c.threshold, other, 0) : randmarkov(other, c.threshold, 1);
      ASSERT_EQ(next, switches ? 1 - c.state : c.state)
          << "threshold " << c.threshold << ", state " << c.state << ", grid value " << k;
    }
    ASSERT_EQ(seen.size(), 100U) << "the draws must cover every grid value";
  }
}

TEST(Randmarkov, TakesOneDrawPerCallWhateverTheState) {
  std::srand(7);
  int draws[5];
  for (int& draw : draws) draw = std::rand();

  std::srand(7);
  randmarkov(0.5F, 0.5F, 0);
  randmarkov(0.5F, 0.5F, 1);
  randmarkov(0.0F, 0.0F, 0);
  randmarkov(1.0F, 1.0F, 1);
  EXPECT_EQ(std::rand(), draws[4]);
}

TEST(Randmarkov, TreatsAStateOutsideTheChainAsStateOne) {
  std::srand(3);
  std::rand();
  std::rand();
  const int third_draw = std::rand();
  for (int state : {2, -1, 1000}) {
    std::srand(3);
    EXPECT_EQ(randmarkov(0.0F, 1.0F, state), 0) << state;  // p10 = 1 always leaves state 1
    EXPECT_EQ(randmarkov(1.0F, 0.0F, state), 1) << state;  // p10 = 0 never does
    EXPECT_EQ(std::rand(), third_draw) << "still one draw per call";
  }
}

}  // namespace
