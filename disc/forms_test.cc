#include "disc/forms.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

// What a form writes for a simulation's start and two of its results.
std::string written(const disc::OutputSteps& form) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  form.simulation_start(2);
  form.checkpoint_result(2, 100, 0.79F);
  form.checkpoint_result(2, 1000, 1.0F);
  std::cout.rdbuf(original);
  return captured.str();
}

TEST(Forms, WriteTheReportAndTheTable) {
  EXPECT_EQ(written(disc::report_form), "\nSimulation: 2\nm = 100  Sm = 0.79\nm = 1000  Sm = 1\n");
  EXPECT_EQ(written(disc::table_form), "2\t100\t0.79\n2\t1000\t1\n");
}

}  // namespace
