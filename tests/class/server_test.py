#!/usr/bin/env python3
"""gridmc-class, the real server, on 127.0.0.1 with its data file in a
temporary folder: every route answers as class/wire.json says; every bad
request gets one line of JSON and a 4xx status, and the server goes on; the
teacher's link works once; the terminal shows the address as text and as a
QR code that decodes to it, logs a line a request without nicknames or
secrets, and the server stops cleanly on SIGINT and SIGTERM; after SIGKILL
in the middle of sendings every acknowledged run is there; a full disk
refuses sendings with a clear status and loses nothing; and a school's
load is served (class_load).

Environment: SERVER, the gridmc-class program; QUOTA_FS, the quota file
system (tests/support/quota_fs.c); LOAD, class_load."""

import concurrent.futures
import contextlib
import gzip
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

import checks

WIRE = json.loads((checks.SOURCE_DIR / "class/wire.json").read_text(encoding="utf-8"))
SETUP = {"program": "disc_table", "values": {"points": "100", "simulations": "2"}}
RUN = "1\t100\t0.78\n2\t100\t0.81\n"
# A run of SETUP as long as it can be: two lines of "s\t100\t" and 11 characters.
LONGEST = "1\t100\t0.000123457\n2\t100\t0.000123457\n"


def phone_id(kind, n):
    return f"{kind:08x}{n:024x}"


def problems(value, shape, where="answer"):
    """The ways `value` differs from `shape`, a shape of the wire table."""
    if isinstance(shape, str):
        if shape.endswith("|null"):
            return [] if value is None else problems(value, shape[:-5], where)
        if shape in WIRE["types"]:
            return problems(value, WIRE["types"][shape], where)
        if shape in WIRE["formats"]:
            ok = isinstance(value, str) and re.fullmatch(WIRE["formats"][shape], value)
        else:
            ok = {"string": lambda v: isinstance(v, str),
                  "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
                  "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
                  "boolean": lambda v: isinstance(v, bool)}[shape](value)
        return [] if ok else [f"{where}: {value!r} is no {shape}"]
    if isinstance(shape, list):
        if not isinstance(value, list):
            return [f"{where}: {value!r} is no list"]
        return [p for i, item in enumerate(value) for p in problems(item, shape[0], f"{where}[{i}]")]
    if not isinstance(value, dict):
        return [f"{where}: {value!r} is no object"]
    if "*" in shape:
        return [p for name, item in value.items()
                for p in problems(item, shape["*"], f"{where}.{name}")]
    found = [f"{where}: lacks {name}" for name in shape if name not in value]
    found += [f"{where}: has {name}, which the table does not" for name in value if name not in shape]
    return found + [p for name in shape if name in value
                    for p in problems(value[name], shape[name], f"{where}.{name}")]


