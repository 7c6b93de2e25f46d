#ifndef THEORY_SAMPLE_DEVIATION_H
#define THEORY_SAMPLE_DEVIATION_H

#include <vector>

namespace theory {

// E[s], s the sample standard deviation (divisor n - 1) of n independent
// draws of a value k = 0, 1, 2, ... taken with probabilities[k].
double expected_sample_deviation(const std::vector<double>& probabilities, int n);

}  // namespace theory

#endif
