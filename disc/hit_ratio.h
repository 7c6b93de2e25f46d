#ifndef DISC_HIT_RATIO_H
#define DISC_HIT_RATIO_H

#include <span>

// The quarter-circle estimate shared by disc_report and disc_table.
namespace disc {

// The squared distance of (x, y) from the origin as it is kept in the table:
// squares and sum in long double, the sum rounded once to a float.
float squared_radius(float x, float y);

// Where a simulation's results go: a program's form of output. `point`,
// when given, is told every point as it is drawn (the lab's trace).
struct OutputSteps {
  void (*simulation_start)(int simulation);  // before the simulation's first draw
  void (*checkpoint_result)(int simulation, int checkpoint, float ratio);
  void (*point)(int simulation, float x, float y, float squared_radius) = nullptr;
};

// Seeds the random source with `seed` and runs `simulations` simulations of
// `points` points, each coordinate drawn by
// gleichverteilte_folge(lower, upper, resolution), x before y. After a
// simulation's points are drawn, the share of hits, points whose squared
// radius is below 1, among the first m points goes to checkpoint_result for
// each checkpoint m up to `points`.
void simulate(int lower, int upper, int resolution, int points, int simulations,
              std::span<const int> checkpoints, unsigned seed, const OutputSteps& steps);

// The driver of a disc program, which each program defines: the simulation
// at the programs' checkpoints, 100 to 1000 points, seeded from the clock,
// written in the program's form.
void runsim(int lower, int upper, int resolution, int points, int simulations);

}  // namespace disc

#endif
