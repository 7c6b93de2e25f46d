#!/usr/bin/env python3
"""The built programs, byte for byte, against the reference model.

The programs seed themselves from time(); the preloaded fixed_clock library
makes time() answer FIXED_TIME. Environment: PROGRAMS_DIR holds the
programs, FIXED_CLOCK is the preload library; EMULATOR, if set, is the
command that runs them (qemu-i386 -L ... for a 32-bit build);
LONG_DOUBLE_DIGITS is the significand of the build's long double (64 unless
set); REFERENCE_DIR, if set, holds a build whose programs must print the same
when run in the same second. A check whose locale or tool is missing is
skipped (see checks.py).
"""

import contextlib
import json
import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import tempfile
import unittest
from fractions import Fraction
from pathlib import Path

import checks
import faults
import gridmc_output
import model

PROGRAMS_DIR = Path(os.environ["PROGRAMS_DIR"])
FIXED_CLOCK = os.environ.get("FIXED_CLOCK")
EMULATOR = shlex.split(os.environ.get("EMULATOR", ""))
# Windows programs run under Wine, which hands them its whole environment;
# their clock is the host's, fixed by libfaketime in the Wine process, and
# their rand() is the Windows C runtime's. WebAssembly programs run under
# the project's WASI host in Node (web/run.js), which hands them its
# environment and answers FIXED_TIME for the clock; their rand() is musl's.
WINDOWS = os.environ.get("TARGET_SYSTEM") == "Windows"
WASM = os.environ.get("TARGET_SYSTEM") == "WASI"
SUFFIX = ".exe" if WINDOWS else ".wasm" if WASM else ""
model.GENERATOR = "msvcrt" if WINDOWS else "musl" if WASM else "glibc"
REFERENCE_DIR = os.environ.get("REFERENCE_DIR") or None
QUOTA_FS = os.environ.get("QUOTA_FS") or None
# A rand() that ends a process past DRAW_BOUND draws (support/draw_bound.c).
DRAW_BOUND_LIBRARY = os.environ.get("DRAW_BOUND_LIBRARY") or None
PROGRAMS = list(model.PROGRAMS)
model.use_long_double(int(os.environ.get("LONG_DOUBLE_DIGITS") or model.EXTENDED))

# Clock values in whole seconds: the epoch, small ones, a recent date, the
# last second a 32-bit signed time_t holds and the next, 2040-01-01 and
# 2100-01-01, the largest 32-bit unsigned value and one beyond 32 bits.
SEEDS = [0, 1, 2, 12345, 1765000000, 1781234567, 2147483647, 2147483648, 2208988800,
         4102444800, 4294967295, 4294967296 + 77]


def executable(program, directory=None):
    return Path(directory or PROGRAMS_DIR) / (program + SUFFIX)


def start(program, args=(), env=None, wrapper=(), directory=None, **kwargs):
    """Runs a program of `directory` (PROGRAMS_DIR unless given), through
    `wrapper` if given, with `env` added to the environment; qemu hands the
    additions to the program only."""
    env = env or {}
    command = [*wrapper, executable(program, directory), *args]
    if WINDOWS or WASM:
        command = [*EMULATOR, *command]
    elif EMULATOR:
        settings = [arg for name, value in env.items() for arg in ("-E", f"{name}={value}")]
        command = [*EMULATOR, *settings, *command]
        env = {}
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    run_command = checks.run_under_wine if WINDOWS else subprocess.run
    return run_command(command, env=dict(os.environ, **env), check=False, **kwargs)


def run(program, seed, args=(), env=None, clock=None, **kwargs):
    """Runs a program with its clock fixed at `seed` by the test clock
    (FIXED_CLOCK unless given), or under Wine by libfaketime."""
    if WINDOWS:
        with checks.faked_clock(seed) as faked:
            return start(program, args, dict(env or {}, **faked), **kwargs)
    env = dict(env or {}, FIXED_TIME=str(seed))
    if not WASM:
        env = checks.preloading(clock or FIXED_CLOCK, env)
    return start(program, args, env, **kwargs)


