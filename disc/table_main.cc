// disc_table: the quarter-circle estimate as tab-separated rows.
#include "common/checkpoints.h"
#include "common/output_status.h"
#include "common/seed.h"
#include "disc/forms.h"

namespace disc {

void runsim(int lower, int upper, int resolution, int points, int simulations) {
  simulate(lower, upper, resolution, points, simulations, program_checkpoints, clock_seed(),
           table_form);
}

}  // namespace disc

int main() {
  // Same parameters as disc_report but no banner: the first row is the first output.
  disc::runsim(0, 1, 1000, 1000, 10);
  // The status tells whether every row reached standard output.
  return output_status("disc_table");
}