class Server:
    """gridmc-class on a free port of 127.0.0.1, its data file `data`, its
    page a folder of stand-ins; its terminal's lines collected."""

    def __init__(self, data, page=None, extra=()):
        if page is None:
            page = Path(tempfile.mkdtemp(prefix="gridmc-page-"))
            (page / "third_party").mkdir()
            (page / "live.html").write_text("<!DOCTYPE html><title>the live page</title>\n")
            for name in ("LICENSE", "third_party/chart.js-LICENSE.md",
                         "third_party/kurkle-color-LICENSE.md"):
                (page / name).write_text(f"{name}\n")
        self.page = Path(page)
        self.lines = []
        self.process = subprocess.Popen(
            [os.environ["SERVER"], "--address", "127.0.0.1", "--port", "0", "--data", str(data),
             "--page", str(page), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE=""))
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        line = self.wait_for(r"    (http://127\.0\.0\.1:\d+/)teacher\?key=([0-9a-f]{64})$")
        self.url, self.link = line.group(1), line.group(2)
        self.host, self.port = "127.0.0.1", int(self.url.rsplit(":", 1)[1].rstrip("/"))

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def wait_for(self, pattern, after=0, timeout=60):
        """The first line from `after` on that matches `pattern`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.lines[after:]:
                found = re.match(pattern, line)
                if found:
                    return found
            if self.process.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.02)
        raise AssertionError(f"no line {pattern!r} in {self.lines}")

    def request(self, method, path, body=None, cookie=None, headers=None, raw=None):
        """(status, headers, answer): the answer read as JSON where it is."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
        try:
            sent = dict(headers or {})
            if cookie:
                sent["Cookie"] = f"{WIRE['cookie']}={cookie}"
            if body is not None and raw is None:
                raw = json.dumps(body).encode()
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, raw, sent)
            response = connection.getresponse()
            data = response.read()
            kind = response.getheader("Content-Type", "")
            return (response.status, response,
                    json.loads(data) if kind.startswith("application/json") else data)
        finally:
            connection.close()

    def teacher(self):
        """A teacher's key, from the newest link."""
        before = len(self.lines)
        status, response, _ = self.request("GET", f"/teacher?key={self.link}")
        assert status == 303, status
        key = re.match(rf"{WIRE['cookie']}=([0-9a-f]{{64}});", response.getheader("Set-Cookie"))
        line = self.wait_for(r"    http://127\.0\.0\.1:\d+/teacher\?key=([0-9a-f]{64})$",
                             after=before)
        self.link = line.group(1)
        return key.group(1)

    def open_class(self, key, setup=SETUP):
        status, _, answer = self.request("POST", "/api/classes", setup, cookie=key)
        assert status == 201, (status, answer)
        return answer["code"]

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        status = self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.process.stderr.close()
        self.process.stdout.close()
        return status

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.process.stderr.close()
        self.process.stdout.close()


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            if server.process.poll() is None:
                server.kill()

    def start(self, data=None, **options):
        server = Server(data or self.folder / "classes.sqlite", **options)
        self.servers.append(server)
        return server

    def join(self, server, code, n, nickname=None):
        status, _, answer = server.request(
            "POST", "/api/join", {"code": code, "student": phone_id(1, n),
                                  "nickname": nickname or f"Student {n}"})
        self.assertEqual(status, 200, answer)

    def send(self, server, code, n, sending=None, run=RUN, setup=SETUP):
        return server.request("POST", "/api/runs", {
            "code": code, "student": phone_id(1, n), "sending": phone_id(2, sending or n),
            "setup": setup, "second": 1765000000 + n, "bytes": run})

    def board(self, server, key, code, since=0):
        status, _, answer = server.request("GET", f"/api/classes/{code}?since={since}", cookie=key)
        self.assertEqual(status, 200, answer)
        return answer


