#!/usr/bin/env python3
"""web/build_page.py on its own: the page it makes holds its scripts and
style inline, allowed by their hashes and by nothing else, whatever the
locale it runs under, and it refuses a script that would end its element
early. Stand-in files take the programs' place."""

import html.parser
import importlib.machinery
import json
import re
import subprocess
import sys
import tempfile
import types
import unittest
from pathlib import Path

import checks

SCRIPT = checks.SOURCE_DIR / "web/build_page.py"


def load():
    loader = importlib.machinery.SourceFileLoader("build_page", str(SCRIPT))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


class Elements(html.parser.HTMLParser):
    """The page's Content-Security-Policy, and the text of each inline
    script (with its type) and style element."""

    def __init__(self):
        super().__init__()
        self.policy, self.live, self.scripts, self.styles, self.open = None, None, [], [], None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "meta" and attributes.get("http-equiv") == "Content-Security-Policy":
            self.policy = attributes["content"]
        elif tag == "meta" and attributes.get("name") == "gridmc-live":
            self.live = attributes["content"]
        elif tag in ("script", "style"):
            self.open = (tag, attributes.get("type"), [])

    def handle_data(self, data):
        if self.open:
            self.open[2].append(data)

    def handle_endtag(self, tag):
        if self.open and tag == self.open[0]:
            kind, type_, text = self.open
            (self.scripts if kind == "script" else self.styles).append((type_, "".join(text)))
            self.open = None


def german_latin1_locale():
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return next((name for name in names if name.lower() in ("de_de.iso88591", "de_de")), None)


class Page(unittest.TestCase):
    # The lab's answer to --options-json, its last second changed: the
    # page holds what it is given, not web/lab_options.json.
    OPTIONS = json.loads((checks.SOURCE_DIR / "web/lab_options.json").read_text(encoding="utf-8"))
    OPTIONS["last_second"] = 4102444800

    def build(self, env=None, page="index.html"):
        """The built page's elements (index.html's, or live.html's), from
        stand-in programs."""
        directory = Path(self.enterContext(tempfile.TemporaryDirectory()))
        programs = []
        for name in ("gridmc-lab", "gridmc-accuracy"):
            (directory / f"{name}.wasm").write_bytes(b"\0asm\1\0\0\0" + name.encode())
            programs.append(f"{name}={directory / f'{name}.wasm'}")
        (directory / "options.json").write_text(json.dumps(self.OPTIONS), encoding="utf-8")
        subprocess.run([sys.executable, SCRIPT, directory / "page", "1.0",
                        directory / "options.json", *programs], env=env, check=True)
        elements = Elements()
        elements.feed((directory / "page" / page).read_bytes().decode("utf-8"))
        return elements

    def check_policy(self, elements, live=False):
        build_page = load()
        executed = [text for type_, text in elements.scripts if type_ is None]
        self.assertEqual(len(executed), 2)  # Chart.js and the page's own
        (style,) = [text for _, text in elements.styles]
        directives = dict(part.strip().split(" ", 1) for part in elements.policy.split(";"))
        self.assertEqual(directives, {
            "default-src": "'none'",
            "script-src": " ".join(build_page.digest(text) for text in executed) +
                          " 'wasm-unsafe-eval'",
            "worker-src": "blob:",
            "style-src": build_page.digest(style),
            "img-src": "data: blob:",
            "base-uri": "'none'",
            "form-action": "'none'",
            # The class server's page asks its own origin, and nothing else.
            **({"connect-src": "'self'"} if live else {}),
        })
        self.assertEqual(elements.live, "yes" if live else "no")
        # The texts arrive as written: the page's non-ASCII letters, a π
        # and German's among them, whole.
        (texts,) = [text for type_, text in elements.scripts if type_ == "application/json"]
        catalogues = json.loads(texts)
        self.assertEqual(catalogues["en"]["program.disc_table"], "disc_table: π/4, a table")
        self.assertEqual(catalogues["de"]["repeat.count"], "Läufe")
        # What an option takes: the lab's words, and the tools' German ones.
        pattern = "a whole number from {1} to {2}"
        self.assertEqual(catalogues["en"][pattern], pattern)
        self.assertEqual(catalogues["de"][pattern], "eine ganze Zahl von {1} bis {2}")
        self.assertIn("modules['./lab_options.json'] = " + json.dumps(self.OPTIONS) + ";",
                      executed[1])

    def test_the_policy_allows_the_page_by_its_hashes_and_nothing_else(self):
        elements = self.build()
        self.check_policy(elements)
        kinds = sorted({type_ for type_, _ in elements.scripts if type_})
        self.assertEqual(kinds, ["application/json", "application/octet-stream", "text/plain"])

    def test_the_live_page_may_ask_its_own_origin_and_nothing_more(self):
        self.check_policy(self.build(page="live.html"), live=True)

    def test_a_latin1_locale_changes_nothing(self):
        locale = german_latin1_locale()
        if locale is None:
            self.skipTest("no de_DE ISO-8859-1 locale: locale-gen it")
        self.check_policy(self.build(env={"PATH": "/usr/bin:/bin", "LC_ALL": locale,
                                          "PYTHONUTF8": "0"}))

    def test_the_bundled_library_is_the_version_the_lock_file_pins(self):
        lock = json.loads((checks.SOURCE_DIR / "package-lock.json").read_text(encoding="utf-8"))
        bundled = (checks.SOURCE_DIR / "web/third_party/chart.umd.min.js").read_text(encoding="utf-8")
        pinned = lock["packages"]["node_modules/chart.js"]["version"]
        self.assertIn(f"Chart.js v{pinned}\n", bundled[:200])
        colour = lock["packages"]["node_modules/@kurkle/color"]["version"]
        self.assertIn(f"@kurkle/color v{colour}", bundled)

    def test_each_module_comes_after_the_modules_it_requires(self):
        build_page = load()
        for bundle in (build_page.PAGE_SCRIPTS, build_page.WORKER_SCRIPTS):
            for at, name in enumerate(bundle):
                text = (checks.SOURCE_DIR / "web" / name).read_text(encoding="utf-8")
                required = re.findall(r'require\("\./([\w.]+)"\)', text)
                # The lab's options come first, as data.
                loaded = ["lab_options.json", *bundle[:at]] if bundle is build_page.PAGE_SCRIPTS else bundle[:at]
                with self.subTest(module=name):
                    self.assertEqual([r for r in required if r not in loaded], [])

    def test_a_script_that_would_end_its_element_is_refused(self):
        build_page = load()
        for text in ("a</script>b", "a</SCRIPT>b", "a</script >b", "a</Script\nb", "a<!--b"):
            with self.subTest(text=text), self.assertRaises(SystemExit):
                build_page.inline(text, "a test")
        for text in ("a<\\/script>b", "x < y && y > z", "a<script"):
            with self.subTest(text=text):
                self.assertEqual(build_page.inline(text, "a test"), text)


if __name__ == "__main__":
    checks.main()