def runs(calls):
    """The runs of (program, second, arg, ...) calls, each with its clock
    fixed at the second, as run() gives them. In WebAssembly one Node
    process runs them all (wasm_runs.js), each module compiled once, each
    run a fresh instance: a process and a compile for each run would cost
    more than the run."""
    calls = [(program, second, [str(arg) for arg in args]) for program, second, *args in calls]
    if not WASM:
        return [run(program, second, args) for program, second, args in calls]
    with tempfile.TemporaryDirectory() as directory:
        folder = Path(directory)
        (folder / "runs.json").write_text(json.dumps(
            [[str(executable(program)), second, args] for program, second, args in calls]))
        subprocess.run([EMULATOR[0], Path(__file__).with_name("wasm_runs.js"), folder / "runs.json",
                        folder], check=True)
        return [subprocess.CompletedProcess(call, int((folder / f"{n}.status").read_text()),
                                            (folder / f"{n}.out").read_bytes(),
                                            (folder / f"{n}.err").read_bytes())
                for n, call in enumerate(calls)]


class AgreesWithModel:
    """Mixed into one TestCase per program."""

    program = None
    seeds = SEEDS

    def test_writes_what_the_model_computes(self):
        for seed, result in zip(self.seeds, runs([(self.program, seed) for seed in self.seeds])):
            with self.subTest(seed=seed):
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                expected = model.PROGRAMS[self.program](seed).encode("latin-1")
                self.assertEqual(result.stdout, expected)


# Rounding faults show in six printed digits only for some seeds: the
# seconds that the table of planted faults lists for each, for this
# generator; and, for glibc, seconds that draw the grid points on the
# circle that round to 1, (0.6, 0.8) and (0.8, 0.6).
ON_CIRCLE = [1765000194, 1765000046] if model.GENERATOR == "glibc" else []


class MarkovExp(AgreesWithModel, unittest.TestCase):
    program = "markov_exp"
    seeds = SEEDS + faults.catching_seeds(model.GENERATOR, "markov_exp")

    def test_report_has_eighteen_lines_the_last_unterminated(self):
        out = run(self.program, 1).stdout
        self.assertEqual(out.count(b"\n"), 17)
        self.assertTrue(out.endswith(b"\t"))
        self.assertTrue(out.startswith(b"Tobias W\xf6hrle\t\t0245817\nTheresa P\xf6llauer\t0246952\n\n\n"))


class DiscReport(AgreesWithModel, unittest.TestCase):
    program = "disc_report"
    seeds = SEEDS + faults.catching_seeds(model.GENERATOR, "disc_table") + ON_CIRCLE

    def test_report_has_sixty_three_lines(self):
        lines = run(self.program, 1).stdout.split(b"\n")
        self.assertEqual(len(lines), 64)  # the last newline ends line 63
        self.assertEqual(lines[-1], b"")
        self.assertEqual(lines[2:5], [b"", b"", b"Simulation: 1"])
        self.assertTrue(lines[5].startswith(b"m = 100  Sm = "))


class DiscTable(AgreesWithModel, unittest.TestCase):
    program = "disc_table"
    seeds = SEEDS + faults.catching_seeds(model.GENERATOR, "disc_table") + ON_CIRCLE

    def test_table_has_forty_rows_of_three_fields(self):
        rows = run(self.program, 1).stdout.decode().splitlines()
        self.assertEqual(len(rows), 40)
        self.assertEqual([row.split("\t")[:2] for row in rows[:4]],
                         [["1", "100"], ["1", "200"], ["1", "500"], ["1", "1000"]])
        self.assertTrue(all(row.startswith("10\t") for row in rows[-4:]))
        self.assertTrue(all(len(row.split("\t")) == 3 for row in rows))


class SameSecond(unittest.TestCase):
    def test_report_and_table_at_one_second_print_the_same_ratios(self):
        seconds = (1765000013, 1765000194, 4294967296 + 77)
        ran = runs([(program, second) for second in seconds
                    for program in ("disc_report", "disc_table")])
        for second, report, table in zip(seconds, ran[::2], ran[1::2]):
            with self.subTest(second=second):
                from_report = [line.split(b"Sm = ")[1] for line in report.stdout.splitlines()
                               if line.startswith(b"m = ")]
                from_table = [row.split(b"\t")[2] for row in table.stdout.splitlines()]
                self.assertEqual(from_report, from_table)
                self.assertEqual(len(from_table), 40)


