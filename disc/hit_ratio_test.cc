#include "disc/hit_ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/checkpoints.h"
#include "common/grid_sampler.h"
#include "common/seed.h"
#include "tests/support/clock_seeded.h"

using disc::simulate;
using disc::squared_radius;

namespace {

// What a simulation reports, recorded by output steps of the test's own.
struct Step {
  int simulation;
  int checkpoint;  // 0 for a simulation start
  float ratio;
};
std::vector<Step> steps;

void record_start(int simulation) { steps.push_back({simulation, 0, 0}); }
void record_result(int simulation, int checkpoint, float ratio) {
  steps.push_back({simulation, checkpoint, ratio});
}
const disc::OutputSteps recording = {record_start, record_result};

// A run at the programs' checkpoints, seeded as the programs seed.
std::vector<Step> run_recorded(int points, int simulations) {
  steps.clear();
  simulate(0, 1, 1000, points, simulations, program_checkpoints, clock_seed(), recording);
  return steps;
}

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

TEST(Simulate, ReportsEveryCheckpointOfEverySimulationInOrder) {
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

TEST(Simulate, TakesTwoDrawsPerPointWhateverItReports) {
  EXPECT_TRUE(takes_draws([] { run_recorded(1000, 2); }, 4000));
  EXPECT_TRUE(takes_draws([] { run_recorded(1500, 2); }, 6000));  // beyond 1000: drawn, not counted
  EXPECT_TRUE(takes_draws([] { run_recorded(300, 2); }, 1200));
  EXPECT_TRUE(takes_draws([] { run_recorded(1000, 0); }, 0));
}

TEST(Simulate, ReportsOnlyTheCheckpointsThatItsPointsReach) {
  const std::vector<Step> recorded = run_recorded(300, 2);
  ASSERT_EQ(recorded.size(), 6U);
  const int expected_checkpoints[] = {0, 100, 200, 0, 100, 200};
  for (std::size_t i = 0; i < recorded.size(); ++i)
    EXPECT_EQ(recorded[i].checkpoint, expected_checkpoints[i]) << i;

  EXPECT_EQ(run_recorded(1500, 1).size(), 5U);
  EXPECT_EQ(run_recorded(0, 2).size(), 2U);  // only the two starts
  EXPECT_TRUE(run_recorded(1000, 0).empty());
}

TEST(Simulate, ReportsAtEveryCheckpointOfALongerSeries) {
  steps.clear();
  simulate(0, 1, 1000, 5000, 1, checkpoints_up_to(5000), 7, recording);
  ASSERT_EQ(steps.size(), 7U);
  for (std::size_t c = 0; c < 6; ++c)
    EXPECT_EQ(steps[c + 1].checkpoint, checkpoint(static_cast<int>(c)));
}

// The lab's trace: every point, as drawn and as kept, in the order drawn.
struct Point {
  int simulation;
  float x, y, radius;
};
std::vector<Point> points;

TEST(Simulate, ShowsEveryPointItDrawsToAnObserver) {
  disc::OutputSteps observed = recording;
  observed.point = [](int simulation, float x, float y, float radius) {
    points.push_back({simulation, x, y, radius});
  };
  points.clear();
  simulate(0, 1, 1000, 300, 2, program_checkpoints, 11, observed);
  ASSERT_EQ(points.size(), 600U);
  std::srand(11);
  for (const Point& p : points) {
    EXPECT_EQ(p.x, static_cast<float>(grid_value(std::rand(), 0, 1, 1000)));
    EXPECT_EQ(p.y, static_cast<float>(grid_value(std::rand(), 0, 1, 1000)));
    EXPECT_EQ(p.radius, squared_radius(p.x, p.y));
  }
  EXPECT_EQ(points[299].simulation, 1);
  EXPECT_EQ(points[300].simulation, 2);
}

}  // namespace