class WireTable(ServerCase):
    def test_every_route_answers_as_the_table_says(self):
        server = self.start()
        routes = WIRE["routes"]
        key = server.teacher()

        def check(name, status, answer):
            route = routes[name]
            self.assertEqual(status, route["status"], f"{name}: {answer}")
            self.assertEqual(problems(answer, route["answer"], name), [])

        status, _, answer = server.request("POST", "/api/classes", routes["open"]["example"],
                                           cookie=key)
        check("open", status, answer)
        code = answer["code"]
        self.assertEqual(answer["setup"], routes["open"]["example"])
        self.assertEqual(answer["address"], f"{server.url}?class={code}")
        check("classes", *server.request("GET", "/api/classes", cookie=key)[::2])
        student, sending = phone_id(1, 1), phone_id(2, 1)
        fill = {"{code}": code, "{student}": student, "{sending}": sending}
        example = {name: fill.get(value, value) if isinstance(value, str) else value
                   for name, value in routes["join"]["example"].items()}
        check("join", *server.request("POST", "/api/join", example)[::2])
        example = {name: fill.get(value, value) if isinstance(value, str) else value
                   for name, value in routes["send"]["example"].items()}
        example["setup"] = routes["open"]["example"]
        self.assertEqual(problems(example, routes["send"]["request"], "request"), [])
        status, _, sent = server.request("POST", "/api/runs", example)
        check("send", status, sent)
        status, _, again = server.request("POST", "/api/runs", example)
        self.assertEqual((status, again), (routes["send"]["again"], sent))
        path = routes["picture"]["path"].replace("{code}", code).replace("{student}", student)
        check("picture", *server.request("GET", path)[::2])
        path = routes["board"]["path"].replace("{code}", code).replace("{version}", "0")
        status, _, board = server.request("GET", path, cookie=key)
        check("board", status, board)
        self.assertEqual(board["runs"][0]["bytes"], example["bytes"])
        run = str(sent["run"])
        path = routes["verdict"]["path"].replace("{code}", code).replace("{run}", run)
        check("verdict", *server.request("POST", path, routes["verdict"]["example"],
                                         cookie=key)[::2])
        path = routes["remove_run"]["path"].replace("{code}", code).replace("{run}", run)
        check("remove_run", *server.request("DELETE", path, cookie=key)[::2])
        path = routes["close"]["path"].replace("{code}", code)
        check("close", *server.request("POST", path, {}, cookie=key)[::2])
        path = routes["delete"]["path"].replace("{code}", code)
        check("delete", *server.request("DELETE", path, cookie=key)[::2])
        status, _, answer = server.request("GET", f"/api/classes/{code}", cookie=key)
        self.assertEqual((status, answer["code"]), (404, "class"))

    def test_a_board_hears_each_change_and_resumes_from_the_version_it_saw(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        stream = socket.create_connection((server.host, server.port), timeout=60)
        self.addCleanup(stream.close)
        path = WIRE["routes"]["events"]["path"].replace("{code}", code)
        stream.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nCookie: {WIRE['cookie']}={key}\r\n\r\n"
                       .encode())
        received, read = b"", 0

        def version():
            """The next version the stream tells."""
            nonlocal received, read
            while not (event := re.compile(rb"event: version\ndata: (\d+)\n\n").search(received,
                                                                                        read)):
                received += stream.recv(4096)
            read = event.end()
            return int(event.group(1))

        first = version()
        self.join(server, code, 1, "Anna")
        self.assertEqual(version(), first + 1)
        self.assertEqual(self.send(server, code, 1)[0], 201)
        latest = version()
        board = self.board(server, key, code, since=first)
        self.assertEqual([s["nickname"] for s in board["students"]], ["Anna"])
        self.assertEqual([r["state"] for r in board["runs"]], ["current"])
        self.assertEqual(board["class"]["version"], latest)
        self.assertEqual(self.board(server, key, code, since=latest)["runs"], [])


