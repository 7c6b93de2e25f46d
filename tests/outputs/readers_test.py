#!/usr/bin/env python3
"""Both readers of the programs' output against every case of cases.json:
tools/gridmc_output.py here (Python), web/output.js in Node (Web, through
web/output_test.js). gridmc-lab's outputs are made once, for both.

Environment: LAB, gridmc-lab (by default BUILD_DIR's bin/gridmc-lab).
"""

import contextlib
import json
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import cases
import checks
import gridmc_output

LAB = os.environ.get("LAB") or Path(os.environ["BUILD_DIR"]) / "bin" / "gridmc-lab"
MADE = []


def setUpModule():
    MADE.extend(cases.lab_made(LAB))


class Python(unittest.TestCase):
    def check(self, case):
        try:
            output = gridmc_output.read(case["program"], case["data"])
        except gridmc_output.NotTheOutput as refusal:
            if "refused" not in case:
                self.fail(f"refused: {refusal}")
            self.assertEqual({"reason": refusal.reason, **refusal.values}, case["refused"])
            self.assertEqual(str(refusal), case["message"])
            return
        if "read" not in case:
            self.fail("read, not refused")
        self.assertEqual(output.program, case["program"])
        found = {"checkpoints": output.checkpoints, "count": len(output.estimates),
                 "estimates": output.estimates, "first": output.estimates[0],
                 "mean": output.mean, "deviation": output.deviation}
        for figures in ("read", "modelled"):
            for key, expected in case.get(figures, {}).items():
                self.assertEqual(found[key], expected, f"{figures}: {key}")

    def test_every_case(self):
        for case in cases.hand_written() + MADE:
            with self.subTest(case.get("name") or case["message"], program=case["program"]):
                self.check(case)

    def test_every_refusal_within_a_second(self):
        # Each field's form is checked before its value is taken: a 13-byte
        # exponent or 5,000 digits cost no more than a true field (taken as
        # a Fraction, 10^99999999 took minutes). Processor time, so that a
        # busy machine cannot fail it; the first slow case ends the test.
        for case in cases.hand_written():
            if "refused" in case:
                start = time.process_time()
                with contextlib.suppress(gridmc_output.NotTheOutput):
                    gridmc_output.read(case["program"], case["data"])
                self.assertLess(time.process_time() - start, 1, case["message"])


class Web(unittest.TestCase):
    def test_every_case_in_node(self):
        checks.require("node")
        with tempfile.TemporaryDirectory() as directory:
            made = Path(directory) / "made.json"
            made.write_text(json.dumps([
                {key: value for key, value in case.items() if key != "data"} |
                {"text": case["data"].decode("latin-1")} for case in MADE]))
            result = subprocess.run(["node", "--test", checks.SOURCE_DIR / "web/output_test.js"],
                                    env=dict(os.environ, OUTPUT_CASES=str(made)),
                                    capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    checks.main()
