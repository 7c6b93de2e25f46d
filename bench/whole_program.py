#!/usr/bin/env python3
"""Whole-program cost of each program, against what the job needs at least.

Instructions are counted by callgrind, which gives the same count for the
same binary and input however busy the machine is. The floor is
instruction_floor: a static C program that seeds, draws and reduces as often
as the program does and writes its number of bytes with one write. Peak
memory is the maximum resident set size that /usr/bin/time reports, the
median of many runs, against one_line, a C++ program that writes one
line through std::cout, built like the programs.

    whole_program.py BIN_DIR     prints the figures; fails past the limits
    whole_program.py --within RATIO BIN_DIR REFERENCE_DIR
                                 fails when a program of BIN_DIR takes more
                                 than RATIO times the instructions of the one
                                 in REFERENCE_DIR (another build of it)
"""

import re
import statistics
import subprocess
import sys
from pathlib import Path

DRAWS = {"markov_exp": 8000, "disc_report": 20000, "disc_table": 20000}
INSTRUCTION_LIMIT = 2.0  # times the floor
MEMORY_LIMIT = 1.2  # times the one-line program


def instructions(command):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             *map(str, command)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def peak_kib(command):
    """Maximum resident set size in KiB, measured by /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *map(str, command)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            check=True)
    return int(result.stderr.split()[-1])


def peak_kib_against(command, baseline, runs=21):
    """Median peak memory of command and of baseline. The figure varies by
    some 10% from run to run with the address layout, so the two alternate."""
    pairs = [(peak_kib(command), peak_kib(baseline)) for _ in range(runs)]
    return statistics.median(p for p, _ in pairs), statistics.median(b for _, b in pairs)


def within_ratio_of(ratio, bin_dir, reference_dir):
    print(f"{'program':<12} {'instructions':>12} {'reference':>12} {'ratio':>6}")
    met = True
    for program in DRAWS:
        cost, reference = (instructions([Path(d) / program]) for d in (bin_dir, reference_dir))
        print(f"{program:<12} {cost:>12,} {reference:>12,} {cost / reference:>6.3f}")
        met &= cost <= ratio * reference
    print(f"limit: {ratio}x the reference build's instructions: {'met' if met else 'EXCEEDED'}")
    return 0 if met else 1


def main():
    if sys.argv[1] == "--within":
        return within_ratio_of(float(sys.argv[2]), sys.argv[3], sys.argv[4])
    bin_dir = Path(sys.argv[1])
    print(f"{'program':<12} {'instructions':>12} {'floor':>10} {'ratio':>6}"
          f" {'peak KiB':>9} {'one_line':>9} {'ratio':>6}")
    within = True
    for program, draws in DRAWS.items():
        output = subprocess.run([bin_dir / program], capture_output=True, check=True).stdout
        cost = instructions([bin_dir / program])
        floor = instructions([bin_dir / "instruction_floor", draws, len(output)])
        kib, baseline_kib = peak_kib_against([bin_dir / program], [bin_dir / "one_line"])
        print(f"{program:<12} {cost:>12,} {floor:>10,} {cost / floor:>6.2f}"
              f" {kib:>9,.0f} {baseline_kib:>9,.0f} {kib / baseline_kib:>6.2f}")
        within &= cost / floor <= INSTRUCTION_LIMIT and kib / baseline_kib <= MEMORY_LIMIT
    print(f"limits: {INSTRUCTION_LIMIT}x the floor's instructions, "
          f"{MEMORY_LIMIT}x one_line's peak memory: {'met' if within else 'EXCEEDED'}")
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
