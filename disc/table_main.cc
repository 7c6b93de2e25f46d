// disc_table: the quarter-circle estimate as tab-separated rows.
#include <iostream>

#include "common/output_status.h"
#include "disc/hit_ratio.h"

namespace disc {

void simulation_start(int /*simulation*/) {}

void checkpoint_result(int simulation, int checkpoint, float ratio) {
  std::cout << simulation << "\t" << checkpoint << "\t" << ratio << "\n";
}

}  // namespace disc

int main() {
  disc::runsim(0, 1, 1000, 1000, 10);
  return output_status("disc_table");
}