class AlikeSeconds(unittest.TestCase):
    """The seed is the clock cut to an unsigned 32-bit int, so a second
    prints what the second 2^32 earlier printed; and glibc's srand(0) seeds
    as srand(1) does, unlike the other generators."""

    def test_seconds_that_seed_alike_print_alike(self):
        seconds = (12345 + 2**32, 12345, 0, 1)
        ran = iter(runs([(program, second) for program in PROGRAMS for second in seconds]))
        for program in PROGRAMS:
            with self.subTest(program=program):
                wrapped, unwrapped, first, second = (next(ran).stdout for _ in seconds)
                self.assertEqual(wrapped, unwrapped)
                if model.GENERATOR == "glibc":
                    self.assertEqual(first, second)
                else:
                    self.assertNotEqual(first, second)


class SystemClock(unittest.TestCase):
    """The seed is the whole calendar time as the C library's own clock gives
    it, also past 2038. libfaketime moves the clock of the process it is
    preloaded into; under an emulator the guest's C library reads it through
    the emulated system calls, and -U keeps the host's preload out of the
    guest."""

    SECONDS = [2208988800, 4102444800]  # 2040-01-01 and 2100-01-01, 00:00 UTC

    def test_seeds_from_the_real_clock_past_2038(self):
        guest = (EMULATOR if WINDOWS or WASM else [*EMULATOR, "-U", "LD_PRELOAD"] if EMULATOR
                 else [])
        for seconds in self.SECONDS:
            for program in PROGRAMS:
                with self.subTest(program=program, seconds=seconds):
                    with checks.faked_clock(seconds) as clock:
                        result = self.run_beside_stale_clock_memory(
                            [*guest, executable(program)], dict(os.environ, **clock))
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    expected = model.PROGRAMS[program](seconds).encode("latin-1")
                    self.assertEqual(result.stdout, expected)

    @staticmethod
    def run_beside_stale_clock_memory(command, env):
        """Runs `command` in a process that finds in /dev/shm the shared
        memory libfaketime would name after its process id, left without its
        semaphore by an earlier process of that id. libfaketime, left to make
        its own pair, then fails to start."""
        def names(pid):
            return Path(f"/dev/shm/faketime_shm_{pid}"), Path(f"/dev/shm/sem.faketime_sem_{pid}")

        def leave_memory():
            memory, semaphore = names(os.getpid())
            with contextlib.suppress(OSError):
                semaphore.unlink(missing_ok=True)
                memory.touch()

        with subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=leave_memory) as process:
            stdout, stderr = process.communicate()
        for path in names(process.pid):
            path.unlink(missing_ok=True)
        return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


class Imports(unittest.TestCase):
    """No program reads the clock through an entry with a 32-bit time_t:
    on 32-bit systems those fail from 2038-01-19 on."""

    CLOCKS_32 = {"time", "clock_gettime", "gettimeofday"}

    def test_the_clock_is_read_with_64_bit_time(self):
        if WINDOWS:
            return self.check_windows_imports()
        if WASM:
            return self.check_webassembly_imports()
        checks.require("readelf")
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = PROGRAMS_DIR / program
                word_32 = path.read_bytes()[4] == 1  # ELFCLASS32
                table = subprocess.run(["readelf", "--dyn-syms", "-W", path], capture_output=True,
                                       text=True, check=True).stdout
                # The name follows the section index UND; on ppc64 an entry
                # note such as "[<localentry>: 8]" stands before it.
                imported = {fields[fields.index("UND") + 1].split("@")[0]
                            for fields in map(str.split, table.splitlines()) if "UND" in fields[:-1]}
                if word_32:
                    self.assertIn("__time64", imported)
                    self.assertEqual(imported & self.CLOCKS_32, set())
                else:
                    self.assertIn("time", imported)

    def check_webassembly_imports(self):
        """A module asks its host for WASI's calls alone, for the clock by
        clock_time_get, whose time is 64-bit nanoseconds, and for its memory,
        which the host keeps for its next run."""
        for program in PROGRAMS:
            with self.subTest(program=program):
                listed = subprocess.run(
                    [EMULATOR[0], "-e", "const m = new WebAssembly.Module(require('fs')"
                     ".readFileSync(process.argv[1])); for (const i of WebAssembly.Module"
                     ".imports(m)) console.log(i.kind, i.module, i.name)", executable(program)],
                    capture_output=True, text=True, check=True).stdout.split("\n")
                imported = [line.split() for line in listed if line]
                calls = [(module, name) for kind, module, name in imported if kind == "function"]
                self.assertEqual({module for module, _ in calls}, {"wasi_snapshot_preview1"})
                self.assertIn("clock_time_get", {name for _, name in calls})
                self.assertEqual([line for line in imported if line[0] != "function"],
                                 [["memory", "env", "memory"]])

    def check_windows_imports(self):
        """A Windows program needs no DLL beyond Windows' own, and reads the
        clock through the C runtime's 64-bit entry."""
        checks.require("x86_64-w64-mingw32-objdump")
        for program in PROGRAMS:
            with self.subTest(program=program):
                table = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", executable(program)],
                                       capture_output=True, text=True, check=True).stdout
                dlls = re.findall(r"DLL Name: (\S+)", table)
                self.assertEqual(sorted(dlls), ["KERNEL32.dll", "msvcrt.dll"])
                runtime = table.split("DLL Name: msvcrt.dll")[1].split("\n\n")[0].split()
                self.assertIn("_time64", runtime)
                self.assertEqual({"time", "_time32"} & set(runtime), set())


