#ifndef COMMON_GRID_SAMPLER_H
#define COMMON_GRID_SAMPLER_H

// The one source of random values: each call takes exactly one rand() and
// maps it onto the grid 1/resolution, 2/resolution, ..., upper (for
// lower == 0). The result is long double and never narrowed here; callers
// decide whether to store it as a float.
long double gleichverteilte_folge(int lower, int upper, int resolution);

// The mapping itself, for a given draw: what gleichverteilte_folge returns
// when rand() yields `draw`.
long double grid_value(int draw, int lower, int upper, int resolution);

#endif
