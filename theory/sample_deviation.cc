#include "theory/sample_deviation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace theory {
namespace {

// a / b rounded down and up, for b > 0.
long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }

// H(v) = sum_k p_k exp(-mu (k - v)^2) over the k within `reach` of v. Each
// term comes from its neighbour nearer v by one multiplication, and the
// factor between neighbours by another, exp(-2 mu), so that the factors
// never exceed 1; every 32 terms both are found anew, so that rounding
// cannot pile up, since n-th powers of H magnify it n times.
double kernel_sum(const std::vector<double>& p, double mu, double v, double reach) {
  const long long last = static_cast<long long>(p.size()) - 1;
  const long long nearest = std::clamp(std::llround(v), 0LL, last);
  const double shrink = std::exp(-2 * mu);
  double sum = 0;
  for (const long long direction : {1LL, -1LL}) {
    double term = 0;
    double factor = 0;
    for (long long k = direction == 1 ? nearest : nearest - 1;
         k >= 0 && k <= last && std::abs(static_cast<double>(k) - v) <= reach; k += direction) {
      if ((k - nearest) % 32 == 0 || k == nearest - 1) {
        const double away = static_cast<double>(k) - v;
        term = std::exp(-mu * away * away);
        factor = std::exp(-mu * (2 * away * static_cast<double>(direction) + 1));
      }
      sum += p[static_cast<std::size_t>(k)] * term;
      term *= factor;
      factor *= shrink;
    }
  }
  return sum;
}

}  // namespace

// With Q = sum (y_i - mean)^2, the identity sqrt(Q) =
// 1/(2 sqrt(pi)) * int_0^inf (1 - exp(-mu Q)) mu^(-3/2) dmu gives E[sqrt(Q)]
// from L(mu) = E[exp(-mu Q)]. Writing exp(mu n mean^2) as a Gaussian
// integral and completing the square leaves one dimension:
//     L(mu) = sqrt(n mu / pi) * int H(v)^n dv,
//     H(v) = sum_k p_k exp(-mu (k - v)^2),
// a positive integrand without cancellation. As mu grows, L(mu) falls to
// P0, the chance that all n draws agree. The outer integral runs over
// u = ln(mu) and takes 1 - L(mu) less (1 - P0) mu c / (1 + mu c), with
// c = E[Q] / (1 - P0): this has the same slope at mu = 0 and the same limit,
// and its own integral, pi sqrt(E[Q] (1 - P0)), is added back. The
// difference vanishes fast at both ends, so that the trapezoidal rule, on
// integrands analytic in a strip, converges exponentially in both
// variables. Where the terms of H stand apart (mu > 150) L(mu) is P0 to
// within e^-35.
double expected_sample_deviation(const std::vector<double>& probabilities, int n) {
  std::size_t first = 0;
  std::size_t last = probabilities.size();
  while (first < last && !(probabilities[first] > 1e-18)) ++first;
  while (last > first && !(probabilities[last - 1] > 1e-18)) --last;
  if (last - first <= 1) return 0;  // a single value: every sample agrees
  std::vector<double> p(probabilities.begin() + static_cast<std::ptrdiff_t>(first),
                        probabilities.begin() + static_cast<std::ptrdiff_t>(last));
  double total = 0;
  for (double q : p) total += q;
  double mean = 0;
  double variance = 0;
  double all_alike = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    p[k] /= total;
    mean += static_cast<double>(k) * p[k];
  }
  for (std::size_t k = 0; k < p.size(); ++k) {
    variance += (static_cast<double>(k) - mean) * (static_cast<double>(k) - mean) * p[k];
    all_alike += std::pow(p[k], n);
  }
  const double expected_q = (n - 1) * variance;
  const double slope = expected_q / (1 - all_alike);
  const double lowest = std::log(1e-6 / expected_q);
  const double highest = std::log(1e6 / expected_q);
  const int steps = static_cast<int>(std::ceil((highest - lowest) / 0.4));
  const double du = (highest - lowest) / steps;
  const double last_k = static_cast<double>(p.size() - 1);
  double integral = 0;
  for (int i = 0; i <= steps; ++i) {
    const double u = lowest + i * du;
    const double mu = std::exp(u);
    double laplace = all_alike;
    if (mu <= 150) {
      const double width = 1 / std::sqrt(2 * mu);                 // of each term of H
      const double spread = std::sqrt(variance + width * width);  // of H itself
      // The finest feature of H^n: its terms, unless they merge.
      const double feature = (width >= 2 ? spread : width) / std::sqrt(n) / 1.2;
      // v runs on a grid that holds every k: steps of 1/r, or of `stride`.
      const long long r = feature >= 1 ? 1 : static_cast<long long>(std::ceil(1 / feature));
      const long long stride = feature >= 1 ? static_cast<long long>(feature) : 1;
      const double reach = 9 * width;
      const double v_low = std::max(-reach, mean - 9 * spread);
      const double v_high = std::min(last_k + reach, mean + 9 * spread);
      double powers = 0;
      for (long long j = floor_div(
               static_cast<long long>(std::floor(v_low * static_cast<double>(r))), stride);
           j <=
           ceil_div(static_cast<long long>(std::ceil(v_high * static_cast<double>(r))), stride);
           ++j) {
        const double v = static_cast<double>(j * stride) / static_cast<double>(r);
        powers += std::pow(kernel_sum(p, mu, v, reach), n);
      }
      laplace = std::sqrt(n * mu / std::numbers::pi) * powers * static_cast<double>(stride) /
                static_cast<double>(r);
    }
    const double weight = i == 0 || i == steps ? 0.5 : 1.0;
    const double difference = (1 - all_alike) / (1 + mu * slope) - (laplace - all_alike);
    integral += weight * difference * std::exp(-u / 2);
  }
  integral = integral * du + std::numbers::pi * std::sqrt(expected_q * (1 - all_alike));
  return integral / (2 * std::sqrt(std::numbers::pi)) / std::sqrt(n - 1);
}

}  // namespace theory
