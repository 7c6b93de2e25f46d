/*
 * Checks runsim's report by capturing std::cout in a string for one call and comparing it with
 * what is expected. Chains whose probabilities are 0 or 1 fix every frequency exactly, and a
 * random chain fixes only the layout. The number of draws and the empty summaries of too few
 * experiments are checked separately.
 */
#include "markov/experiment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/clock_seeded.h"

using markov::runsim;

namespace {

// Everything runsim writes to std::cout, captured in-process.
std::string run_captured(float p01, float p10, int start_state, int experiments) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  // Restore is declared after captured, so it is destroyed first: std::cout gets its own buffer
  // back before the string stream dies, even if runsim throws.
  struct Restore {
    std::streambuf* buffer;
    ~Restore() { std::cout.rdbuf(buffer); }
  } restore{original};
  runsim(p01, p10, start_state, experiments);
  return captured.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string header = "Experiment: \tn100:\tn200:\tn500:\tn1000:\t\n";

// "\t<e>\t", the start of experiment e's row.
std::string row_start(int e) {
  std::string start = "\t";
  start += std::to_string(e);
  start += "\t";
  return start;
}

// Chains that never or always switch make every frequency known; the start
// state is not counted, so the alternating chain is in state 0 after exactly
// half of the steps. Two experiments, the fewest with a deviation, have one.
TEST(Runsim, WritesFrequenciesMeansAndDeviationsOfKnownChains) {
  struct Case {
    float p01, p10;
    int start_state, experiments;
    std::string row_values, mean_values;
  };
  const Case cases[] = {
      {0.0F, 0.0F, 0, 3, "1\t1\t1\t1\t", "1\t1\t1\t1\t"},
      {0.0F, 0.0F, 1, 3, "0\t0\t0\t0\t", "0\t0\t0\t0\t"},
      {1.0F, 1.0F, 0, 3, "0.5\t0.5\t0.5\t0.5\t", "0.5\t0.5\t0.5\t0.5\t"},
      {1.0F, 1.0F, 1, 2, "0.5\t0.5\t0.5\t0.5\t", "0.5\t0.5\t0.5\t0.5\t"},
  };
  for (const Case& c : cases) {
    // The header ends its own line, and each row starts with a newline, so the last row is
    // followed only by the summary's two newlines.
    std::string expected = header + "\n";
    for (int e = 1; e <= c.experiments; ++e)
      expected += row_start(e) + c.row_values + (e < c.experiments ? "\n" : "");
    // Every experiment has the same frequencies, so each deviation is 0.
    expected += "\n\nMittelwert: \t" + c.mean_values + "\n\nStandartabweichung: \t0\t0\t0\t0\t";
    EXPECT_EQ(run_captured(c.p01, c.p10, c.start_state, c.experiments), expected)
        << "p01 " << c.p01 << ", p10 " << c.p10 << ", start " << c.start_state << ", "
        << c.experiments << " experiments";
  }
}

TEST(Runsim, WritesTheReportLayoutWithAnUnterminatedLastLine) {
  const std::string out = run_captured(0.5F, 1.0F / 3.0F, 0, 8);
  const std::vector<std::string> lines = lines_of(out);
  // Header, blank, eight rows, blank, means, blank, deviations: 14 lines.
  ASSERT_EQ(lines.size(), 14U);
  EXPECT_EQ(lines[0] + "\n", header);
  EXPECT_EQ(lines[1], "");
  for (int e = 1; e <= 8; ++e) {
    const std::string& row = lines[static_cast<std::size_t>(e) + 1];
    EXPECT_EQ(row.rfind(row_start(e), 0), 0U) << row;
    // Two tabs around the experiment's number and one after each of the four frequencies make 6.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 6) << row;
  }
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11].rfind("Mittelwert: \t", 0), 0U);
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13].rfind("Standartabweichung: \t", 0), 0U);
  // getline hides whether the text ends in a newline; the report's last line ends with a tab
  // instead.
  EXPECT_EQ(out.back(), '\t');
}

TEST(Runsim, SeedsFromTheClockAndTakesAThousandDrawsPerExperiment) {
  // One draw per step and 1000 steps to the last checkpoint: three experiments take 3000 draws,
  // and zero experiments take none.
  EXPECT_TRUE(takes_draws([] { run_captured(0.5F, 1.0F / 3.0F, 0, 3); }, 3000));
  EXPECT_TRUE(takes_draws([] { run_captured(0.5F, 1.0F / 3.0F, 0, 0); }, 0));
}

TEST(Runsim, LeavesSummariesEmptyWithoutEnoughExperiments) {
  // One experiment fills the mean line but leaves the deviation line empty; zero or negative
  // counts write no rows at all.
  EXPECT_EQ(run_captured(0.0F, 0.0F, 0, 1),
            header + "\n\t1\t1\t1\t1\t1\t\n\nMittelwert: \t1\t1\t1\t1\t\n\nStandartabweichung: \t");
  for (int experiments : {0, -3})
    EXPECT_EQ(run_captured(0.5F, 0.5F, 0, experiments),
              header + "\n\nMittelwert: \t\n\nStandartabweichung: \t")
        << experiments;
}

}  // namespace
