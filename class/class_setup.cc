/*
 * Checks a page's setup by rebuilding it as gridmc-lab command-line options and handing them to
 * lab::read_setup, so the lab's own parsing decides what is valid. It also bounds a run's output.
 * longest_output adds up the fixed text, the checkpoint labels, the simulation or experiment
 * numbers, and every figure at widest_number characters. largest_body applies that bound to the
 * largest setups and sizes the request body from the result.
 */
#include "class/class_setup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/banner.h"
#include "common/checkpoints.h"
#include "markov/experiment.h"

namespace classroom {
namespace {

// The page's parameters; the lab's option is --NAME with - for _.
constexpr const char* parameters[] = {"p01",   "p10",        "start_state", "experiments",
                                      "steps", "resolution", "points",      "simulations"};

constexpr std::size_t widest_number = 11;

std::size_t digits(long long n) { return std::to_string(n).size(); }

// 1 + 2 + ... + count, in digits: the numbers of the experiments or
// simulations.
std::size_t numbering(int count) {
  // Example: numbering(12) is 9 one-digit numbers plus 3 two-digit numbers, so 15.
  std::size_t sum = 0;
  for (int n = 1; n <= count; ++n) sum += digits(n);
  return sum;
}

}  // namespace

bool read_class_setup(const std::string& program, const std::map<std::string, std::string>& values,
                      ClassSetup& setup, std::string& error) {
  // The two leading words stand where a command line puts the tool's name and the program's name.
  std::vector<std::string> arguments = {"gridmc-lab", program};
  for (const auto& [name, text] : values) {
    bool known = false;
    // The map iterates in name order, so with several unknown names the error names the first of
    // them alphabetically.
    for (const char* parameter : parameters) known = known || name == parameter;
    if (!known) {
      error = "\"" + name + "\" is no parameter of the page's form";
      return false;
    }
    // Example: start_state with "1" becomes "--start-state=1".
    std::string option = "--" + name;
    for (char& c : option)
      if (c == '_') c = '-';
    option += "=";
    arguments.push_back(option + text);
  }
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // The pointers point into `arguments`, which stays unchanged until read_setup returns.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  lab::Setup read;
  if (!lab::read_setup(lab::Tool::lab, static_cast<int>(argv.size()), argv.data(), read, error))
    return false;
  // A read that asks for help, or has no program, is refused: it would leave the setup without a
  // program to run.
  if (!read.has_program || read.help) {
    error = "the first argument names the program, markov_exp, disc_report or disc_table";
    return false;
  }
  // The values are kept as the page sent them, not as the lab parsed them.
  setup = {program, values, read};
  return true;
}

std::size_t longest_output(const lab::Setup& setup) {
  const bool markov = setup.program == lab::Program::markov_exp;
  // Markov runs report at checkpoints up to the step count and disc runs at checkpoints up to the
  // point count. Either way, the checkpoints give the number of columns.
  const std::vector<int> checkpoints = checkpoints_up_to(markov ? setup.steps : setup.points);
  const std::size_t columns = checkpoints.size();
  std::size_t labels = 0;  // the checkpoints' numbers
  for (int m : checkpoints) labels += digits(m);
  if (markov) {
    const auto rows = static_cast<std::size_t>(setup.experiments);
    // Banner and header, then one row per experiment with a figure and tab per column, then the
    // mean and standard-deviation rows with a figure per column.
    return banner.size() + markov::after_banner.size() +                         //
           std::string_view("Experiment: \t\n").size() + labels + columns * 3 +  // "n", ":\t"
           rows * (2 + 1) + numbering(setup.experiments) +  // "\n\t" number "\t"
           rows * columns * (widest_number + 1) +           // a frequency and a tab
           std::string_view("\n\nMittelwert: \t").size() + columns * (widest_number + 1) +
           std::string_view("\n\nStandartabweichung: \t").size() + columns * (widest_number + 1);
  }
  const auto blocks = static_cast<std::size_t>(setup.simulations);
  if (setup.program == lab::Program::disc_report) {
    return banner.size() + 1 + blocks * std::string_view("\nSimulation: \n").size() +
           numbering(setup.simulations) +
           blocks * (labels + columns * (std::string_view("m =   Sm = \n").size() + widest_number));
  }
  // For disc_table, each checkpoint column repeats the simulations' numbers. Each simulation adds
  // the labels, and each checkpoint adds two tabs, a newline and one figure.
  return columns * numbering(setup.simulations) +
         blocks * (labels + columns * (std::string_view("\t\t\n").size() + widest_number));
}

std::size_t largest_body() {
  // The largest counts that the lab accepts for each program; the tests show 10001 simulations
  // being refused.
  const std::pair<const char*, std::map<std::string, std::string>> most[] = {
      {"markov_exp", {{"experiments", "10000"}, {"steps", "10000"}}},
      {"disc_report", {{"simulations", "10000"}, {"points", "10000"}}},
      {"disc_table", {{"simulations", "10000"}, {"points", "10000"}}},
  };
  std::size_t longest = 0;
  for (const auto& [program, values] : most) {
    ClassSetup setup;
    std::string error;
    // A setup that fails to read adds nothing.
    if (read_class_setup(program, values, setup, error))
      longest = std::max(longest, longest_output(setup.lab));
  }
  // Example: a longest output of 1,000,000 bytes gives a limit of 2,004,096.
  return 2 * longest + 4096;
}

// Both ends are inclusive: 0 and lab::last_second are accepted.
bool is_clock_second(long long second) { return second >= 0 && second <= lab::last_second; }

}  // namespace classroom
