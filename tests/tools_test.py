#!/usr/bin/env python3
"""What is built around the programs: plots, installation, man pages, the
Debian package and the source archive. Environment: BUILD_DIR is the build
tree. A check whose tool is missing is skipped (see checks.py).
"""

import calendar
import os
import re
import shlex
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

import checks
import model

SOURCE_DIR = Path(__file__).resolve().parent.parent
BUILD_DIR = Path(os.environ["BUILD_DIR"])
PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
MAN_PAGES = [f"{program}.1" for program in PROGRAMS]


def project_version():
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE).group(1)


class Plot(unittest.TestCase):
    def test_renders_each_program_as_a_png(self):
        checks.require("gnuplot")
        with tempfile.TemporaryDirectory() as directory:
            for program in ("disc_table", "markov_exp"):
                with self.subTest(program=program):
                    picture = Path(directory) / f"{program}.png"
                    subprocess.run([SOURCE_DIR / "tools/plot", program, picture, BUILD_DIR / "bin"],
                                   check=True)
                    data = picture.read_bytes()
                    self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual(data[12:16], b"IHDR")
                    self.assertEqual(struct.unpack(">II", data[16:24]), (900, 600))
                    # Axes, labels, legend and ten or nine lines: tens of KiB.
                    self.assertGreater(len(data), 20_000)
                    self.assertLess(len(data), 1_000_000)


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
        for program in PROGRAMS:
            self.assertTrue(os.access(self.root / "bin" / program, os.X_OK), program)
        self.assertEqual(sorted(p.name for p in (self.root / "share/man/man1").iterdir()),
                         sorted(f"{page}.gz" for page in MAN_PAGES))
        installed = subprocess.run([self.root / "bin/disc_table"], capture_output=True, check=True)
        self.assertEqual(len(installed.stdout.splitlines()), 40)

    def test_installed_programs_reprint_a_past_run_under_faketime(self):
        # As the README and the man pages show: the seed is the second a run
        # started, so fixing the clock at that second prints the run again.
        started = "2026-12-15 04:00:00"
        seconds = calendar.timegm(time.strptime(started, "%Y-%m-%d %H:%M:%S"))
        for program in PROGRAMS:
            with self.subTest(program=program):
                run = subprocess.run([self.root / "bin" / program],
                                     env=dict(os.environ, **checks.faked_clock(started)),
                                     capture_output=True, check=True)
                expected = model.PROGRAMS[program](seconds).encode("latin-1")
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
            for program in PROGRAMS:
                self.assertIn(f"./usr/bin/{program}", paths)
                self.assertIn(f"./usr/share/man/man1/{program}.1.gz", paths)
            self.assertIn("./usr/share/doc/gridmc/changelog.gz", paths)
            fields = subprocess.run(["dpkg-deb", "-f", package, "Package", "Version", "Depends",
                                     "Description"], capture_output=True, text=True,
                                    check=True).stdout
            self.assertIn("Package: gridmc\n", fields)
            self.assertIn(f"Version: {project_version()}\n", fields)
            self.assertIn("libc6", fields)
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
            started = "2026-12-15 04:00:00"
            seconds = calendar.timegm(time.strptime(started, "%Y-%m-%d %H:%M:%S"))
            for program in PROGRAMS:
                with self.subTest(program=program):
                    run = subprocess.run(
                        [*shlex.split(os.environ["EMULATOR"]),
                         Path(directory) / name / f"{program}.exe"],
                        env=dict(os.environ, **checks.faked_clock(started)),
                        capture_output=True, check=True)
                    self.assertEqual(run.stdout, model.PROGRAMS[program](seconds).encode("latin-1"))


class SourceTree(unittest.TestCase):
    """A clone of this checkout, its tracked files as they are now, under a
    folder named build and with one file that git does not track, configured
    without the tests."""

    @classmethod
    def setUpClass(cls):
        snapshot = subprocess.run(["git", "-C", SOURCE_DIR, "stash", "create"],
                                  capture_output=True, text=True)
        if snapshot.returncode:
            raise unittest.SkipTest("not a git checkout")
        cls.directory = tempfile.TemporaryDirectory()
        cls.source = Path(cls.directory.name) / "build" / "gridmc"
        subprocess.run(["git", "clone", "-q", "--no-checkout", SOURCE_DIR, cls.source], check=True)
        subprocess.run(["git", "-C", cls.source, "checkout", "-q", snapshot.stdout.strip() or "HEAD"],
                       check=True)
        (cls.source / "untracked.txt").write_text("not part of the project\n")
        cls.build = cls.source / "out"
        subprocess.run(["cmake", "-S", cls.source, "-B", cls.build, "-G", "Ninja",
                        "-DBUILD_TESTING=OFF"], capture_output=True, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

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
