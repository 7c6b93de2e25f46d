#!/usr/bin/env python3
"""What is built around the programs: plots, installation, man pages and the
Debian package. Environment: BUILD_DIR is the build tree; REQUIRE_ALL_CHECKS=1
fails rather than skips a check whose tool is missing.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
BUILD_DIR = Path(os.environ["BUILD_DIR"])
PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
MAN_PAGES = [f"{program}.1" for program in PROGRAMS]


def require(tool):
    if shutil.which(tool) is None:
        if os.environ.get("REQUIRE_ALL_CHECKS") == "1":
            raise AssertionError(f"{tool} is missing")
        raise unittest.SkipTest(f"{tool} is missing")


class Plot(unittest.TestCase):
    def test_renders_each_program_as_a_png(self):
        require("gnuplot")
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
        require("groff")
        for page in MAN_PAGES:
            with self.subTest(page=page):
                result = subprocess.run(["groff", "-man", "-ww", "-z", SOURCE_DIR / "docs/man" / page],
                                        capture_output=True, text=True, check=True)
                self.assertEqual(result.stdout + result.stderr, "")

    def test_have_the_sections_a_reader_looks_for(self):
        for page in MAN_PAGES:
            text = (SOURCE_DIR / "docs/man" / page).read_text()
            with self.subTest(page=page):
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"):
                    self.assertIn(f".SH {section}\n", text)


class Install(unittest.TestCase):
    def test_installs_programs_and_man_pages_under_destdir(self):
        with tempfile.TemporaryDirectory() as destdir:
            subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                           env=dict(os.environ, DESTDIR=destdir), capture_output=True, check=True)
            root = Path(destdir) / "usr"
            for program in PROGRAMS:
                self.assertTrue(os.access(root / "bin" / program, os.X_OK), program)
            self.assertEqual(sorted(p.name for p in (root / "share/man/man1").iterdir()),
                             sorted(f"{page}.gz" for page in MAN_PAGES))
            installed = subprocess.run([root / "bin/disc_table"], capture_output=True, check=True)
            self.assertEqual(len(installed.stdout.splitlines()), 40)


class DebianPackage(unittest.TestCase):
    def test_holds_the_programs_and_man_pages(self):
        require("dpkg-deb")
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
            fields = subprocess.run(["dpkg-deb", "-f", package, "Package", "Depends"],
                                    capture_output=True, text=True, check=True).stdout
            self.assertIn("Package: gridmc", fields)
            self.assertIn("libc6", fields)


if __name__ == "__main__":
    unittest.main()
