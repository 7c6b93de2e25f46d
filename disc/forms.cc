/*
 * Defines the two OutputSteps the disc programs write with. report_form prints a heading for each
 * simulation and a line for each checkpoint. table_form prints nothing at a start and one
 * tab-separated row for each checkpoint.
 */
#include "disc/forms.h"

#include <iostream>

namespace disc {
namespace {

void report_start(int simulation) { std::cout << "\nSimulation: " << simulation << "\n"; }

void report_result(int /*simulation*/, int checkpoint, float ratio) {
  std::cout << "m = " << checkpoint << "  Sm = " << ratio << "\n";
}

void table_start(int /*simulation*/) {}

void table_result(int simulation, int checkpoint, float ratio) {
  std::cout << simulation << "\t" << checkpoint << "\t" << ratio << "\n";
}

}  // namespace

const OutputSteps report_form = {report_start, report_result};
const OutputSteps table_form = {table_start, table_result};

}  // namespace disc
