#include "markov/experiment.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "markov/markov_step.h"

namespace markov {
namespace {

constexpr std::array<int, 4> checkpoints = {100, 200, 500, 1000};
using FrequencyRow = std::array<float, checkpoints.size()>;

// Runs one chain from start_state, writes its row and keeps its frequencies.
FrequencyRow run_experiment(float p01, float p10, int start_state, int number) {
  FrequencyRow row{};
  std::cout << "\n\t" << number << "\t";
  int state = start_state;
  int zeros = 0;
  std::size_t next = 0;
  for (int t = 1; t <= checkpoints.back(); ++t) {
    state = randmarkov(p01, p10, state);
    if (state == 0) ++zeros;
    if (t == checkpoints[next]) {
      row[next] = static_cast<float>(static_cast<long double>(zeros) / t);
      std::cout << row[next] << "\t";
      ++next;
    }
  }
  return row;
}

// Sums are floats, rounded after every addition, in experiment order; each
// quotient is a reciprocal formed first and then multiplied.
float mean_of(const std::vector<FrequencyRow>& rows, std::size_t column) {
  float sum = 0;
  for (const FrequencyRow& row : rows)
    sum = static_cast<float>(static_cast<long double>(sum) + row[column]);
  return static_cast<float>(1.0L / rows.size() * sum);
}

double standard_deviation_of(const std::vector<FrequencyRow>& rows, std::size_t column,
                             float mean) {
  float squares = 0;
  for (const FrequencyRow& row : rows) {
    const long double deviation = static_cast<long double>(row[column]) - mean;
    squares = static_cast<float>(squares + deviation * deviation);
  }
  const float variance = static_cast<float>(1.0L / (rows.size() - 1) * squares);
  return std::sqrt(static_cast<double>(variance));
}

}  // namespace

void runsim(float p01, float p10, int start_state, int experiments) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  std::cout << "Experiment: \t";
  for (int checkpoint : checkpoints) std::cout << "n" << checkpoint << ":\t";
  std::cout << "\n";

  std::vector<FrequencyRow> rows;
  for (int e = 1; e <= experiments; ++e) rows.push_back(run_experiment(p01, p10, start_state, e));

  // A summary needs values to summarise: with no experiment the mean line,
  // with fewer than two the standard deviation line stays empty instead of
  // showing a quotient by zero.
  std::array<float, checkpoints.size()> means{};
  std::cout << "\n\nMittelwert: \t";
  if (!rows.empty()) {
    for (std::size_t c = 0; c < checkpoints.size(); ++c) {
      means[c] = mean_of(rows, c);
      std::cout << means[c] << "\t";
    }
  }
  std::cout << "\n\nStandartabweichung: \t";
  if (rows.size() >= 2) {
    for (std::size_t c = 0; c < checkpoints.size(); ++c)
      std::cout << standard_deviation_of(rows, c, means[c]) << "\t";
  }
}

}  // namespace markov
