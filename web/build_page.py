#!/usr/bin/env python3
"""Makes the page's folder: index.html with everything it runs inside it
(its scripts, style, worker, the three programs as WebAssembly, the table of
expectations), so that it opens from file:// as from a web server and asks
no other host for anything; beside it the licences of the project and of
the library it holds.

    build_page.py OUT_DIR VERSION NAME=PROGRAM.wasm ...

The Content-Security-Policy allows exactly the page's own two scripts and
style, by their hashes, WebAssembly, and a worker made from the page (a
blob: URL): no request can leave the page.
"""

import base64
import hashlib
import html
import json
import shutil
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tools"))
import gridmc_tools  # noqa: E402  (the kept table; WebAssembly's rand() has glibc's range)


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def inline(text, what):
    if "</script" in text.lower() or "<!--" in text:
        sys.exit(f"build_page: {what} holds a sequence that would end its script element")
    return text


def expectations():
    """{program: {figure: {checkpoint: [expected, sd]}}} for glibc's range,
    from the table the tools keep."""
    table = {}
    for (program, figure), rows in gridmc_tools.expectations(gridmc_tools.GLIBC_RAND_MAX).items():
        table.setdefault(program, {})[figure] = {str(m): list(values) for m, values in rows.items()}
    return table


def main():
    out, version, *programs = sys.argv[1:]
    out = Path(out)
    style = (HERE / "style.css").read_text()
    chart = inline((HERE / "third_party/chart.umd.min.js").read_text(), "Chart.js")
    page = inline((HERE / "page.js").read_text(), "page.js")
    worker = inline((HERE / "wasi.js").read_text() + "\n" + (HERE / "worker.js").read_text(),
                    "the worker")
    wasm = []
    for program in programs:
        name, path = program.split("=", 1)
        encoded = base64.b64encode(Path(path).read_bytes()).decode()
        wasm.append(f'<script type="application/octet-stream" id="wasm-{name}">{encoded}</script>')
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(chart)} {digest(page)} 'wasm-unsafe-eval'",
        "worker-src blob:",
        f"style-src {digest(style)}",
        "img-src data: blob:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    text = (HERE / "index.html").read_text()
    for marker, value in (("@CSP@", html.escape(policy, quote=False)), ("@STYLE@", style),
                          ("@VERSION@", html.escape(version)), ("@WORKER@", worker),
                          ("@EXPECTATIONS@", inline(json.dumps(expectations()), "the table")),
                          ("@PROGRAMS@", "\n".join(wasm)), ("@CHART@", chart), ("@PAGE@", page)):
        assert marker in text, marker
        text = text.replace(marker, value)
    (out / "third_party").mkdir(parents=True, exist_ok=True)
    (out / "index.html").write_text(text)
    shutil.copy(HERE.parent / "LICENSE", out / "LICENSE")
    for notice in ("chart.js-LICENSE.md", "kurkle-color-LICENSE.md"):
        shutil.copy(HERE / "third_party" / notice, out / "third_party" / notice)


if __name__ == "__main__":
    main()