class Environment(unittest.TestCase):
    """Nothing in the environment changes a byte."""

    def check(self, **variation):
        for program in PROGRAMS:
            with self.subTest(program=program):
                varied = run(program, 1765000013, **variation)
                self.assertEqual(varied.returncode, 0)
                self.assertEqual(varied.stdout, model.PROGRAMS[program](1765000013).encode("latin-1"))
                self.assertEqual(varied.stderr, b"")

    def test_german_locale(self):
        locale = checks.german_locale()
        self.check(env={"LC_ALL": locale, "LANG": locale, "LC_NUMERIC": locale})

    def test_far_off_time_zone(self):
        self.check(env={"TZ": "Pacific/Kiritimati"})

    def test_arguments(self):
        self.check(args=["--help", "-n", "5", "extra"])

    def test_closed_standard_input(self):
        self.check(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))

    def test_paths_with_spaces_and_other_letters(self):
        # The programs and the test clock, from a folder whose path needs
        # quoting: LD_PRELOAD would split a path at its spaces.
        with tempfile.TemporaryDirectory() as directory:
            folder = Path(directory) / "a folder ä ö é"
            folder.mkdir()
            for program in PROGRAMS:
                shutil.copy2(executable(program), folder)
            clock = None if WINDOWS or WASM else shutil.copy2(FIXED_CLOCK, folder)
            for program in PROGRAMS:
                with self.subTest(program=program):
                    result = run(program, 1765000013, directory=folder, clock=clock)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    expected = model.PROGRAMS[program](1765000013).encode("latin-1")
                    self.assertEqual(result.stdout, expected)


@unittest.skipUnless(REFERENCE_DIR, "no REFERENCE_DIR to compare with")
class SameAsReferenceBuild(unittest.TestCase):
    """Both builds print the same bytes at the same clock second: the
    reference under libfaketime, the build's own under its test clock."""

    def test_runs_at_the_same_second_print_the_same(self):
        for program in PROGRAMS:
            for second in (1765000000, 1765000013, 2208988800, 4294967296 + 77):
                with self.subTest(program=program, second=second):
                    with checks.faked_clock(second) as clock:
                        reference = subprocess.run([executable(program, REFERENCE_DIR)],
                                                   env=dict(os.environ, **clock),
                                                   capture_output=True, check=True)
                    self.assertEqual(run(program, second).stdout, reference.stdout)


