#!/usr/bin/env python3
"""CI's script stops a step at its first failing command and names it.

A copy of .ci/run runs with stand-ins for the commands of its first steps
on the PATH (apt-get, sed, locale-gen, cmake, ctest), nothing else but
dirname. Each stand-in records its call and fails where a case says; the
copy must stop at that command, name the step as failed and exit non-zero.
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import checks

SCRIPT = Path(__file__).resolve().parent.parent / ".ci/run"
COMMANDS = ("apt-get", "sed", "locale-gen", "cmake", "ctest")


class StepsStopAtTheFirstFailure(unittest.TestCase):
    def run_copy(self, failing):
        """Runs a copy of the script whose stand-in commands fail when their
        arguments match the shell pattern failing[command]. Returns the exit
        status, the step headers, the summary lines and the recorded calls."""
        with tempfile.TemporaryDirectory() as directory:
            root = Path(directory)
            (root / ".ci").mkdir()
            shutil.copy(SCRIPT, root / ".ci/run")
            bin_dir = root / "bin"
            bin_dir.mkdir()
            (bin_dir / "dirname").symlink_to(shutil.which("dirname"))
            log = root / "calls"
            for command in COMMANDS:
                stand_in = bin_dir / command
                stand_in.write_text(f'#!/bin/sh\necho "{command} $*" >> "{log}"\n'
                                    f'case "$*" in {failing.get(command, "-never-")}) exit 100;; esac\n')
                stand_in.chmod(0o755)
            result = subprocess.run(["/bin/bash", root / ".ci/run"], env={"PATH": str(bin_dir)},
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
            calls = log.read_text().splitlines() if log.exists() else []
        lines = result.stdout.splitlines()
        headers = [line[4:] for line in lines if line.startswith("=== ") and line != "=== summary"]
        summary = lines[lines.index("=== summary") + 1:]
        return result.returncode, headers, summary, calls

    def test_a_failure_in_the_first_step_stops_it(self):
        status, headers, summary, calls = self.run_copy({"apt-get": "install*"})
        self.assertEqual(status, 1)
        self.assertEqual(len(headers), 1)
        self.assertEqual(summary, [f"FAILED  {headers[0]}", "checks: 0 passed, 1 failed"])
        self.assertEqual([call.split()[:2] for call in calls], [["apt-get", "update"],
                                                                ["apt-get", "install"]])

    def test_a_failure_midway_through_a_later_step_stops_it(self):
        # The third step configures, builds and tests; its build fails.
        status, headers, summary, calls = self.run_copy({"cmake": "--build*"})
        self.assertEqual(status, 1)
        self.assertEqual(len(headers), 3)
        self.assertEqual(summary, [f"ok      {headers[0]}", f"ok      {headers[1]}",
                                   f"FAILED  {headers[2]}", "checks: 2 passed, 1 failed"])
        self.assertTrue(calls[-1].startswith("cmake --build"), calls)
        self.assertNotIn("ctest", " ".join(calls))


if __name__ == "__main__":
    checks.main()
