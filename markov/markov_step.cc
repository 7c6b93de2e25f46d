#include "markov/markov_step.h"

#include "common/grid_sampler.h"

namespace markov {

int randmarkov(float p01, float p10, int state) {
  // The float thresholds widen exactly and meet u at full precision: a
  // narrowed u would equal a float threshold just below its grid value.
  const long double u = gleichverteilte_folge(0, 1, 100);
  if (state == 0) return p01 >= u ? 1 : 0;
  // The chain has two states: any state other than 0 steps as state 1.
  return p10 >= u ? 0 : 1;
}

}  // namespace markov
