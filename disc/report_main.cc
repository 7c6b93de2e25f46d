// disc_report: the quarter-circle estimate as a readable report.
#include <iostream>

#include "common/banner.h"
#include "common/output_status.h"
#include "disc/hit_ratio.h"

namespace disc {

void simulation_start(int simulation) { std::cout << "\nSimulation: " << simulation << "\n"; }

void checkpoint_result(int /*simulation*/, int checkpoint, float ratio) {
  std::cout << "m = " << checkpoint << "  Sm = " << ratio << "\n";
}

}  // namespace disc

int main() {
  std::cout << banner << "\n";
  disc::runsim(0, 1, 1000, 1000, 10);
  return output_status("disc_report");
}
