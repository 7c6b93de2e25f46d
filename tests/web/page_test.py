#!/usr/bin/env python3
"""The page of the WebAssembly build, in headless Chromium: opened from
file:// and from a web server on 127.0.0.1, it runs each program at the
seconds a link or the form gives and shows and saves the model's bytes,
repeats a program and sums up what the model's runs give, and never logs
an error or asks another host for anything. Screenshots of each view at
1280 and at 375 pixels go to SCREENSHOTS.

Environment: PAGE_DIR, the built page's folder; BUILD_DIR, the build tree,
whose package holds the page; SCREENSHOTS, where the pictures go.
"""

import contextlib
import csv
import functools
import http.server
import io
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

import browser
import checks
import model
import gridmc_output

SOURCE_DIR = checks.SOURCE_DIR
PAGE_DIR = Path(os.environ["PAGE_DIR"])
BUILD_DIR = Path(os.environ["BUILD_DIR"])
SCREENSHOTS = Path(os.environ["SCREENSHOTS"])
PROGRAMS = ["markov_exp", "disc_report", "disc_table"]
WIDE, NARROW = (1280, 800), (375, 812)
model.GENERATOR = "musl"
model.use_long_double(113)


@functools.lru_cache(maxsize=None)
def expected(program, second):
    return model.PROGRAMS[program](second).encode("latin-1")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def served(folder):
    """A web server on 127.0.0.1 for folder; yields its address."""
    handler = functools.partial(QuietHandler, directory=str(folder))
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            yield f"http://127.0.0.1:{server.server_address[1]}/"
        finally:
            server.shutdown()


class PageTest(unittest.TestCase):
    """Each test opens pages in one browser; afterwards none of them may
    have logged an error or asked for anything but the page and its own
    blob: worker."""

    @classmethod
    def setUpClass(cls):
        cls.browser = browser.Browser()
        cls.server = contextlib.ExitStack()
        cls.origins = {"file": PAGE_DIR.as_uri() + "/",
                       "http": cls.server.enter_context(served(PAGE_DIR))}

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.browser.close()

    def setUp(self):
        self.pages = []
        self.downloads = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def tearDown(self):
        for page, allowed in self.pages:
            page.close()
            self.assertEqual(page.errors(), [])
            foreign = [url for url in page.requests()
                       if not url.startswith((allowed, "blob:", "data:"))]
            self.assertEqual(foreign, [])

    def open(self, origin, query="", size=WIDE):
        page = self.browser.page(*size, downloads=self.downloads)
        self.pages.append((page, self.origins[origin]))
        page.open(self.origins[origin] + "index.html" + query)
        return page

    def shown_run(self, page):
        page.wait("document.body.dataset.run === 'done'")
        return (page.evaluate("document.getElementById('output').textContent").encode("latin-1"),
                int(page.evaluate("document.getElementById('seed-second').textContent")),
                page.evaluate("document.getElementById('seed-date').textContent"))

    def saved(self, name):
        path = self.downloads / name
        deadline = time.monotonic() + 30
        while not path.exists() and time.monotonic() < deadline:
            self.browser.pump(0.1)
        self.assertTrue(path.exists(), f"{name} was not saved")
        return path.read_bytes()


