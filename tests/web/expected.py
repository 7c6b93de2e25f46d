#!/usr/bin/env python3
"""What the page must show, from the reference model and the tests' own
reading of the programs' output: the page's tests in Node ask it, so that
nothing they compare with comes from the page's own code.

    expected.py outputs PROGRAM FIRST COUNT [LAB OPTION ...]
        the WebAssembly programs' outputs at COUNT seconds from FIRST, as a
        JSON list of strings (one character a byte)
    expected.py summary PROGRAM FIRST COUNT
        what those outputs print, summed up by figure and checkpoint: a JSON
        list of [figure, checkpoint, values, mean, sample sd]
    expected.py kept - 0 0
        the kept table's expectations for glibc's range, which WebAssembly's
        rand() has: {"program figure checkpoint": [expected, sd]}
    expected.py circle R
        the grid of resolution R inside the quarter circle: {"whole": the
        points with i² + j² < R², "hits": those the programs count,
        "on_circle": [i, j, hit] for i² + j² = R², "across": [i, j, hit]
        for the other points the programs count otherwise than whole
        numbers do}
"""

import json
import math
import sys
from math import isqrt
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / part) for part in ("model", "support")]
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import gridmc_output  # noqa: E402
import gridmc_tools  # noqa: E402
import model  # noqa: E402

model.GENERATOR = "musl"
model.use_long_double(113)


def outputs(program, first, count, options):
    parameters = {}
    for name, value in zip(options[::2], options[1::2]):
        key = name.lstrip("-").replace("-", "_")
        parameters[key] = type({**model.MARKOV, **model.DISC}[key])(value)
    return [model.PROGRAMS[program](second, **parameters)
            for second in range(first, first + count)]


def summary(program, first, count):
    gathered = {}
    for text in outputs(program, first, count, []):
        printed = gridmc_output.read(program, text.encode("latin-1"))
        for key, values in gridmc_output.figures(printed).items():
            gathered.setdefault(key, []).extend(values)
    rows = []
    for (figure, m), values in sorted(gathered.items()):
        mean = sum(values) / len(values)
        sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
        rows.append([figure, m, len(values), mean, sd])
    return rows


def circle(resolution):
    square = resolution * resolution
    # The model classifies a point by whole numbers unless i² + j² lies
    # within R² / 2^20 of R²: only j in that band need its roundings.
    band = square >> 20
    whole, hits, on_circle, across = 0, 0, [], []
    for i in range(1, resolution + 1):
        room = square - i * i
        inside = min(resolution, isqrt(room - 1)) if room > 0 else 0
        whole += inside
        hits += inside
        for j in range(max(1, isqrt(max(0, room - band - 1))),
                       min(resolution, isqrt(room + band) + 1) + 1):
            hit = model.is_hit(i, j, resolution, model.flt, model.ext, model.flt)
            if j * j == room:
                on_circle.append([i, j, hit])
            elif hit != (j <= inside):
                across.append([i, j, hit])
            if hit != (j <= inside):
                hits += 1 if hit else -1
    return {"whole": whole, "hits": hits, "on_circle": on_circle, "across": across}


def main():
    if sys.argv[1] == "circle":
        json.dump(circle(int(sys.argv[2])), sys.stdout)
        return
    what, program, first, count, *options = sys.argv[1:]
    if what == "outputs":
        result = outputs(program, int(first), int(count), options)
    elif what == "summary":
        result = summary(program, int(first), int(count))
    else:
        result = {f"{name} {figure} {m}": list(values)
                  for (name, figure), rows in
                  gridmc_tools.expectations(gridmc_tools.GLIBC_RAND_MAX).items()
                  for m, values in rows.items()}
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
