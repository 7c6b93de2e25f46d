#!/usr/bin/env python3
"""What is built around the programs: plots, installation, man pages, the
Debian package and the source archive. Environment: BUILD_DIR is the build
tree. A check whose tool is missing is skipped (see checks.py).
"""

import ast
import calendar
import functools
import importlib.machinery
import importlib.util
import itertools
import json
import math
import os
import re
import resource
import shlex
import shutil
import signal
import stat
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from fractions import Fraction
from pathlib import Path

import checks
import gridmc_output
import gridmc_tools
import model

SOURCE_DIR = checks.SOURCE_DIR
BUILD_DIR = Path(os.environ["BUILD_DIR"])
PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
LAB = "gridmc-lab"
TOOLS = ["gridmc-plot", "gridmc-accuracy", "gridmc-class"]
MAN_PAGES = [f"{name}.1" for name in PROGRAMS + [LAB] + TOOLS]
# The tools speak German under a German locale, and have German pages.
GERMAN_PAGES = [f"de/{name}.1" for name in TOOLS]
CATALOGUE = "share/locale/de/LC_MESSAGES/gridmc.mo"
# The past run that the README and the man pages print again with faketime.
REPRINTED = calendar.timegm(time.strptime("2026-12-15 04:00:00", "%Y-%m-%d %H:%M:%S"))


def project_version():
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE).group(1)


