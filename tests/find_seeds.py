#!/usr/bin/env python3
"""Finds clock values whose output tells a faulty program from a correct one.

A random seed seldom lands where a rounding fault shows in six digits. For
each seed in a range, this computes the model's output and that of model
variants with a known fault, and prints which faults the seed exposes. The
end-to-end tests run seeds chosen from this list.

    find_seeds.py PROGRAM FIRST COUNT    PROGRAM: markov_exp, disc_report or disc_table
"""

import sys
from functools import partial
import model

QUAD = partial(model.round_to, bits=113)
DOUBLE = partial(model.round_to, bits=model.DOUBLE)

# Each fault: how the frequencies are stored, and how the summaries round.
MARKOV_FAULTS = {
    "arithmetic in float": dict(op=model.flt),
    "running sums not rounded to float": dict(sum_store=model.ext, squares_store=model.ext),
    "column sum not rounded to float": dict(sum_store=model.ext),
    "sum of squared deviations not rounded to float": dict(squares_store=model.ext),
    "frequencies kept in long double": dict(frequency=model.ext),
    "mean kept in long double": dict(mean_store=model.ext),
    "variance kept in double": dict(variance_store=DOUBLE),
    "variance kept in long double": dict(variance_store=model.ext),
    "square root taken in float": dict(root=model.FLOAT),
    # No fault: the rounding of a long double that is an IEEE quad (arm64).
    "intermediates with a 113-bit significand": dict(op=QUAD),
}


def markov_exposures(seed):
    rows = model.markov_rows(seed)
    shown = lambda rows, summary: ([model.fmt(f) for row in rows for f in row] +
                                   [model.fmt(v) for part in summary for v in part])
    correct = shown(rows, model.markov_summary(rows))
    exposed = []
    for fault, arithmetic in MARKOV_FAULTS.items():
        arithmetic = dict(arithmetic)
        faulty_rows = rows
        if "frequency" in arithmetic:
            faulty_rows = model.markov_rows(seed, frequency=arithmetic.pop("frequency"))
        if shown(faulty_rows, model.markov_summary(faulty_rows, **arithmetic)) != correct:
            exposed.append(fault)
    return exposed


DISC_FAULTS = {
    "squares and sum in float": dict(op=model.flt),
    "squared radius tested before it is stored as a float": dict(stored=model.ext),
    "squared radius stored as a double": dict(stored=DOUBLE),
    "coordinates kept in double": dict(coordinate=DOUBLE),
    "coordinates kept in long double": dict(coordinate=model.ext),
    # No fault: the rounding of a long double that is an IEEE quad (arm64).
    "intermediates with a 113-bit significand": dict(op=QUAD),
}


def disc_exposures(seed):
    # The faults change only grid points that lie on the circle; skip seeds
    # that draw none of them.
    model.seed(seed)
    ks = [model.draw() % 1000 + 1 for _ in range(20000)]
    on_circle = sorted({(x, y) for x, y in zip(ks[::2], ks[1::2]) if x * x + y * y == 1000000})
    if not on_circle:
        return []
    correct = list(model.disc_ratios(seed))
    return ["draws " + " ".join("(0.%03d, 0.%03d)" % point for point in on_circle)] + [
        fault for fault, arithmetic in DISC_FAULTS.items()
        if list(model.disc_ratios(seed, **arithmetic)) != correct]


FINDERS = {"markov_exp": markov_exposures, "disc_report": disc_exposures,
           "disc_table": disc_exposures}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in FINDERS:
        sys.exit(__doc__)
    program, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    for seed in range(first, first + count):
        exposed = FINDERS[program](seed)
        if exposed:
            print(seed, "; ".join(exposed), flush=True)


if __name__ == "__main__":
    main()
