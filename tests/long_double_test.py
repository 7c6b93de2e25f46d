#!/usr/bin/env python3
"""The printed bytes do not depend on whether long double has a 64-bit
significand (x87 extended) or a 113-bit one (IEEE quad, as on arm64).

Wherever an intermediate is rounded to long double and later stored as a
float, this checks every value the programs can meet: the result is the same
float at either precision, and it is the float nearest the exact value. The
one place not covered, the sum of squared deviations in markov_exp, is
HACKING.md's to explain.
"""

import math
import unittest
from fractions import Fraction

import model

PRECISIONS = (64, 113)
FLOAT_HALF_ULP_BELOW_ONE = Fraction(1) - Fraction(1, 2**25)


def neighbouring_floats(x):
    """The largest float <= x and the smallest float >= x, for 0 < x <= 1."""
    exponent = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** exponent > x:
        exponent -= 1
    unit = Fraction(2) ** (exponent - 23)  # the float spacing in [2^exponent, 2^(exponent+1))
    steps = x / unit
    return unit * math.floor(steps), unit * math.ceil(steps)


class LongDoublePrecision(unittest.TestCase):
    def test_grid_values_compare_and_narrow_as_the_exact_fractions(self):
        # A float threshold against a grid value, and a coordinate narrowed to float.
        for resolution in (100, 1000):
            for k in range(1, resolution + 1):
                exact = Fraction(k, resolution)
                below, above = neighbouring_floats(exact)
                for bits in PRECISIONS:
                    with self.subTest(k=k, resolution=resolution, bits=bits):
                        value = model.round_to(exact, bits)
                        self.assertEqual(model.flt(value), model.flt(exact))
                        if below == above:
                            self.assertEqual(value, exact)
                        else:
                            self.assertTrue(below < value < above)

    def test_frequencies_and_ratios_narrow_to_the_nearest_float(self):
        for count in model.CHECKPOINTS:
            for hits in range(count + 1):
                exact = Fraction(hits, count)
                for bits in PRECISIONS:
                    self.assertEqual(model.flt(model.round_to(exact, bits)), model.flt(exact),
                                     (hits, count, bits))

    def test_points_on_the_circle_are_classified_alike(self):
        # A stored squared radius is below 1 exactly when the sum is below
        # 1 - 2^-25, the midpoint under 1. Only grid points with i² + j² = 10^6
        # come near it: every other sum is at least 10^-6 away from 1, while
        # narrowing the coordinates moves it by less than 2^-22.
        on_circle = [(i, j) for i in range(1, 1001) for j in range(1, 1001)
                     if i * i + j * j == 1000000]
        self.assertEqual(len(on_circle), 6)  # (0.28, 0.96), (0.352, 0.936), (0.6, 0.8), both ways
        for i, j in on_circle:
            x, y = model.flt(Fraction(i, 1000)), model.flt(Fraction(j, 1000))
            exact = x * x + y * y
            for bits in PRECISIONS:
                with self.subTest(point=(i, j), bits=bits):
                    rounded = model.round_to(exact, bits)
                    self.assertEqual(rounded < FLOAT_HALF_ULP_BELOW_ONE,
                                     exact < FLOAT_HALF_ULP_BELOW_ONE)


if __name__ == "__main__":
    unittest.main()
