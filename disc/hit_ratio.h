#ifndef DISC_HIT_RATIO_H
#define DISC_HIT_RATIO_H

// The quarter-circle estimate shared by disc_report and disc_table.
namespace disc {

// The squared distance of (x, y) from the origin as it is kept in the table:
// squares and sum in long double, the sum rounded once to a float.
float squared_radius(float x, float y);

// Seeds the random source from the clock and runs `simulations` simulations
// of `points` points, each coordinate drawn by
// gleichverteilte_folge(lower, upper, resolution), x before y. After a
// simulation's points are drawn, the share of hits, points whose squared
// radius is below 1, among the first 100, 200, 500 and 1000 points goes to
// checkpoint_result.
void runsim(int lower, int upper, int resolution, int points, int simulations);

// The output steps, defined by each program.
void simulation_start(int simulation);  // before the simulation's first draw
void checkpoint_result(int simulation, int checkpoint, float ratio);

}  // namespace disc

#endif
