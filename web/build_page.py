#!/usr/bin/env python3
"""Makes the page's folder: index.html with everything it runs inside it
(its scripts, style, worker, the three programs as WebAssembly, the table of
the texts of both languages), so that it opens from file:// as from a web
server and asks no other host for anything; beside it the licences of the
project and of the library it holds.

    build_page.py OUT_DIR VERSION OPTIONS.json gridmc-lab=LAB.wasm gridmc-accuracy=ACCURACY.wasm

OPTIONS.json is the lab's answer to --options-json: the page's form takes
its parameters from it (as the module lab_options.json), and the texts of
what each takes: in English the lab's, in German po/de.po's, the tools'.

The Content-Security-Policy allows exactly the page's own two scripts and
style, by their hashes, WebAssembly, and a worker made from the page (a
blob: URL): no request can leave the page. Beside it, live.html is the
same page as gridmc-class serves it to a class: its policy allows
requests to its own origin too (the server's routes), and nothing else.
Every file is read and written as UTF-8, whatever the locale.
"""

import base64
import hashlib
import ast
import html
import json
import re
import shutil
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The page's script and the worker's: each a module (CommonJS, as Node
# loads them in the tests) and those it requires, in an order where each
# comes after what it requires.
PAGE_SCRIPTS = ["seconds.js", "output.js", "setup.js", "theory.js", "statistics.js", "repetition.js",
                "i18n.js", "pictures.js", "compare.js", "pool.js", "search.js", "marks.js",
                "class_stats.js", "ui.js", "dom.js", "workers.js", "form_view.js", "worksheet.js",
                "run_view.js", "repeat_view.js", "class_picture.js", "class_view.js", "lesson.js",
                "lesson_view.js", "live_api.js", "sending.js", "student_view.js", "board_state.js",
                "board_view.js", "page.js"]
WORKER_SCRIPTS = ["wasi.js", "output.js", "statistics.js", "repetition.js", "tasks.js", "worker.js"]
LANGUAGES = ["en", "de"]
LIBRARY_NOTICES = ["chart.js-LICENSE.md", "kurkle-color-LICENSE.md"]


def read(name):
    return (HERE / name).read_text(encoding="utf-8")


def digest(text):
    """A CSP source for an inline element holding text."""
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def bundle(names, data=None):
    """The modules as one classic script, the only kind a page opened from
    file:// runs: each runs in a function of its own, where require() gives
    it a module before it, and fails at once for one that is not; `data`
    maps a JSON module's name to its text."""
    parts = ['"use strict";\n(function() {\nconst modules = {};\nconst require = (name) => {\n'
             '  if (!(name in modules)) throw new Error(`${name} is required before it is loaded`);\n'
             '  return modules[name];\n};']
    for name, text in (data or {}).items():
        parts.append(f"modules['./{name}'] = {json.dumps(json.loads(text))};")
    for name in names:
        parts.append(f"modules['./{name}'] = (function(module) {{\n{read(name)}\nreturn module.exports;\n"
                     "})({exports: {}});")
    parts.append("})();\n")
    return "\n".join(parts)


def inline(text, what):
    """text, when it can stand inside a script element: no end tag of one,
    in any case and whatever follows it, and no comment opener, which would
    let a later <script change how the element ends."""
    if re.search(r"</script", text, re.IGNORECASE) or "<!--" in text:
        sys.exit(f"build_page: {what} holds a sequence that would end its script element")
    return text


def policy(scripts, style, live=False):
    """The Content-Security-Policy for these inline scripts and style; a
    live page may also ask its own origin (the class server)."""
    return "; ".join([
        "default-src 'none'",
        *(["connect-src 'self'"] if live else []),
        "script-src " + " ".join(digest(script) for script in scripts) + " 'wasm-unsafe-eval'",
        "worker-src blob:",
        f"style-src {digest(style)}",
        "img-src data: blob:",
        "base-uri 'none'",
        "form-action 'none'",
    ])


def po_messages(path):
    """msgid: msgstr of a gettext catalogue (a .po file)."""
    messages, entry, field = {}, {}, None
    for line in path.read_text(encoding="utf-8").splitlines() + [""]:
        line = line.strip()
        if line.startswith(("msgid ", "msgstr ")):
            field, line = line.split(" ", 1)
            if field == "msgid" and "msgstr" in entry:
                messages[entry["msgid"]] = entry["msgstr"]
                entry = {}
            entry[field] = ""
        if line.startswith('"') and field:
            entry[field] += ast.literal_eval(line)
    if "msgstr" in entry:
        messages[entry["msgid"]] = entry["msgstr"]
    return messages


def catalogues(options):
    """The texts of each language, from web/messages/LANG.json, and what
    each of the lab's options takes, its pattern the key: in English as the
    lab says it, in German as the tools do (po/de.po)."""
    texts = {language: json.loads(read(f"messages/{language}.json")) for language in LANGUAGES}
    german = po_messages(HERE.parent / "po" / "de.po")
    for option in options["options"]:
        if "takes" not in option:
            continue
        pattern = option["takes"]["pattern"]
        if not german.get(pattern):
            sys.exit(f"build_page: po/de.po does not translate {pattern!r}")
        texts["en"][pattern], texts["de"][pattern] = pattern, german[pattern]
    return texts


def make_page(out, version, options, programs):
    """Writes the page's folder `out`; options is the lab's JSON, programs
    maps a name to its module's path."""
    style = read("style.css")
    chart = inline(read("third_party/chart.umd.min.js"), "Chart.js")
    page = inline(bundle(PAGE_SCRIPTS, {"lab_options.json": options}), "the page's script")
    worker = inline(bundle(WORKER_SCRIPTS), "the worker")
    wasm = [f'<script type="application/octet-stream" id="wasm-{name}">'
            f'{base64.b64encode(Path(path).read_bytes()).decode()}</script>'
            for name, path in programs.items()]
    template = read("index.html")
    (out / "third_party").mkdir(parents=True, exist_ok=True)
    for name, live in (("index.html", False), ("live.html", True)):
        text = template
        for marker, value in (
                ("@CSP@", html.escape(policy([chart, page], style, live), quote=False)),
                ("@LIVE@", "yes" if live else "no"), ("@STYLE@", style),
                ("@VERSION@", html.escape(version)), ("@WORKER@", worker),
                ("@CATALOGUES@", inline(json.dumps(catalogues(json.loads(options)),
                                                   ensure_ascii=False), "the texts")),
                ("@PROGRAMS@", "\n".join(wasm)), ("@CHART@", chart), ("@PAGE@", page)):
            assert marker in text, marker
            text = text.replace(marker, value)
        (out / name).write_text(text, encoding="utf-8")
    shutil.copy(HERE.parent / "LICENSE", out / "LICENSE")
    for notice in LIBRARY_NOTICES:
        shutil.copy(HERE / "third_party" / notice, out / "third_party" / notice)


def main():
    out, version, options, *programs = sys.argv[1:]
    make_page(Path(out), version, Path(options).read_text(encoding="utf-8"),
              dict(program.split("=", 1) for program in programs))


if __name__ == "__main__":
    main()
