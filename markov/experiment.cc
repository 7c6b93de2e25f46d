#include "markov/experiment.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "common/checkpoints.h"
#include "common/seed.h"
#include "markov/markov_step.h"

namespace markov {
namespace {

// The frequencies of every experiment: a row each, a column a checkpoint.
using FrequencyTable = std::vector<float>;

// Runs experiment `number` from start_state, writes its row and keeps its
// frequencies in `row`.
void run_experiment(float p01, float p10, int start_state, int number,
                    std::span<const int> checkpoints, float* row, StepObserver observe) {
  std::cout << "\n\t" << number << "\t";
  int state = start_state;
  int zeros = 0;
  std::size_t next = 0;
  for (int t = 1; t <= checkpoints.back(); ++t) {
    state = randmarkov(p01, p10, state);
    if (state == 0) ++zeros;
    if (observe) observe(number, t, state);
    if (t == checkpoints[next]) {
      row[next] = static_cast<float>(static_cast<long double>(zeros) / t);
      std::cout << row[next] << "\t";
      ++next;
    }
  }
}

// Sums are floats, rounded after every addition, in experiment order; each
// quotient is a reciprocal formed first and then multiplied.
float mean_of(const FrequencyTable& rows, std::size_t width, std::size_t column) {
  const std::size_t count = rows.size() / width;
  float sum = 0;
  for (std::size_t e = 0; e < count; ++e)
    sum = static_cast<float>(static_cast<long double>(sum) + rows[e * width + column]);
  return static_cast<float>(1.0L / count * sum);
}

double standard_deviation_of(const FrequencyTable& rows, std::size_t width, std::size_t column,
                             float mean) {
  const std::size_t count = rows.size() / width;
  float squares = 0;
  for (std::size_t e = 0; e < count; ++e) {
    const long double deviation = static_cast<long double>(rows[e * width + column]) - mean;
    squares = static_cast<float>(squares + deviation * deviation);
  }
  const float variance = static_cast<float>(1.0L / (count - 1) * squares);
  return std::sqrt(static_cast<double>(variance));
}

}  // namespace

void run_experiments(float p01, float p10, int start_state, int experiments,
                     std::span<const int> checkpoints, unsigned seed, StepObserver observe) {
  std::srand(seed);
  std::cout << "Experiment: \t";
  for (int checkpoint : checkpoints) std::cout << "n" << checkpoint << ":\t";
  std::cout << "\n";
  const std::size_t width = checkpoints.size();
  const std::size_t count = experiments > 0 ? static_cast<std::size_t>(experiments) : 0;
  FrequencyTable rows(count * width);
  for (std::size_t e = 0; e < count; ++e) {
    // A failed std::cout writes nothing more: what is left would be drawn
    // for no one.
    if (!std::cout) return;
    run_experiment(p01, p10, start_state, static_cast<int>(e) + 1, checkpoints, &rows[e * width],
                   observe);
  }
  // A summary needs values to summarise: with no experiment the mean line,
  // with fewer than two the standard deviation line stays empty instead of
  // showing a quotient by zero.
  std::vector<float> means(width);
  std::cout << "\n\nMittelwert: \t";
  if (count >= 1) {
    for (std::size_t c = 0; c < width; ++c) {
      means[c] = mean_of(rows, width, c);
      std::cout << means[c] << "\t";
    }
  }
  std::cout << "\n\nStandartabweichung: \t";
  if (count >= 2) {
    for (std::size_t c = 0; c < width; ++c)
      std::cout << standard_deviation_of(rows, width, c, means[c]) << "\t";
  }
}

void runsim(float p01, float p10, int start_state, int experiments) {
  run_experiments(p01, p10, start_state, experiments, program_checkpoints, clock_seed());
}

}  // namespace markov
