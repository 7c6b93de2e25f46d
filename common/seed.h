#ifndef COMMON_SEED_H
#define COMMON_SEED_H

#include <ctime>

// The seed of a run that starts in `second` of the calendar clock: srand
// takes an unsigned int, so a second and the one 2^32 later seed alike.
inline unsigned seed_of(std::time_t second) { return static_cast<unsigned>(second); }

// The seed of a run that starts now.
inline unsigned clock_seed() { return seed_of(std::time(nullptr)); }

#endif
