#!/usr/bin/env python3
"""Plants each fault of faults.py on its own into a copy of the sources and
runs the check that must catch it: every check must fail.

    plant_faults.py [--preset NAME] [WORD ...]
        only the faults whose names hold one of the WORDs; NAME: the build
        preset whose end-to-end tests must catch the rounding faults
        (default: default), whose seconds of failure are printed
    plant_faults.py --table
        writes HACKING.md's tables of the faults

A rounding fault, or one that a C++ test catches, needs the copy built:
about a minute each; one that the live class in Chromium catches
(class.Page) needs its page built too, and a few minutes. The checks of the page, the WASI host, the tools and
CI run on the copy as it is, and take the programs they run from this
tree's builds (build/default, build/wasm), which must be made first.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import faults

SOURCE_DIR = Path(__file__).resolve().parents[2]
GENERATORS = {"glibc": ("default", "glibc"), "msvcrt": ("windows", "Windows C runtime"),
              "musl": ("wasm", "musl")}


def planted_copy(fault, directory):
    """A copy of the sources with the fault in it."""
    source = directory / "src"
    shutil.copytree(SOURCE_DIR, source,
                    ignore=shutil.ignore_patterns("build", ".git", "node_modules", "__pycache__"))
    # The page's tests take their packages from this tree's npm ci.
    if (SOURCE_DIR / "node_modules").is_dir():
        (source / "node_modules").symlink_to(SOURCE_DIR / "node_modules")
    planted = source / fault.file
    text = planted.read_text(encoding="utf-8")
    for line, faulty in fault.edits:
        if text.count(line) != 1:
            sys.exit(f"plant_faults: {fault.file} no longer holds, once: {line}")
        text = text.replace(line, faulty)
    planted.write_text(text, encoding="utf-8")
    return source


def environment(source):
    """What the checks need: the copy's helpers, this tree's programs."""
    return dict(os.environ,
                PYTHONPATH=":".join(str(source / part) for part in
                                    ("tests/support", "tests/model", "tests/faults", "tools")),
                BUILD_DIR=str(SOURCE_DIR / "build/default"),
                PROGRAMS_DIR=str(SOURCE_DIR / "build/wasm/bin"),
                ERRNO_PROBE=str(SOURCE_DIR / "build/wasm/tests/support/wasi_errno.wasm"))


def caught(fault, directory, preset):
    """Whether the fault's check fails on the planted copy, and what it
    says: the seconds where a model comparison failed, else the check."""
    source = planted_copy(fault, directory)
    if fault.check[0] != "ctest":
        result = subprocess.run(fault.check, cwd=source, env=environment(source),
                                capture_output=True, text=True)
        return result.returncode != 0, " ".join(fault.check)
    _, fixed_preset, tests = fault.check
    if fault.check == faults.CLASS_PAGE:
        # The server serves the copy's page: its WebAssembly build first,
        # in the folder where the native build looks for it.
        subprocess.run(["cmake", "--preset", "wasm", "-S", source,
                        "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF"], check=True, capture_output=True)
        subprocess.run(["cmake", "--build", source / "build/wasm", "--target", "page"], check=True,
                       capture_output=True)
    build = directory / "build"
    subprocess.run(["cmake", "--preset", fixed_preset or preset, "-S", source, "-B", build,
                    "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build, *targets(source, fixed_preset or preset)],
                   check=True, capture_output=True)
    result = subprocess.run(["ctest", "--test-dir", build, "--no-tests=error", "-R", tests, "-V"],
                            capture_output=True, text=True)
    seeds = sorted(set(re.findall(r"\(seed=(\d+)\) \.\.\. FAIL", result.stdout)), key=int)
    return result.returncode != 0, " ".join(seeds) or f"ctest -R '{tests}'"


def targets(source, preset):
    """What the build preset of that name builds, as cmake --build's
    arguments: nothing where it builds everything."""
    presets = json.loads((source / "CMakePresets.json").read_text(encoding="utf-8"))
    named = next((build.get("targets", []) for build in presets["buildPresets"]
                  if build["name"] == preset), [])
    return ["--target", *named] if named else []


def table():
    """HACKING.md's tables: the rounding faults and the seconds that show
    each, by generator; the other faults and their checks."""
    rows = ["| fault | " + " | ".join(f"{name} (`{preset}`)" for preset, name in
                                       GENERATORS.values()) + " |",
            "|---|---|---|---|"]
    for fault in faults.ROUNDING:
        rows.append(f"| {fault.name} | " + " | ".join(
            ", ".join(map(str, fault.seeds[generator])) for generator in GENERATORS) + " |")
    rows += ["", "| fault | file | caught by |", "|---|---|---|"]
    for fault in faults.HARNESS:
        check = fault.check
        shown = " ".join(check)
        if check[0] == "ctest":  # the build's preset, where it is not the README's
            shown = " ".join(["ctest", *(["--preset", check[1]] if check[1] != "default" else []),
                              "-R", f"'{check[2]}'"])
        rows.append(f"| {fault.name} | `{fault.file}` | `{shown}` |")
    return "\n".join(rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--preset", default="default",
                        help="the build preset for the rounding faults (default: default)")
    parser.add_argument("--table", action="store_true", help="write HACKING.md's tables")
    parser.add_argument("words", nargs="*", metavar="WORD",
                        help="plant only the faults whose names hold a WORD")
    arguments = parser.parse_args()
    if arguments.table:
        sys.stdout.write(table())
        return 0
    chosen = [fault for fault in faults.FAULTS
              if not arguments.words or any(word in fault.name for word in arguments.words)]
    if not chosen:
        parser.error("no fault is named by " + " or ".join(map(repr, arguments.words)) +
                     "; the faults: " + "; ".join(fault.name for fault in faults.FAULTS))
    missed = 0
    for fault in chosen:
        with tempfile.TemporaryDirectory() as directory:
            failed, shown = caught(fault, Path(directory), arguments.preset)
        print(f"{fault.name}: {'caught by ' + shown if failed else 'NOT CAUGHT'}", flush=True)
        missed += not failed
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
