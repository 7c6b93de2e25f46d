#!/usr/bin/env python3
"""What is built around the programs: plots, installation, man pages, the
Debian package and the source archive. Environment: BUILD_DIR is the build
tree. A check whose tool is missing is skipped (see checks.py).
"""

import calendar
import os
import re
import struct
import subprocess
import tempfile
import time
import unittest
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


class SourceArchive(unittest.TestCase):
    def test_holds_the_sources_alone_in_one_format(self):
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["cpack", "-B", directory, "--config",
                            BUILD_DIR / "CPackSourceConfig.cmake"],
                           cwd=SOURCE_DIR, capture_output=True, check=True)
            archives = [p.name for p in Path(directory).iterdir() if p.is_file()]
            self.assertEqual(archives, [f"gridmc-{project_version()}.tar.gz"])
            listing = subprocess.run(["tar", "tzf", Path(directory) / archives[0]],
                                     capture_output=True, text=True, check=True).stdout
        files = {path.split("/", 1)[1] for path in listing.splitlines() if not path.endswith("/")}
        self.assertFalse({path for path in files
                          if re.match(r"(build|\.git|.*__pycache__)/", path)})
        tracked = subprocess.run(["git", "ls-files"], cwd=SOURCE_DIR, capture_output=True,
                                 text=True)
        if tracked.returncode == 0:  # in a checkout: all that the repository holds
            self.assertLessEqual(set(tracked.stdout.splitlines()), files)


if __name__ == "__main__":
    checks.main()
