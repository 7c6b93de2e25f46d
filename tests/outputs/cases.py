"""The cases of cases.json made into bytes, and the figures of gridmc-lab's
outputs as tests/model/model.py computes them; cases.js makes the
hand-written ones the same way in Node.

Environment: LONG_DOUBLE_DIGITS, the significand of the build's long double
(64 unless given).
"""

import json
import os
import re
import subprocess
from pathlib import Path

import model

TABLE = json.loads((Path(__file__).parent / "cases.json").read_text(encoding="utf-8"))
model.use_long_double(int(os.environ.get("LONG_DOUBLE_DIGITS") or model.EXTENDED))


def expanded(value):
    """A case with {c*n} written out as n times c in each of its strings."""
    if isinstance(value, str):
        return re.sub(r"\{(.)\*(\d+)\}", lambda m: m[1] * int(m[2]), value)
    if isinstance(value, list):
        return [expanded(item) for item in value]
    if isinstance(value, dict):
        return {key: expanded(item) for key, item in value.items()}
    return value


def saved(case, text):
    """The bytes of a case whose text, before its edits, is `text`."""
    for old, new in case.get("edits", []):
        if old not in text:
            raise ValueError(f"{case}: no {old!r} to edit")
        text = text.replace(old, new, 1)
    if "cut_after" in case:
        text = text[:text.index(case["cut_after"]) + len(case["cut_after"])]
    if case.get("saved") == "crlf":
        text = text.replace("\n", "\r\n")
    if case.get("saved") in ("utf-16le", "utf-16be"):
        return text.encode(case["saved"])
    return text.encode("latin-1")


def lab_run(lab, program, options):
    """What gridmc-lab prints for a program at options (the second among them)."""
    args = [text for name, value in options.items()
            for text in (f"--{name.replace('_', '-')}", str(value))]
    return subprocess.run([lab, program, *args], capture_output=True,
                          check=True).stdout.decode("latin-1")


def shares(values, checkpoints):
    """The model's stored frequencies or ratios as the readers give them: k/m
    for the count k that each one is the float of."""
    return [round(value * m) / m for value, m in zip(values, checkpoints)]


def modelled(program, options, which):
    """The figures the model computes at the lab's options: "all" of them,
    or the "first" experiment's or simulation's estimates alone."""
    parameters = {name: value for name, value in options.items() if name != "second"}
    if which == "first":
        parameters["experiments" if program == "markov_exp" else "simulations"] = 1
    if program == "markov_exp":
        checkpoints = model.checkpoints_up_to(parameters.get("steps", model.MARKOV["steps"]))
        rows = model.markov_rows(options["second"], **parameters)
        estimates = [shares(row, checkpoints) for row in rows]
        if which == "first":
            return {"first": estimates[0]}
        means, deviations = model.markov_summary(rows)
        return {"estimates": estimates, "mean": [float(model.fmt(m)) for m in means],
                "deviation": [float(model.fmt(d)) for d in deviations]}
    checkpoints = model.checkpoints_up_to(parameters.get("points", model.DISC["points"]))
    ratios = [ratio for _, _, ratio in model.disc_ratios(options["second"], **parameters)]
    estimates = [shares(ratios[i:i + len(checkpoints)], checkpoints)
                 for i in range(0, len(ratios), len(checkpoints))]
    if which == "first":
        return {"first": estimates[0]}
    return {"estimates": estimates, "mean": None, "deviation": None}


def hand_written():
    """The cases that need no gridmc-lab, each with its bytes as data."""
    return [dict(case, data=saved(case, case["text"] if "text" in case else
                                  TABLE["texts"][case["base"]]))
            for case in map(expanded, TABLE["cases"]) if "lab" not in case]


def lab_made(lab):
    """The cases of gridmc-lab's outputs, each with its bytes as data and
    the model's figures as modelled, which the reader must give as well as
    those of read."""
    return [dict(case, modelled=modelled(case["program"], case["lab"], case["model"]),
                 data=saved(case, lab_run(lab, case["program"], case["lab"])))
            for case in map(expanded, TABLE["cases"]) if "lab" in case]
