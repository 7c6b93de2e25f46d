#ifndef LAB_SETUP_H
#define LAB_SETUP_H

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A program's experiment with its parameters opened: what gridmc-lab runs
// and gridmc-accuracy sums up, read from their command lines by one table
// of options, from which the lab's usage, its man page and the page's form
// are made too.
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
  int traced = 0;  // --trace-only: the experiment or simulation traced, 0 for all
  // gridmc-accuracy: the largest value of rand(), whether a program was
  // named, and whether to write the distributions and the account too.
  long long rand_max = 2147483647;
  bool has_program = false;
  bool distributions = false;
  bool account = false;
  bool help = false;
};

// The tool whose command line is read: each takes the parameters, and
// options of its own.
enum class Tool { lab, accuracy };

// The last second the programs' clock can give anywhere they run: WASI's
// clock counts nanoseconds in 64 bits.
inline constexpr long long last_second =
    static_cast<long long>(std::numeric_limits<std::uint64_t>::max() / 1'000'000'000U);

// Whose an option is: a parameter of the chain's or the disc's experiment,
// or a tool's own.
enum class Family { markov, disc, any };

// What an option takes: a decimal number from low to high (rounded to a
// float), a whole number from low to high, a count of the checkpoints'
// series up to high, or nothing.
enum class Kind { threshold, whole, count, flag };

// Where an option's value goes: a threshold's float, a whole number's or
// a count's int or long long, a flag's bool.
using Field = std::variant<float Setup::*, int Setup::*, long long Setup::*, bool Setup::*>;

struct Option {
  std::string_view name;
  Family family;
  Tool tool = Tool::lab;  // whose own option it is; both tools take the parameters
  Kind kind = Kind::flag;
  long long low = 0, high = 0;
  // For people: the value's name (X, N, 0|1), what stands without the
  // option (for a parameter, the program's constant), what it sets in a few
  // words (the usage), and what the man page adds to that.
  std::string_view value{};
  std::string_view own{};
  std::string_view about{};
  std::string_view more{};
  // What it takes, for messages, with {1} and {2} put in by takes_values.
  const char* takes = "";
  Field field;
  bool Setup::*given = nullptr;  // set when the option is given, where that tells
};

// Every option, in the order the usage and the man page give them.
std::span<const Option> options();

// Whether `tool` takes the option.
bool takes_option(const Option& option, Tool tool);

// What goes into an option's `takes`: low and high, or for a count the
// series but its last, and its last.
std::vector<std::string> takes_values(const Option& option);

// The option's `takes`, filled, in the locale's language.
std::string takes_text(const Option& option);

std::string_view name_of(Program program);

// An argument in a message, in quotes, as one line that writes nothing but
// itself on a terminal: what it cannot show, escaped as gridmc-plot
// escapes it (\n, \t, \r, \x1b, \u202e), and a byte that is no part of
// UTF-8 as \xNN.
std::string quoted(std::string_view text);

// An argument "--name=value" split at its first '=', or "--name" alone.
struct Argument {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};
Argument split_argument(std::string_view argument);

// Reads the arguments after the tool's name into `setup`; false, with
// `error` saying in one line which argument is wrong and what it takes,
// when one is.
bool read_setup(Tool tool, int argc, const char* const* argv, Setup& setup, std::string& error);

}  // namespace lab

#endif