def png_size(data):
    """(width, height) of a PNG picture; fails the test for anything else."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", data[:16]
    return struct.unpack(">II", data[16:24])


@functools.lru_cache(maxsize=None)
def saved_run(program, seed=1765000000):
    return model.PROGRAMS[program](seed).encode("latin-1")


def tool(name, *args, **kwargs):
    """Runs tools/NAME with this interpreter (a version manager's shim on
    the PATH would cost more than the tool itself)."""
    if "stdout" in kwargs or "stderr" in kwargs:
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
    else:
        kwargs.setdefault("capture_output", True)
    return subprocess.run([sys.executable, SOURCE_DIR / "tools" / name, *args], **kwargs)


def killed_by_signal(signal_number):
    """A stand-in program that ends by a signal, its messages on two lines."""
    return ("#!/bin/sh\necho 'first line' >&2\necho 'second line' >&2\n"
            f"kill -{signal_number} $$\n")


def load_tool(name):
    """tools/NAME as a module."""
    loader = importlib.machinery.SourceFileLoader(name, str(SOURCE_DIR / "tools" / name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


class OneLineErrors:
    def assert_one_line_error(self, result, cause, status=1):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertRegex(result.stderr.decode("utf-8", "replace"),
                         rf"\A{self.NAME}: [^\n]*{cause}[^\n]*\n\Z")


class Plot(OneLineErrors, unittest.TestCase):
    """tools/plot, installed as gridmc-plot."""

    NAME = "gridmc-plot"

    def plot(self, *args, **kwargs):
        return tool("plot", *args, **kwargs)

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = Path(directory.name)
        self.saved = {}
        for program in ("markov_exp", "disc_report", "disc_table"):
            self.saved[program] = self.directory / f"{program}.txt"
            self.saved[program].write_bytes(saved_run(program))

    def test_draws_a_saved_run_of_each_program_from_a_file_or_standard_input(self):
        checks.require("gnuplot")
        for program, saved in self.saved.items():
            with self.subTest(program=program):
                from_file, from_stdin = self.directory / "a.png", self.directory / "b.png"
                self.plot(program, from_file, "--input", saved, check=True)
                self.plot(program, from_stdin, "--input", "-", input=saved.read_bytes(),
                          check=True)
                self.assertEqual(png_size(from_file.read_bytes()), (900, 600))
                # Axes, labels, legend and ten or nine lines: tens of KiB.
                self.assertGreater(from_file.stat().st_size, 20_000)
                self.assertEqual(from_stdin.read_bytes()[:16], from_file.read_bytes()[:16])

    def test_runs_the_program_of_a_given_directory(self):
        checks.require("gnuplot")
        picture = self.directory / "run.png"
        result = self.plot("disc_table", picture, BUILD_DIR / "bin")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(png_size(picture.read_bytes()), (900, 600))

    def test_titles_a_run_with_its_seed_also_past_the_year_2262(self):
        # Python's nanosecond clock ends on 2262-04-11; the programs run on.
        checks.require("gnuplot")
        for second in (4102444800, 9223372037, 253402300799):  # 2100, 2262, 9999-12-31
            with self.subTest(second=second), checks.faked_clock(second) as clock:
                picture = self.directory / f"{second}.png"
                result = self.plot("disc_table", picture, BUILD_DIR / "bin",
                                   env=dict(os.environ, **clock))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(png_size(picture.read_bytes()), (900, 600))

    def test_draws_a_windows_run_saved_with_cr_lf_against_the_windows_figures(self):
        checks.require("gnuplot")
        windows = self.directory / "win.txt"
        windows.write_bytes(saved_run("disc_table").replace(b"\n", b"\r\n"))
        pictures = {}
        for rand_max in ("2147483647", "32767"):
            pictures[rand_max] = self.directory / f"{rand_max}.png"
            self.plot("disc_table", pictures[rand_max], "--input", windows,
                      "--rand-max", rand_max, check=True)
        # The same runs over other expectations: another picture.
        self.assertNotEqual(*(path.read_bytes() for path in pictures.values()))
        result = self.plot("disc_table", self.directory / "x.png", "--input", windows,
                           "--rand-max", "1000")
        self.assertEqual(result.returncode, 2)

    def test_writes_to_exactly_the_path_given_whatever_its_characters(self):
        checks.require("gnuplot")
        names = [b"a\tb.png", b"back\\slash.png", b'quote"d.png', b"it's.png",
                 b"bild_\xe4.png", b"no suffix"]
        for name in names:
            with self.subTest(name=name):
                path = os.path.join(os.fsencode(self.directory), name)
                self.plot("disc_table", path, "--input", self.saved["disc_table"], check=True)
                self.assertEqual(png_size(Path(os.fsdecode(path)).read_bytes()), (900, 600))
        # Nothing else was written, and no temporary file is left.
        self.assertEqual(len(os.listdir(self.directory)), len(names) + len(self.saved))

    def test_a_long_saved_runs_name_is_shortened_in_its_middle_keeping_the_programs(self):
        # 72 characters fit in the title's line; what gnuplot is given.
        checks.require("gnuplot")
        stand_ins, script = self.directory / "bin", self.directory / "script"
        stand_ins.mkdir()
        (stand_ins / "gnuplot").write_text(f"#!/bin/sh\ntee {script} | "
                                           f"exec {shutil.which('gnuplot')} \"$@\"\n")
        (stand_ins / "gnuplot").chmod(0o755)
        folders = "a_rather_long_folder_name/" * 5
        cases = {
            "run.txt": "disc_table, saved run run.txt",
            folders + "run_of_today.txt":
                "disc_table, saved run a_rather_long_folder_name/a_rath…/run_of_today.txt",
            "x" * 100 + ".txt": "disc_table, saved run …" + "x" * 45 + ".txt",
        }
        for name, title in cases.items():
            with self.subTest(name=name):
                saved = self.directory / name
                saved.parent.mkdir(parents=True, exist_ok=True)
                saved.write_bytes(saved_run("disc_table"))
                self.plot("disc_table", "p.png", "--input", name, cwd=self.directory, check=True,
                          env=dict(os.environ, PATH=f"{stand_ins}:{os.environ['PATH']}"))
                quoted = re.search(r'^set title "(.*)"$', script.read_text(), re.MULTILINE)[1]
                self.assertEqual(re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m[1], 8)]),
                                        quoted.encode()).decode(), title)

    def test_no_name_reaches_gnuplot_as_a_command(self):
        # Each name goes into the picture's title: no byte of it may end the
        # title's string or command in gnuplot's script.
        checks.require("gnuplot")
        witness = self.directory / "pwned"  # gnuplot runs in that folder
        injection = 'a\nsystem "touch pwned"\n#\'";system("touch pwned")#.txt'
        # Every control character at once, in one name.
        names = [injection, "x" + "".join(chr(c) for c in [*range(1, 32), 127]) + "y.txt"]
        for name in names:
            with self.subTest(name=name):
                saved = self.directory / name
                saved.write_bytes(saved_run("disc_table"))
                picture = self.directory / "p.png"
                result = self.plot("disc_table", picture, "--input", saved, cwd=self.directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(png_size(picture.read_bytes()), (900, 600))
                saved.unlink()
        self.assertFalse(witness.exists())

    def test_the_users_gnuplot_settings_change_nothing(self):
        checks.require("gnuplot")
        plain, home = self.directory / "plain.png", self.directory / "home"
        self.plot("markov_exp", plain, "--input", self.saved["markov_exp"], check=True)
        home.mkdir()
        (home / ".gnuplot").write_text(f'set datafile separator ","\nset logscale y\n'
                                       f'system "touch {home}/read"\n')
        customised = self.directory / "customised.png"
        self.plot("markov_exp", customised, "--input", self.saved["markov_exp"],
                  env=dict(os.environ, HOME=str(home)), check=True)
        self.assertFalse((home / "read").exists())
        self.assertEqual(customised.read_bytes(), plain.read_bytes())

    def test_a_picture_that_cannot_be_written_whole_leaves_the_old_one(self):
        # The file size limit stands for a full disk: writes past it fail.
        checks.require("gnuplot")
        picture = self.directory / "p.png"
        picture.write_bytes(b"the picture before")
        result = self.plot(
            "disc_table", picture, "--input", self.saved["disc_table"],
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (10_000, 10_000)))
        self.assert_one_line_error(result, "cannot write .*p.png: File too large")
        self.assertEqual(picture.read_bytes(), b"the picture before")
        self.assertEqual(sorted(os.listdir(self.directory)),
                         sorted([*(saved.name for saved in self.saved.values()), "p.png"]))

    def test_writes_a_picture_only_to_a_regular_file_or_a_new_name(self):
        # Renamed over a device or a FIFO, the picture would take its place
        # (as root, /dev/null's): only nodes made here are tried. Standard
        # output is a pipe here. The program is not run: the stand-in,
        # disc_table itself, would leave a trace.
        fifo = self.directory / "fifo"
        os.mkfifo(fifo)
        targets = [fifo, self.directory, Path("/dev/stdout")]
        if os.geteuid() == 0:
            targets.append(self.directory / "null")
            os.mknod(targets[-1], 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        stand_in = self.directory / "disc_table"
        stand_in.write_text(f"#!/bin/sh\ntouch {self.directory}/ran\n"
                            f"exec {BUILD_DIR / 'bin/disc_table'}\n")
        stand_in.chmod(0o755)
        for target in targets:
            with self.subTest(target=target):
                kind = stat.S_IFMT(os.stat(target).st_mode)
                result = self.plot("disc_table", target, self.directory)
                self.assert_one_line_error(result, re.escape(f"cannot write the picture to {target}: "
                                                             "it is not a regular file") + "$")
                self.assertEqual(stat.S_IFMT(os.stat(target).st_mode), kind)
        self.assertFalse((self.directory / "ran").exists())

    def test_a_picture_is_made_as_a_new_file_is_and_no_more_open_than_the_one_it_replaces(self):
        plot = load_tool("plot")
        picture = self.directory / "p.png"
        for before, umask, after in ((None, 0o022, 0o644), (None, 0o077, 0o600),
                                     (0o666, 0o022, 0o644), (0o600, 0o022, 0o600),
                                     (0o4777, 0o002, 0o664)):
            with self.subTest(before=before and oct(before), umask=oct(umask)):
                picture.unlink(missing_ok=True)
                if before is not None:
                    picture.write_bytes(b"the picture before")
                    picture.chmod(before)
                kept = os.umask(umask)
                try:
                    plot.write_picture(str(picture), b"new")
                finally:
                    os.umask(kept)
                self.assertEqual(stat.S_IMODE(picture.stat().st_mode), after)
                self.assertEqual(picture.read_bytes(), b"new")

    def test_the_saved_run_is_never_the_picture(self):
        saved = self.saved["disc_table"]
        for picture in (saved, self.directory / "." / saved.name):
            with self.subTest(picture=picture):
                result = self.plot("disc_table", picture, "--input", saved)
                self.assert_one_line_error(result, "would replace the saved run")
                self.assertEqual(saved.read_bytes(), saved_run("disc_table"))

    def test_refuses_what_is_not_the_programs_output_naming_the_first_difference(self):
        markov = saved_run("markov_exp")
        table = saved_run("disc_table")
        means = markov.split(b"\n")[15]
        cases = {
            "markov_exp": {
                b"": "it is empty",
                markov.replace(b"Tobias W\xf6hrle", b"this is not markov_exp"):
                    'line 1 is "this is not markov_exp',
                markov.replace(b"\xf6", "ö".encode()): "its banner is UTF-8 text",
                markov[:markov.rindex(b"\t") + 1] + b"\n": "it has 19 lines",
                markov.replace(markov.split(b"\n")[17],
                               b"Standartabweichung: \tgarbage\t0\t0\t0\t"):
                    'line 18 has "garbage" where a standard deviation is written',
                markov.replace(means, b"Mittelwert: \t0.9\t0.9\t0.9\t0.9\t"):
                    "line 16 has the mean 0.9",
                markov.replace(means, means.replace(b"\t0.", b"\t.", 1)):
                    'line 16 has ".',
                markov.replace(b"\n", b"\r\n", 3): "line 1 ends in CR LF, other lines in LF",
            },
            "disc_table": {
                table.replace(b"\t0.86\n", b"\t.86e0\n", 1): 'line 1 has ".86e0"',
                table.replace(b"\t0.86\n", b"\t0.8_6\n", 1): 'line 1 has "0.8_6"',
                table.replace(b"\t0.86\n", b"\t0.860\n", 1): 'line 1 has "0.860"',
                table.replace(b"\t0.86\n", b"\t0.865\n", 1): 'line 1 has "0.865" where a share '
                                                              "of 100",
                table.replace(b"\t0.86\n", b"\t1.2\n", 1): 'line 1 has "1.2"',
                table.replace(b"\t0.86\n", b"\t0,86\n", 1): "line 1 has a decimal comma",
                table.replace(b"1\t200\t", b"1\t250\t", 1): 'line 2 is "1\\t250\\t0.',
                table[:-1]: "its last line, 40, ends without a newline",
                table + b"1\t100\t0.5\n": 'line 41 is "1\\t100\\t0.5", not simulation 11',
                "\ufeff".encode("utf-16-le") + table.decode().encode("utf-16-le"):
                    "it is UTF-16 text, as Windows PowerShell's > writes: save the output with "
                    "cmd's > instead",
                b"\xef\xbb\xbf" + table: "it begins with a UTF-8 byte order mark",
                table.decode().encode("utf-16-be"): "it is UTF-16 text",
                table.replace(b"0.86", b"0.8\0", 1): "it holds a NUL byte, at byte 10",
            },
        }
        # A share's value, though 0.86 of its form: the program never prints it.
        self.assertIn(b"1\t100\t0.86\n", table)
        for program, inputs in cases.items():
            for text, cause in inputs.items():
                with self.subTest(program=program, cause=cause):
                    result = self.plot(program, self.directory / "x.png", "--input", "-",
                                       input=text)
                    self.assert_one_line_error(result, re.escape(f"- is not an output of {program}: "
                                                                 f"{cause}"))
        self.assertFalse((self.directory / "x.png").exists())

    def test_draws_only_the_programs_own_settings(self):
        # An eleventh simulation is an output, but not one the expectations
        # of ten are for.
        eleven = saved_run("disc_table") + b"".join(b"11\t%d\t0.5\n" % m for m in (100, 200, 500, 1000))
        result = self.plot("disc_table", self.directory / "x.png", "--input", "-", input=eleven)
        self.assert_one_line_error(result, "- is a run of disc_table with other settings: "
                                   "gridmc-plot draws the program's own, 10 runs to 1000")

    def test_reads_at_most_a_bounded_input(self):
        for source, stdin in (("/dev/zero", None), ("-", b"1\n" * 10**6)):
            with self.subTest(source=source):
                result = self.plot("disc_table", self.directory / "z.png", "--input", source,
                                   input=stdin)
                self.assert_one_line_error(result, "longer than 65536 bytes")
        # A program that prints without end, on either stream: the tool,
        # held to far less memory than that takes, keeps a bounded part.
        stand_in = self.directory / "disc_table"
        bounded = functools.partial(resource.setrlimit, resource.RLIMIT_AS, (512 << 20,) * 2)
        for script, cause in (
                ("exec cat /dev/zero", "disc_table is not an output of a gridmc program: it is "
                                       "longer than 65536 bytes$"),
                ("exec yes 'a message' >&2", "disc_table failed: a message; a message;")):
            with self.subTest(script=script):
                stand_in.write_text(f"#!/bin/sh\n{script}\n")
                stand_in.chmod(0o755)
                result = self.plot("disc_table", self.directory / "z.png", self.directory,
                                   preexec_fn=bounded, timeout=60)
                self.assert_one_line_error(result, cause)
                self.assertLess(len(result.stderr), 2 * 65536)

    def test_each_failure_is_one_line_and_writes_nothing(self):
        checks.require("gnuplot")
        saved, picture = self.saved["disc_table"], self.directory / "x.png"
        cases = {
            "cannot write": ("disc_table", "/nonexistent/x.png", "--input", saved),
            # A new name that ends in "/" names a folder: no file "new" is made.
            "cannot write .*/new/: Is a directory": ("disc_table", f"{self.directory}/new/",
                                                     "--input", saved),
            # So does one whose last part is ".": its real path is the file "new".
            "cannot write .*/new/\\.: Is a directory": ("disc_table", f"{self.directory}/new/.",
                                                        "--input", saved),
            "not an output of markov_exp": ("markov_exp", picture, "--input", saved),
            "cannot read": ("disc_table", picture, "--input", self.directory / "none"),
            "cannot read .*bad\\\\xff": ("disc_table", picture, "--input",
                                        os.fsdecode(os.fsencode(self.directory) + b"/bad\xff")),
            "no disc_table found": ("disc_table", picture, self.directory),
        }
        for cause, args in cases.items():
            with self.subTest(cause=cause):
                self.assert_one_line_error(self.plot(*args), cause)
        result = self.plot("disc_table", picture, "--input", "-", stdin=subprocess.DEVNULL,
                           preexec_fn=lambda: os.close(0))
        self.assert_one_line_error(result, "cannot read standard input: Bad file descriptor")
        empty_path = {"PATH": str(self.directory)}  # python3 by its path, no gnuplot
        result = self.plot("disc_table", picture, "--input", saved,
                           env=dict(os.environ, **empty_path))
        self.assert_one_line_error(result, "gnuplot is missing")
        self.assertFalse(picture.exists())
        self.assertFalse((self.directory / "new").exists())

    def test_a_failing_program_is_named_with_its_messages_on_one_line(self):
        stand_in = self.directory / "disc_table"
        for script, cause in ((killed_by_signal(9), "first line; second line"),
                              ("#!/bin/sh\nkill -9 $$\n", "killed by SIGKILL")):
            with self.subTest(cause=cause):
                stand_in.write_text(script)
                stand_in.chmod(0o755)
                result = self.plot("disc_table", self.directory / "x.png", self.directory)
                self.assert_one_line_error(result, f"disc_table failed: {cause}$")

    def test_a_crashing_gnuplot_is_named_with_its_signal(self):
        # Its last words on standard error are not the cause.
        stand_ins = self.directory / "bin"
        stand_ins.mkdir()
        (stand_ins / "gnuplot").write_text("#!/bin/sh\necho 'line 1: all is well' >&2\n"
                                           "kill -SEGV $$\n")
        (stand_ins / "gnuplot").chmod(0o755)
        result = self.plot("disc_table", self.directory / "x.png", "--input",
                           self.saved["disc_table"],
                           env=dict(os.environ, PATH=f"{stand_ins}:{os.environ['PATH']}"))
        self.assert_one_line_error(result, "gnuplot failed: killed by SIGSEGV$")

    def test_a_gnuplot_that_stops_reading_is_named_and_ends_nothing(self):
        # It exits at once, without reading its script: the tool's write to
        # it may fail, and its end is what the tool reports.
        stand_ins = self.directory / "bin"
        stand_ins.mkdir()
        (stand_ins / "gnuplot").write_text("#!/bin/sh\nexec 0<&-\nexit 3\n")
        (stand_ins / "gnuplot").chmod(0o755)
        result = self.plot("disc_table", self.directory / "x.png", "--input",
                           self.saved["disc_table"],
                           env=dict(os.environ, PATH=f"{stand_ins}:{os.environ['PATH']}"))
        self.assert_one_line_error(result, "gnuplot failed: status 3$")

    def in_a_tool(self, code):
        """Runs `code` as a tool's main function, with tools/plot loaded as
        plot: how the process ended, and its standard error."""
        script = ("import importlib.machinery, os, signal, subprocess, sys\n"
                  f"sys.path.insert(0, {str(SOURCE_DIR / 'tools')!r})\n"
                  "import gridmc_tools\n"
                  "plot = importlib.machinery.SourceFileLoader("
                  f"'plot', {str(SOURCE_DIR / 'tools/plot')!r}).load_module()\n"
                  f"def main():\n    {code}\n"
                  "gridmc_tools.run('tool', main)\n")
        result = subprocess.run([sys.executable, "-c", script], capture_output=True,
                                cwd=self.directory)
        return result.returncode, result.stderr.decode()

    def test_only_standard_outputs_reader_ends_a_tool_by_sigpipe(self):
        # A megabyte into a child that reads nothing: the write fails, and
        # the tool goes on. The same into standard output without a reader
        # ends it by SIGPIPE.
        status, stderr = self.in_a_tool("subprocess.run(['true'], input=bytes(1 << 20))")
        self.assertEqual((status, stderr), (0, ""))
        status, stderr = self.in_a_tool("r, w = os.pipe(); os.close(r); os.dup2(w, 1); "
                                        "sys.stdout.write('x' * (1 << 20)); sys.stdout.flush()")
        self.assertEqual((status, stderr), (-signal.SIGPIPE, ""))

    def test_an_interrupt_leaves_no_temporary_picture(self):
        # The signal arrives between writing the picture and renaming it.
        picture = self.directory / "p.png"
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                picture.write_bytes(b"the picture before")
                status, stderr = self.in_a_tool(
                    f"plot.os.replace = lambda *names: os.kill(os.getpid(), {int(signum)}); "
                    f"plot.write_picture({str(picture)!r}, b'new')")
                self.assertEqual(status, 128 + signum)
                named = "" if signum == signal.SIGINT else f" by {signum.name}"
                self.assertEqual(stderr, f"tool: interrupted{named}\n")
                self.assertEqual(picture.read_bytes(), b"the picture before")
                self.assertEqual(sorted(p.name for p in self.directory.iterdir()),
                                 sorted([*(saved.name for saved in self.saved.values()), "p.png"]))

    def test_help_and_wrong_arguments(self):
        result = self.plot("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"--input", result.stdout)
        for args in (["disc_summary", "x.png"], ["disc_table"], ["disc_table", "x.png", "--size"],
                     ["disc_table", "x.png", "--input", "run.txt", "somedir"]):
            with self.subTest(args=args):
                self.assert_one_line_error(self.plot(*args), "", status=2)
        result = self.plot("disc_table", "x.png", "--input", "run.txt", "somedir")
        self.assertIn(b"a saved run (--input) needs no program folder", result.stderr)

    def test_output_and_messages_follow_the_descriptors_as_the_programs_do(self):
        with open("/dev/full", "wb") as full:
            result = self.plot("--help", stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"gridmc-plot: write error: No space left on device\n")
        # With standard error closed, a message goes nowhere, and the status
        # still tells.
        for args, status in ((["disc_summary", "x.png"], 2),
                             (["disc_table", "x.png", "--input", self.directory / "none"], 1)):
            with self.subTest(args=args):
                result = self.plot(*args, preexec_fn=lambda: os.close(2))
                self.assertEqual((result.returncode, result.stdout), (status, b""))

    def test_a_catalogue_that_cannot_serve_leaves_whole_lines_in_english(self):
        # The tool beside a German catalogue as it is installed, under a
        # German locale: two failures, a saved run that is missing and a
        # missing argument (argparse's words).
        checks.require("msgfmt")
        german = dict(os.environ, LC_ALL=checks.german_locale())
        tools = self.directory / "tools"
        tools.mkdir()
        for name in ("plot", "gridmc_tools.py", "gridmc_output.py", "expectations.tsv"):
            shutil.copy2(SOURCE_DIR / "tools" / name, tools)
        catalogue = self.directory / "locale/de/LC_MESSAGES/gridmc.mo"
        catalogue.parent.mkdir(parents=True)
        po = (SOURCE_DIR / "po/de.po").read_text()

        def compiled(text):
            return subprocess.run(["msgfmt", "-o", "-", "-"], input=text.encode(),
                                  capture_output=True, check=True).stdout

        missing = "gridmc-plot: cannot read missing.txt: No such file or directory\n"
        required = ("gridmc-plot: the following arguments are required: picture "
                    "(--help shows the usage)\n")
        cases = {  # the catalogue (None: none), then the two lines
            "none": (None, missing, required),
            "cut in its header": (compiled(po)[:16], missing, required),
            "asking for a field it is not given": (
                compiled(po.replace("kann {file} nicht lesen", "kann {datei} nicht lesen")),
                missing, "gridmc-plot: diese Argumente fehlen: picture (--help zeigt den Aufruf)\n"),
            # argparse's message alone in English; the hint, a message of
            # its own, is filled in German.
            "giving argparse a field it is not given": (
                compiled(po.replace('"diese Argumente fehlen: %s"',
                                    '"diese Argumente fehlen: %(names)s"')),
                "gridmc-plot: kann missing.txt nicht lesen: Datei oder Verzeichnis nicht gefunden\n",
                "gridmc-plot: the following arguments are required: picture "
                "(--help zeigt den Aufruf)\n"),
        }
        for case, (data, *lines) in cases.items():
            with self.subTest(catalogue=case):
                catalogue.unlink(missing_ok=True)
                if data is not None:
                    catalogue.write_bytes(data)
                for args, line in ((["disc_table", "p.png", "--input", "missing.txt"], lines[0]),
                                   (["disc_table"], lines[1])):
                    result = subprocess.run([sys.executable, tools / "plot", *args],
                                            capture_output=True, text=True, env=german,
                                            cwd=self.directory)
                    self.assertEqual(result.stderr, line)
                    self.assertEqual(result.returncode, 1 if "--input" in args else 2)

    def test_drawing_a_saved_run_costs_at_most_four_bare_gnuplot_calls(self):
        # Processor time of the processes, so that a busy machine cannot
        # fail it; medians of runs taken in turns.
        checks.require("gnuplot")
        bare = ('set terminal pngcairo size 900,600; set output "/dev/null"; '
                "plot '-' using 1:2 with linespoints\n" +
                "".join(f"{m} {m / 2500}\n" for m in (100, 200, 500, 1000)) + "e\n")

        def seconds(run):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            run()
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime

        times = [(seconds(lambda: self.plot("markov_exp", self.directory / "m.png", "--input",
                                            self.saved["markov_exp"], check=True)),
                  seconds(lambda: subprocess.run(["gnuplot"], input=bare.encode(), check=True)))
                 for _ in range(5)]
        tool, gnuplot = (statistics.median(column) for column in zip(*times))
        print(f"drawing a saved run: {tool:.3f} s, a bare gnuplot call: {gnuplot:.3f} s of CPU",
              file=sys.stderr)
        self.assertLess(tool, 4 * gnuplot)


def accuracy(*args, **kwargs):
    """Runs the built gridmc-accuracy."""
    kwargs.setdefault("capture_output", "stdout" not in kwargs and "stderr" not in kwargs)
    if not kwargs["capture_output"]:
        del kwargs["capture_output"]
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([BUILD_DIR / "bin/gridmc-accuracy", *args], **kwargs)


class Accuracy(OneLineErrors, unittest.TestCase):
    """gridmc-accuracy, and the table of its figures that the plots keep:
    the exact values of the programs' figures at their constants, for
    glibc's and Windows' generators, from the tool's first version, which
    computed them in exact rational arithmetic."""

    NAME = "gridmc-accuracy"
    GENERATORS = (2**31 - 1, 32767)

    @classmethod
    def setUpClass(cls):
        cls.runs = {rand_max: accuracy("--rand-max", str(rand_max), text=True, check=True)
                    for rand_max in cls.GENERATORS}

    def table(self, rand_max):
        rows = [row.split("\t") for row in self.runs[rand_max].stdout.splitlines()]
        self.assertEqual(rows[0], ["program", "figure", "checkpoint", "expected", "sd"])
        return {(program, figure, int(m)): (float(expected), float(sd))
                for program, figure, m, expected, sd in rows[1:]}

    def switching(self, rand_max):
        """The switching probabilities a and b that the summary names."""
        found = re.findall(r"switches from state \d with probability (\d+/\d+) ",
                           self.runs[rand_max].stderr)
        return [Fraction(value) for value in found]

    def test_it_prints_the_kept_table(self):
        # To all the digits it prints: 12, and 8 for the deviation rows,
        # which it integrates numerically.
        for rand_max in self.GENERATORS:
            kept = gridmc_tools.expectations(rand_max)
            printed = self.table(rand_max)
            self.assertEqual(len(printed), sum(len(rows) for rows in kept.values()))
            for (program, figure, m), values in printed.items():
                with self.subTest(rand_max=rand_max, program=program, figure=figure, m=m):
                    digits = 8 if figure == "deviation" else 12
                    for found, exact in zip(values, kept[(program, figure)][m]):
                        self.assertAlmostEqual(found, exact, delta=exact * 10**(1 - digits))

    def test_the_chains_expected_frequency_is_the_closed_form_of_a_two_state_chain(self):
        # From state 0, with pi = b / (a + b) and lambda = 1 - a - b, the
        # expected share of state 0 over the first m steps.
        for rand_max in self.GENERATORS:
            a, b = self.switching(rand_max)
            pi, decay = b / (a + b), 1 - a - b
            for m in gridmc_output.CHECKPOINTS:
                with self.subTest(rand_max=rand_max, m=m):
                    closed = pi + (1 - pi) * decay * (1 - decay**m) / (m * (1 - decay))
                    expected, _ = self.table(rand_max)[("markov_exp", "frequency", m)]
                    self.assertAlmostEqual(expected, float(closed), delta=1e-9)

    def test_each_figure_has_its_spread_and_the_printed_deviation_lies_below_sigma(self):
        for rand_max in self.GENERATORS:
            table = self.table(rand_max)
            for m in gridmc_output.CHECKPOINTS:
                with self.subTest(rand_max=rand_max, m=m):
                    expected, sd = table[("markov_exp", "frequency", m)]
                    mean, mean_sd = table[("markov_exp", "mean", m)]
                    self.assertEqual(mean, expected)
                    self.assertAlmostEqual(mean_sd, sd / math.sqrt(8), delta=1e-12 * sd)
                    deviation, spread = table[("markov_exp", "deviation", m)]
                    # E[s]^2 + Var[s] = E[s^2] = sigma^2, and E[s] < sigma.
                    self.assertAlmostEqual(deviation**2 + spread**2, sd**2, delta=1e-9)
                    self.assertLess(deviation, 0.98 * sd)
                    self.assertEqual(table[("disc_report", "ratio", m)],
                                     table[("disc_table", "ratio", m)])

    def test_windows_generator_gives_the_windows_figures(self):
        # 33 or 32 of the 32768 draws fall on each grid value: 1025/2048 and
        # 1353/4096 switch the chain, and more points near the axes hit.
        self.assertEqual(self.switching(32767), [Fraction(1025, 2048), Fraction(1353, 4096)])
        self.assertAlmostEqual(self.table(32767)[("disc_table", "ratio", 1000)][0], 0.789311,
                               delta=5e-7)

    @staticmethod
    def account(*args):
        """gridmc-accuracy's account of the program given: {quantity: value}."""
        output = accuracy(*args, "--account", text=True, check=True).stdout
        rows = output.split("\n\n")[-1].splitlines()
        assert rows[0] == "program\tquantity\tvalue", rows[0]
        return {quantity: value for _, quantity, value in (row.split("\t") for row in rows[1:])}

    def test_the_chains_long_run_share_at_the_programs_thresholds_or_none(self):
        # 1000 values of rand(), ten on each grid value k/100: the chain
        # leaves state 0 for k <= 100 * 0.5 and state 1 for k <= 100 * p10,
        # p10 the float nearest 1/3, so a = 1/2, b = 33/100 and it spends
        # b/(a+b) = 33/83 of its steps in state 0 in the long run.
        p10 = Fraction(struct.unpack("f", struct.pack("f", 1 / 3))[0])
        a, b = (Fraction(sum(r % 100 + 1 <= 100 * threshold for r in range(1000)), 1000)
                for threshold in (Fraction(1, 2), p10))
        self.assertEqual(b / (a + b), Fraction(33, 83))
        account = self.account("markov_exp", "--rand-max", "999")
        self.assertEqual([account["rand_values"], account["leave_0"], account["leave_1"]],
                         ["1000", str(a * 1000), str(b * 1000)])
        self.assertEqual(Fraction(account["long_run"]), b / (a + b))
        result = accuracy("markov_exp", "--rand-max", "999", text=True, check=True)
        self.assertIn(f"long-run share of state 0 b/(a+b) = {float(b / (a + b)):.10f}\n",
                      result.stderr)
        # Thresholds below the grid's 0.01: the chain never leaves its start.
        for p01, p10 in (("0", "0"), ("0.005", "0.009")):
            with self.subTest(p01=p01, p10=p10):
                args = ("markov_exp", "--p01", p01, "--p10", p10)
                self.assertEqual(self.account(*args)["long_run"], "none")
                self.assertIn("markov_exp: the chain never leaves its start state: it has no "
                              "long-run share\n", accuracy(*args, text=True).stderr)

    def test_the_grids_hits_are_counted_out(self):
        # On the grid of 10, (i, j)/10 hits where i^2 + j^2 < 100: the
        # points on the circle, (6, 8) and (8, 6), round to exactly 1, no
        # hit. 10^3 values of rand(), a hundred on each grid value.
        hits = sum(i * i + j * j < 100 for i in range(1, 11) for j in range(1, 11))
        account = self.account("disc_table", "--resolution", "10", "--rand-max", "999")
        self.assertEqual([account["grid_points"], account["hit_points"]], ["100", str(hits)])
        self.assertEqual(float(account["hit_probability"]), hits / 100)

    def test_a_program_at_other_parameters_and_its_distributions(self):
        # The distributions' means and spreads are the rows', and each sums
        # to 1 but for what it leaves out, below 10^-15 a value.
        for program, options in (("markov_exp", ["--p01", "0.3", "--steps", "2000"]),
                                 ("disc_report", ["--resolution", "10", "--points", "200"])):
            with self.subTest(program=program):
                result = accuracy(program, *options, "--distributions", text=True, check=True)
                table, distributions = result.stdout.split("\n\n")
                rows = {(figure, int(m)): (float(expected), float(sd)) for _, figure, m, expected, sd
                        in (row.split("\t") for row in table.splitlines()[1:])}
                self.assertEqual(distributions.splitlines()[0],
                                 "program\tfigure\tcheckpoint\tvalue\tprobability")
                gathered = {}
                for row in distributions.splitlines()[1:]:
                    name, figure, m, value, probability = row.split("\t")
                    self.assertEqual(name, program)
                    gathered.setdefault((figure, int(m)), []).append((float(value), float(probability)))
                self.assertEqual(sorted(m for _, m in gathered),
                                 [100, 200, 500, 1000, 2000] if program == "markov_exp" else [100, 200])
                for (figure, m), values in gathered.items():
                    total = sum(p for _, p in values)
                    mean = sum(v * p for v, p in values) / total
                    sd = math.sqrt(sum((v - mean) ** 2 * p for v, p in values) / total)
                    self.assertAlmostEqual(total, 1, delta=1e-12)
                    self.assertAlmostEqual(mean, rows[(figure, m)][0], delta=1e-6)
                    self.assertAlmostEqual(sd, rows[(figure, m)][1], delta=1e-6)

    def test_help_and_wrong_arguments(self):
        result = accuracy("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"--rand-max", result.stdout)
        for args in (["--rand-max", "7"], ["--rand-max"], ["table"], ["--distributions"],
                     ["disc_table", "--second", "5"], ["disc_table\n"], ["--rand-max", "1\r\n"]):
            with self.subTest(args=args):
                self.assert_one_line_error(accuracy(*args), "", status=2)

    def test_a_catalogue_cut_short_leaves_whole_lines_in_english(self):
        # The tool beside its catalogue as the build tree and an install
        # hold them, under a German locale. The C library reads a cut
        # catalogue past its end: a line of garbage, or one without its
        # message.
        checks.require("msgfmt")
        whole = (BUILD_DIR / CATALOGUE).read_bytes()
        english = ('gridmc-accuracy: --steps takes 100, 200, 500, 1000, 2000, 5000 or 10000, '
                   'not "7" (--help shows the usage)\n')
        german = dict(os.environ, LC_ALL=checks.german_locale())
        with tempfile.TemporaryDirectory() as directory:
            tool = Path(directory) / "bin" / "gridmc-accuracy"
            tool.parent.mkdir()
            shutil.copy2(BUILD_DIR / "bin" / "gridmc-accuracy", tool)
            catalogue = Path(directory) / CATALOGUE
            catalogue.parent.mkdir(parents=True)

            def line(data):
                catalogue.write_bytes(data)
                return subprocess.run([tool, "markov_exp", "--steps", "7"], capture_output=True,
                                      text=True, env=german).stderr

            # Whole, it is read: the line is German.
            self.assertNotEqual(line(whole), english)
            for cut in (16, 3000, len(whole) // 2, len(whole) - 3):
                with self.subTest(cut=cut):
                    self.assertEqual(line(whole[:cut]), english)

    def test_a_reader_that_stops_ends_it_by_sigpipe_without_a_message(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            result = accuracy(stdout=writer)
        finally:
            os.close(writer)
        self.assertEqual(result.returncode, -signal.SIGPIPE)
        self.assertNotIn(b"write error", result.stderr)

    def test_an_output_that_takes_nothing_is_a_write_error(self):
        with open("/dev/full", "wb") as full:
            self.check_write_error("No space left on device", stdout=full)
        self.check_write_error("Bad file descriptor", preexec_fn=lambda: os.close(1))
        with checks.quota_exceeded_output(os.environ.get("QUOTA_FS")) as out:
            self.check_write_error("Disk quota exceeded", stdout=out)

    def check_write_error(self, reason, **kwargs):
        with self.subTest(reason=reason):
            result = accuracy(**kwargs)
            # A failure at the end follows the summary on standard error.
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.splitlines(keepends=True)[-1],
                             f"gridmc-accuracy: write error: {reason}\n".encode())


class ManPages(unittest.TestCase):
    def test_format_without_warnings(self):
        checks.require("groff")
        for page in MAN_PAGES + GERMAN_PAGES:
            with self.subTest(page=page):
                result = subprocess.run(["groff", "-man", "-ww", "-z", BUILD_DIR / "docs" / page],
                                        capture_output=True, text=True, check=True)
                self.assertEqual(result.stdout + result.stderr, "")

    def test_have_the_sections_a_reader_looks_for(self):
        english = ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES")
        german = ("NAME", "\\(:UBERSICHT", "BESCHREIBUNG", "EXIT-STATUS", "BEISPIELE")
        for pages, sections in ((MAN_PAGES, english), (GERMAN_PAGES, german)):
            for page in pages:
                text = (BUILD_DIR / "docs" / page).read_text()
                with self.subTest(page=page):
                    for section in sections:
                        self.assertIn(f".SH {section}\n", text)

    def test_the_labs_page_lists_the_options_the_lab_has(self):
        # In the synopsis, and in the options, each with what it takes.
        answer = subprocess.run([BUILD_DIR / "bin" / LAB, "--options-json"], capture_output=True,
                                check=True)
        page = (BUILD_DIR / "docs" / f"{LAB}.1").read_text()
        synopsis = page.split(".SH SYNOPSIS\n")[1].split(".SH ")[0]
        listed = page.split(".SH OPTIONS\n")[1].split(".SH ")[0].split(".TP\n")
        for option in json.loads(answer.stdout)["options"]:
            name = option["option"].replace("-", "\\-")
            with self.subTest(option=option["option"]):
                self.assertIn(f".RB [ {name}", synopsis)
                (entry,) = [entry for entry in listed if entry.split()[1:2] == [name]]
                if "takes" in option:
                    takes = option["takes"]["pattern"]
                    for number, value in enumerate(option["takes"]["values"], 1):
                        takes = takes.replace("{%d}" % number, value)
                    self.assertIn(takes.replace("-", "\\-"), entry)

    def test_carry_the_version_and_the_date_of_its_changelog_entry(self):
        changelog = (SOURCE_DIR / "docs/changelog").read_text()
        version = re.match(r"gridmc \((.*?)\)", changelog).group(1)
        day, month, year = re.search(r">  \w+, (\d\d) (\w+) (\d{4}) ", changelog).groups()
        months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
        date = f"{year}-{months.index(month) + 1:02}-{day}"
        self.assertEqual(version, project_version())
        for page in MAN_PAGES + GERMAN_PAGES:
            with self.subTest(page=page):
                header = (BUILD_DIR / "docs" / page).read_text().splitlines()[0]
                self.assertIn(f' {date} "gridmc {version}" ', header)


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.TemporaryDirectory()
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                       env=dict(os.environ, DESTDIR=cls.destdir.name), capture_output=True,
                       check=True)
        cls.root = Path(cls.destdir.name) / "usr"

    @classmethod
    def tearDownClass(cls):
        cls.destdir.cleanup()

    def test_installs_programs_and_man_pages_under_destdir(self):
        for program in PROGRAMS + [LAB] + TOOLS:
            self.assertTrue(os.access(self.root / "bin" / program, os.X_OK), program)
        self.assertEqual(sorted(p.name for p in (self.root / "share/man/man1").iterdir()),
                         sorted(f"{page}.gz" for page in MAN_PAGES))
        self.assertEqual(sorted(p.name for p in (self.root / "share/man/de/man1").iterdir()),
                         sorted(f"{Path(page).name}.gz" for page in GERMAN_PAGES))
        self.assertTrue((self.root / CATALOGUE).is_file())
        installed = subprocess.run([self.root / "bin/disc_table"], capture_output=True, check=True)
        self.assertEqual(len(installed.stdout.splitlines()), 40)

    def test_installed_tools_draw_saved_runs_and_runs_of_their_own(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            saved = Path(directory) / "saved.txt"
            saved.write_bytes(saved_run("disc_table"))
            plot = self.root / "bin/gridmc-plot"
            pictures = [Path(directory) / name for name in ("d.png", "m.png", "own.png")]
            subprocess.run([plot, "disc_table", pictures[0], "--input", saved], check=True)
            subprocess.run([plot, "markov_exp", pictures[1], "--input", "-"],
                           input=saved_run("markov_exp"), check=True)
            # Without --input, the program installed beside it.
            subprocess.run([plot, "disc_table", pictures[2]], env=dict(os.environ, PATH="/usr/bin:/bin"),
                           check=True)
            for picture in pictures:
                self.assertEqual(png_size(picture.read_bytes()), (900, 600))
        self.assertTrue((self.root / "bin/gridmc-plot").read_text().startswith("#!/usr/bin/python3\n"))

    def test_installed_plot_runs_no_program_of_a_build_tree(self):
        # The installed tool alone in a prefix, and beside that prefix a
        # build tree's program that would leave a trace. Its PATH holds
        # nothing: the system's folders would hold the programs where
        # gridmc is installed.
        with tempfile.TemporaryDirectory() as directory:
            nothing = Path(directory) / "nothing"
            nothing.mkdir()
            prefix = Path(directory) / "usr"
            shutil.copytree(self.root / "share/gridmc", prefix / "share/gridmc")
            (prefix / "bin").mkdir()
            shutil.copy2(self.root / "bin/gridmc-plot", prefix / "bin")
            witness = Path(directory) / "ran"
            for tree in ("build/programs/bin", "build/default/bin", "build/bin"):
                (prefix / tree).mkdir(parents=True)
                stand_in = prefix / tree / "disc_table"
                stand_in.write_text(f"#!/bin/sh\ntouch {witness}\n")
                stand_in.chmod(0o755)
            result = subprocess.run([prefix / "bin/gridmc-plot", "disc_table", "p.png"],
                                    capture_output=True, text=True, cwd=directory,
                                    env=dict(os.environ, PATH=str(nothing)))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, f"gridmc-plot: no disc_table found in {prefix}/bin\n")
            self.assertFalse(witness.exists())

    def test_installed_accuracy_tool_and_lab_run(self):
        table = subprocess.run([self.root / "bin/gridmc-accuracy"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.assertEqual((table[0], len(table)), ("program\tfigure\tcheckpoint\texpected\tsd", 21))
        lab = subprocess.run([self.root / "bin/gridmc-lab", "disc_table", "--second", "7"],
                             capture_output=True, check=True)
        self.assertEqual(lab.stdout, saved_run("disc_table", 7))

    def test_installed_tools_write_german_under_a_german_locale_and_english_otherwise(self):
        german = dict(os.environ, LC_ALL=checks.german_locale())
        english = dict(os.environ, LC_ALL="C.UTF-8")
        accuracy, plot = self.root / "bin/gridmc-accuracy", self.root / "bin/gridmc-plot"
        cases = [  # the command, its message in English and in German
            ([accuracy, "--rand-max", "7"],
             'gridmc-accuracy: --rand-max takes a whole number from 999 to 2147483647, not "7" '
             "(--help shows the usage)\n",
             'gridmc-accuracy: --rand-max verlangt eine ganze Zahl von 999 bis 2147483647, '
             'nicht "7" (--help zeigt den Aufruf)\n'),
            ([plot, "disc_table", "p.png", "--input", "missing.txt"],
             "gridmc-plot: cannot read missing.txt: No such file or directory\n",
             "gridmc-plot: kann missing.txt nicht lesen: Datei oder Verzeichnis nicht gefunden\n"),
            ([plot, "disc_tabel", "p.png"],  # argparse's words, from the same catalogue
             "gridmc-plot: argument program: invalid choice: 'disc_tabel' (choose from "
             "'disc_report', 'disc_table', 'markov_exp') (--help shows the usage)\n",
             "gridmc-plot: Argument program: ungültige Wahl: 'disc_tabel' (möglich sind "
             "'disc_report', 'disc_table', 'markov_exp') (--help zeigt den Aufruf)\n"),
        ]
        with tempfile.TemporaryDirectory() as directory:
            for command, in_english, in_german in cases:
                for env, message in ((english, in_english), (german, in_german)):
                    with self.subTest(command=command[1:], language=env["LC_ALL"]):
                        result = subprocess.run(command, capture_output=True, text=True, env=env,
                                                cwd=directory)
                        self.assertEqual(result.stderr, message)
                        self.assertNotEqual(result.returncode, 0)

    def test_installed_tools_in_german_keep_numbers_and_tables_as_they_are(self):
        # The account on standard error is German, its numbers and the table
        # on standard output are the C locale's: a decimal point.
        german = dict(os.environ, LC_ALL=checks.german_locale())
        command = [self.root / "bin/gridmc-accuracy", "disc_table", "--resolution", "10"]
        in_english = subprocess.run(command, capture_output=True, text=True, check=True,
                                    env=dict(os.environ, LC_ALL="C"))
        in_german = subprocess.run(command, capture_output=True, text=True, check=True, env=german)
        self.assertEqual(in_german.stdout, in_english.stdout)
        usage = subprocess.run([command[0], "--help"], capture_output=True, text=True, check=True,
                               env=german).stdout
        self.assertIn("der größte Wert von rand()", usage)
        hits, probability = re.fullmatch(
            r"disc: (\d+) of the 100 grid points are hits\n"
            r"disc: a point is a hit with probability (0\.\d{12}) \(pi/4 = 0\.785398163397\)\n",
            in_english.stderr).groups()
        self.assertEqual(
            in_german.stderr,
            f"disc: {hits} der 100 Gitterpunkte sind Treffer\n"
            f"disc: ein Punkt ist mit der Wahrscheinlichkeit {probability} ein Treffer "
            "(pi/4 = 0.785398163397)\n")
        # gridmc-plot labels its picture in German: the script a stand-in
        # gnuplot is given.
        with tempfile.TemporaryDirectory() as directory:
            script = Path(directory) / "script"
            (Path(directory) / "gnuplot").write_text(
                f"#!/bin/sh\ncat > {shlex.quote(str(script))}\nprintf '\\211PNG'\n")
            (Path(directory) / "gnuplot").chmod(0o755)
            env = dict(german, PATH=f"{directory}:/usr/bin:/bin")
            expected_share = gridmc_tools.expectations(2**31 - 1)[("disc_table", "ratio")][1000][0]
            for program, labels in (
                    ("disc_table", ["Anzahl der Punkte (logarithmisch)",
                                    f"Erwartungswert {expected_share:.6f}"]),
                    ("markov_exp", ["Anzahl der Schritte (logarithmisch)", '"Erwartungswert"',
                                    '"Mittelwert"'])):
                with self.subTest(program=program):
                    subprocess.run([self.root / "bin/gridmc-plot", program,
                                    Path(directory) / "p.png", "--input", "-"],
                                   input=saved_run(program), env=env, check=True)
                    for label in labels:
                        self.assertIn(label, script.read_text())

    def test_the_readmes_faketime_commands_reprint_a_past_run(self):
        # Both forms the README gives, the seconds and the date, exactly as
        # it gives them, for the installed markov_exp.
        checks.require("faketime")
        readme = (SOURCE_DIR / "README.md").read_text()
        commands = re.findall(r"^    ((?:TZ=UTC )?faketime .*) markov_exp$", readme, re.MULTILINE)
        self.assertEqual(len(commands), 2, commands)
        for command in commands:
            with self.subTest(command=command):
                run = subprocess.run(f"{command} {shlex.quote(str(self.root / 'bin/markov_exp'))}",
                                     shell=True, capture_output=True, check=True)
                self.assertEqual(run.stdout, model.PROGRAMS["markov_exp"](REPRINTED).encode("latin-1"))

    def test_installed_programs_reprint_a_past_run_under_faketime(self):
        # As the README and the man pages show: the seed is the second a run
        # started, so fixing the clock at that second prints the run again.
        for program in PROGRAMS:
            with self.subTest(program=program):
                with checks.faked_clock(REPRINTED) as clock:
                    run = subprocess.run([self.root / "bin" / program],
                                         env=dict(os.environ, **clock),
                                         capture_output=True, check=True)
                expected = model.PROGRAMS[program](REPRINTED).encode("latin-1")
                self.assertEqual(run.stdout, expected)


def translations():
    """po/de.po's translations but its header: {message: translation}."""
    entries, entry, part = {}, {}, None
    for line in (SOURCE_DIR / "po/de.po").read_text(encoding="utf-8").splitlines():
        start = re.match(r'(msgid|msgstr) (".*")$', line)
        if start:
            if start[1] == "msgid" and entry:
                entries[entry["msgid"]] = entry["msgstr"]
                entry = {}
            part = start[1]
            entry[part] = ast.literal_eval(start[2])
        elif line.startswith('"'):
            entry[part] += ast.literal_eval(line)
    entries[entry["msgid"]] = entry["msgstr"]
    del entries[""]
    return entries


def glossary_forms():
    """The forms web/messages/GLOSSARY.de.md rules out for German texts:
    [(form, the text it catches, the text it spares or "", what replaces it)]."""
    glossary = (SOURCE_DIR / "web/messages/GLOSSARY.de.md").read_text(encoding="utf-8")
    return [(re.compile(form), caught, spared, instead) for form, caught, spared, instead in
            re.findall(r"^- `([^`]+)` catches `([^`]+)`(?:, spares `([^`]+)`)?; instead: (.+)$",
                       glossary, re.MULTILINE)]


class Messages(unittest.TestCase):
    def test_each_translation_has_its_messages_fields(self):
        # {1}, {name}, %s and %(name)s, each as often as in the message.
        field = re.compile(r"\{[^{}]*\}|%(?:\([^)]*\))?[a-z]")
        for message, translation in translations().items():
            with self.subTest(message=message):
                self.assertEqual(sorted(field.findall(translation)), sorted(field.findall(message)))

    def test_the_german_puts_each_numbered_value_where_it_belongs(self):
        # Numbered fields say nothing of what they hold, so a swap of two
        # keeps the fields and changes the sentence: each message with
        # several, filled with distinct values, as a German reader expects
        # it.
        cases = {
            "{1} is no option of {2}; its options: {3}": (
                ['"--p01"', "disc_table", "--resolution, --points"],
                '"--p01" ist keine Option von disc_table; seine Optionen: --resolution, --points'),
            "{1} takes {2}; none was given": (
                ["--runs", "eine ganze Zahl von 1 bis 10000"],
                "--runs verlangt eine ganze Zahl von 1 bis 10000; der Wert fehlt"),
            "{1} takes {2}, not {3}": (
                ["--rand-max", "eine ganze Zahl von 999 bis 2147483647", '"7"'],
                '--rand-max verlangt eine ganze Zahl von 999 bis 2147483647, nicht "7"'),
            "markov_exp: switches from state {1} with probability {2}": (
                ["0", "1/3"],
                "markov_exp: wechselt aus dem Zustand 0 mit der Wahrscheinlichkeit 1/3"),
            "disc: {1} of the {2} grid points are hits": (
                ["80", "100"], "disc: 80 der 100 Gitterpunkte sind Treffer"),
            "a decimal number from {1} to {2}": (["0", "1"], "eine Dezimalzahl von 0 bis 1"),
            "{1} or {2}": (["0", "1"], "0 oder 1"),
            "--trace-only {1} lies beyond the run's {2} experiments or simulations": (
                ["9", "8"], "--trace-only 9 liegt hinter den 8 Experimenten oder Simulationen des Laufs"),
            "a whole number from {1} to {2}": (["2", "10000"], "eine ganze Zahl von 2 bis 10000"),
            "a clock second from {1} to {2}": (
                ["0", "18446744073"], "eine Sekunde der Uhr von 0 bis 18446744073"),
            "cannot listen on {1} port {2}: {3}": (
                ["0.0.0.0", "8080", "Address already in use"],
                "kann Port 8080 an 0.0.0.0 nicht öffnen: Address already in use"),
            "the page's folder {1} has no {2} (--page names the folder of the WebAssembly "
            "build's page)": (
                ["/usr/share/gridmc/page", "live.html"],
                "im Ordner der Seite /usr/share/gridmc/page fehlt live.html (--page nennt den "
                "Ordner der Seite aus dem WebAssembly-Build)"),
            "Classes are kept in {1} for {2} days. Ctrl+C stops the server.": (
                ["/home/t/classes.sqlite", "7"],
                "Die Klassen werden 7 Tage lang in /home/t/classes.sqlite aufbewahrt. Strg+C "
                "beendet den Server."),
            "This computer's clock says {1}, the server's own time {2} (UTC): the server keeps "
            "to its own, by which classes are kept.": (
                ["2026-11-30 08:00", "2026-12-18 08:00"],
                "Die Uhr dieses Rechners zeigt 2026-11-30 08:00, die eigene Zeit des Servers "
                "2026-12-18 08:00 (UTC): Der Server hält sich an seine eigene, nach ihr werden "
                "die Klassen aufbewahrt."),
            "{1} ended with status {2}": (["xdg-open", "3"], "xdg-open endete mit dem Status 3"),
        }
        catalogue = translations()
        self.assertEqual({m for m in catalogue if len(re.findall(r"\{\d+\}", m)) > 1}, set(cases))
        for message, (values, german) in cases.items():
            with self.subTest(message=message):
                filled = re.sub(r"\{(\d+)\}", lambda field: values[int(field[1]) - 1],
                                catalogue[message])
                self.assertEqual(filled, german)

    def test_the_german_texts_keep_to_the_glossary(self):
        # de.po's translations, and the German man pages as groff sets them,
        # unhyphenated on one line.
        checks.require("groff")
        texts = dict(translations())
        for page in GERMAN_PAGES:
            text = subprocess.run(["groff", "-man", "-Tutf8", "-rHY=0", "-rLL=10000n", "-P-cbou",
                                   BUILD_DIR / "docs" / page], capture_output=True, text=True,
                                  check=True).stdout
            texts[page] = " ".join(text.split())
        forms = glossary_forms()
        self.assertNotEqual(forms, [], "GLOSSARY.de.md lists no forms")
        for form, caught, spared, _ in forms:
            self.assertRegex(caught, form)
            if spared:
                self.assertNotRegex(spared, form)
        found = [f"{where}: {match[0]} (instead: {instead})"
                 for where, text in texts.items() for form, _, _, instead in forms
                 if (match := form.search(text))]
        self.assertEqual(found, [])

    def test_the_german_catalogue_translates_every_message_of_the_tools(self):
        checks.require("xgettext")
        checks.require("msgcmp")
        with tempfile.TemporaryDirectory() as directory:
            found = []
            for language, keywords, sources in (
                    ("C++", ["translated", "marked"],
                     ["lab/setup.cc", "theory/theory.cc", "theory/accuracy_main.cc",
                      "class/options.cc", "class/main.cc", "class/page_files.cc"]),
                    ("Python", ["_"], ["tools/plot", "tools/gridmc_tools.py"])):
                found.append(Path(directory) / f"{language}.pot")
                subprocess.run(["xgettext", "--from-code=UTF-8", f"--language={language}",
                                *(f"--keyword={k}" for k in keywords), "-o", found[-1],
                                *sources], cwd=SOURCE_DIR, check=True)
            merged = Path(directory) / "gridmc.pot"
            subprocess.run(["msgcat", "-o", merged, *found], check=True)
            # Each message of the sources translated (untranslated ones count
            # as missing); the catalogue's extras are argparse's words.
            result = subprocess.run(["msgcmp", SOURCE_DIR / "po/de.po", merged],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)


class DebianPackage(unittest.TestCase):
    def test_holds_the_programs_man_pages_and_changelog_and_passes_lintian(self):
        checks.require("dpkg-shlibdeps")  # cpack finds the package's dependencies with it
        checks.require("lintian")
        page = BUILD_DIR / "share/gridmc/page/live.html"
        if (BUILD_DIR / "bin/gridmc-class").exists() and not page.exists():
            raise unittest.SkipTest("the package holds gridmc-class's page, which is not built: "
                                    "cmake --workflow --preset wasm")
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["cpack", "-G", "DEB", "-B", directory,
                            "--config", BUILD_DIR / "CPackConfig.cmake"],
                           capture_output=True, check=True)
            package, = Path(directory).glob("*.deb")
            listing = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True,
                                     check=True).stdout
            paths = {line.split()[-1] for line in listing.splitlines()}
            for program in PROGRAMS + [LAB] + TOOLS:
                self.assertIn(f"./usr/bin/{program}", paths)
                self.assertIn(f"./usr/share/man/man1/{program}.1.gz", paths)
            for tool in TOOLS:
                self.assertIn(f"./usr/share/man/de/man1/{tool}.1.gz", paths)
            # gridmc-class's page, as the WebAssembly build made it: the live
            # page and the licences it links to, not the page for file://.
            for page in ("live.html", "LICENSE", "third_party/chart.js-LICENSE.md",
                         "third_party/kurkle-color-LICENSE.md"):
                self.assertIn(f"./usr/share/gridmc/page/{page}", paths)
            self.assertNotIn("./usr/share/gridmc/page/index.html", paths)
            self.assertIn(f"./usr/{CATALOGUE}", paths)
            self.assertIn("./usr/share/doc/gridmc/changelog.gz", paths)
            fields = subprocess.run(["dpkg-deb", "-f", package, "Package", "Version", "Depends",
                                     "Recommends", "Description"], capture_output=True, text=True,
                                    check=True).stdout
            self.assertIn("Package: gridmc\n", fields)
            self.assertIn(f"Version: {project_version()}\n", fields)
            depends = re.search(r"^Depends: (.*)$", fields, re.MULTILINE).group(1)
            self.assertIn("libc6", depends)
            for library in ("libcpp-httplib0.11", "libqrencode4", "libsqlite3-0"):  # gridmc-class
                self.assertIn(library, depends)
            self.assertIn("python3", depends)  # the tools
            self.assertIn("Recommends: gnuplot-nox | gnuplot\n", fields)
            extended = fields.split("Description:")[1].splitlines()[1:]
            self.assertGreater(len(extended), 3)
            self.assertIn("./usr/share/doc/gridmc/copyright", paths)
            subprocess.run(["dpkg-deb", "-x", package, Path(directory) / "root"], check=True)
            copyright_file = (Path(directory) / "root/usr/share/doc/gridmc/copyright").read_text()
            self.assertIn("\nFiles: *\nCopyright: 2026 the gridmc authors\nLicense: Expat\n",
                          copyright_file)
            terms = (SOURCE_DIR / "LICENSE").read_text().split("\n\n", 2)[2].strip()
            self.assertIn(" " + terms.replace("\n\n", "\n.\n").replace("\n", "\n "),
                          copyright_file)
            # No error and no warning; among the rest, no hardening tag.
            lintian = subprocess.run(["lintian", "--fail-on", "error,warning", "-I", package],
                                     capture_output=True, text=True)
            self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
            self.assertNotIn("hardening", lintian.stdout)

    def test_is_not_made_without_the_class_servers_page(self):
        with tempfile.TemporaryDirectory() as directory:
            config = Path(directory) / "CPackConfig.cmake"
            config.write_text(f'include("{BUILD_DIR}/CPackConfig.cmake")\n'
                              f'set(CPACK_GRIDMC_CLASS_PAGE "{directory}/no-page")\n')
            result = subprocess.run(["cpack", "-G", "DEB", "-B", directory, "--config", config],
                                    capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("build it first (cmake --workflow --preset wasm)",
                          result.stdout + result.stderr)
            self.assertEqual(list(Path(directory).glob("*.deb")), [])

    def test_is_not_made_without_dpkg_shlibdeps(self):
        # Without it the package would depend on python3 alone.
        with tempfile.TemporaryDirectory() as directory:
            tools = Path(directory) / "bin"
            tools.mkdir()
            for command in ("cmake", "cpack"):
                (tools / command).symlink_to(shutil.which(command))
            result = subprocess.run(["cpack", "-G", "DEB", "-B", directory, "--config",
                                     BUILD_DIR / "CPackConfig.cmake"], capture_output=True,
                                    text=True, env=dict(os.environ, PATH=str(tools)))
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("cpack -G DEB needs dpkg-shlibdeps", result.stdout + result.stderr)
            self.assertIn("apt-get install dpkg-dev", result.stdout + result.stderr)
            self.assertEqual(list(Path(directory).glob("*.deb")), [])


class WindowsPackage(unittest.TestCase):
    """The Windows build's ZIP: the programs and a plain-text README, and
    the programs run from it as built. EMULATOR runs them (Wine)."""

    def test_holds_the_programs_and_a_readme_that_run_from_it(self):
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["cpack", "-G", "ZIP", "-B", directory,
                            "--config", BUILD_DIR / "CPackConfig.cmake"],
                           capture_output=True, check=True)
            name = f"gridmc-{project_version()}-win64"
            with zipfile.ZipFile(Path(directory) / f"{name}.zip") as package:
                self.assertEqual(sorted(package.namelist()),
                                 sorted(f"{name}/{file}" for file in
                                        ["README.txt", "LICENSE.txt",
                                         *(f"{p}.exe" for p in PROGRAMS + [LAB])]))
                readme = package.read(f"{name}/README.txt")
                licence = package.read(f"{name}/LICENSE.txt")
                package.extractall(directory)
            for text in (readme, licence):
                lines = text.split(b"\r\n")
                self.assertEqual(lines[-1], b"")
                self.assertFalse([line for line in lines if b"\n" in line or b"\r" in line])
            self.assertIn(b"32767", readme)
            self.assertEqual(licence.replace(b"\r\n", b"\n"), (SOURCE_DIR / "LICENSE").read_bytes())
            model.GENERATOR = "msvcrt"
            for program in PROGRAMS:
                with self.subTest(program=program):
                    with checks.faked_clock(REPRINTED) as clock:
                        run = checks.run_under_wine(
                            [*shlex.split(os.environ["EMULATOR"]),
                             Path(directory) / name / f"{program}.exe"],
                            env=dict(os.environ, **clock), capture_output=True, check=True)
                    self.assertEqual(run.stdout, model.PROGRAMS[program](REPRINTED).encode("latin-1"))


def tree_state(folder):
    """Every file under folder, with its size and time of change."""
    return {path: (path.stat().st_size, path.stat().st_mtime_ns)
            for path in Path(folder).rglob("*") if path.is_file()}


class SourceTree(unittest.TestCase):
    """A clone of this checkout, its files as they are now, under a folder
    named build and with one file that git does not track, configured
    without the tests. The checkout itself, its .git too, stays as it was."""

    @classmethod
    def setUpClass(cls):
        if subprocess.run(["git", "-C", SOURCE_DIR, "rev-parse"], capture_output=True).returncode:
            raise unittest.SkipTest("not a git checkout")
        cls.git_before = tree_state(SOURCE_DIR / ".git")
        cls.directory = tempfile.TemporaryDirectory()
        cls.source = Path(cls.directory.name) / "build" / "gridmc"
        # Objects copied, not linked: git freshens an object it writes again.
        subprocess.run(["git", "clone", "-q", "--no-hardlinks", SOURCE_DIR, cls.source], check=True)
        cls.take_the_checkouts_files()
        cls.git_after = tree_state(SOURCE_DIR / ".git")
        (cls.source / "untracked.txt").write_text("not part of the project\n")
        cls.build = cls.source / "out"
        subprocess.run(["cmake", "-S", cls.source, "-B", cls.build, "-G", "Ninja",
                        "-DBUILD_TESTING=OFF"], capture_output=True, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    @classmethod
    def take_the_checkouts_files(cls):
        """Commits in the clone the checkout's files as they are, new ones
        too but not ignored ones."""
        listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True).stdout
        files = {os.fsdecode(name) for name in listed.split(b"\0") if name}
        cloned = subprocess.run(["git", "-C", cls.source, "ls-files", "-z"], capture_output=True,
                                check=True).stdout
        for name in {os.fsdecode(name) for name in cloned.split(b"\0") if name} - files:
            (cls.source / name).unlink()
        for name in files:
            if (SOURCE_DIR / name).is_file():
                (cls.source / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(SOURCE_DIR / name, cls.source / name)
            else:  # deleted, not yet committed
                (cls.source / name).unlink(missing_ok=True)
        env = dict(os.environ, GIT_AUTHOR_NAME="test", GIT_AUTHOR_EMAIL="test@localhost",
                   GIT_COMMITTER_NAME="test", GIT_COMMITTER_EMAIL="test@localhost")
        for command in (["add", "--all"], ["commit", "-q", "--allow-empty", "-m", "snapshot"]):
            subprocess.run(["git", "-C", cls.source, *command], env=env, check=True)

    def test_the_checkouts_git_folder_is_left_as_it_was(self):
        self.assertEqual(self.git_after, self.git_before)

    def test_source_archive_holds_exactly_the_tracked_files(self):
        subprocess.run(["cmake", "--build", self.build, "--target", "dist"], capture_output=True,
                       check=True)
        archive = self.build / f"gridmc-{project_version()}.tar.gz"
        listing = subprocess.run(["tar", "tzf", archive], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        prefix = f"gridmc-{project_version()}/"
        self.assertTrue(all(path.startswith(prefix) for path in listing))
        files = {path[len(prefix):] for path in listing if not path.endswith("/")}
        tracked = subprocess.run(["git", "ls-files"], cwd=self.source, capture_output=True,
                                 text=True, check=True).stdout.splitlines()
        self.assertEqual(files - set(tracked), set())
        self.assertEqual(set(tracked) - files, set())

    def test_an_archive_that_cannot_be_made_leaves_the_last_one(self):
        # The same sources without .git: dist says why it cannot work.
        with tempfile.TemporaryDirectory() as directory:
            source, build = Path(directory) / "gridmc", Path(directory) / "out"
            shutil.copytree(self.source, source, ignore=shutil.ignore_patterns(".git", "out"))
            subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                            "-DBUILD_TESTING=OFF"], capture_output=True, check=True)
            archive = build / f"gridmc-{project_version()}.tar.gz"
            archive.write_bytes(b"the last archive")
            result = subprocess.run(["cmake", "--build", build, "--target", "dist"],
                                    capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("dist makes the source archive from a git checkout", result.stdout)
            self.assertEqual(archive.read_bytes(), b"the last archive")
            self.assertEqual(sorted(path.name for path in build.glob("gridmc-*")), [archive.name])

    def test_a_new_changelog_entry_reruns_the_version_guard(self):
        changelog = self.source / "docs/changelog"
        original = changelog.read_text()
        try:
            changelog.write_text("gridmc (9.9) unstable; urgency=medium\n\n  * Next.\n\n"
                                 " -- gridmc maintainers <gridmc@example.org>  "
                                 "Mon, 01 Feb 2027 12:00:00 +0000\n\n" + original)
            build = subprocess.run(["cmake", "--build", self.build, "--target", "docs"],
                                   capture_output=True, text=True)
            self.assertNotEqual(build.returncode, 0)
            self.assertIn("the newest entry is not gridmc", build.stdout + build.stderr)
        finally:
            changelog.write_text(original)


if __name__ == "__main__":
    checks.main()