class Lab(unittest.TestCase):
    """gridmc-lab runs the programs' experiments with their parameters
    opened: at the programs' own it prints their bytes, at others the
    model's, and what it cannot run it refuses in one line. Its clock stands
    at 0, a second none of those it is given is."""

    def test_with_no_option_but_the_second_it_prints_what_the_program_prints(self):
        cases = [(program, second) for program in PROGRAMS
                 for second in (1765000015, 4294967296 + 77,
                                faults.catching_seeds(model.GENERATOR, program)[0])]
        ran = runs([call for program, second in cases
                    for call in ((program, second), ("gridmc-lab", 0, program, "--second", second))])
        for (program, second), by_program, result in zip(cases, ran[::2], ran[1::2]):
            with self.subTest(program=program, second=second):
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, by_program.stdout)

    def test_without_a_second_it_seeds_from_the_clock(self):
        result = run("gridmc-lab", 1765000015, args=["disc_table"])
        self.assertEqual(result.stdout, model.PROGRAMS["disc_table"](1765000015).encode())

    def test_at_other_parameters_it_prints_what_the_model_computes(self):
        cases = [
            ("markov_exp", {"p01": "0.3", "p10": "0.2", "experiments": 20, "steps": 5000}),
            ("markov_exp", {"p01": "1", "p10": "0.05", "start_state": 1, "experiments": 2,
                            "steps": 100}),
            ("disc_report", {"resolution": 7, "points": 2000, "simulations": 3}),
            ("disc_table", {"resolution": 10000, "points": 2000, "simulations": 1}),
            ("disc_table", {"resolution": 2, "points": 100, "simulations": 1}),
        ]
        ran = runs([("gridmc-lab", 0, program, "--second", 1765000015,
                     *(word for name, value in parameters.items()
                       for word in ("--" + name.replace("_", "-"), value)))
                    for program, parameters in cases])
        for (program, parameters), result in zip(cases, ran):
            with self.subTest(program=program, parameters=parameters):
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                expected = model.PROGRAMS[program](1765000015, **parameters)
                self.assertEqual(result.stdout, expected.encode("latin-1"))

    def lab(self, *args):
        [result] = runs([("gridmc-lab", 0, *args)])
        return result

    def test_runs_follow_one_another_at_the_seconds_after(self):
        counts = (1, 3)  # each ended by a form feed, a single one too
        ran = runs([("gridmc-lab", 0, "markov_exp", "--second", 1765000000, "--runs", count)
                    for count in counts])
        for count, result in zip(counts, ran):
            with self.subTest(runs=count):
                expected = "".join(model.PROGRAMS["markov_exp"](1765000000 + r) + "\f"
                                   for r in range(count))
                self.assertEqual(result.stdout, expected.encode("latin-1"))

    def test_a_trace_shows_the_steps_and_points_the_output_counts(self):
        # Grids with points on the circle, where only the programs' rounding
        # tells a hit: at resolution 5, (0.6, 0.8), whose squared radius
        # rounds to exactly 1, no hit; at 25, (0.28, 0.96), which rounds below
        # 1, a hit; at 29, (20/29, 21/29), whose squares sum to less than 1
        # but round to 1, no hit. Each traced whole, and simulation 2 alone.
        grids = ((5, 100), (25, 1000), (29, 1000))
        chain = ("gridmc-lab", 0, "markov_exp", "--second", 7, "--experiments", 3, "--steps", 200)
        disc = [("gridmc-lab", 0, "disc_table", "--second", 7, "--simulations", 2, "--points",
                 points, "--resolution", resolution) for resolution, points in grids]
        chain, third, beyond, *discs = runs([
            (*chain, "--trace"), (*chain, "--trace-only", 3),
            ("gridmc-lab", 0, "markov_exp", "--trace-only", 9),
            *((*run, *options) for run in disc for options in (["--trace"], ["--trace-only", 2]))])
        rows = gridmc_output.read("markov_exp", chain.stdout).estimates
        traced = chain.stderr.decode().splitlines()
        self.assertEqual([line.split("\t")[0] for line in traced], ["1", "2", "3"])
        for row, line in zip(rows, traced):
            states = line.split("\t")[1]
            self.assertEqual(len(states), 200)
            self.assertEqual(row, [states[:m].count("0") / m for m in (100, 200)])
        # One experiment's trace alone: the full trace's line, the same
        # output; past the run's last experiment it is refused.
        self.assertEqual(third.stdout, chain.stdout)
        self.assertEqual(third.stderr.decode().splitlines(), traced[2:])
        self.assertEqual((beyond.returncode, beyond.stdout), (2, b""))
        for (resolution, points), whole, second in zip(grids, discs[0::2], discs[1::2]):
            traced = [line.split("\t") for line in whole.stderr.decode().splitlines()]
            self.assertEqual(len(traced), 2 * points)
            shares = gridmc_output.read("disc_table", whole.stdout).estimates
            self.assertEqual(second.stderr.decode().splitlines(),
                             whole.stderr.decode().splitlines()[points:])
            checkpoints = model.checkpoints_up_to(points)
            on_circle = 0
            for s in (1, 2):
                hits = [int(point[3]) for point in traced if point[0] == str(s)]
                self.assertEqual(shares[s - 1], [sum(hits[:m]) / m for m in checkpoints])
            # A point's coordinates are the grid's as "%g" writes floats; its
            # hit is the model's.
            for _, x, y, hit in traced:
                with self.subTest(resolution=resolution, x=x, y=y):
                    i, j = (round(Fraction(coordinate) * resolution) for coordinate in (x, y))
                    self.assertEqual([x, y], [model.fmt(model.flt(model.grid_point(
                        k, resolution, model.EXTENDED))) for k in (i, j)])
                    self.assertTrue(1 <= i <= resolution and 1 <= j <= resolution)
                    self.assertEqual(hit, str(int(model.is_hit(i, j, resolution, model.flt,
                                                                model.ext, model.flt))))
                    on_circle += i * i + j * j == resolution * resolution
            self.assertGreater(on_circle, 0, resolution)

    def test_the_usage_shows_every_option_and_what_it_takes_in_79_columns(self):
        usage = self.lab("--help")
        self.assertEqual((usage.returncode, usage.stderr), (0, b""))
        lines = usage.stdout.decode().splitlines()
        self.assertLessEqual(max(map(len, lines)), 79)
        words = " ".join(usage.stdout.decode().split())
        for option in json.loads(self.lab("--options-json").stdout)["options"]:
            with self.subTest(option=option["option"]):
                self.assertTrue(any(line.startswith("  " + option["option"]) for line in lines))
                self.assertIn("[" + option["option"], words)
                if "takes" in option:
                    takes = option["takes"]["pattern"]
                    for number, value in enumerate(option["takes"]["values"], 1):
                        takes = takes.replace("{%d}" % number, value)
                    self.assertIn(takes, words)

    def test_a_wrong_argument_is_one_line_and_status_2(self):
        newline = "\r\n" if WINDOWS else "\n"
        wrong = (["markov_exp", "--steps", "300"], ["markov_exp", "--p01", "abc"],
                 ["disc_table", "--second", "18446744074"], ["disc_table", "--p01", "0.5"],
                 [], ["markov_exp", "--experiments"], ["a\nb"], ["disc_table", "--p01\n"])
        for args, result in zip(wrong, runs([("gridmc-lab", 0, *args) for args in wrong])):
            with self.subTest(args=args):
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertRegex(result.stderr.decode(),
                                 rf"\Agridmc-lab: [^\n]+ \(--help shows the usage\){newline}\Z")


