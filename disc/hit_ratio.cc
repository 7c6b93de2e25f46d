#include "disc/hit_ratio.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/grid_sampler.h"

namespace disc {
namespace {

// The share of hits among the first m squared radii, as a float.
float hit_ratio(const std::vector<float>& radii, int m) {
  float hits = 0;
  for (int j = 0; j < m; ++j)
    if (radii[static_cast<std::size_t>(j)] < 1) hits = hits + 1;
  return static_cast<float>(static_cast<long double>(hits) / m);
}

}  // namespace

float squared_radius(float x, float y) {
  return static_cast<float>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);
}

void simulate(int lower, int upper, int resolution, int points, int simulations,
              std::span<const int> checkpoints, unsigned seed, const OutputSteps& steps) {
  std::vector<float> radii(static_cast<std::size_t>(std::max(points, 0)));
  std::srand(seed);

  for (int s = 1; s <= simulations; ++s) {
    steps.simulation_start(s);
    for (float& radius : radii) {
      const float x = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));
      const float y = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));
      radius = squared_radius(x, y);
      if (steps.point) steps.point(s, x, y, radius);
    }
    for (int m : checkpoints) {
      // With fewer points than a checkpoint there is no share to report.
      if (m > points) break;
      steps.checkpoint_result(s, m, hit_ratio(radii, m));
    }
  }
}

}  // namespace disc
