// Compiled, not run: the two drivers share a name but not a namespace, so a
// disc call short of an argument cannot silently run the Markov experiment.
#include "disc/hit_ratio.h"
#include "markov/experiment.h"

namespace disc {
void call() {
#ifdef SHORT_DISC_CALL
  runsim(0, 1, 1000, 1000);
#else
  runsim(0, 1, 1000, 1000, 10);
#endif
}
}  // namespace disc

namespace markov {
void call() { runsim(0.5F, 1.0F / 3.0F, 0, 8); }
}  // namespace markov
