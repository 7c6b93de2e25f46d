#ifndef LAB_SETUP_H
#define LAB_SETUP_H

#include <string>
#include <string_view>

// A program's experiment with its parameters opened: what gridmc-lab runs
// and gridmc-accuracy sums up, read from their command lines.
namespace lab {

enum class Program { markov_exp, disc_report, disc_table };

// The programs' own constants are the defaults.
struct Setup {
  Program program = Program::markov_exp;
  // markov_exp: the thresholds of randmarkov, the start state, the number
  // of experiments and of steps.
  float p01 = 0.5F;
  float p10 = 1.0F / 3.0F;
  int start_state = 0;
  int experiments = 8;
  int steps = 1000;
  // disc_report and disc_table: the grid's steps per unit, the points of a
  // simulation, the simulations.
  int resolution = 1000;
  int points = 1000;
  int simulations = 10;
  // gridmc-lab: the clock second of the first run (the clock's own when
  // not given), the number of runs a second apart, and whether to trace.
  bool has_second = false;
  long long second = 0;
  int runs = 1;
  bool separate_runs = false;  // --runs was given: each run ends in a form feed
  bool trace = false;
  // gridmc-accuracy: the largest value of rand(), whether a program was
  // named, and whether to write the distributions too.
  long long rand_max = 2147483647;
  bool has_program = false;
  bool distributions = false;
  bool help = false;
};

// The tool whose command line is read: each takes the parameters, and
// options of its own.
enum class Tool { lab, accuracy };

// The last second the programs' clock can give anywhere they run: WASI's
// clock counts nanoseconds in 64 bits.
inline constexpr long long last_second = 18446744073;

std::string_view name_of(Program program);

// Reads the arguments after the tool's name into `setup`; false, with
// `error` saying in one line which argument is wrong and what it takes,
// when one is.
bool read_setup(Tool tool, int argc, const char* const* argv, Setup& setup, std::string& error);

}  // namespace lab

#endif
