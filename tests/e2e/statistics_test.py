#!/usr/bin/env python3
"""The figures that gridmc-accuracy computes, against what the programs
print over many clock seconds.

Each program's experiment runs at RUNS (2000 unless set) consecutive clock
values, 1765000000 on: gridmc-lab --runs runs them in one process, with the
programs' own code and, as end_to_end.Lab holds it, to their bytes. For
every row of gridmc-accuracy's table the observed mean must lie within 4
standard errors of the expected value, and the observed standard deviation
within 4 standard errors of the expected one. The standard error of a
standard deviation s from n values is sqrt(mu4 - sd^4) / (2 sd sqrt(n)),
mu4 the fourth central moment (taken from the observations, sd from the
table): it holds for any distribution with a fourth moment, where the
normal approximation sd / sqrt(2n) would be too narrow for heavier tails. A
Windows build is held to the table for the Windows generator (--rand-max
32767). The same holds at other parameters, for 500 runs. The expected
printed standard deviation, which gridmc-accuracy integrates numerically,
is also held to the mean of many samples of 8 frequencies from the exact
distribution of one, found here; this file shares no code with the tool.

The README shows the figures of 2,000 runs: this test holds it to them, and
with README_WRITE=1 writes them into it instead.
"""

import itertools
import math
import os
import random
import re
import unittest

import checks
import end_to_end_test
import gridmc_output
import gridmc_tools

FIRST_SECOND = 1765000000
RUNS = int(os.environ.get("RUNS") or 2000)
PROGRAMS = ("markov_exp", "disc_report", "disc_table")
WINDOWS = end_to_end_test.WINDOWS
README = checks.SOURCE_DIR / "README.md"


def observations(program, runs, options=()):
    """(figure, checkpoint) -> every value printed over `runs` runs."""
    result = end_to_end_test.start("gridmc-lab", [program, *options, "--second", str(FIRST_SECOND),
                                                  "--runs", str(runs)])
    result.check_returncode()
    outputs = result.stdout.split(b"\f")
    assert len(outputs) == runs + 1 and outputs[-1] == b"", len(outputs)
    collected = {}
    for output in outputs[:-1]:
        for key, values in gridmc_output.figures(gridmc_output.read(program, output)).items():
            collected.setdefault(key, []).extend(values)
    return collected


def table(*options):
    """(program, figure, checkpoint) -> (expected value, standard deviation)."""
    generator = ["--rand-max", "32767"] if WINDOWS else []
    result = end_to_end_test.start("gridmc-accuracy", [*options, *generator])
    result.check_returncode()
    header, *rows = [row.split("\t") for row in result.stdout.decode().splitlines()]
    assert header == ["program", "figure", "checkpoint", "expected", "sd"], header
    return {(program, figure, int(checkpoint)): (float(expected), float(sd))
            for program, figure, checkpoint, expected, sd in rows}


def summary(values):
    n = len(values)
    mean = sum(values) / n
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))


def readme_tables(expected, observed, kept_windows):
    """The README's tables of what the programs print, as Markdown: the
    expectations, and what 2,000 runs printed (observed[program][(figure,
    checkpoint)]), and the Windows expectations (kept_windows[(program,
    figure)][checkpoint])."""
    f = "{:.6f}".format
    markov, disc = observed["markov_exp"], observed["disc_table"]
    frequency = ["| steps | expected | sd, one | sd, mean of 8 | observed mean | "
                 "observed sd, one / mean |", "|---:|---:|---:|---:|---:|---:|"]
    deviation = ["| steps | sd of one frequency | expected printed sd | its sd | "
                 "observed mean | observed sd |", "|---:|---:|---:|---:|---:|---:|"]
    share = ["| points | expected | sd | observed mean | observed sd |", "|---:|---:|---:|---:|---:|"]
    for m in gridmc_output.CHECKPOINTS:
        value, sd = expected[("markov_exp", "frequency", m)]
        mean_sd = expected[("markov_exp", "mean", m)][1]
        seen, seen_sd = summary(markov[("frequency", m)])
        frequency.append(f"| {m} | {f(value)} | {f(sd)} | {f(mean_sd)} | {f(seen)} | "
                         f"{f(seen_sd)} / {f(summary(markov[('mean', m)])[1])} |")
        shown, shown_sd = expected[("markov_exp", "deviation", m)]
        seen, seen_sd = summary(markov[("deviation", m)])
        deviation.append(f"| {m} | {f(sd)} | {f(shown)} | {f(shown_sd)} | {f(seen)} | "
                         f"{f(seen_sd)} |")
        value, sd = expected[("disc_table", "ratio", m)]
        seen, seen_sd = summary(disc[("ratio", m)])
        share.append(f"| {m} | {f(value)} | {f(sd)} | {f(seen)} | {f(seen_sd)} |")
    windows = ["| figure | checkpoint | expected | sd, one | sd, mean of 8 | expected printed sd |",
               "|---|---:|---:|---:|---:|---:|"]
    for m in gridmc_output.CHECKPOINTS:
        value, sd = kept_windows[("markov_exp", "frequency")][m]
        windows.append(f"| {'markov_exp frequency' if m == 100 else ''} | {m} | {f(value)} | "
                       f"{f(sd)} | {f(kept_windows[('markov_exp', 'mean')][m][1])} | "
                       f"{f(kept_windows[('markov_exp', 'deviation')][m][0])} |")
    for m in gridmc_output.CHECKPOINTS:
        value, sd = kept_windows[("disc_table", "ratio")][m]
        windows.append(f"| {'disc share of hits' if m == 100 else ''} | {m} | {f(value)} | "
                       f"{f(sd)} | | |")
    return ["\n".join(rows) + "\n" for rows in (frequency, deviation, share, windows)]


