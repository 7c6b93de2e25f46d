// disc_report: the quarter-circle estimate as a readable report.
#include <iostream>

#include "common/banner.h"
#include "common/checkpoints.h"
#include "common/output_status.h"
#include "common/seed.h"
#include "disc/forms.h"

namespace disc {

void runsim(int lower, int upper, int resolution, int points, int simulations) {
  simulate(lower, upper, resolution, points, simulations, program_checkpoints, clock_seed(),
           report_form);
}

}  // namespace disc

int main() {
  // The banner and its empty line go out before runsim writes anything, so they stand above the
  // first simulation.
  std::cout << banner << disc::report_after_banner;
  // Ten simulations of 1000 points, on the grid of thousandths from 0 to 1.
  disc::runsim(0, 1, 1000, 1000, 10);
  // Called last, so every byte runsim wrote is flushed and checked.
  return output_status("disc_report");
}
