#!/usr/bin/env python3
"""Reference model of the three programs, for the end-to-end tests.

It shares no code with the programs. Every value is an exact rational
(fractions.Fraction) rounded explicitly where the programs round: each
operation to the significand of long double (EXTENDED bits: 64 for x87
extended, 113 where long double is an IEEE quad, 53 where it is double, 106
for IBM double-double, see use_long_double), each stored float to 24
bits, the standard deviation to a 53-bit double. Draws come from the C
library's rand() through ctypes, so a seed gives the programs' draws, or
from the generators of the Windows C runtime and of WebAssembly's C
library, modelled here. Results are kept under build/model-cache.

    model.py [--generator NAME] [--long-double DIGITS] PROGRAM SEED [LAB OPTION ...]
        writes what PROGRAM prints when seeded with SEED, or what gridmc-lab
        prints for it with the options given (--help: the options)
"""

import argparse
import contextlib
import ctypes
import ctypes.util
import functools
import hashlib
import json
import os
import sys
from fractions import Fraction
from math import isqrt
from pathlib import Path

libc = ctypes.CDLL(ctypes.util.find_library("c"))

EXTENDED, DOUBLE, FLOAT = 64, 53, 24


def checkpoints_up_to(last):
    """100, 200, 500, 1000, 2000, ... up to last, which is one of them."""
    series, decade = [], 100
    while not series or series[-1] < last:
        series += [decade, 2 * decade, 5 * decade]
        decade *= 10
    return tuple(series[:series.index(last) + 1])


CHECKPOINTS = checkpoints_up_to(1000)
# The programs' constants, which gridmc-lab's options change: the thresholds
# as written (each rounded to a float), the chain's start, the experiments
# and their steps; the grid's steps per unit, the points and simulations.
MARKOV = {"p01": "0.5", "p10": "1/3", "start_state": 0, "experiments": 8, "steps": 1000}
DISC = {"resolution": 1000, "points": 1000, "simulations": 10}
BANNER = "Tobias W\u00f6hrle\t\t0245817\nTheresa P\u00f6llauer\t0246952\n"


def round_to(x, bits):
    """x rounded to the nearest number with a `bits`-bit significand, ties to even."""
    x = Fraction(x)
    if x == 0:
        return x
    n, d = abs(x.numerator), x.denominator
    exponent = n.bit_length() - d.bit_length()  # 2^exponent <= |x| < 2^(exponent + 2)
    if (n << max(-exponent, 0)) < (d << max(exponent, 0)):
        exponent -= 1
    # |x| / unit, unit the weight of the last significand bit, as a quotient
    # and a remainder of whole numbers.
    shift = bits - 1 - exponent
    quotient, remainder = divmod(n << max(shift, 0), d << max(-shift, 0))
    tail = 2 * remainder - (d << max(-shift, 0))  # its sign: beyond, at, below a half
    if tail > 0 or (tail == 0 and quotient % 2 == 1):
        quotient += 1
    if x < 0:
        quotient = -quotient
    return Fraction(quotient, 1 << shift) if shift >= 0 else Fraction(quotient << -shift)


