/*
 * Collects checkpoint(i) while it stays within last, keeping the list only when it ends exactly
 * there.
 */
#include "common/checkpoints.h"

std::vector<int> checkpoints_up_to(int last) {
  std::vector<int> series;
  for (int i = 0; checkpoint(i) <= last; ++i) series.push_back(checkpoint(i));
  // last 300 collects 100 and 200, which ends below 300, so it is cleared.
  if (series.empty() || series.back() != last) series.clear();
  return series;
}
