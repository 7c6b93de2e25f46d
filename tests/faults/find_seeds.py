#!/usr/bin/env python3
"""Finds clock values whose output tells a faulty program from a correct one.

A random seed seldom lands where a rounding fault shows in six digits. For
each seed in a range, this computes the model's output and that of model
variants with a known fault, and prints which faults the seed exposes. The
end-to-end tests run seeds chosen from this list.

    find_seeds.py [--generator NAME] PROGRAM FIRST COUNT [WORD ...]
        PROGRAM: markov_exp, disc_report or disc_table; with WORDs, only the
        variants whose names contain one of them; NAME: the C library's
        generator, glibc (the default), msvcrt or musl (see model.py)

Besides the faults, it lists where another long double format would print
other bytes than x87's 64 bits: a 53-bit one (armhf), IBM double-double
(ppc64el) or an IEEE quad (arm64, s390x). Those builds are compared with
the model at their own format; a seed listed here would make them print
other bytes than x86 in the same second.
"""

import argparse
import contextlib
import sys
from functools import partial
from pathlib import Path

import faults

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "model"))
import model  # noqa: E402

DOUBLE = partial(model.round_to, bits=model.DOUBLE)

# Not faults: the long double formats of other targets, by significand bits.
LONG_DOUBLES = {
    "format: long double of 53 bits (armhf)": dict(long_double=53),
    "format: IBM double-double (ppc64el)": dict(long_double=model.DOUBLE_DOUBLE),
    "format: IEEE quad (arm64, s390x)": dict(long_double=113),
}

# The rounding faults of faults.py, as the model rounds them: each of their
# rounding names stands for one of the model's roundings.
ROUNDINGS = {"flt": model.flt, "ext": model.ext, "DOUBLE": DOUBLE, "FLOAT": model.FLOAT}


def variants(part):
    return {fault.name.split(": ", 1)[1]: {name: ROUNDINGS[rounding]
                                            for name, rounding in fault.model.items()}
            for fault in faults.ROUNDING if fault.name.startswith(part)}


MARKOV_FAULTS = {**variants("markov"), **LONG_DOUBLES}


@contextlib.contextmanager
def long_double(arithmetic):
    """Rounds as the variant's long double does, if it names one; yields
    whether it does."""
    digits = arithmetic.pop("long_double", model.EXTENDED)
    saved = model.EXTENDED
    model.use_long_double(digits)
    try:
        yield digits != saved
    finally:
        model.use_long_double(saved)


def markov_exposures(seed, faults):
    rows = model.markov_rows(seed)
    shown = lambda rows, summary: ([model.fmt(f) for row in rows for f in row] +
                                   [model.fmt(v) for part in summary for v in part])
    correct = shown(rows, model.markov_summary(rows))
    exposed = []
    for fault in faults:
        arithmetic = dict(MARKOV_FAULTS[fault])
        with long_double(arithmetic) as other_format:
            frequency = arithmetic.pop("frequency", None)
            faulty_rows = rows
            if frequency or other_format:  # the rows round otherwise too
                faulty_rows = model.markov_rows(seed, frequency=frequency or model.flt)
            if shown(faulty_rows, model.markov_summary(faulty_rows, **arithmetic)) != correct:
                exposed.append(fault)
    return exposed


DISC_FAULTS = {**variants("disc"), **LONG_DOUBLES}


def disc_exposures(seed, faults):
    # The faults change only grid points that lie on the circle; skip seeds
    # that draw none of them.
    model.seed(seed)
    ks = [model.draw() % 1000 + 1 for _ in range(20000)]
    on_circle = sorted({(x, y) for x, y in zip(ks[::2], ks[1::2]) if x * x + y * y == 1000000})
    if not on_circle:
        return []
    correct = list(model.disc_ratios(seed))
    exposed = ["draws " + " ".join("(0.%03d, 0.%03d)" % point for point in on_circle)]
    for fault in faults:
        arithmetic = dict(DISC_FAULTS[fault])
        with long_double(arithmetic):
            if list(model.disc_ratios(seed, **arithmetic)) != correct:
                exposed.append(fault)
    return exposed


FINDERS = {"markov_exp": (markov_exposures, MARKOV_FAULTS),
           "disc_report": (disc_exposures, DISC_FAULTS),
           "disc_table": (disc_exposures, DISC_FAULTS)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--generator", choices=model.GENERATORS, default="glibc")
    parser.add_argument("program", choices=sorted(FINDERS))
    parser.add_argument("first", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("words", nargs="*", metavar="WORD")
    arguments = parser.parse_args()
    model.GENERATOR = arguments.generator
    finder, known = FINDERS[arguments.program]
    faults = [fault for fault in known
              if not arguments.words or any(word in fault for word in arguments.words)]
    if not faults:
        parser.error(f"no variant is named by {' or '.join(arguments.words)}")
    for seed in range(arguments.first, arguments.first + arguments.count):
        exposed = finder(seed, faults)
        if exposed:
            print(seed, "; ".join(exposed), flush=True)


if __name__ == "__main__":
    main()