def bad_requests(code, key):
    """(what, method, path, body or raw bytes, headers, teacher, status, word)."""
    student, sending = phone_id(1, 1), phone_id(2, 7)
    send = {"code": code, "student": student, "sending": sending, "setup": SETUP,
            "second": 1765000000, "bytes": RUN}
    join = {"code": code, "student": phone_id(1, 2), "nickname": "Ben"}
    json_type = {"Content-Type": "application/json"}

    def with_(base, **changes):
        changed = dict(base, **changes)
        return {name: value for name, value in changed.items() if value is not None}

    return [
        ("a body that is no JSON", "POST", "/api/join", b"{code:", json_type, False, 400, "json"),
        ("a JSON list", "POST", "/api/join", b"[]", json_type, False, 400, "json"),
        ("a body not sent as JSON", "POST", "/api/join", json.dumps(join).encode(),
         {"Content-Type": "text/plain"}, False, 415, "type"),
        ("a field too many", "POST", "/api/join", with_(join, admin=True), None, False, 400,
         "field"),
        ("a field missing", "POST", "/api/join", with_(join, nickname=None), None, False, 400,
         "field"),
        ("a nickname that is a number", "POST", "/api/join", with_(join, nickname=7), None, False,
         400, "field"),
        ("a nickname of markup", "POST", "/api/join", with_(join, nickname="<img src=x>"), None,
         False, 400, "nickname"),
        ("a nickname of 25 letters", "POST", "/api/join", with_(join, nickname="a" * 25), None,
         False, 400, "nickname"),
        ("a nickname with a newline", "POST", "/api/join", with_(join, nickname="Ben\nAnna"), None,
         False, 400, "nickname"),
        ("an empty nickname", "POST", "/api/join", with_(join, nickname=" "), None, False, 400,
         "nickname"),
        ("a student's id too short", "POST", "/api/join", with_(join, student="abc"), None, False,
         400, "student"),
        ("a class no one opened", "POST", "/api/join", with_(join, code="ZZZZZ2"), None, False,
         404, "class"),
        ("no class code at all", "POST", "/api/join", with_(join, code="../../"), None, False, 404,
         "class"),
        ("a run from one who did not join", "POST", "/api/runs", with_(send, student=phone_id(1, 9)),
         None, False, 403, "student"),
        ("a second given as text", "POST", "/api/runs", with_(send, second="1765000000"), None,
         False, 400, "field"),
        ("a second with a fraction", "POST", "/api/runs", with_(send, second=1765000000.5), None,
         False, 400, "field"),
        ("a second before 1970", "POST", "/api/runs", with_(send, second=-1), None, False, 400,
         "second"),
        ("a second past the clock's last", "POST", "/api/runs", with_(send, second=18446744074),
         None, False, 400, "second"),
        ("a second past any integer", "POST", "/api/runs", with_(send, second=2 ** 64), None,
         False, 400, "field"),
        ("a run longer than its setup prints", "POST", "/api/runs", with_(send, bytes=LONGEST + "0"),
         None, False, 400, "bytes"),
        ("a run of characters no program prints", "POST", "/api/runs",
         with_(send, bytes="1\t100\t0.7\u20ac\n"), None, False, 400, "bytes"),
        ("an empty run", "POST", "/api/runs", with_(send, bytes=""), None, False, 400, "bytes"),
        ("a sending's id of capitals", "POST", "/api/runs",
         with_(send, sending="ABCDEF" * 5 + "AB"), None, False, 400, "sending"),
        ("another program", "POST", "/api/runs",
         with_(send, setup={"program": "markov_exp", "values": {}}), None, False, 409, "setup"),
        ("a parameter the class did not set", "POST", "/api/runs",
         with_(send, setup={"program": "disc_table", "values": dict(SETUP["values"],
                                                                   resolution="10")}),
         None, False, 409, "setup"),
        ("a parameter out of the lab's range", "POST", "/api/runs",
         with_(send, setup={"program": "disc_table", "values": {"points": "300"}}), None, False,
         400, "setup"),
        ("a parameter no program has", "POST", "/api/runs",
         with_(send, setup={"program": "disc_table", "values": {"seed": "5"}}), None, False, 400,
         "setup"),
        ("a setup without its values", "POST", "/api/runs",
         with_(send, setup={"program": "disc_table"}), None, False, 400, "field"),
        ("a picture for no student", "GET", f"/api/picture?code={code}&student=", None, None,
         False, 400, "student"),
        ("a class opened without the teacher's key", "POST", "/api/classes", SETUP, None, False,
         403, "teacher"),
        ("a class opened with a wrong key", "POST", "/api/classes", SETUP, None, "0" * 64, 403,
         "teacher"),
        ("a board without the key", "GET", f"/api/classes/{code}", None, None, False, 403,
         "teacher"),
        ("a board's stream without the key", "GET", f"/api/classes/{code}/events", None, None,
         False, 403, "teacher"),
        ("a class removed without the key", "DELETE", f"/api/classes/{code}", None, None, False,
         403, "teacher"),
        ("a class of an unknown program", "POST", "/api/classes",
         {"program": "rm -rf", "values": {}}, None, True, 400, "setup"),
        ("a board since no number", "GET", f"/api/classes/{code}?since=x", None, None, True, 400,
         "number"),
        ("a run the class does not have", "DELETE", f"/api/classes/{code}/runs/99", None, None,
         True, 404, "run"),
        ("a run's number past any integer", "DELETE", f"/api/classes/{code}/runs/{'9' * 30}",
         None, None, True, 400, "number"),
        ("a verdict that is no boolean", "POST", f"/api/classes/{code}/runs/1/verdict",
         {"genuine": "yes", "value": None}, None, True, 400, "field"),
        ("a body larger than any run", "POST", "/api/runs",
         b"{" + b" " * (WIRE["limits"]["body_bytes"] + 1) + b"}", json_type, False, 413,
         "too_large"),
        # The library holds none of these to the largest body it takes.
        ("a body in chunks, larger than any run", "POST", "/api/join",
         b"%x\r\n{%s}\r\n0\r\n\r\n" % (WIRE["limits"]["body_bytes"] + 1,
                                         b" " * (WIRE["limits"]["body_bytes"] - 1)),
         dict(json_type, **{"Transfer-Encoding": "chunked"}), False, 411, "length"),
        ("a compressed body, larger than any run unpacked", "POST", "/api/join",
         gzip.compress(b"{" + b" " * WIRE["limits"]["body_bytes"] + b"}"),
         dict(json_type, **{"Content-Encoding": "gzip"}), False, 415, "encoding"),
        ("a route there is not", "GET", "/api/students", None, None, False, 404, "not_found"),
        ("a file beside the page", "GET", "/../classes.sqlite", None, None, False, 404,
         "not_found"),
        ("a method no route takes", "PUT", "/api/join", join, None, False, 404, "not_found"),
    ]


