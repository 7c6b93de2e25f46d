#!/usr/bin/env python3
"""Finds clock values whose output tells a faulty program from a correct one.

A random seed seldom lands where a rounding fault shows in six digits. For
each seed in a range, this computes the model's output and that of model
variants with a known fault, and prints which faults the seed exposes. The
end-to-end tests run seeds chosen from this list.

    find_seeds.py PROGRAM FIRST COUNT
"""

import sys
import model

MARKOV_FAULTS = {
    "arithmetic in float": dict(op=model.flt),
    "running sums not rounded to float": dict(store=model.ext),
}


def markov_exposures(seed):
    rows = model.markov_rows(seed)
    correct = model.markov_summary(rows)
    shown = lambda summary: [model.fmt(v) for part in summary for v in part]
    return [fault for fault, arithmetic in MARKOV_FAULTS.items()
            if shown(model.markov_summary(rows, **arithmetic)) != shown(correct)]


FINDERS = {"markov_exp": markov_exposures}


def main():
    program, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    for seed in range(first, first + count):
        exposed = FINDERS[program](seed)
        if exposed:
            print(seed, "; ".join(exposed), flush=True)


if __name__ == "__main__":
    main()