class Runs(PageTest):
    def test_a_link_runs_a_program_at_its_second(self):
        # Seconds: a recent one from both origins; past 2038 and past 2106
        # (beyond 32 bits) from one.
        for origin, seconds in (("file", (1765000015, 2208988800, 4294967296 + 77)),
                                ("http", (1765000015,))):
            for program in PROGRAMS:
                for second in seconds:
                    with self.subTest(origin=origin, program=program, second=second):
                        page = self.open(origin, f"?program={program}&second={second}")
                        output, shown, date = self.shown_run(page)
                        self.assertEqual(output, expected(program, second))
                        self.assertEqual(shown, second)
                        self.assertEqual(date, time.strftime("%Y-%m-%d %H:%M:%S UTC",
                                                             time.gmtime(second)))
                        link = page.evaluate("document.getElementById('run-link').href")
                        self.assertTrue(link.endswith(f"?program={program}&second={second}"))

    def test_the_form_runs_a_program_at_a_date_typed_by_keyboard(self):
        page = self.open("http")
        page.evaluate("document.getElementById('program').focus()")
        page.key("ArrowDown", "ArrowDown", 40)  # markov_exp to disc_report
        page.evaluate("document.getElementById('second').focus()")
        page.type("2025-12-06 05:46:55")
        page.key("Enter", "Enter", 13)
        output, second, _ = self.shown_run(page)
        self.assertEqual(second, 1765000015)
        self.assertEqual(output, expected("disc_report", 1765000015))

    def test_now_runs_at_the_clock_second(self):
        page = self.open("file")
        before = int(time.time())
        page.evaluate("document.getElementById('run-form').requestSubmit()")
        output, second, _ = self.shown_run(page)
        self.assertIn(second, range(before, int(time.time()) + 1))
        self.assertEqual(output, expected("markov_exp", second))

    def test_a_second_that_is_no_second_runs_nothing(self):
        page = self.open("file")
        for text in ("yesterday", "2025-02-30 10:00:00", "-5", "18446744074"):
            with self.subTest(text=text):
                page.evaluate("document.getElementById('second').value = ''")
                page.evaluate("document.getElementById('second').focus()")
                page.type(text)
                page.key("Enter", "Enter", 13)
                status = page.evaluate("document.getElementById('run-status').textContent")
                self.assertRegex(status, r"^(Give a number|There is no such|A second from)")
                self.assertTrue(page.evaluate("document.getElementById('result').hidden"))

    def test_saves_the_output_as_a_console_does(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = self.open("file", f"?program={program}&second=1765000015")
                self.shown_run(page)
                page.evaluate("document.getElementById('save').focus()")
                page.key("Enter", "Enter", 13)
                saved = self.saved(f"{program}-1765000015.txt")
                self.assertEqual(saved, expected(program, 1765000015))
        # gridmc-plot reads what the page saves.
        checks.require("gnuplot")
        picture = self.downloads / "run.png"
        subprocess.run([sys.executable, SOURCE_DIR / "tools/plot", "markov_exp", picture,
                        "--input", self.downloads / "markov_exp-1765000015.txt"], check=True)
        self.assertEqual(picture.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")


class Repeats(PageTest):
    def repeat(self, page, program, first, runs):
        page.evaluate(f"""
            document.getElementById('repeat-program').value = '{program}';
            document.getElementById('repeat-first').value = '{first}';
            document.getElementById('repeat-count').value = '{runs}';
            document.getElementById('repeat-start').click()""")

    def test_a_repetition_sums_up_what_the_model_prints_at_those_seconds(self):
        page = self.open("http")
        for program in ("markov_exp", "disc_table"):
            with self.subTest(program=program):
                self.repeat(page, program, 1765000000, 100)
                page.wait("document.body.dataset.repeat === 'done'")
                rows = page.evaluate("""[...document.querySelectorAll('#summary-table tr[data-figure]')]
                    .map((tr) => [tr.dataset.figure, Number(tr.dataset.checkpoint),
                        Object.fromEntries([['n', Number(tr.dataset.n)],
                            ...[...tr.querySelectorAll('td[data-key]')]
                                .map((td) => [td.dataset.key, Number(td.dataset.value)])])])""")
                collected = {}
                for second in range(1765000000, 1765000100):
                    printed = gridmc_output.read(program, expected(program, second))
                    for key, values in gridmc_output.figures(printed).items():
                        collected.setdefault(key, []).extend(values)
                shown_rows = {}
                for figure, m, shown in rows:
                    values = collected.pop((figure, m))
                    mean = sum(values) / len(values)
                    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
                    self.assertEqual(shown["n"], len(values))
                    self.assertAlmostEqual(shown["mean"], mean, delta=1e-12)
                    self.assertAlmostEqual(shown["sd"], sd, delta=1e-12)
                    shown_rows[(figure, m)] = shown
                self.assertEqual(collected, {})  # a row for every figure printed
                # The expectations are the kept table's, for glibc's range.
                kept = {}
                for row in (SOURCE_DIR / "tools/expectations.tsv").read_text().splitlines()[1:]:
                    rand_max, name, figure, m, mean, sd = row.split("\t")
                    if rand_max == "2147483647" and name == program:
                        kept[(figure, int(m))] = (float(mean), float(sd))
                self.assertEqual({key: (row["expected"], row["expectedSd"])
                                  for key, row in shown_rows.items()}, kept)
                # And the table saved as CSV holds the same.
                page.evaluate("document.getElementById('save-csv').click()")
                saved = list(csv.DictReader(io.StringIO(
                    self.saved(f"{program}-1765000000-100.csv").decode())))
                self.assertEqual([(row["figure"], int(row["checkpoint"]), float(row["observed_mean"]))
                                  for row in saved],
                                 [(figure, m, shown["mean"]) for figure, m, shown in rows])
                page.evaluate("document.body.dataset.repeat = ''")

    def test_stop_ends_a_repetition_and_the_page_runs_on(self):
        page = self.open("file")
        self.repeat(page, "disc_table", 1765000000, 100000)
        page.wait("document.getElementById('repeat-progress').value > 0")
        page.evaluate("document.getElementById('repeat-stop').click()")
        page.wait("document.body.dataset.repeat === 'stopped'")
        self.assertLess(page.evaluate("document.getElementById('repeat-progress').value"), 100000)
        self.assertTrue(page.evaluate("document.getElementById('summary').hidden"))
        page.open(self.origins["file"] + "index.html?program=disc_table&second=1765000015")
        self.assertEqual(self.shown_run(page)[0], expected("disc_table", 1765000015))


class Views(PageTest):
    """Screenshots of each view at both widths, for a person to look at;
    at 375 pixels nothing is wider than the screen."""

    def test_each_view_at_both_widths(self):
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        for name, size in (("wide", WIDE), ("narrow", NARROW)):
            for program in PROGRAMS:
                page = self.open("file", f"?program={program}&second=1765000015", size=size)
                self.shown_run(page)
                self.check_width(page, size)
                page.screenshot(SCREENSHOTS / f"run-{program}-{name}.png")
            page.evaluate("""
                document.getElementById('repeat-program').value = 'markov_exp';
                document.getElementById('repeat-first').value = '1765000000';
                document.getElementById('repeat-count').value = '200';
                document.getElementById('repeat-start').click()""")
            page.wait("document.body.dataset.repeat === 'done'")
            self.check_width(page, size)
            page.screenshot(SCREENSHOTS / f"repeat-markov_exp-{name}.png")

    def check_width(self, page, size):
        self.assertLessEqual(page.evaluate("document.documentElement.scrollWidth"), size[0])


class Package(PageTest):
    def test_the_unzipped_package_opens_from_file(self):
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["cpack", "-G", "ZIP", "-B", directory,
                            "--config", BUILD_DIR / "CPackConfig.cmake"],
                           capture_output=True, check=True)
            version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$",
                                (BUILD_DIR / "CMakeCache.txt").read_text(), re.MULTILINE).group(1)
            name = f"gridmc-{version}-web"
            with zipfile.ZipFile(Path(directory) / f"{name}.zip") as package:
                self.assertEqual(sorted(n for n in package.namelist() if not n.endswith("/")), sorted(
                    f"{name}/{file}" for file in ["index.html", "LICENSE",
                                                  "third_party/chart.js-LICENSE.md",
                                                  "third_party/kurkle-color-LICENSE.md"]))
                package.extractall(directory)
            self.origins["unzipped"] = (Path(directory) / name).as_uri() + "/"
            page = self.open("unzipped", "?program=disc_table&second=1765000015")
            self.assertEqual(self.shown_run(page)[0], expected("disc_table", 1765000015))

    def test_the_bundled_library_is_the_version_the_lock_file_pins(self):
        lock = json.loads((SOURCE_DIR / "web/package-lock.json").read_text())
        pinned = lock["packages"]["node_modules/chart.js"]["version"]
        bundled = (SOURCE_DIR / "web/third_party/chart.umd.min.js").read_text()[:200]
        self.assertIn(f"Chart.js v{pinned}\n", bundled)
        colour = lock["packages"]["node_modules/@kurkle/color"]["version"]
        self.assertIn(f"@kurkle/color v{colour}",
                      (SOURCE_DIR / "web/third_party/chart.umd.min.js").read_text())


if __name__ == "__main__":
    checks.main()