class Accuracy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = table()
        cls.observed = {program: observations(program, RUNS) for program in PROGRAMS}

    def check_observed(self, observed, expected, runs, program, counts):
        for (figure, checkpoint), values in sorted(observed.items()):
            mean_expected, sd = expected[(program, figure, checkpoint)]
            n = len(values)
            mean, sample_sd = summary(values)
            fourth = sum((v - mean) ** 4 for v in values) / n
            with self.subTest(program=program, figure=figure, checkpoint=checkpoint):
                self.assertEqual(n, runs * counts[figure])
                mean_error = sd / math.sqrt(n)
                sd_error = math.sqrt(fourth - sd**4) / (2 * sd * math.sqrt(n))
                self.assertLessEqual(abs(mean - mean_expected), 4 * mean_error)
                self.assertLessEqual(abs(sample_sd - sd), 4 * sd_error)

    def test_programs_print_what_the_table_expects(self):
        for program, observed in self.observed.items():
            self.check_observed(observed, self.table, RUNS, program,
                                {"frequency": 8, "mean": 1, "deviation": 1, "ratio": 10})

    def test_at_other_parameters_the_lab_prints_what_the_table_expects(self):
        for program, options, counts in (
                ("markov_exp", ["--p01", "0.3", "--p10", "0.2", "--experiments", "20",
                                "--steps", "2000"], {"frequency": 20, "mean": 1, "deviation": 1}),
                ("disc_table", ["--resolution", "10", "--points", "2000", "--simulations", "5"],
                 {"ratio": 5})):
            with self.subTest(program=program, options=options):
                self.check_observed(observations(program, 500, options), table(program, *options),
                                    500, program, counts)

    def test_table_has_a_row_for_every_printed_figure(self):
        figures = {(figure, program) for program, figure, _ in self.table}
        self.assertEqual(figures, {("frequency", "markov_exp"), ("mean", "markov_exp"),
                                   ("deviation", "markov_exp"), ("ratio", "disc_report"),
                                   ("ratio", "disc_table")})
        self.assertEqual(len(self.table), 20)

    def test_expected_printed_deviation_is_that_of_samples_of_the_exact_distribution(self):
        # Eight frequencies drawn, many times over, from the exact
        # distribution of one experiment's frequency, found here step by step
        # in floating point; the mean of their sample standard deviations.
        rand_values = 2**15 if WINDOWS else 2**31
        draws_per_value = [rand_values // 100 + (k < rand_values % 100) for k in range(100)]
        leave_0 = sum(draws_per_value[:50]) / rand_values  # 0.01 .. 0.50 <= 0.5
        leave_1 = sum(draws_per_value[:33]) / rand_values  # 0.01 .. 0.33 <= float(1/3)
        at_0, at_1 = [1.0], [0.0]  # by the number of steps so far in state 0
        rng = random.Random(20261215)
        samples = 40000
        for t in range(1, 1001):
            to_0, to_1 = [0.0] * (t + 1), [0.0] * (t + 1)
            for zeros, (p0, p1) in enumerate(zip(at_0, at_1)):
                to_0[zeros + 1] = p0 * (1 - leave_0) + p1 * leave_1
                to_1[zeros] = p0 * leave_0 + p1 * (1 - leave_1)
            at_0, at_1 = to_0, to_1
            if t not in gridmc_output.CHECKPOINTS:
                continue
            frequencies = [zeros / t for zeros in range(t + 1)]
            weights = list(itertools.accumulate(p0 + p1 for p0, p1 in zip(at_0, at_1)))
            deviations = []
            for _ in range(samples):
                draws = rng.choices(frequencies, cum_weights=weights, k=8)
                mean = sum(draws) / 8
                deviations.append(math.sqrt(sum((d - mean) ** 2 for d in draws) / 7))
            mean, spread = summary(deviations)
            error = spread / math.sqrt(samples)
            expected, _ = self.table[("markov_exp", "deviation", t)]
            with self.subTest(checkpoint=t):
                self.assertLessEqual(abs(mean - expected), 4 * error)

    if not WINDOWS and RUNS == 2000:  # the README shows glibc's 2,000 runs
        def test_the_readme_shows_these_figures(self):
            kept_windows = gridmc_tools.expectations(gridmc_tools.WINDOWS_RAND_MAX)
            tables = readme_tables(self.table, self.observed, kept_windows)
            if os.environ.get("README_WRITE") == "1":
                readme = README.read_text(encoding="utf-8")
                for text in tables:
                    header = re.escape(text.split("\n")[0])
                    readme = re.sub(rf"^{header}\n(\|[^\n]*\n)*", lambda _: text, readme,
                                    flags=re.MULTILINE)
                README.write_text(readme, encoding="utf-8")
            readme = README.read_text(encoding="utf-8")
            for text in tables:
                with self.subTest(table=text.split("\n")[0]):
                    self.assertTrue(text in readme, "README_WRITE=1 ctest --preset default -R "
                                    "accuracy writes the README's tables anew")


if __name__ == "__main__":
    checks.main()
