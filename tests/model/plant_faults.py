#!/usr/bin/env python3
"""Plants each rounding fault that find_seeds.py models into a copy of the
sources, builds the copy and runs the model comparison on it. Every fault
must make the comparison fail; the seeds that catch it are printed.

    plant_faults.py [--preset NAME] [WORD ...]
        only the faults whose names contain a WORD; NAME: the build preset
        whose end-to-end tests must catch them (default: default)

It builds ten copies, several minutes in all, so CTest does not run it.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]

# For each fault: the file and the edits, each an exact line and its faulty form.
FAULTS = {
    "markov: arithmetic in float": ("markov/experiment.cc", [
        ("sum = static_cast<float>(static_cast<long double>(sum) + row[column]);", "sum = sum + row[column];"),
        ("return static_cast<float>(1.0L / rows.size() * sum);", "return 1.0F / static_cast<float>(rows.size()) * sum;"),
        ("const long double deviation = static_cast<long double>(row[column]) - mean;", "const float deviation = row[column] - mean;"),
        ("squares = static_cast<float>(squares + deviation * deviation);", "squares = squares + deviation * deviation;"),
        ("static_cast<float>(1.0L / (rows.size() - 1) * squares)", "1.0F / static_cast<float>(rows.size() - 1) * squares")]),
    "markov: running sums not rounded to float": ("markov/experiment.cc", [
        ("float sum = 0;", "long double sum = 0;"),
        ("sum = static_cast<float>(static_cast<long double>(sum) + row[column]);", "sum = sum + row[column];"),
        ("float squares = 0;", "long double squares = 0;"),
        ("squares = static_cast<float>(squares + deviation * deviation);", "squares = squares + deviation * deviation;")]),
    "markov: square root taken in float": ("markov/experiment.cc", [
        ("std::sqrt(static_cast<double>(variance))", "std::sqrt(variance)")]),
    "markov: variance kept in double": ("markov/experiment.cc", [
        ("const float variance = static_cast<float>(1.0L / (rows.size() - 1) * squares);", "const double variance = 1.0L / (rows.size() - 1) * squares;")]),
    "markov: frequencies kept in long double": ("markov/experiment.cc", [
        ("using FrequencyRow = std::array<float, checkpoints.size()>;", "using FrequencyRow = std::array<long double, checkpoints.size()>;"),
        ("row[next] = static_cast<float>(static_cast<long double>(zeros) / t);", "row[next] = static_cast<long double>(zeros) / t;")]),
    "disc: squares and sum in float": ("disc/hit_ratio.cc", [
        ("return static_cast<float>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);", "return x * x + y * y;")]),
    "disc: squared radius tested before it is stored as a float": ("disc/hit_ratio.cc", [
        ("std::vector<float> radii(", "std::vector<long double> radii("),
        ("float hit_ratio(const std::vector<float>& radii, int m)", "float hit_ratio(const std::vector<long double>& radii, int m)"),
        ("for (float& radius : radii) {", "for (long double& radius : radii) {"),
        ("radius = squared_radius(x, y);", "radius = static_cast<long double>(x) * x + static_cast<long double>(y) * y;")]),
    "disc: squared radius stored as a double": ("disc/hit_ratio.cc", [
        ("std::vector<float> radii(", "std::vector<double> radii("),
        ("float hit_ratio(const std::vector<float>& radii, int m)", "float hit_ratio(const std::vector<double>& radii, int m)"),
        ("for (float& radius : radii) {", "for (double& radius : radii) {"),
        ("radius = squared_radius(x, y);", "radius = static_cast<double>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);")]),
    "disc: coordinates kept in double": ("disc/hit_ratio.cc", [
        ("const float x = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));", "const double x = static_cast<double>(gleichverteilte_folge(lower, upper, resolution));"),
        ("const float y = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));", "const double y = static_cast<double>(gleichverteilte_folge(lower, upper, resolution));"),
        ("radius = squared_radius(x, y);", "radius = static_cast<float>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);")]),
    "disc: coordinates kept in long double": ("disc/hit_ratio.cc", [
        ("const float x = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));", "const long double x = gleichverteilte_folge(lower, upper, resolution);"),
        ("const float y = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));", "const long double y = gleichverteilte_folge(lower, upper, resolution);"),
        ("radius = squared_radius(x, y);", "radius = static_cast<float>(x * x + y * y);")]),
}


def planted_suite_fails(name, path, edits, directory, preset):
    """Builds a copy of the sources with the fault in it; returns whether
    the model comparison failed, and the seeds it failed on."""
    source, build = directory / "src", directory / "build"
    shutil.copytree(SOURCE_DIR, source, ignore=shutil.ignore_patterns("build", ".git"))
    planted = source / path
    text = planted.read_text()
    for line, faulty in edits:
        if line not in text:
            sys.exit(f"plant_faults: {path} no longer holds: {line}")
        text = text.replace(line, faulty)
    planted.write_text(text)
    subprocess.run(["cmake", "--preset", preset, "-S", source, "-B", build,
                    "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build], check=True, capture_output=True)
    suite = "MarkovExp" if name.startswith("markov") else "DiscTable"
    result = subprocess.run(["ctest", "--test-dir", build, "--no-tests=error", "-R",
                             f"end_to_end.{suite}$", "-V"], capture_output=True, text=True)
    seeds = sorted(set(re.findall(r"\(seed=(\d+)\) \.\.\. FAIL", result.stdout)), key=int)
    return result.returncode != 0, seeds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--preset", default="default", help="the build preset (default: default)")
    parser.add_argument("words", nargs="*", metavar="WORD",
                        help="plant only the faults whose names contain a WORD")
    arguments = parser.parse_args()
    for word in arguments.words:
        if not any(word in name for name in FAULTS):
            parser.error(f"no fault is named by {word!r}; the faults: " + "; ".join(FAULTS))
    missed = 0
    for name, (path, edits) in FAULTS.items():
        if arguments.words and not any(word in name for word in arguments.words):
            continue
        with tempfile.TemporaryDirectory() as directory:
            failed, seeds = planted_suite_fails(name, path, edits, Path(directory),
                                                arguments.preset)
        print(f"{name}: {'caught by ' + ' '.join(seeds) if failed else 'NOT CAUGHT'}", flush=True)
        missed += not failed
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
