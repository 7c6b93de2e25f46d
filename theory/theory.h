#ifndef THEORY_THEORY_H
#define THEORY_THEORY_H

#include <optional>
#include <string>
#include <vector>

#include "lab/setup.h"

// What the programs print, as the random source makes it: every printed
// figure's expected value and standard deviation, and the exact
// distribution of one experiment's frequency and of one simulation's share
// at each checkpoint. The random source is modelled as the programs use
// it: every rand() independent and uniform on 0 .. RAND_MAX, and one draw
// r the grid value (r % span + 1) / resolution, so that the smaller
// remainders are a little likelier.
namespace theory {

// The exact distribution of an estimate at a checkpoint: the probability
// of each count k = 0 .. m (zeros of a chain, hits of a simulation), which
// the program prints as the float nearest k / m.
struct Distribution {
  int checkpoint;
  std::vector<double> probabilities;
};

// A printed figure at a checkpoint: "frequency", "mean" and "deviation"
// (markov_exp) or "ratio" (the disc programs).
struct Row {
  std::string figure;
  int checkpoint;
  double expected, sd;
};

// A chance as an exact fraction: count of total.
struct Fraction {
  long long count, total;
  double value() const { return static_cast<double>(count) / static_cast<double>(total); }
};

// What the figures rest on, for a reader to check. For markov_exp: the
// chance of leaving each state, a and b, as the values of rand() that
// leave it of all rand_values, and the chain's long-run share of state 0,
// b / (a + b), none when a + b = 0 (the chain never leaves its start
// state). For the disc programs: the grid's points that are hits, and the
// chance that a drawn point hits.
struct Account {
  long long rand_values = 0;
  Fraction leave[2] = {{0, 1}, {0, 1}};
  std::optional<Fraction> long_run;
  Fraction hits = {0, 1};
  double hit_probability = 0;
};

struct Summary {
  std::vector<Distribution> distributions;  // one a checkpoint
  std::vector<Row> rows;
  Account account;
};

// The figures of the setup's program at its parameters, for a rand()
// whose largest value is setup.rand_max.
Summary summarise(const lab::Setup& setup);

// The value a program prints for k of m, a float.
float printed(int k, int m);

// The pieces, for the tests. The chain's zeros at each checkpoint, from
// `start_state`, leaving state 0 with probability leave_0 and state 1 with
// leave_1 at each step; the hits of m points, each a hit with probability p;
// the chance that a point of the grid 1/resolution, ..., 1 hits, and how
// many of its points do.
std::vector<Distribution> chain_distributions(double leave_0, double leave_1, int start_state,
                                              const std::vector<int>& checkpoints);
std::vector<double> binomial(int m, double p);
double hit_probability(int resolution, long long rand_max, long long& hit_points);

}  // namespace theory

#endif
