#include "common/grid_sampler.h"

#include <cstdint>
#include <cstdlib>

long double grid_value(int draw, int lower, int upper, int resolution) {
  // 64-bit arithmetic: no argument can overflow the span, and a span too
  // large for an int still reduces correctly.
  const std::int64_t span = (std::int64_t{upper} - lower) * resolution;
  // An empty or inverted grid has no values: it yields its upper bound
  // instead of dividing by zero.
  if (span < 1) return upper;
  // A nonzero lower bound shifts the whole grid, which then runs from
  // lower + 1/resolution to upper.
  const std::int64_t n = std::int64_t{lower} * resolution + draw % span + 1;
  return static_cast<long double>(n) / resolution;
}

long double gleichverteilte_folge(int lower, int upper, int resolution) {
  return grid_value(std::rand(), lower, upper, resolution);
}
