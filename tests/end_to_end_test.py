#!/usr/bin/env python3
"""The built programs, byte for byte, against the reference model.

The programs seed themselves from time(); the preloaded fixed_clock library
makes time() answer FIXED_TIME. Environment: PROGRAMS_DIR holds the
programs, FIXED_CLOCK is the preload library.
"""

import os
import signal
import subprocess
import unittest
from pathlib import Path

import model

PROGRAMS_DIR = Path(os.environ["PROGRAMS_DIR"])
FIXED_CLOCK = os.environ["FIXED_CLOCK"]

# Clock values in whole seconds: the epoch, small ones, a recent date, the
# largest 32-bit signed and unsigned values, and one beyond 32 bits.
SEEDS = [0, 1, 2, 12345, 1765000000, 1781234567, 2147483647, 4294967295, 4294967296 + 77]


def run(program, seed, **kwargs):
    env = dict(os.environ, LD_PRELOAD=FIXED_CLOCK, FIXED_TIME=str(seed))
    return subprocess.run([PROGRAMS_DIR / program], env=env, capture_output=True, check=False,
                          **kwargs)


class AgreesWithModel:
    """Mixed into one TestCase per program."""

    program = None
    seeds = SEEDS

    def test_writes_what_the_model_computes(self):
        for seed in self.seeds:
            with self.subTest(seed=seed):
                result = run(self.program, seed)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                expected = model.PROGRAMS[self.program](seed).encode("latin-1")
                self.assertEqual(result.stdout, expected)


class MarkovExp(AgreesWithModel, unittest.TestCase):
    program = "markov_exp"
    # find_seeds.py: these show float arithmetic in the summaries (...083,
    # ...086) and running sums left unrounded (...083, ...142).
    seeds = SEEDS + [1765000083, 1765000086, 1765000142]

    def test_report_has_eighteen_lines_the_last_unterminated(self):
        out = run(self.program, 1).stdout
        self.assertEqual(out.count(b"\n"), 17)
        self.assertTrue(out.endswith(b"\t"))
        self.assertTrue(out.startswith(b"Tobias W\xf6hrle\t\t0245817\nTheresa P\xf6llauer\t0246952\n\n\n"))


class WriteErrors(unittest.TestCase):
    """A report that cannot be written ends with status 1 and one message."""

    programs = ["markov_exp"]

    def check(self, reason, **kwargs):
        for program in self.programs:
            with self.subTest(program=program):
                result = subprocess.run([PROGRAMS_DIR / program], stderr=subprocess.PIPE,
                                        check=False, **kwargs)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"{program}: write error: {reason}\n".encode())

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.check("No space left on device", stdout=full)

    def test_closed_standard_output(self):
        self.check("Bad file descriptor", preexec_fn=lambda: os.close(1))

    def test_pipe_without_reader_when_sigpipe_is_ignored(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            self.check("Broken pipe", stdout=writer, restore_signals=False,
                       preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        finally:
            os.close(writer)

    def test_a_written_report_exits_zero(self):
        for program in self.programs:
            with self.subTest(program=program):
                result = subprocess.run([PROGRAMS_DIR / program], capture_output=True, check=False)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout)


if __name__ == "__main__":
    unittest.main()
