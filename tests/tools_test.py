#!/usr/bin/env python3
"""What is built around the programs: plots, installation, man pages, the
Debian package and the source archive. Environment: BUILD_DIR is the build
tree. A check whose tool is missing is skipped (see checks.py).
"""

import calendar
import importlib.machinery
import os
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile
from pathlib import Path

import checks
import model

SOURCE_DIR = Path(__file__).resolve().parent.parent
BUILD_DIR = Path(os.environ["BUILD_DIR"])
PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
TOOLS = ["gridmc-plot", "gridmc-accuracy"]
MAN_PAGES = [f"{name}.1" for name in PROGRAMS + TOOLS]
# The past run that the README and the man pages print again with faketime.
REPRINTED = calendar.timegm(time.strptime("2026-12-15 04:00:00", "%Y-%m-%d %H:%M:%S"))


def project_version():
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE).group(1)


def png_size(data):
    """(width, height) of a PNG picture; fails the test for anything else."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", data[:16]
    return struct.unpack(">II", data[16:24])


def saved_run(program, seed=1765000000):
    return model.PROGRAMS[program](seed).encode("latin-1")


class Plot(unittest.TestCase):
    """tools/plot, installed as gridmc-plot."""

    TOOL = SOURCE_DIR / "tools/plot"

    def plot(self, *args, **kwargs):
        # By this interpreter: a version manager's shim on the PATH would
        # cost more than the tool itself.
        return subprocess.run([sys.executable, self.TOOL, *args], capture_output=True, **kwargs)

    def assert_one_line_error(self, result, cause):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertRegex(result.stderr.decode(), rf"\Agridmc-plot: [^\n]*{cause}[^\n]*\n\Z")

    def test_draws_a_saved_run_of_each_program_from_a_file_or_standard_input(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            for program in ("disc_table", "markov_exp"):
                with self.subTest(program=program):
                    saved = Path(directory) / f"{program}.txt"
                    saved.write_bytes(saved_run(program))
                    from_file, from_stdin = Path(directory) / "a.png", Path(directory) / "b.png"
                    self.plot(program, from_file, "--input", saved, check=True)
                    self.plot(program, from_stdin, "--input", "-", input=saved.read_bytes(),
                              check=True)
                    self.assertEqual(png_size(from_file.read_bytes()), (900, 600))
                    # Axes, labels, legend and ten or nine lines: tens of KiB.
                    self.assertGreater(from_file.stat().st_size, 20_000)
                    self.assertEqual(png_size(from_stdin.read_bytes()), (900, 600))

    def test_runs_the_program_of_a_given_directory(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            picture = Path(directory) / "run.png"
            result = self.plot("disc_table", picture, BUILD_DIR / "bin")
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
            self.assertEqual(png_size(picture.read_bytes()), (900, 600))

    def test_writes_to_exactly_the_path_given_whatever_its_characters(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            saved = Path(directory) / "saved.txt"
            saved.write_bytes(saved_run("disc_table"))
            for name in (b"a\tb.png", b"back\\slash.png", b'quote"d.png', b"it's.png",
                         b"bild_\xe4.png", b"no suffix"):
                with self.subTest(name=name):
                    path = os.path.join(os.fsencode(directory), name)
                    self.plot("disc_table", path, "--input", saved, check=True)
                    self.assertEqual(png_size(Path(os.fsdecode(path)).read_bytes()), (900, 600))
            self.assertEqual(len(os.listdir(directory)), 7)  # nothing else was written

    def test_each_failure_is_one_line_and_writes_nothing(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            saved = Path(directory) / "disc.txt"
            saved.write_bytes(saved_run("disc_table"))
            picture = Path(directory) / "x.png"
            cases = {
                "cannot write": ("disc_table", "/nonexistent/x.png", "--input", saved),
                "not an output of markov_exp": ("markov_exp", picture, "--input", saved),
                "not an output of disc_table": ("disc_table", picture, "--input", "-"),
                "cannot read": ("disc_table", picture, "--input", Path(directory) / "none"),
                "no disc_table found": ("disc_table", picture, Path(directory)),
            }
            for cause, args in cases.items():
                with self.subTest(cause=cause):
                    result = self.plot(*args, input=saved_run("markov_exp"))
                    self.assert_one_line_error(result, cause)
            empty_path = {"PATH": str(Path(directory))}  # python3 by its path, no gnuplot
            result = subprocess.run([sys.executable, self.TOOL, "disc_table", picture, "--input",
                                     saved], capture_output=True, env=dict(os.environ, **empty_path))
            self.assert_one_line_error(result, "gnuplot is missing")
            self.assertEqual(sorted(os.listdir(directory)), ["disc.txt"])

    def test_help_and_wrong_arguments(self):
        result = self.plot("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"--input", result.stdout)
        for args in (["disc_report", "x.png"], ["disc_table"], ["disc_table", "x.png", "--size"]):
            with self.subTest(args=args):
                result = self.plot(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertRegex(result.stderr.decode(), r"\Agridmc-plot: [^\n]+\n\Z")

    def test_drawing_a_saved_run_costs_at_most_four_bare_gnuplot_calls(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            saved = Path(directory) / "saved.txt"
            saved.write_bytes(saved_run("markov_exp"))
            bare = ('set terminal pngcairo size 900,600; set output "/dev/null"; '
                    "plot '-' using 1:2 with linespoints\n" +
                    "".join(f"{m} {m / 2500}\n" for m in (100, 200, 500, 1000)) + "e\n")

            def seconds(run):
                times = []
                for _ in range(5):
                    started = time.perf_counter()
                    run()
                    times.append(time.perf_counter() - started)
                return sorted(times)[2]

            tool = seconds(lambda: self.plot("markov_exp", Path(directory) / "m.png", "--input",
                                             saved, check=True))
            gnuplot = seconds(lambda: subprocess.run(["gnuplot"], input=bare.encode(), check=True))
            print(f"drawing a saved run: {tool:.3f} s, a bare gnuplot call: {gnuplot:.3f} s",
                  file=sys.stderr)
            self.assertLess(tool, 4 * gnuplot)

    def test_its_expectations_are_those_of_the_accuracy_tool(self):
        table = subprocess.run([SOURCE_DIR / "tools/accuracy"], capture_output=True, text=True,
                               check=True).stdout.splitlines()[1:]
        computed = {}
        for row in table:
            program, figure, checkpoint, expected, sd = row.split("\t")
            computed.setdefault((program, figure), {})[int(checkpoint)] = (float(expected),
                                                                           float(sd))
        loader = importlib.machinery.SourceFileLoader("plot", str(self.TOOL))
        plot = types.ModuleType(loader.name)
        loader.exec_module(plot)
        for key, rows in plot.EXPECTATIONS.items():
            self.assertEqual(rows, computed[key], key)


class Accuracy(unittest.TestCase):
    """tools/accuracy, installed as gridmc-accuracy."""

    TOOL = SOURCE_DIR / "tools/accuracy"

    def test_help_and_wrong_arguments(self):
        result = subprocess.run([self.TOOL, "--help"], capture_output=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"--rand-max", result.stdout)
        for args in (["--rand-max", "7"], ["--rand-max"], ["table"]):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, self.TOOL, *args], capture_output=True)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertRegex(result.stderr.decode(), r"\Agridmc-accuracy: [^\n]+\n\Z")

    def test_a_reader_that_stops_ends_it_quietly(self):
        result = subprocess.run(f"{shlex.quote(str(self.TOOL))} | head -1", shell=True,
                                capture_output=True, text=True)
        self.assertEqual(result.stdout, "program\tfigure\tcheckpoint\texpected\tsd\n")
        self.assertEqual(result.stderr, "")

    def test_windows_generator_gives_the_windows_figures(self):
        result = subprocess.run([self.TOOL, "--rand-max", "32767"], capture_output=True,
                                text=True, check=True)
        # 33 or 32 of the 32768 draws fall on each grid value: 1025/2048 and
        # 1353/4096 switch the chain, and more points near the axes hit.
        self.assertIn("probability 1025/2048", result.stderr)
        self.assertIn("probability 1353/4096", result.stderr)
        self.assertIn("disc_table\tratio\t1000\t0.78931", result.stdout)


class ManPages(unittest.TestCase):
    def test_format_without_warnings(self):
        checks.require("groff")
        for page in MAN_PAGES:
            with self.subTest(page=page):
                result = subprocess.run(["groff", "-man", "-ww", "-z", BUILD_DIR / "docs" / page],
                                        capture_output=True, text=True, check=True)
                self.assertEqual(result.stdout + result.stderr, "")

    def test_have_the_sections_a_reader_looks_for(self):
        for page in MAN_PAGES:
            text = (BUILD_DIR / "docs" / page).read_text()
            with self.subTest(page=page):
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"):
                    self.assertIn(f".SH {section}\n", text)

    def test_carry_the_version_and_the_date_of_its_changelog_entry(self):
        changelog = (SOURCE_DIR / "docs/changelog").read_text()
        version = re.match(r"gridmc \((.*?)\)", changelog).group(1)
        day, month, year = re.search(r">  \w+, (\d\d) (\w+) (\d{4}) ", changelog).groups()
        months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
        date = f"{year}-{months.index(month) + 1:02}-{day}"
        self.assertEqual(version, project_version())
        for page in MAN_PAGES:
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
        for program in PROGRAMS + TOOLS:
            self.assertTrue(os.access(self.root / "bin" / program, os.X_OK), program)
        self.assertEqual(sorted(p.name for p in (self.root / "share/man/man1").iterdir()),
                         sorted(f"{page}.gz" for page in MAN_PAGES))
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

    def test_installed_accuracy_tool_ends_quietly_when_its_reader_stops(self):
        result = subprocess.run(f"{shlex.quote(str(self.root / 'bin/gridmc-accuracy'))} | head -1",
                                shell=True, capture_output=True, text=True)
        self.assertEqual((result.stdout, result.stderr),
                         ("program\tfigure\tcheckpoint\texpected\tsd\n", ""))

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


class DebianPackage(unittest.TestCase):
    def test_holds_the_programs_man_pages_and_changelog_and_passes_lintian(self):
        checks.require("dpkg-shlibdeps")  # cpack finds the package's dependencies with it
        checks.require("lintian")
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["cpack", "-G", "DEB", "-B", directory,
                            "--config", BUILD_DIR / "CPackConfig.cmake"],
                           capture_output=True, check=True)
            package, = Path(directory).glob("*.deb")
            listing = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True,
                                     check=True).stdout
            paths = {line.split()[-1] for line in listing.splitlines()}
            for program in PROGRAMS + TOOLS:
                self.assertIn(f"./usr/bin/{program}", paths)
                self.assertIn(f"./usr/share/man/man1/{program}.1.gz", paths)
            self.assertIn("./usr/share/doc/gridmc/changelog.gz", paths)
            fields = subprocess.run(["dpkg-deb", "-f", package, "Package", "Version", "Depends",
                                     "Recommends", "Description"], capture_output=True, text=True,
                                    check=True).stdout
            self.assertIn("Package: gridmc\n", fields)
            self.assertIn(f"Version: {project_version()}\n", fields)
            depends = re.search(r"^Depends: (.*)$", fields, re.MULTILINE).group(1)
            self.assertIn("libc6", depends)
            self.assertIn("python3", depends)  # the tools
            self.assertIn("Recommends: gnuplot-nox | gnuplot\n", fields)
            extended = fields.split("Description:")[1].splitlines()[1:]
            self.assertGreater(len(extended), 3)
            # The project has no licence yet, so no copyright file: the only tag allowed.
            lintian = subprocess.run(["lintian", "--fail-on", "error,warning",
                                      "--suppress-tags", "no-copyright-file", package],
                                     capture_output=True, text=True)
            self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)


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
                                        ["README.txt", *(f"{p}.exe" for p in PROGRAMS)]))
                readme = package.read(f"{name}/README.txt")
                package.extractall(directory)
            lines = readme.split(b"\r\n")
            self.assertEqual(lines[-1], b"")
            self.assertFalse([line for line in lines if b"\n" in line or b"\r" in line])
            self.assertIn(b"32767", readme)
            model.GENERATOR = "msvcrt"
            for program in PROGRAMS:
                with self.subTest(program=program):
                    with checks.faked_clock(REPRINTED) as clock:
                        run = checks.run_under_wine(
                            [*shlex.split(os.environ["EMULATOR"]),
                             Path(directory) / name / f"{program}.exe"],
                            env=dict(os.environ, **clock), capture_output=True, check=True)
                    self.assertEqual(run.stdout, model.PROGRAMS[program](REPRINTED).encode("latin-1"))


class SourceTree(unittest.TestCase):
    """A clone of this checkout, its files as they are now, under a folder
    named build and with one file that git does not track, configured
    without the tests."""

    @classmethod
    def setUpClass(cls):
        if subprocess.run(["git", "-C", SOURCE_DIR, "rev-parse"], capture_output=True).returncode:
            raise unittest.SkipTest("not a git checkout")
        cls.directory = tempfile.TemporaryDirectory()
        cls.source = Path(cls.directory.name) / "build" / "gridmc"
        snapshot = cls.snapshot()
        subprocess.run(["git", "clone", "-q", "--no-checkout", SOURCE_DIR, cls.source], check=True)
        subprocess.run(["git", "-C", cls.source, "checkout", "-q", snapshot], check=True)
        (cls.source / "untracked.txt").write_text("not part of the project\n")
        cls.build = cls.source / "out"
        subprocess.run(["cmake", "-S", cls.source, "-B", cls.build, "-G", "Ninja",
                        "-DBUILD_TESTING=OFF"], capture_output=True, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    @classmethod
    def snapshot(cls):
        """A commit of the checkout's files as they are, new ones too but not
        ignored ones, made with an index of its own: the checkout's stays."""
        env = dict(os.environ, GIT_INDEX_FILE=os.path.join(cls.directory.name, "index"),
                   GIT_AUTHOR_NAME="test", GIT_AUTHOR_EMAIL="test@localhost",
                   GIT_COMMITTER_NAME="test", GIT_COMMITTER_EMAIL="test@localhost")

        def git(*args):
            return subprocess.run(["git", "-C", SOURCE_DIR, *args], env=env, capture_output=True,
                                  text=True, check=True).stdout.strip()

        git("add", "--all")
        return git("commit-tree", git("write-tree"), "-p", "HEAD", "-m", "snapshot")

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
