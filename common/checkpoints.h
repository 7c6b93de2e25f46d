#ifndef COMMON_CHECKPOINTS_H
#define COMMON_CHECKPOINTS_H

#include <array>
#include <vector>

// The step or point counts at which the experiments report: 100, 200, 500,
// 1000, 2000, 5000, ..., the 1-2-5 series from 100.
constexpr int checkpoint(int index) {
  int decade = 100;
  for (int i = 3; i <= index; i += 3) decade *= 10;
  return decade * (index % 3 == 0 ? 1 : index % 3 == 1 ? 2 : 5);
}

// The programs report at the first four, up to 1000.
inline constexpr std::array<int, 4> program_checkpoints = {checkpoint(0), checkpoint(1),
                                                           checkpoint(2), checkpoint(3)};

// The series from 100 up to `last`; empty when `last` is none of it.
std::vector<int> checkpoints_up_to(int last);

#endif
