#include "disc/hit_ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/grid_sampler.h"
#include "tests/support/clock_seeded.h"

// The output steps of this test program record what the simulation reports.
using disc::runsim;
using disc::squared_radius;

namespace {

struct Step {
  int simulation;
  int checkpoint;  // 0 for a simulation start
  float ratio;
};
std::vector<Step> steps;

std::vector<Step> run_recorded(int points, int simulations) {
  steps.clear();
  runsim(0, 1, 1000, points, simulations);
  return steps;
}

}  // namespace

namespace disc {

void simulation_start(int simulation) { steps.push_back({simulation, 0, 0}); }

void checkpoint_result(int simulation, int checkpoint, float ratio) {
  steps.push_back({simulation, checkpoint, ratio});
}

}  // namespace disc

namespace {

TEST(SquaredRadius, CountsExactlyTheHitsOfTheFullGrid) {
  int hits = 0;
  for (int i = 0; i < 1000; ++i) {
    const float x = static_cast<float>(grid_value(i, 0, 1, 1000));
    for (int j = 0; j < 1000; ++j)
      hits += squared_radius(x, static_cast<float>(grid_value(j, 0, 1, 1000))) < 1;
  }
  EXPECT_EQ(hits, 784383);
}

TEST(SquaredRadius, ClassifiesTheGridPointsOnTheCircle) {
  const float below_one = std::nextafter(1.0F, 0.0F);
  struct Case {
    float x, y, stored;
  };
  const Case cases[] = {
      {0.28F, 0.96F, below_one}, {0.96F, 0.28F, below_one},  // hits
      {0.352F, 0.936F, 1.0F},    {0.936F, 0.352F, 1.0F},     // rounded to 1: misses
      {0.6F, 0.8F, 1.0F},        {0.8F, 0.6F, 1.0F},
  };
  for (const Case& c : cases) EXPECT_EQ(squared_radius(c.x, c.y), c.stored) << c.x << ", " << c.y;
  EXPECT_GE(squared_radius(1.0F, 0.001F), 1.0F);  // a coordinate of 1 is never a hit
}

TEST(Runsim, ReportsEveryCheckpointOfEverySimulationInOrder) {
  const std::vector<Step> recorded = run_recorded(1000, 3);
  ASSERT_EQ(recorded.size(), 15U);
  auto step = recorded.begin();
  for (int s = 1; s <= 3; ++s, ++step) {
    EXPECT_EQ(step->simulation, s);
    EXPECT_EQ(step->checkpoint, 0);
    long double previous_hits = 0;
    int previous_m = 0;
    for (int m : {100, 200, 500, 1000}) {
      ++step;
      EXPECT_EQ(step->simulation, s);
      EXPECT_EQ(step->checkpoint, m);
      // The ratio is the float nearest hits / m: hits is a whole number of
      // at most m, and a longer prefix never has fewer hits or more new ones
      // than new points.
      const long double hits = std::round(static_cast<long double>(step->ratio) * m);
      EXPECT_EQ(step->ratio, static_cast<float>(hits / m));
      EXPECT_GE(hits, previous_hits);
      EXPECT_LE(hits - previous_hits, m - previous_m);
      previous_hits = hits;
      previous_m = m;
    }
  }
}

TEST(Runsim, TakesTwoDrawsPerPointWhateverItReports) {
  EXPECT_TRUE(takes_draws([] { run_recorded(1000, 2); }, 4000));
  EXPECT_TRUE(takes_draws([] { run_recorded(1500, 2); }, 6000));  // beyond 1000: drawn, not counted
  EXPECT_TRUE(takes_draws([] { run_recorded(300, 2); }, 1200));
  EXPECT_TRUE(takes_draws([] { run_recorded(1000, 0); }, 0));
}

TEST(Runsim, ReportsOnlyTheCheckpointsThatItsPointsReach) {
  const std::vector<Step> recorded = run_recorded(300, 2);
  ASSERT_EQ(recorded.size(), 6U);
  const int expected_checkpoints[] = {0, 100, 200, 0, 100, 200};
  for (std::size_t i = 0; i < recorded.size(); ++i)
    EXPECT_EQ(recorded[i].checkpoint, expected_checkpoints[i]) << i;

  EXPECT_EQ(run_recorded(1500, 1).size(), 5U);
  EXPECT_EQ(run_recorded(0, 2).size(), 2U);  // only the two starts
  EXPECT_TRUE(run_recorded(1000, 0).empty());
}

}  // namespace