class BadRequests(ServerCase):
    def test_each_gets_one_line_of_json_and_its_status_and_the_server_goes_on(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        self.join(server, code, 1, "Anna")
        self.assertEqual(self.send(server, code, 1, run=LONGEST)[0], 201)
        for what, method, path, body, headers, teacher, status, word in bad_requests(code, key):
            with self.subTest(what):
                raw = body if isinstance(body, bytes) else None
                cookie = key if teacher is True else teacher or None
                got, response, answer = server.request(
                    method, path, None if raw else body, cookie=cookie, headers=headers, raw=raw)
                self.assertEqual((got, answer.get("code") if isinstance(answer, dict) else answer),
                                 (status, word))
                self.assertEqual(sorted(answer), ["code", "error"])
                self.assertNotIn("\n", answer["error"])
                self.assertEqual(response.getheader("Content-Type"), "application/json")
        # What no HTTP client sends: a request line of nonsense, an address
        # longer than any, a body shorter than it said.
        for raw in (b"GARBAGE\r\n\r\n", b"GET /" + b"a" * 10000 + b" HTTP/1.1\r\n\r\n",
                    b"POST /api/join HTTP/1.1\r\nContent-Length: 50\r\n\r\n{}"):
            with self.subTest(raw=raw), socket.create_connection((server.host, server.port),
                                                                 timeout=60) as connection:
                connection.sendall(raw)
                answer = b""
                while chunk := connection.recv(4096):
                    answer += chunk
                self.assertRegex(answer, rb"^HTTP/1\.1 4\d\d ")
        # A body without its length, which would be read until the
        # connection closes.
        with socket.create_connection((server.host, server.port), timeout=60) as connection:
            with contextlib.suppress(OSError):  # the server may stop reading
                connection.sendall(b"POST /api/join HTTP/1.1\r\nContent-Type: application/json"
                                   b"\r\n\r\n{" + b" " * WIRE["limits"]["body_bytes"] + b"}")
                connection.shutdown(socket.SHUT_WR)
            self.assertRegex(connection.recv(4096), rb"^HTTP/1\.1 411 ")
        status, _, page = server.request("GET", "/")
        self.assertEqual((status, page), (200, (server.page / "live.html").read_bytes()))
        self.assertEqual(len(self.board(server, key, code)["runs"]), 1)
        self.assertIsNone(server.process.poll())


class Teacher(ServerCase):
    def test_the_link_gives_a_cookie_once_and_a_new_link_is_printed(self):
        server = self.start()
        first = server.link
        status, response, _ = server.request("GET", f"/teacher?key={first}")
        self.assertEqual(status, 303)
        self.assertEqual(response.getheader("Location"), "/?board")
        cookie = response.getheader("Set-Cookie")
        self.assertRegex(cookie, rf"^{WIRE['cookie']}=[0-9a-f]{{64}}; Path=/; HttpOnly; "
                                 r"SameSite=Strict; Max-Age=604800$")
        key = cookie.split(";")[0].split("=")[1]
        self.assertNotIn(first, key)
        status, _, answer = server.request("GET", f"/teacher?key={first}")
        self.assertEqual(status, 403)
        self.assertIn(b"used already", answer)
        # The terminal says so after the answer, on the server's time.
        server.wait_for(re.escape("The teacher's link was used. A new one, for one use:") + "$")
        used = server.lines.index("The teacher's link was used. A new one, for one use:")
        newer = server.wait_for(r"    http://127\.0\.0\.1:\d+/teacher\?key=([0-9a-f]{64})$",
                                after=used).group(1)
        self.assertNotEqual(newer, first)
        self.assertEqual(server.request("GET", f"/teacher?key={newer}")[0], 303)
        self.assertEqual(server.request("GET", "/api/classes", cookie=key)[0], 200)

    def test_the_key_outlives_the_server_for_the_kept_time(self):
        data = self.folder / "classes.sqlite"
        server = self.start(data)
        key = server.teacher()
        self.assertEqual(server.stop(), 0)
        server = self.start(data)
        self.assertEqual(server.request("GET", "/api/classes", cookie=key)[0], 200)
        self.assertEqual(server.stop(), 0)
        server = self.start(data, extra=["--keep", "1"])
        status, response, _ = server.request("GET", f"/teacher?key={server.link}")
        self.assertRegex(response.getheader("Set-Cookie"), r"; Max-Age=86400$")


def qr_modules(lines):
    """The modules of a QR code drawn in half blocks, a row a list."""
    rows = []
    for line in lines:
        top, bottom = [], []
        for character in line:
            top.append(character in "\u2580\u2588")
            bottom.append(character in "\u2584\u2588")
        rows += [top, bottom]
    return rows


def decoded(rows, folder):
    """What zbarimg reads in a picture of the modules (True dark)."""
    checks.require("zbarimg")
    scale, quiet = 6, 4
    width = len(rows[0]) + 2 * quiet
    padded = [[False] * width] * quiet + [[False] * quiet + row + [False] * quiet
                                          for row in rows] + [[False] * width] * quiet
    picture = folder / "code.pbm"
    lines = [f"P1\n{width * scale} {len(padded) * scale}"]
    for row in padded:
        line = " ".join("1" if dark else "0" for dark in row for _ in range(scale))
        lines += [line] * scale
    picture.write_text("\n".join(lines) + "\n")
    read = subprocess.run(["zbarimg", "--raw", "-q", picture], capture_output=True, text=True)
    return read.stdout.strip()


class Terminal(ServerCase):
    def test_the_address_as_text_and_as_a_qr_code_and_the_boards_code(self):
        server = self.start()
        start = server.lines.index(f"    {server.url}")
        end = next(i for i in range(start, len(server.lines)) if "teacher's board" in server.lines[i])
        drawing = [line for line in server.lines[start + 1:end] if line.strip()]
        self.assertEqual(decoded(qr_modules(drawing), self.folder), server.url)
        key = server.teacher()
        code = server.open_class(key)
        answer = self.board(server, key, code)["class"]
        rows = [[module == "1" for module in row] for row in answer["qr"]]
        self.assertEqual(decoded(rows, self.folder), f"{server.url}?class={code}")

    def test_a_line_a_request_without_nicknames_or_secrets(self):
        server = self.start()
        before = len(server.lines)
        key = server.teacher()
        code = server.open_class(key)
        self.join(server, code, 1, "Zyxwvuts")
        self.assertEqual(self.send(server, code, 1)[0], 201)
        server.request("GET", f"/api/picture?code={code}&student={phone_id(1, 1)}")
        server.request("POST", "/api/join", raw=b"{", headers={"Content-Type": "application/json"})
        # A path that the library decodes into a line of its own, a
        # terminal's command, or text written right to left: shown escaped.
        server.request("GET", "/x%0a2099-01-01T00:00:00Z%20GET%20/forged%20200%1b%5b2J")
        server.request("GET", "/%E2%80%AEforged")
        status = server.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        log = [line for line in server.lines[before:] if re.match(r"\d{4}-\d\d-\d\dT", line)]
        # A request is logged once its answer is sent, on the thread that
        # served it: the next one, on another, may be logged before it.
        self.assertEqual(sorted(line.split(" ", 1)[1] for line in log), sorted([
            "GET /teacher 303", "POST /api/classes 201", "POST /api/join 200",
            "POST /api/runs 201", "GET /api/picture 200", "POST /api/join 400",
            'GET "/x\\n2099-01-01T00:00:00Z GET /forged 200\\x1b[2J" 404',
            'GET "/\\u202eforged" 404']))
        everything = "\n".join(server.lines[before:])
        for secret in ("Zyxwvuts", phone_id(1, 1), phone_id(2, 1), key):
            self.assertNotIn(secret, everything)

    def test_sigint_and_sigterm_stop_it_cleanly_with_a_board_listening(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                server = self.start()
                key = server.teacher()
                code = server.open_class(key)
                stream = socket.create_connection((server.host, server.port), timeout=60)
                stream.sendall(f"GET /api/classes/{code}/events HTTP/1.1\r\nHost: x\r\n"
                               f"Cookie: {WIRE['cookie']}={key}\r\n\r\n".encode())
                heard = b""
                while b"event: version" not in heard:
                    heard += stream.recv(4096)
                self.assertEqual(server.stop(signum), 0)
                self.assertEqual(server.lines[-1], "gridmc-class: stopped")
                self.assertIn(f"gridmc-class: stopping ({signum.name})", server.lines)
                stream.settimeout(60)
                while stream.recv(4096):  # the stream ended with the server
                    pass
                stream.close()
        # The data file is whole: a new server opens it and finds both classes.
        server = self.start()
        self.assertEqual(len(server.request("GET", "/api/classes", cookie=key)[2]["classes"]), 2)

    def test_refuses_a_port_in_use_a_page_missing_and_wrong_options(self):
        server = self.start()
        failed = subprocess.run([os.environ["SERVER"], "--address", "127.0.0.1", "--port",
                                 str(server.port), "--data", self.folder / "other.sqlite",
                                 "--page", server.page], capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
        self.assertEqual(failed.returncode, 1)
        self.assertRegex(failed.stderr, rf"^gridmc-class: cannot listen on 127\.0\.0\.1 port "
                                        rf"{server.port}: .+\n$")
        failed = subprocess.run([os.environ["SERVER"], "--data", self.folder / "c.sqlite",
                                 "--page", self.folder], capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("has no live.html", failed.stderr)
        failed = subprocess.run([os.environ["SERVER"], "--port", "http"], capture_output=True,
                                text=True, env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
        self.assertEqual((failed.returncode, failed.stderr),
                         (2, "gridmc-class: --port takes a port from 0 to 65535, not \"http\" "
                             "(--help shows the usage)\n"))

    def test_speaks_german_under_a_german_locale(self):
        locale = checks.german_locale()
        failed = subprocess.run([os.environ["SERVER"], "--keep", "400"], capture_output=True,
                                text=True, env=dict(os.environ, LC_ALL=locale, LANGUAGE=""),
                                timeout=60)
        self.assertEqual(failed.stderr,
                         "gridmc-class: --keep verlangt eine Anzahl Tage von 1 bis 365, nicht "
                         "\"400\" (--help zeigt den Aufruf)\n")


def sendings(server, code, students, on_answer=None):
    """Each student's run sent at once, 16 at a time: {n: status or None
    when no answer came}."""
    outcome = {}

    def send(n):
        try:
            connection = http.client.HTTPConnection(server.host, server.port, timeout=60)
            connection.request("POST", "/api/runs", json.dumps({
                "code": code, "student": phone_id(1, n), "sending": phone_id(2, n),
                "setup": SETUP, "second": 1765000000 + n,
                "bytes": f"1\t100\t0.{n:03d}\n2\t100\t0.5\n"}).encode(),
                {"Content-Type": "application/json"})
            status = connection.getresponse().status
            connection.close()
        except OSError:
            status = None
        outcome[n] = status
        if on_answer:
            on_answer(n, status)

    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        list(pool.map(send, students))
    return outcome


class Durability(ServerCase):
    def test_after_sigkill_in_the_middle_of_sendings_every_acknowledged_run_is_there(self):
        data = self.folder / "classes.sqlite"
        server = self.start(data)
        key = server.teacher()
        code = server.open_class(key)
        students = range(1, 181)
        for n in students:
            self.join(server, code, n)
        acknowledged = []

        def answered(n, status):
            if status == 201:
                acknowledged.append(n)
                if len(acknowledged) == 60:
                    server.process.send_signal(signal.SIGKILL)

        outcome = sendings(server, code, students, answered)
        server.kill()
        self.assertGreaterEqual(len(acknowledged), 60)
        self.assertIn(None, outcome.values(), "the kill came after the last sending")
        server = self.start(data)
        runs = {run["second"] - 1765000000: run for run in self.board(server, key, code)["runs"]}
        for n in acknowledged:
            self.assertEqual(runs[n]["bytes"], f"1\t100\t0.{n:03d}\n2\t100\t0.5\n")
        # Sent again, the unacknowledged are stored, the rest once.
        again = sendings(server, code, students)
        self.assertEqual({n for n, status in again.items() if status == 200}, set(runs))
        self.assertEqual({n for n, status in again.items() if status == 201},
                         set(students) - set(runs))
        board = self.board(server, key, code)
        self.assertEqual(sorted(run["second"] - 1765000000 for run in board["runs"]),
                         list(students))


class FullDisk(ServerCase):
    def test_a_full_disk_refuses_sendings_plainly_and_loses_nothing(self):
        with checks.quota_fs_mounted(os.environ.get("QUOTA_FS")) as disk:
            data = disk / "disk/classes.sqlite"
            server = self.start(data)
            key = server.teacher()
            code = server.open_class(key)
            for n in range(1, 31):
                self.join(server, code, n)
            for n in range(1, 6):
                self.assertEqual(self.send(server, code, n)[0], 201)
            # Each sending is stored through the write-ahead log, which it
            # makes longer: with not a byte more, none finds room.
            self.assertTrue((disk / "disk/classes.sqlite-wal").exists(), "no write-ahead log")
            (disk / "quota").write_text("0")  # not a byte more
            refused = []
            for n in range(6, 31):
                status, _, answer = self.send(server, code, n, run=LONGEST)
                self.assertIn(status, (201, 507), answer)
                if status == 507:
                    self.assertEqual(answer, {"code": "disk_full",
                                              "error": "the server's disk is full: nothing was "
                                                       "stored"})
                    refused.append(n)
            self.assertTrue(refused, "every sending found room")
            print(f"sendings refused on a full disk: {len(refused)} of 25")
            # Reading goes on.
            self.assertEqual(server.request("GET", "/")[0], 200)
            self.assertEqual(server.request(
                "GET", f"/api/picture?code={code}&student={phone_id(1, 1)}")[0], 200)
            stored = {run["second"] - 1765000000 for run in self.board(server, key, code)["runs"]}
            self.assertEqual(stored, set(range(1, 31)) - set(refused))
            # With room again, the refused are sent again and stored.
            (disk / "quota").write_text(str(1 << 30))
            for n in refused:
                self.assertEqual(self.send(server, code, n, run=LONGEST)[0], 201)
            self.assertEqual(server.stop(), 0)
            server = self.start(data)
            runs = self.board(server, key, code)["runs"]
            self.assertEqual(sorted(run["second"] - 1765000000 for run in runs),
                             list(range(1, 31)))
            self.assertEqual(server.stop(), 0)


class Load(ServerCase):
    def test_a_school_joins_and_sends_while_thirty_boards_listen(self):
        server = self.start()
        load = subprocess.run([os.environ["LOAD"], f"{server.url}teacher?key={server.link}",
                               "--students", "300", "--boards", "30", "--seconds", "10"],
                              capture_output=True, text=True, timeout=120)
        print(load.stdout, end="")
        self.assertEqual(load.returncode, 0, load.stdout + load.stderr)
        self.assertRegex(load.stdout, r"^students 300, boards 30: 300 runs stored in [\d.]+ s, "
                                      r"300 on the boards as sent, 300 seen by the boards")


if __name__ == "__main__":
    checks.main()