def sqrt_to(x, bits):
    """The square root of the dyadic rational x >= 0, rounded like round_to."""
    if x == 0:
        return Fraction(0)
    scale = 2 * (bits + 4) + 2 * x.denominator.bit_length()  # even, and enough guard bits
    n = x * 2**scale
    assert n.denominator == 1
    root = isqrt(n.numerator)
    exact = root * root == n.numerator
    # root + (0 if exact else a fraction in (0, 1)) is sqrt(n); round it to `bits`.
    extra = root.bit_length() - bits
    kept, dropped = root >> extra, root & ((1 << extra) - 1)
    half = 1 << (extra - 1)
    if dropped > half or (dropped == half and (not exact or kept % 2 == 1)):
        kept += 1
    return Fraction(kept) * Fraction(2) ** (extra - scale // 2)


# IBM double-double (ppc64el's long double, 106 bits) is a pair of doubles
# whose operations are not rounded as one number: the model takes each as
# rounded to 106 bits, exact for every sum and product the programs form and
# within 2^-104 of every quotient, which no printed byte can tell (see
# long_double_test.py). Narrowed to float, a pair gives its high double
# rounded to float: the value is rounded to 53 bits first.
DOUBLE_DOUBLE = 106
NARROW_VIA_DOUBLE = False


def use_long_double(digits):
    """Rounds as a long double with `digits` significand bits does."""
    global EXTENDED, NARROW_VIA_DOUBLE
    EXTENDED, NARROW_VIA_DOUBLE = digits, digits == DOUBLE_DOUBLE


def ext(x):
    return round_to(x, EXTENDED)


def flt(x):
    if NARROW_VIA_DOUBLE:
        x = round_to(x, DOUBLE)
    return round_to(x, FLOAT)


def fmt(x):
    """What the output stream writes for a float or double value."""
    return "%.6g" % float(x)


# The random source, which the programs seed with the clock cut to an
# unsigned 32-bit int: "glibc", the C library's rand() through ctypes, or one
# written from its description:
# - "msvcrt", the Windows C runtime's: its state is the seed; each call sets
#   state = state * 214013 + 2531011 (mod 2^32) and returns bits 16 to 30 of
#   the new state, so RAND_MAX is 32767.
# - "musl", wasi-libc's, for WebAssembly: srand(s) sets a 64-bit state to
#   s - 1, computed in 32-bit unsigned arithmetic; each call sets state =
#   state * 6364136223846793005 + 1 (mod 2^64) and returns state >> 33, so
#   RAND_MAX is 2^31 - 1.
GENERATORS = ("glibc", "msvcrt", "musl")
GENERATOR = "glibc"
state = 0


def seed(value):
    global state
    value %= 2**32  # srand takes an unsigned int
    if GENERATOR == "msvcrt":
        state = value
    elif GENERATOR == "musl":
        state = (value - 1) % 2**32
    else:
        libc.srand(ctypes.c_uint(value))


def draw():
    global state
    if GENERATOR == "msvcrt":
        state = (state * 214013 + 2531011) % 2**32
        return state >> 16 & 0x7FFF
    if GENERATOR == "musl":
        state = (state * 6364136223846793005 + 1) % 2**64
        return state >> 33
    return libc.rand()


def grid_value(resolution):
    """One sampler call on the grid 1/resolution, ..., 1."""
    return grid_point(draw() % resolution + 1, resolution, EXTENDED)


@functools.lru_cache(maxsize=None)
def grid_point(k, resolution, bits):
    return round_to(Fraction(k, resolution), bits)


def markov_rows(seed_value, frequency=flt, p01="0.5", p10="1/3", start_state=0, experiments=8,
                steps=1000):
    """The frequencies of state 0 at the checkpoints, one row per experiment,
    each stored by `frequency` (a float in the programs)."""
    p01, p10 = flt(Fraction(p01)), flt(Fraction(p10))
    checkpoints = checkpoints_up_to(steps)
    seed(seed_value)
    rows = []
    for _ in range(experiments):
        state, zeros, row = start_state, 0, []
        for t in range(1, steps + 1):
            u = grid_value(100)
            if state == 0:
                state = 1 if p01 >= u else 0
            else:
                state = 0 if p10 >= u else 1
            zeros += state == 0
            if t in checkpoints:
                row.append(frequency(ext(Fraction(zeros, t))))
        rows.append(row)
    return rows


def markov_summary(rows, op=ext, sum_store=flt, mean_store=flt, squares_store=flt,
                   variance_store=flt, root=DOUBLE):
    """Means and standard deviations per checkpoint. op rounds every
    operation; each *_store rounds a quantity that the programs store as a
    float (the column sum and the sum of squared deviations after every
    addition, the mean, the variance), and the square root is taken with
    `root` bits. The finder of test seeds swaps them for the roundings of
    faulty programs."""
    means, deviations = [], []
    for column in range(len(rows[0])):
        total = Fraction(0)
        for row in rows:
            total = sum_store(op(total + row[column]))
        means.append(mean_store(op(op(Fraction(1, len(rows))) * total)))
        squares = Fraction(0)
        for row in rows:
            deviation = op(row[column] - means[-1])
            squares = squares_store(op(squares + op(deviation * deviation)))
        variance = variance_store(op(op(Fraction(1, len(rows) - 1)) * squares))
        deviations.append(sqrt_to(variance, root))
    return means, deviations


def markov_exp(seed_value, **parameters):
    rows = markov_rows(seed_value, **parameters)
    means, deviations = markov_summary(rows)
    out = [BANNER, "\n\n", "Experiment: \t"]
    out += ["n%d:\t" % c for c in checkpoints_up_to(dict(MARKOV, **parameters)["steps"])]
    out.append("\n")
    for number, row in enumerate(rows, 1):
        out.append("\n\t%d\t" % number + "".join(fmt(f) + "\t" for f in row))
    out.append("\n\nMittelwert: \t" + "".join(fmt(m) + "\t" for m in means))
    out.append("\n\nStandartabweichung: \t" + "".join(fmt(d) + "\t" for d in deviations))
    return "".join(out)


def disc_ratios(seed_value, coordinate=flt, op=ext, stored=flt, resolution=1000, points=1000,
                simulations=10):
    """(simulation, checkpoint, ratio) for each simulation and checkpoint.
    coordinate rounds a drawn coordinate, op each operation of the squared
    radius, stored the squared radius kept for the hit test."""
    seed(seed_value)
    for simulation in range(1, simulations + 1):
        hits = [is_hit(draw() % resolution + 1, draw() % resolution + 1, resolution, coordinate,
                       op, stored) for _ in range(points)]  # x before y
        for m in checkpoints_up_to(points):
            yield simulation, m, flt(ext(Fraction(sum(hits[:m]), m)))


def is_hit(i, j, resolution, coordinate, op, stored):
    """Whether the point (i/resolution, j/resolution) is a hit: its stored
    squared radius below 1. Each rounding on the way, of a coordinate, a
    square, the sum or the stored value, in any of the ways of rounding here,
    moves it by less than 2^-22 of itself, so that all of them together move
    it by less than 2^-20: a point further than that from the circle is
    classified by whole numbers, and only the others by their roundings."""
    away = i * i + j * j - resolution * resolution
    if abs(away) * 2**20 > resolution * resolution:
        return away < 0
    return is_rounded_hit(i, j, resolution, coordinate, op, stored, EXTENDED, NARROW_VIA_DOUBLE)


@functools.lru_cache(maxsize=None)
def is_rounded_hit(i, j, resolution, coordinate, op, stored, *long_double):
    """is_hit for a point near the circle, rounded step by step; a point
    recurs in many runs, so each is classified once for each way of rounding
    (the long double format among them)."""
    x = coordinate(grid_point(i, resolution, EXTENDED))
    y = coordinate(grid_point(j, resolution, EXTENDED))
    return stored(op(op(x * x) + op(y * y))) < 1


def kept_on_disk(compute):
    """compute(seed_value), kept in CACHE under a name drawn from this
    file's text, the long double format, the generator, compute's name and
    the seed: the model is slow, and the builds ask it for the same seeds.
    A cache that cannot be read or written is no cache."""
    @functools.wraps(compute)
    def kept(seed_value, **parameters):
        key = (f"{SOURCE_DIGEST} {EXTENDED} {NARROW_VIA_DOUBLE} {GENERATOR} {compute.__name__} "
               f"{seed_value} {sorted(parameters.items())}")
        path = CACHE / hashlib.sha256(key.encode()).hexdigest()
        with contextlib.suppress(OSError, ValueError):
            return json.loads(path.read_text())
        result = compute(seed_value, **parameters)
        with contextlib.suppress(OSError):
            CACHE.mkdir(parents=True, exist_ok=True)
            partial = path.with_name(f"{path.name}.{os.getpid()}")
            partial.write_text(json.dumps(result))
            os.replace(partial, path)
        return result
    return kept


CACHE = Path(__file__).resolve().parents[2] / "build" / "model-cache"
SOURCE_DIGEST = hashlib.sha256(Path(__file__).read_bytes()).hexdigest()


@kept_on_disk
def printed_ratios(seed_value, **parameters):
    """[simulation, checkpoint, ratio as printed] for both disc programs."""
    return [[simulation, m, fmt(ratio)]
            for simulation, m, ratio in disc_ratios(seed_value, **parameters)]


def disc_report(seed_value, **parameters):
    out = [BANNER, "\n"]
    for simulation, m, ratio in printed_ratios(seed_value, **parameters):
        if m == CHECKPOINTS[0]:
            out.append("\nSimulation: %d\n" % simulation)
        out.append("m = %d  Sm = %s\n" % (m, ratio))
    return "".join(out)


def disc_table(seed_value, **parameters):
    return "".join("%d\t%d\t%s\n" % (simulation, m, ratio)
                   for simulation, m, ratio in printed_ratios(seed_value, **parameters))


PROGRAMS = {"markov_exp": kept_on_disk(markov_exp), "disc_report": disc_report,
            "disc_table": disc_table}


def main():
    global GENERATOR
    parser = argparse.ArgumentParser(description="Writes what PROGRAM prints when seeded with SEED.")
    parser.add_argument("--generator", choices=GENERATORS, default="glibc",
                        help="the C library's rand(): glibc (the default), msvcrt (Windows) or "
                        "musl (WebAssembly)")
    parser.add_argument("--long-double", type=int, choices=(53, 64, 106, 113), default=EXTENDED,
                        metavar="DIGITS", help="significand bits of long double (default 64)")
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("seed", type=int)
    for name, default in {**MARKOV, **DISC}.items():
        parser.add_argument("--" + name.replace("_", "-"), dest=name, type=type(default),
                            help=f"as gridmc-lab takes it (default {default})")
    parser.add_argument("--runs", type=int, default=None,
                        help="runs at SEED, SEED + 1, ..., each ended by a form feed")
    arguments = parser.parse_args()
    GENERATOR = arguments.generator
    use_long_double(arguments.long_double)
    names = MARKOV if arguments.program == "markov_exp" else DISC
    parameters = {name: getattr(arguments, name) for name in names
                  if getattr(arguments, name) is not None}
    runs = [PROGRAMS[arguments.program](arguments.seed + r, **parameters) +
            ("\f" if arguments.runs else "") for r in range(arguments.runs or 1)]
    sys.stdout.buffer.write("".join(runs).encode("latin-1"))


if __name__ == "__main__":
    main()
