#include "theory/theory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "theory/sample_deviation.h"

namespace {

// The chain's zeros after 6 steps, counted out over all 2^6 paths of
// leaving or staying, against the step-by-step distribution.
TEST(ChainDistributions, AreThoseOfEveryPathCountedOut) {
  for (int start : {0, 1}) {
    const double leave[2] = {0.3, 0.55};
    std::vector<double> counted(7);
    for (int path = 0; path < 64; ++path) {
      int state = start, zeros = 0;
      double chance = 1;
      for (int t = 0; t < 6; ++t) {
        const bool leaves = (path >> t) & 1;
        chance *= leaves ? leave[state] : 1 - leave[state];
        if (leaves) state = 1 - state;
        zeros += state == 0;
      }
      counted[static_cast<std::size_t>(zeros)] += chance;
    }
    const std::vector<theory::Distribution> found =
        theory::chain_distributions(leave[0], leave[1], start, {2, 6});
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].checkpoint, 2);
    EXPECT_EQ(found[1].checkpoint, 6);
    for (std::size_t z = 0; z <= 6; ++z)
      EXPECT_NEAR(found[1].probabilities[z], counted[z], 1e-15) << "start " << start << ", " << z;
  }
}

// From state 0, with pi = b / (a + b) and lambda = 1 - a - b, the expected
// share of state 0 over the first m steps; a printed frequency is that
// share rounded to a float.
TEST(Summarise, GivesTheChainsExpectedFrequencyInClosedForm) {
  lab::Setup setup;
  setup.p01 = 0.3F;         // the grid values 0.01 to 0.30
  setup.p10 = 0.125F;       // 0.01 to 0.12
  setup.rand_max = 999999;  // a multiple of 100 draws: every grid value alike
  setup.steps = 2000;
  const double a = 0.30, b = 0.12, pi = b / (a + b), lambda = 1 - a - b;
  for (const theory::Row& row : theory::summarise(setup).rows) {
    if (row.figure != "frequency") continue;
    const int m = row.checkpoint;
    const double closed = pi + (1 - pi) * lambda * (1 - std::pow(lambda, m)) / (m * (1 - lambda));
    EXPECT_NEAR(row.expected, closed, 1e-7) << m;
  }
}

// A million values of rand(), as many on each grid value k/100: the
// thresholds 0.3 and 0.125 leave on k <= 30 and k <= 12, and the long run
// is b / (a + b) = 12/42; thresholds below 0.01 never leave.
TEST(Summarise, AccountsForTheChainsSwitchingAndItsLongRun) {
  lab::Setup setup;
  setup.p01 = 0.3F;
  setup.p10 = 0.125F;
  setup.rand_max = 999999;
  setup.steps = 100;
  theory::Account account = theory::summarise(setup).account;
  EXPECT_EQ(account.rand_values, 1000000);
  EXPECT_EQ(account.leave[0].count, 300000);
  EXPECT_EQ(account.leave[1].count, 120000);
  ASSERT_TRUE(account.long_run.has_value());
  EXPECT_EQ(account.long_run->count * 42, account.long_run->total * 12);
  setup.p01 = 0.005F;
  setup.p10 = 0.0F;
  account = theory::summarise(setup).account;
  EXPECT_EQ(account.leave[0].count + account.leave[1].count, 0);
  EXPECT_FALSE(account.long_run.has_value());
}

TEST(Binomial, IsTheBinomialLaw) {
  const std::vector<double> found = theory::binomial(10, 0.3);
  double choose = 1;
  for (int k = 0; k <= 10; ++k) {
    EXPECT_NEAR(found[static_cast<std::size_t>(k)],
                choose * std::pow(0.3, k) * std::pow(0.7, 10 - k), 1e-15)
        << k;
    choose = choose * (10 - k) / (k + 1);
  }
  EXPECT_EQ(theory::binomial(5, 0)[0], 1);
  EXPECT_EQ(theory::binomial(5, 1)[5], 1);
}

TEST(HitProbability, CountsTheGridsHitsWithTheProgramsRounding) {
  long long hits = 0;
  // 10^6 values of rand(): every coordinate alike.
  EXPECT_DOUBLE_EQ(theory::hit_probability(1000, 999999, hits), 0.784383);
  EXPECT_EQ(hits, 784383);
  // On a grid of 2 the point (0.5, 0.5) alone is inside.
  EXPECT_DOUBLE_EQ(theory::hit_probability(2, 1, hits), 0.25);
  EXPECT_EQ(hits, 1);
}

// The expected sample standard deviation of 8 draws from small
// distributions, counted out over every outcome.
TEST(ExpectedSampleDeviation, IsThatOfEveryOutcomeCountedOut) {
  const std::vector<std::vector<double>> cases = {
      {0.2, 0.5, 0.3}, {0.1, 0.0, 0.4, 0.5}, {0.9, 0.1}};
  for (const std::vector<double>& p : cases) {
    const int values = static_cast<int>(p.size());
    double exact = 0;
    int outcomes = 1;
    for (int i = 0; i < 8; ++i) outcomes *= values;
    for (int outcome = 0; outcome < outcomes; ++outcome) {
      double chance = 1, sum = 0, squares = 0;
      int draws[8];
      for (int i = 0, rest = outcome; i < 8; ++i, rest /= values) {
        draws[i] = rest % values;
        chance *= p[static_cast<std::size_t>(draws[i])];
        sum += draws[i];
      }
      for (int draw : draws) squares += (draw - sum / 8) * (draw - sum / 8);
      exact += chance * std::sqrt(squares / 7);
    }
    EXPECT_NEAR(theory::expected_sample_deviation(p, 8), exact, 1e-6 * exact);
  }
  EXPECT_EQ(theory::expected_sample_deviation({0, 1, 0}, 8), 0);
}

}  // namespace
