#ifndef TESTS_SUPPORT_CLOCK_SEEDED_H
#define TESTS_SUPPORT_CLOCK_SEEDED_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Succeeds when `run`, which seeds rand() from time(nullptr), leaves the
// random source exactly `draws` draws past that seed. Retries when the
// clock's second changes during the run.
template <class Run>
::testing::AssertionResult takes_draws(Run run, int draws) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    run();
    const int next = std::rand();
    if (std::time(nullptr) != before) continue;

    std::srand(static_cast<unsigned>(before));
    for (int i = 0; i < draws; ++i) std::rand();
    if (std::rand() == next) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run did not take " << draws << " draws";
  }
  return ::testing::AssertionFailure() << "the clock kept changing its second";
}

#endif
