#!/usr/bin/env python3
"""The fixed clock (fixed_clock.c) answers FIXED_TIME, a whole number of
seconds, and ends the program with status 2 for anything else rather than
run it at another second. Environment: PROGRAMS_DIR, FIXED_CLOCK."""

import os
import subprocess
import unittest
from pathlib import Path

import checks
import model

TABLE = Path(os.environ["PROGRAMS_DIR"]) / "disc_table"


def run(fixed):
    return subprocess.run([TABLE], capture_output=True,
                          env=checks.preloading(os.environ["FIXED_CLOCK"],
                                                dict(os.environ, FIXED_TIME=fixed)))


class FixedClock(unittest.TestCase):
    def test_answers_whole_seconds_also_before_1970(self):
        for fixed in ("1765000015", "0", "-5", "9223372036854775807"):
            with self.subTest(fixed=fixed):
                result = run(fixed)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, model.disc_table(int(fixed)).encode())

    def test_refuses_what_is_no_whole_number_of_seconds(self):
        for fixed in ("", "abc", "1e3", "0x10", " 7", "+7", "7 ", "-", "12.5",
                      "9223372036854775808"):
            with self.subTest(fixed=fixed):
                result = run(fixed)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f'fixed_clock: FIXED_TIME="{fixed}" is no whole number of seconds\n')


if __name__ == "__main__":
    checks.main()