class WriteErrors(unittest.TestCase):
    """A report that cannot be written ends with status 1 and one message,
    a line of text: on Windows it ends in CR LF, as text does there."""

    def check(self, reason, wrapper=(), env=None, **kwargs):
        newline = "\r\n" if WINDOWS else "\n"
        for program in PROGRAMS:
            with self.subTest(program=program):
                result = start(program, wrapper=wrapper, env=env, **kwargs)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"{program}: write error: {reason}{newline}".encode())

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            self.check("No space left on device", stdout=full)

    if not EMULATOR:  # stdbuf works through a preload that only a native program takes
        def test_full_device_unbuffered_or_line_buffered(self):
            # The write fails during the run, long before the final flush.
            for mode in ("-o0", "-oL"):
                with self.subTest(buffering=mode), open("/dev/full", "wb") as full:
                    self.check("No space left on device", stdout=full, wrapper=["stdbuf", mode])

    if not EMULATOR:  # quota_fs is built for the build machine only
        def test_quota_exceeded_when_the_file_is_closed(self):
            # Some file systems (NFS among them) take every write and report
            # an exceeded quota only at close.
            with checks.quota_exceeded_output(QUOTA_FS) as out:
                self.check("Disk quota exceeded", stdout=out)

        def test_a_failed_write_is_named_though_the_close_fails_too(self):
            # The write's error came first: it is the cause.
            with checks.quota_exceeded_output(QUOTA_FS, full=True) as out:
                self.check("No space left on device", stdout=out)

    if not WASM:  # Node opens a closed standard descriptor on /dev/null
        def test_closed_standard_output(self):
            self.check("Bad file descriptor", preexec_fn=lambda: os.close(1))
    else:
        def test_a_host_whose_writes_fail(self):
            # As the host in Node fails on a closed descriptor, a device
            # error or a pipe without reader when SIGPIPE is ignored, which
            # Node cannot see (run.js): fd_write returns the error's number.
            for code, reason in (("EBADF", "Bad file descriptor"), ("EIO", "I/O error"),
                                 ("EPIPE", "Broken pipe")):
                with self.subTest(code=code):
                    self.check(reason, env={"GRIDMC_WASI_FAIL_WRITES": code})

    if not WASM:  # Node resets SIGPIPE: a host whose writes fail with EPIPE stands in
        def test_pipe_without_reader_when_sigpipe_is_ignored(self):
            reader, writer = os.pipe()
            os.close(reader)
            try:
                # Wine's C runtime gives EINVAL for a pipe whose reader is gone.
                self.check("Invalid argument" if WINDOWS else "Broken pipe", stdout=writer,
                           restore_signals=False,
                           preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            finally:
                os.close(writer)

    if not EMULATOR or WASM:  # a native program's signals are its own, and run.js's
        def test_pipe_without_reader_ends_it_by_sigpipe(self):
            # As any Unix filter: SIGPIPE at its default ends the program
            # quietly, and the shell reports the signal.
            reader, writer = os.pipe()
            os.close(reader)
            try:
                for program in PROGRAMS:
                    with self.subTest(program=program):
                        result = start(program, stdout=writer)
                        self.assertEqual((result.returncode, result.stderr), (-signal.SIGPIPE, b""))
            finally:
                os.close(writer)

    if DRAW_BOUND_LIBRARY:
        @staticmethod
        def bounded_lab(args, **kwargs):
            """The lab, ended with status 99 at its 500,001st draw."""
            env = checks.preloading(DRAW_BOUND_LIBRARY, {"DRAW_BOUND": "500000"})
            return start("gridmc-lab", args, env=env, **kwargs)

        def test_the_lab_stops_at_its_first_failed_write(self):
            # Each large case would draw a million numbers a run, twice the
            # bound: a lab that computed on after its output or its trace
            # failed would be ended by it. The small one's trace fails only
            # when it is written at the end.
            markov = ["markov_exp", "--experiments", "10000", "--steps", "100", "--second", "1"]
            disc = ["disc_table", "--simulations", "5000", "--points", "100", "--second", "1"]
            small = ["disc_table", "--simulations", "1", "--points", "100", "--second", "1"]
            quiet = {"stdout": subprocess.DEVNULL}
            with open("/dev/full", "wb") as full, tempfile.TemporaryFile() as trace:
                cases = [  # arguments, where the output and the trace go, what is said
                    ([*markov, "--runs", "20"], {"stdout": full}, "No space left on device"),
                    ([*disc, "--runs", "20"], {"stdout": full}, "No space left on device"),
                    ([*markov, "--trace"], {**quiet, "stderr": full}, None),
                    ([*disc, "--trace"], {**quiet, "stderr": full}, None),
                    ([*small, "--trace"], {**quiet, "stderr": full}, None),
                    ([*small, "--trace"], {**quiet, "preexec_fn": lambda: os.close(2)}, None),
                    # SIGXFSZ ignored, as Python leaves it: the write that
                    # reaches the limit fails with EFBIG.
                    ([*disc, "--trace"], {**quiet, "stderr": trace, "restore_signals": False,
                                          "preexec_fn": lambda: resource.setrlimit(
                                              resource.RLIMIT_FSIZE, (10000, 10000))}, None),
                ]
                for args, streams, reason in cases:
                    with self.subTest(args=args, streams=sorted(streams)):
                        result = self.bounded_lab(args, **streams)
                        self.assertEqual(result.returncode, 1)
                        if reason:
                            self.assertEqual(result.stderr,
                                             f"gridmc-lab: write error: {reason}\n".encode())

        def test_the_lab_ends_its_trace_with_the_outputs_write_error(self):
            with open("/dev/full", "wb") as full, tempfile.TemporaryFile() as trace:
                result = self.bounded_lab(["disc_table", "--simulations", "5000", "--points",
                                           "100", "--second", "1", "--trace"],
                                          stdout=full, stderr=trace)
                trace.seek(0)
                said = trace.read().decode()
            self.assertEqual(result.returncode, 1)
            self.assertTrue(said.endswith("\ngridmc-lab: write error: No space left on device\n"))

    def test_a_written_report_exits_zero(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                result = start(program)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout)


if __name__ == "__main__":
    checks.main()
