#!/usr/bin/env python3
"""What the Python test suites share: a check that needs a missing tool is
skipped with a message naming the tool, and a suite tells CTest by its exit
status: 0 passed, 77 some check skipped, 1 failed. Under
REQUIRE_ALL_CHECKS=1 a skip is a failure.

    checks.py TOOL [ARG ...]   runs TOOL, or reports it missing as above
"""

import os
import shutil
import sys
import unittest

SKIPPED = 77  # the tests' SKIP_RETURN_CODE in CTest


def require_all():
    return os.environ.get("REQUIRE_ALL_CHECKS") == "1"


def require(tool):
    """Skips the calling test when `tool` is not on the PATH."""
    if shutil.which(tool) is None:
        raise unittest.SkipTest(f"{tool} is missing")


def exit_status(passed, skipped):
    if skipped and require_all():
        print("REQUIRE_ALL_CHECKS=1: a skipped check fails", file=sys.stderr)
        return 1
    return 0 if passed and not skipped else SKIPPED if passed else 1


def main():
    """Runs the test cases named on the command line, as unittest.main does."""
    result = unittest.main(module="__main__", exit=False).result
    sys.exit(exit_status(result.wasSuccessful(), len(result.skipped)))


if __name__ == "__main__":
    tool = sys.argv[1]
    if shutil.which(tool) is None:
        print(f"{tool} is missing", file=sys.stderr)
        sys.exit(exit_status(True, 1))
    os.execvp(tool, sys.argv[1:])
