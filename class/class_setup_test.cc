/*
 * Tests the setup rules and output bound against the lab itself. Accepted and refused parameter
 * sets check that read_class_setup keeps the lab's ranges. The output test runs the lab program
 * through popen with a fixed --second and widens every printed figure to 11 characters with
 * `widest`. It then requires longest_output to equal that widened length exactly and to exceed the
 * real output. The remaining tests tie largest_body to the wire table's limit and check the
 * clock-second bounds.
 */
#include "class/class_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "class/test_paths.h"

namespace classroom {
namespace {

TEST(ClassSetup, TakesThePagesParametersInTheLabsRanges) {
  const std::pair<std::string, std::map<std::string, std::string>> taken[] = {
      {"markov_exp", {}},
      {"markov_exp",
       {{"p01", "0.3"},
        {"p10", ".25"},
        {"start_state", "1"},
        {"experiments", "20"},
        {"steps", "5000"}}},
      {"disc_report", {{"resolution", "10"}, {"points", "200"}, {"simulations", "3"}}},
      {"disc_table", {{"points", "10000"}, {"simulations", "10000"}}},
  };
  for (const auto& [program, values] : taken) {
    ClassSetup setup;
    std::string error;
    EXPECT_TRUE(read_class_setup(program, values, setup, error)) << program << ": " << error;
    // The values stay as given, so ".25" stays ".25" rather than becoming a parsed number.
    EXPECT_EQ(setup.values, values);
  }
  ClassSetup setup;
  std::string error;
  ASSERT_TRUE(read_class_setup("markov_exp", {{"experiments", "20"}}, setup, error));
  EXPECT_EQ(setup.lab.experiments, 20);
  // A parameter left out keeps the lab's default, which is 1000 steps here.
  EXPECT_EQ(setup.lab.steps, 1000);

  // This list covers unknown programs, the help option given as the program, and names the form
  // lacks ("second", "runs"). It also covers parameters of the other program ("resolution" for
  // markov_exp, "p01" for disc_table) and values that are empty or outside the lab's ranges.
  const std::pair<std::string, std::map<std::string, std::string>> refused[] = {
      {"markov", {}},
      {"", {}},
      {"--help", {}},
      {"markov_exp", {{"second", "5"}}},
      {"markov_exp", {{"runs", "5"}}},
      {"markov_exp", {{"resolution", "10"}}},
      {"disc_table", {{"p01", "0.5"}}},
      {"markov_exp", {{"p01", "1.5"}}},
      {"markov_exp", {{"p01", ""}}},
      {"markov_exp", {{"steps", "300"}}},
      {"markov_exp", {{"experiments", "1"}}},
      {"disc_table", {{"simulations", "10001"}}},
      {"disc_table", {{"resolution", "1"}}},
  };
  for (const auto& [program, values] : refused) {
    EXPECT_FALSE(read_class_setup(program, values, setup, error)) << program;
    EXPECT_FALSE(error.empty());
  }
}

// Arguments are joined with spaces and are not quoted, so each must be a single shell word. A
// non-zero exit status fails the test, but the output read so far is still returned.
std::string lab_output(const std::vector<std::string>& arguments) {
  std::string command = lab_program;
  for (const std::string& argument : arguments) command += " " + argument;
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0, at end of stream or on an error.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// The output with every printed figure (a frequency, share, mean or
// standard deviation) widened to 11 characters, the widest a float from 0
// to 1 prints in six significant digits: what the bound must equal.
std::string widest(const std::string& program, const std::string& output) {
  std::istringstream lines(output);
  std::string line, wide;
  const std::string x(11, 'x');
  while (std::getline(lines, line)) {
    // Example: "m = 100   Sm = 0.43" keeps everything through "Sm = " and then appends 11 x's.
    if (program == "disc_report" && line.rfind("m = ", 0) == 0) {
      line = line.substr(0, line.find("Sm = ") + 5) + x;
    } else if (program == "disc_table") {
      // In disc_table lines the figure is everything after the last tab.
      line = line.substr(0, line.rfind('\t') + 1) + x;
    } else if (program == "markov_exp") {
      // "\t1\t0.43\t...\t", "Mittelwert: \t0.4\t...\t": figures after the label.
      const bool figures = line.rfind("\t", 0) == 0 || line.rfind("Mittelwert", 0) == 0 ||
                           line.rfind("Standartabweichung", 0) == 0;
      if (figures) {
        // For "\t1\t0.43\t" the search from index 1 finds the tab after the experiment number, so
        // that number is kept. For "Mittelwert: \t0.4\t" it finds the tab after the label.
        const std::size_t first = line.find('\t', 1) + 1;
        std::string widened = line.substr(0, first);
        // Each figure, up to its tab, becomes 11 x's and a tab. These lines end in a tab, so the
        // step after the last figure lands on the line's end and stops the loop.
        for (std::size_t at = first; at < line.size(); at = line.find('\t', at) + 1)
          widened += x + "\t";
        line = widened;
      }
    }
    wide += line + "\n";
  }
  // getline drops the final newline and every line gets one back, so an output that did not end in
  // a newline loses the extra one and the sizes stay comparable.
  if (!output.empty() && output.back() != '\n') wide.pop_back();
  return wide;
}

TEST(ClassSetup, TheLongestOutputIsARunsWithEveryFigureAtItsWidest) {
  const std::pair<std::string, std::map<std::string, std::string>> setups[] = {
      {"markov_exp", {}},
      {"markov_exp", {{"experiments", "12"}, {"steps", "10000"}, {"p01", "0.01"}}},
      {"disc_report", {}},
      {"disc_report", {{"resolution", "7"}, {"points", "100"}, {"simulations", "11"}}},
      {"disc_table", {}},
      {"disc_table", {{"points", "2000"}, {"simulations", "103"}}},
  };
  for (const auto& [program, values] : setups) {
    ClassSetup setup;
    std::string error;
    ASSERT_TRUE(read_class_setup(program, values, setup, error)) << error;
    // A fixed second makes every run of the lab print the same output.
    std::vector<std::string> arguments = {program, "--second", "1765000015"};
    for (const auto& [name, text] : values) {
      std::string option = "--" + name;
      for (char& c : option) c = c == '_' ? '-' : c;
      arguments.insert(arguments.end(), {option, text});
    }
    const std::string output = lab_output(arguments);
    // The bound must equal the widened output exactly, and the real output must be strictly
    // shorter, so at least one figure printed narrower than 11 characters.
    EXPECT_EQ(longest_output(setup.lab), widest(program, output).size()) << program;
    EXPECT_LT(output.size(), longest_output(setup.lab));
  }
}

TEST(ClassSetup, TheWireTableNamesTheLargestBody) {
  std::ifstream in(wire_table);
  const auto wire = nlohmann::json::parse(in);
  // The wire table's body_bytes must carry the same number that largest_body computes.
  EXPECT_EQ(wire["limits"]["body_bytes"].get<std::size_t>(), largest_body());
}

TEST(ClassSetup, SecondsOfTheProgramsClock) {
  // The accepted range runs from 0 through 18446744073; one past either end is refused.
  EXPECT_TRUE(is_clock_second(0));
  EXPECT_TRUE(is_clock_second(18446744073));
  EXPECT_FALSE(is_clock_second(-1));
  EXPECT_FALSE(is_clock_second(18446744074));
}

}  // namespace
}  // namespace classroom
