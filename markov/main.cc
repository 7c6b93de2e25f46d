/*
 * Writes the banner and eight chain experiments from state 0, then reports the output status.
 */
#include <iostream>

#include "common/banner.h"
#include "common/output_status.h"
#include "markov/experiment.h"

int main() {
  std::cout << banner << markov::after_banner;
  markov::runsim(0.5F, 1.0F / 3.0F, 0, 8);
  return output_status("markov_exp");
}
