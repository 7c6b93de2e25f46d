#!/usr/bin/env python3
"""The tests in Chromium (label browser), each run as CTest runs it, where
npm ci has not installed puppeteer-core: each is skipped, naming npm ci,
and under REQUIRE_ALL_CHECKS=1 fails. Environment: BUILD_DIR, the build
tree whose tests these are."""

import json
import os
import subprocess
import unittest
from pathlib import Path

import checks

BUILD_DIR = Path(os.environ["BUILD_DIR"])
WITHOUT_PUPPETEER = Path(__file__).resolve().parent / "without_puppeteer.js"


def browser_tests():
    """Each test labelled browser: its name, command, environment and
    properties, as CTest has them."""
    listing = subprocess.run(["ctest", "--test-dir", BUILD_DIR, "--show-only=json-v1",
                              "-L", "browser"], capture_output=True, check=True).stdout
    for test in json.loads(listing)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(item.split("=", 1) for item in properties.get("ENVIRONMENT", []))
        yield test["name"], test["command"], environment, properties


class Skips(unittest.TestCase):
    def test_a_test_in_chromium_without_npm_ci_is_skipped_and_fails_under_require_all(self):
        tests = list(browser_tests())
        self.assertTrue(tests, f"no test in {BUILD_DIR} is labelled browser")
        for name, command, environment, properties in tests:
            for require_all, status in (("0", properties.get("SKIP_RETURN_CODE")), ("1", 1)):
                with self.subTest(test=name, REQUIRE_ALL_CHECKS=require_all):
                    env = dict(os.environ, **environment, REQUIRE_ALL_CHECKS=require_all,
                               NODE_OPTIONS=f"--require {WITHOUT_PUPPETEER}")
                    result = subprocess.run(command, cwd=properties.get("WORKING_DIRECTORY"),
                                            env=env, capture_output=True, text=True,
                                            stdin=subprocess.DEVNULL, timeout=120)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertIn("skipped: puppeteer-core is missing: npm ci in the source "
                                  "folder\n", result.stderr)


if __name__ == "__main__":
    checks.main()
