#ifndef MARKOV_EXPERIMENT_H
#define MARKOV_EXPERIMENT_H

#include <span>
#include <string_view>

namespace markov {

// What markov_exp writes after the banner, before the report.
inline constexpr std::string_view after_banner = "\n\n";

// Told the state after every step of every experiment, when given: the
// experiment's number, the step's (both counted from 1) and the state.
using StepObserver = void (*)(int experiment, int step, int state);

// Seeds the random source with `seed`, runs `experiments` chains of
// checkpoints.back() steps from `start_state` and writes to std::cout the
// frequency of state 0 after each checkpoint's number of steps, one row per
// experiment, then the mean and the standard deviation at each checkpoint.
// Once std::cout has failed, it starts no further experiment.
void run_experiments(float p01, float p10, int start_state, int experiments,
                     std::span<const int> checkpoints, unsigned seed,
                     StepObserver observe = nullptr);

// markov_exp's driver: the experiments at the programs' checkpoints, 100 to
// 1000 steps, seeded from the clock.
void runsim(float p01, float p10, int start_state, int experiments);

}  // namespace markov

#endif
