#!/usr/bin/env python3
"""What a run costs in WebAssembly, against the native program.

    web.py WASM_BUILD NATIVE_BIN_DIR

For each program: the median time of one run in Node, the module compiled
once and a fresh instance per run (bench/wasm_runs.js, 200 runs); the
median time of one native run as a process (fork, exec, run, exit; 200
runs); and the time the page in headless Chromium takes for 1,000
repetitions, as it reports it. Times depend on the machine and its load.
"""

import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
RUNS = 200


def native_ms(program):
    times = []
    for _ in range(RUNS):
        started = time.perf_counter()
        subprocess.run([program], stdout=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - started) * 1000)
    return statistics.median(times)


def chromium_seconds(page_dir, runs=1000):
    return json.loads(subprocess.run(["node", HERE / "page_repetitions.js", page_dir, str(runs)],
                                     capture_output=True, text=True, check=True).stdout)


def main():
    wasm_build, native = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    in_chromium = chromium_seconds(wasm_build / "page")
    print(f"{'program':<12} {'Node, ms a run':>15} {'native, ms a run':>17} {'ratio':>6}"
          f" {'Chromium, 1000 runs':>20}")
    for program in PROGRAMS:
        node = float(subprocess.run(["node", HERE / "wasm_runs.js",
                                     wasm_build / "bin" / f"{program}.wasm", str(RUNS)],
                                    capture_output=True, text=True, check=True).stdout)
        process = native_ms(native / program)
        print(f"{program:<12} {node:>15.3f} {process:>17.3f} {node / process:>6.2f}"
              f" {in_chromium[program]['seconds']:>18.1f} s")


if __name__ == "__main__":
    main()
