#!/usr/bin/env python3
"""The figures that tools/accuracy computes, against what the programs print.

Each program runs at RUNS (2000 unless set) consecutive clock values, fixed
as in the end-to-end tests, whose environment it takes, so the check is
deterministic. For every row of tools/accuracy's
table the observed mean must lie within 4 standard errors of the expected
value, and the observed standard deviation within 4 standard errors of the
expected one. The standard error of a standard deviation s from n values is
sqrt(mu4 - sd^4) / (2 sd sqrt(n)), mu4 the fourth central moment (taken from
the observations, sd from the table): it holds for any distribution with a
fourth moment, where the normal approximation sd / sqrt(2n) would be too
narrow for heavier tails. A Windows build is held to the table for the
Windows generator (--rand-max 32767). This file shares no code with
tools/accuracy.
"""

import math
import os
import subprocess
import sys
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import end_to_end_test

ACCURACY = Path(__file__).resolve().parent.parent / "tools/accuracy"
FIRST_SECOND = 1765000000
RUNS = int(os.environ.get("RUNS") or 2000)
CHECKPOINTS = ("100", "200", "500", "1000")


def output(program, second):
    result = end_to_end_test.run(program, second)
    result.check_returncode()
    return result.stdout.decode("latin-1")


def markov_figures(text):
    """(figure, checkpoint) -> the values one markov_exp run printed."""
    lines = text.split("\n")
    figures = {}
    for line in lines:
        fields = line.split("\t")
        if line.startswith("\t"):  # a row: tab, experiment, four frequencies, tab
            for checkpoint, value in zip(CHECKPOINTS, fields[2:6]):
                figures.setdefault(("frequency", checkpoint), []).append(float(value))
        elif line.startswith("Mittelwert"):
            for checkpoint, value in zip(CHECKPOINTS, fields[1:5]):
                figures[("mean", checkpoint)] = [float(value)]
    return figures


def report_figures(text):
    figures = {}
    for line in text.splitlines():
        if line.startswith("m = "):
            checkpoint, ratio = line[len("m = "):].split("  Sm = ")
            figures.setdefault(("ratio", checkpoint), []).append(float(ratio))
    return figures


def table_figures(text):
    figures = {}
    for line in text.splitlines():
        _, checkpoint, ratio = line.split("\t")
        figures.setdefault(("ratio", checkpoint), []).append(float(ratio))
    return figures


PARSERS = {"markov_exp": markov_figures, "disc_report": report_figures,
           "disc_table": table_figures}


def observations(program):
    """(figure, checkpoint) -> every value printed over RUNS runs."""
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        texts = pool.map(lambda second: output(program, second),
                         range(FIRST_SECOND, FIRST_SECOND + RUNS))
        collected = {}
        for text in texts:
            for key, values in PARSERS[program](text).items():
                collected.setdefault(key, []).extend(values)
    return collected


def table():
    """(program, figure, checkpoint) -> (expected value, standard deviation)."""
    generator = ["--rand-max", "32767"] if end_to_end_test.WINDOWS else []
    rows = subprocess.run([sys.executable, ACCURACY, *generator], capture_output=True, text=True,
                          check=True).stdout.splitlines()
    header, *rows = [row.split("\t") for row in rows]
    assert header == ["program", "figure", "checkpoint", "expected", "sd"], header
    return {(program, figure, checkpoint): (float(expected), float(sd))
            for program, figure, checkpoint, expected, sd in rows}


class Accuracy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = table()

    def test_table_has_a_row_for_every_printed_figure(self):
        figures = {(figure, program) for program, figure, _ in self.table}
        self.assertEqual(figures, {("frequency", "markov_exp"), ("mean", "markov_exp"),
                                   ("ratio", "disc_report"), ("ratio", "disc_table")})
        self.assertEqual(len(self.table), 16)

    def test_programs_print_what_the_table_expects(self):
        for program in PARSERS:
            observed = observations(program)
            for (figure, checkpoint), values in sorted(observed.items()):
                expected, sd = self.table[(program, figure, checkpoint)]
                n = len(values)
                mean = sum(values) / n
                sample_sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
                fourth = sum((v - mean) ** 4 for v in values) / n
                with self.subTest(program=program, figure=figure, checkpoint=checkpoint):
                    self.assertEqual(n, RUNS * {"frequency": 8, "mean": 1, "ratio": 10}[figure])
                    mean_error = sd / math.sqrt(n)
                    sd_error = math.sqrt(fourth - sd**4) / (2 * sd * math.sqrt(n))
                    print(f"{program}\t{figure}\t{checkpoint}\tn={n}\tmean {mean:.6f}"
                          f" ({(mean - expected) / mean_error:+.2f} SE)\tsd {sample_sd:.6f}"
                          f" ({(sample_sd - sd) / sd_error:+.2f} SE)", file=sys.stderr)
                    self.assertLessEqual(abs(mean - expected), 4 * mean_error)
                    self.assertLessEqual(abs(sample_sd - sd), 4 * sd_error)


if __name__ == "__main__":
    unittest.main()
