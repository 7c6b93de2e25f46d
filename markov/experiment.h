#ifndef MARKOV_EXPERIMENT_H
#define MARKOV_EXPERIMENT_H

// Seeds the random source from the clock, runs `experiments` chains of 1000
// steps from `start_state` and writes to std::cout the frequency of state 0
// after 100, 200, 500 and 1000 steps, one row per experiment, then the mean
// and the standard deviation at each of these checkpoints.
namespace markov {

void runsim(float p01, float p10, int start_state, int experiments);

}  // namespace markov

#endif
