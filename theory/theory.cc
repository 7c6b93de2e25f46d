#include "theory/theory.h"

#include <cmath>
#include <numeric>

#include "common/checkpoints.h"
#include "common/grid_sampler.h"
#include "disc/hit_ratio.h"
#include "theory/sample_deviation.h"

namespace theory {
namespace {

// How many of the values rand() takes become each grid value k = 1 ..
// span: the smaller remainders once more than the larger ones.
std::vector<long long> grid_weights(long long rand_values, int span) {
  std::vector<long long> weights(static_cast<std::size_t>(span), rand_values / span);
  for (long long k = 0; k < rand_values % span; ++k) ++weights[static_cast<std::size_t>(k)];
  return weights;
}

// The mean and the variance of the value printed for k of m, k drawn with
// probabilities[k].
void moments(const std::vector<double>& probabilities, int m, double& mean, double& variance) {
  mean = variance = 0;
  for (int k = 0; k <= m; ++k) mean += probabilities[static_cast<std::size_t>(k)] * printed(k, m);
  for (int k = 0; k <= m; ++k) {
    const double away = printed(k, m) - mean;
    variance += probabilities[static_cast<std::size_t>(k)] * away * away;
  }
}

Summary markov_summary(const lab::Setup& setup) {
  const long long rand_values = setup.rand_max + 1;
  const std::vector<long long> weights = grid_weights(rand_values, 100);
  // The chain leaves a state when the grid value k/100 is at most the
  // float threshold: k <= 100 t, which a double holds exactly.
  long long leave[2] = {0, 0};
  const float thresholds[2] = {setup.p01, setup.p10};
  for (int state = 0; state < 2; ++state)
    for (int k = 1; k <= 100; ++k)
      if (k <= 100.0 * thresholds[state]) leave[state] += weights[static_cast<std::size_t>(k - 1)];
  const double a = static_cast<double>(leave[0]) / static_cast<double>(rand_values);
  const double b = static_cast<double>(leave[1]) / static_cast<double>(rand_values);
  Summary summary;
  summary.distributions =
      chain_distributions(a, b, setup.start_state, checkpoints_up_to(setup.steps));
  for (const Distribution& counted : summary.distributions) {
    const int m = counted.checkpoint;
    double mean = 0;
    double variance = 0;
    moments(counted.probabilities, m, mean, variance);
    const double deviation =
        expected_sample_deviation(counted.probabilities, setup.experiments) / m;
    summary.rows.push_back({"frequency", m, mean, std::sqrt(variance)});
    summary.rows.push_back({"mean", m, mean, std::sqrt(variance / setup.experiments)});
    summary.rows.push_back(
        {"deviation", m, deviation, std::sqrt(std::max(0.0, variance - deviation * deviation))});
  }
  Account& account = summary.account;
  account.rand_values = rand_values;
  for (int state : {0, 1}) account.leave[state] = {leave[state], rand_values};
  // b / (a + b): the values that leave state 1 of those that leave either.
  if (leave[0] + leave[1] > 0) account.long_run = Fraction{leave[1], leave[0] + leave[1]};
  return summary;
}

Summary disc_summary(const lab::Setup& setup) {
  long long hit_points = 0;
  const double p = hit_probability(setup.resolution, setup.rand_max, hit_points);
  Summary summary;
  for (int m : checkpoints_up_to(setup.points)) {
    Distribution counted{m, binomial(m, p)};
    double mean = 0;
    double variance = 0;
    moments(counted.probabilities, m, mean, variance);
    summary.rows.push_back({"ratio", m, mean, std::sqrt(variance)});
    summary.distributions.push_back(std::move(counted));
  }
  summary.account.rand_values = setup.rand_max + 1;
  summary.account.hits = {hit_points, static_cast<long long>(setup.resolution) * setup.resolution};
  summary.account.hit_probability = p;
  return summary;
}

}  // namespace

// The chain's zeros after each checkpoint's steps, step by step: at_0[z]
// and at_1[z] are the chances that after t steps the chain is in state 0
// (or 1) and was in state 0 after z of them.
std::vector<Distribution> chain_distributions(double leave_0, double leave_1, int start_state,
                                              const std::vector<int>& checkpoints) {
  const int steps = checkpoints.back();
  std::vector<double> at_0(static_cast<std::size_t>(steps) + 1);
  std::vector<double> at_1(at_0.size());
  (start_state == 0 ? at_0 : at_1)[0] = 1;
  std::vector<Distribution> distributions;
  std::size_t next = 0;
  for (int t = 1; t <= steps; ++t) {
    // From the highest count down, so that each old pair is read before it
    // is overwritten.
    for (int z = t - 1; z >= 0; --z) {
      const std::size_t at = static_cast<std::size_t>(z);
      const double in_0 = at_0[at];
      const double in_1 = at_1[at];
      at_0[at + 1] = in_0 * (1 - leave_0) + in_1 * leave_1;
      at_1[at] = in_0 * leave_0 + in_1 * (1 - leave_1);
    }
    at_0[0] = 0;
    if (t == checkpoints[next]) {
      Distribution counted{t, std::vector<double>(static_cast<std::size_t>(t) + 1)};
      for (int z = 0; z <= t; ++z)
        counted.probabilities[static_cast<std::size_t>(z)] =
            at_0[static_cast<std::size_t>(z)] + at_1[static_cast<std::size_t>(z)];
      distributions.push_back(std::move(counted));
      ++next;
    }
  }
  return distributions;
}

// The chance that k of m points hit, for each k: binomial, found outward
// from its mode and scaled to a sum of 1.
std::vector<double> binomial(int m, double p) {
  std::vector<double> probabilities(static_cast<std::size_t>(m) + 1);
  if (p <= 0 || p >= 1) {
    probabilities[p <= 0 ? 0 : static_cast<std::size_t>(m)] = 1;
    return probabilities;
  }
  const int mode = std::min(m, static_cast<int>((m + 1) * p));
  const double odds = p / (1 - p);
  probabilities[static_cast<std::size_t>(mode)] = 1;
  for (int k = mode; k < m; ++k)
    probabilities[static_cast<std::size_t>(k) + 1] =
        probabilities[static_cast<std::size_t>(k)] * (m - k) / (k + 1) * odds;
  for (int k = mode; k > 0; --k)
    probabilities[static_cast<std::size_t>(k) - 1] =
        probabilities[static_cast<std::size_t>(k)] * k / (m - k + 1) / odds;
  double total = 0;
  for (double q : probabilities) total += q;
  for (double& q : probabilities) q /= total;
  return probabilities;
}

double hit_probability(int resolution, long long rand_max, long long& hit_points) {
  const long long rand_values = rand_max + 1;
  const std::vector<long long> weights = grid_weights(rand_values, resolution);
  std::vector<long long> below(weights.size() + 1);  // below[j]: the weight of 1 .. j
  std::partial_sum(weights.begin(), weights.end(), below.begin() + 1);
  const auto coordinate = [resolution](int k) {
    return static_cast<float>(grid_value(k - 1, 0, 1, resolution));
  };
  // For each i, the largest j whose point (i, j) hits, with the programs'
  // own arithmetic: first by whole numbers, then by the roundings near the
  // circle. A squared radius grows with j, so the hits are 1 .. j.
  double hit_weight = 0;
  hit_points = 0;
  const long long square = static_cast<long long>(resolution) * resolution;
  for (int i = 1; i <= resolution; ++i) {
    const long long room = square - 1 - static_cast<long long>(i) * i;
    int j = room < 0 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(room)));
    while (j > 0 && static_cast<long long>(j) * j > room) --j;
    while (room >= 0 && static_cast<long long>(j + 1) * (j + 1) <= room) ++j;
    const float x = coordinate(i);
    while (j < resolution && disc::squared_radius(x, coordinate(j + 1)) < 1) ++j;
    while (j > 0 && !(disc::squared_radius(x, coordinate(j)) < 1)) --j;
    hit_points += j;
    hit_weight += static_cast<double>(weights[static_cast<std::size_t>(i) - 1]) *
                  static_cast<double>(below[static_cast<std::size_t>(j)]);
  }
  return hit_weight / (static_cast<double>(rand_values) * static_cast<double>(rand_values));
}

float printed(int k, int m) { return static_cast<float>(static_cast<long double>(k) / m); }

Summary summarise(const lab::Setup& setup) {
  return setup.program == lab::Program::markov_exp ? markov_summary(setup) : disc_summary(setup);
}

}  // namespace theory
