#!/usr/bin/env python3
"""Where the printed bytes cannot depend on the format of long double: the
x87 extended format (64-bit significand), the IEEE quad (113 bits: arm64,
s390x), a long double that is a double (53 bits: armhf) and IBM
double-double (ppc64el).

Wherever a long double quotient is narrowed to a float or compared with a
float, this checks every value the programs can meet: the result is the
float nearest the exact value, or the comparison that of the exact value,
in every format. An IEEE format rounds the quotient once to its significand.
A double-double quotient is not rounded as one number: it lies within 2^-100
(relative) of the exact value, or is exact when that is a double, and it is
narrowed by rounding its high double, so to 53 bits and then to 24. The
sums and products that are exact in some formats and rounded in others are
HACKING.md's to explain.
"""

import math
import unittest
from fractions import Fraction

import model


def ieee(bits):
    return {"quotients": lambda exact: [model.round_to(exact, bits)],
            "sum": lambda exact: model.round_to(exact, bits),
            "narrow": lambda value: model.round_to(value, model.FLOAT)}


def double_double_quotients(exact):
    if model.round_to(exact, model.DOUBLE) == exact:
        return [exact]
    error = exact / 2**100  # the ends of the interval the quotient lies in
    return [exact - error, exact + error]


FORMATS = {
    "x87 extended": ieee(64),
    "IEEE quad": ieee(113),
    "double": ieee(53),
    "IBM double-double": {
        "quotients": double_double_quotients,
        "sum": lambda exact: exact,  # two values of at most 53 bits: the pair holds their sum
        "narrow": lambda value: model.round_to(model.round_to(value, model.DOUBLE), model.FLOAT)},
}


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
                for name, format in FORMATS.items():
                    for value in format["quotients"](exact):
                        with self.subTest(k=k, resolution=resolution, format=name):
                            self.assertEqual(format["narrow"](value), model.flt(exact))
                            if below == above:
                                self.assertEqual(value, exact)
                            else:
                                self.assertTrue(below < value < above)

    def test_frequencies_and_ratios_narrow_to_the_nearest_float(self):
        for count in model.CHECKPOINTS:
            for hits in range(count + 1):
                exact = Fraction(hits, count)
                for name, format in FORMATS.items():
                    for value in format["quotients"](exact):
                        self.assertEqual(format["narrow"](value), model.flt(exact),
                                         (hits, count, name))

    def test_points_on_the_circle_are_classified_alike(self):
        # Only grid points with i² + j² = 10^6 come near the float midpoint
        # under 1, 1 - 2^-25: every other sum is at least 10^-6 away from 1,
        # while narrowing the coordinates moves it by less than 2^-22. Their
        # squares, of float coordinates, have at most 48 bits: exact in every
        # format.
        on_circle = [(i, j) for i in range(1, 1001) for j in range(1, 1001)
                     if i * i + j * j == 1000000]
        self.assertEqual(len(on_circle), 6)  # (0.28, 0.96), (0.352, 0.936), (0.6, 0.8), both ways
        for i, j in on_circle:
            x, y = model.flt(Fraction(i, 1000)), model.flt(Fraction(j, 1000))
            exact = x * x + y * y
            for name, format in FORMATS.items():
                with self.subTest(point=(i, j), format=name):
                    stored = format["narrow"](format["sum"](exact))
                    self.assertEqual(stored < 1, model.flt(exact) < 1)


if __name__ == "__main__":
    unittest.main()
