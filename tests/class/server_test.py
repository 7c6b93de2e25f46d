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

import collections
import concurrent.futures
import contextlib
import gzip
import http.client
import json
import os
import re
import signal
import socket
import sqlite3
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


def phone_address(n):
    """Student n's phone's address: one of its own, as on a network."""
    return f"127.0.{(n + 2) // 256}.{(n + 2) % 256}"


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
    """gridmc-class on free ports of 127.0.0.1, its data file `data`, its
    page a folder of stand-ins; its terminal's lines collected. It opens no
    browser unless `browser` (then $BROWSER is in `env`): a link to the
    board is what Enter on its terminal prints."""

    def __init__(self, data, page, extra=(), env=None, browser=False):
        self.page = Path(page)
        self.lines = []
        self.process = subprocess.Popen(
            [os.environ["SERVER"], "--address", "127.0.0.1", "--port", "0", "--data", str(data),
             "--page", str(page), *([] if browser else ["--no-browser"]), *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="", **(env or {})))
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.url = self.wait_for(r"    (http://127\.0\.0\.1:\d+/)$").group(1)
        self.board_url = self.wait_for(
            r"The teacher's board runs on this computer alone, at (http://127\.0\.0\.1:\d+/)$"
        ).group(1)
        self.wait_for(r"(Enter prints a link|The board opens|The browser did not)")
        self.host = "127.0.0.1"
        self.port = int(self.url.rsplit(":", 1)[1].rstrip("/"))
        self.board_port = int(self.board_url.rsplit(":", 1)[1].rstrip("/"))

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

    def enter(self):
        """Enter on the server's terminal."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def new_link(self):
        """The one-time link to the board that Enter prints."""
        before = len(self.lines)
        self.enter()
        return self.wait_for(rf"    {re.escape(self.board_url)}teacher\?key=([0-9a-f]{{64}})$",
                             after=before).group(1)

    def request(self, method, path, body=None, cookie=None, headers=None, raw=None, board=False,
                source=None):
        """(status, headers, answer): the answer read as JSON where it is, a
        stream's left unread. To the board's port where `board`, else the
        students', from `source`'s address where given."""
        connection = http.client.HTTPConnection(
            self.host, self.board_port if board else self.port, timeout=60,
            source_address=(source, 0) if source else None)
        try:
            sent = dict(headers or {})
            if cookie:
                sent["Cookie"] = f"{WIRE['cookie']}={cookie}"
            if body is not None and raw is None:
                raw = json.dumps(body).encode()
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, raw, sent)
            response = connection.getresponse()
            kind = response.getheader("Content-Type", "")
            if kind.startswith("text/event-stream"):
                # A board's stream ends with the server alone: its head is
                # the answer.
                return response.status, response, b""
            data = response.read()
            return (response.status, response,
                    json.loads(data) if kind.startswith("application/json") else data)
        finally:
            connection.close()

    def teacher(self, link=None):
        """A board's key, from a new one-time link."""
        status, response, _ = self.request("GET", f"/teacher?key={link or self.new_link()}",
                                           board=True)
        assert status == 303, status
        key = re.match(rf"{WIRE['cookie']}=([0-9a-f]{{64}});", response.getheader("Set-Cookie"))
        return key.group(1)

    def open_class(self, key, setup=SETUP):
        status, _, answer = self.request("POST", "/api/classes", setup, cookie=key, board=True)
        assert status == 201, (status, answer)
        return answer["code"]

    def rss(self):
        """The server's resident memory, in kB."""
        status = Path(f"/proc/{self.process.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s+(\d+) kB", status).group(1))

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        status = self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.close_streams()
        return status

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.close_streams()

    def close_streams(self):
        for stream in (self.process.stdin, self.process.stderr, self.process.stdout):
            with contextlib.suppress(OSError):
                stream.close()


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            if server.process.poll() is None:
                server.kill()

    def start(self, data=None, **options):
        server = Server(data or self.folder / "classes.sqlite", options.pop("page", None) or
                        self.page(), **options)
        self.servers.append(server)
        return server

    def page(self):
        """A folder of stand-ins for the page, in the test's folder."""
        page = self.folder / "page"
        if not page.exists():
            (page / "third_party").mkdir(parents=True)
            (page / "live.html").write_text("<!DOCTYPE html><title>the live page</title>\n")
            for name in ("LICENSE", "third_party/chart.js-LICENSE.md",
                         "third_party/kurkle-color-LICENSE.md"):
                (page / name).write_text(f"{name}\n")
        return page

    def join(self, server, code, n, nickname=None):
        status, _, answer = server.request(
            "POST", "/api/join", {"code": code, "student": phone_id(1, n),
                                  "nickname": nickname or f"Student {n}"}, source=phone_address(n))
        self.assertEqual(status, 200, answer)

    def send(self, server, code, n, sending=None, run=RUN, setup=SETUP):
        return server.request("POST", "/api/runs", {
            "code": code, "student": phone_id(1, n), "sending": phone_id(2, sending or n),
            "setup": setup, "second": 1765000000 + n, "bytes": run})

    def board(self, server, key, code, since=0):
        status, _, answer = server.request("GET", f"/api/classes/{code}?since={since}", cookie=key,
                                           board=True)
        self.assertEqual(status, 200, answer)
        return answer


def route_path(route, **values):
    """A route's path of the table with its {parameters} filled in."""
    path = route["path"]
    for name, value in values.items():
        path = path.replace("{" + name + "}", str(value))
    return path


class WireTable(ServerCase):
    def test_every_route_answers_as_the_table_says(self):
        server = self.start()
        routes = WIRE["routes"]
        key = server.teacher()

        def call(name, body=None, **values):
            route = routes[name]
            return server.request(route["method"], route_path(route, **values), body,
                                  cookie=key if route["who"] == "teacher" else None,
                                  board=route["who"] != "student")

        def check(name, status, answer):
            route = routes[name]
            self.assertEqual(status, route["status"], f"{name}: {answer}")
            self.assertEqual(problems(answer, route["answer"], name), [])

        status, _, answer = call("open", routes["open"]["example"])
        check("open", status, answer)
        code = answer["code"]
        self.assertEqual(answer["setup"], routes["open"]["example"])
        self.assertEqual(answer["address"], f"{server.url}?class={code}")
        check("classes", *call("classes")[::2])
        status, _, boards = call("boards")
        check("boards", status, boards)
        self.assertEqual([board["this"] for board in boards["boards"]], [True])
        student, sending = phone_id(1, 1), phone_id(2, 1)
        fill = {"{code}": code, "{student}": student, "{sending}": sending}
        example = {name: fill.get(value, value) if isinstance(value, str) else value
                   for name, value in routes["join"]["example"].items()}
        check("join", *call("join", example)[::2])
        example = {name: fill.get(value, value) if isinstance(value, str) else value
                   for name, value in routes["send"]["example"].items()}
        example["setup"] = routes["open"]["example"]
        self.assertEqual(problems(example, routes["send"]["request"], "request"), [])
        status, _, sent = call("send", example)
        check("send", status, sent)
        status, _, again = call("send", example)
        self.assertEqual((status, again), (routes["send"]["again"], sent))
        check("picture", *call("picture", code=code, student=student)[::2])
        status, _, board = call("board", code=code, version=0)
        check("board", status, board)
        self.assertEqual(board["runs"][0]["bytes"], example["bytes"])
        run = sent["run"]
        check("verdict", *call("verdict", routes["verdict"]["example"], code=code, run=run)[::2])
        check("remove_run", *call("remove_run", code=code, run=run)[::2])
        number = board["students"][0]["id"]
        check("remove_student", *call("remove_student", code=code, number=number)[::2])
        check("close", *call("close", {}, code=code)[::2])
        check("sign_out_others", *call("sign_out_others")[::2])
        check("delete", *call("delete", code=code)[::2])
        status, _, answer = call("board", code=code, version=0)
        self.assertEqual((status, answer["code"]), (404, "class"))

    def test_each_route_is_on_its_server_and_a_teachers_asks_for_a_key(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        values = {"code": code, "run": 1, "student": phone_id(1, 1), "number": 1, "version": 0,
                  "link": "0" * 64}
        for name, route in WIRE["routes"].items():
            path = route_path(route, **values)
            body = route.get("example") if route["method"] == "POST" else None
            with self.subTest(name):
                # No request from the network reaches the board's routes, with
                # the board's key or without; nor the board the students'.
                status, _, answer = server.request(route["method"], path, body, cookie=key,
                                                   board=route["who"] == "student")
                self.assertEqual((status, answer["code"]), (404, "not_found"))
                if route["who"] == "teacher":
                    for cookie in (None, "0" * 64, server.new_link()):
                        status, _, answer = server.request(route["method"], path, body,
                                                           cookie=cookie, board=True)
                        self.assertEqual((status, answer["code"]), (403, "teacher"))
        # The board's server listens on this computer's loopback alone.
        listening = [line.split() for line in Path("/proc/net/tcp").read_text().splitlines()[1:]]
        bound = {local for local, _, state in (fields[1:4] for fields in listening)
                 if state == "0A" and int(local.split(":")[1], 16) == server.board_port}
        self.assertEqual(bound, {f"0100007F:{server.board_port:04X}"})

    def test_a_board_hears_each_change_and_resumes_from_the_version_it_saw(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        stream = socket.create_connection((server.host, server.board_port), timeout=60)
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


def on_board(path):
    """Whether a path is the board's server's."""
    return path.startswith(("/api/classes", "/api/boards", "/teacher"))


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
                    method, path, None if raw else body, cookie=cookie, headers=headers, raw=raw,
                    board=on_board(path))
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


def raw_answer(connection):
    """What the server answers on `connection` until it closes it."""
    answer = b""
    with contextlib.suppress(ConnectionResetError):
        while chunk := connection.recv(65536):
            answer += chunk
    return answer


class Attacks(ServerCase):
    """What one request, or one phone, could do to a lesson: each is bounded
    and the class is served meanwhile."""

    def test_the_page_is_served_as_it_is_for_every_encoding_a_browser_takes(self):
        # The library would compress it anew for each phone, with brotli
        # at its best: seconds of a core each time.
        server = self.start()
        page = (server.page / "live.html").read_bytes()
        for encodings in ("gzip, deflate, br", "br", "gzip"):
            status, response, body = server.request("GET", "/",
                                                    headers={"Accept-Encoding": encodings})
            self.assertEqual((status, response.getheader("Content-Encoding"), body),
                             (200, None, page))

    def test_a_range_of_many_parts_gets_the_page_once(self):
        server = self.start()
        # Each part the whole page.
        status, response, page = server.request("GET", "/",
                                                headers={"Range": "bytes=" + ",".join(["0-"] * 2000)})
        self.assertEqual((status, page), (200, (server.page / "live.html").read_bytes()))
        self.assertIsNone(response.getheader("Content-Range"))

    def test_heads_too_large_and_bodies_nested_too_deeply_are_refused_before_they_are_read(self):
        server = self.start()
        before = server.rss()
        # 2,000 headers of 8 kB, and one header of a megabyte.
        for head in (b"".join(b"X-%d: %s\r\n" % (n, b"a" * 8000) for n in range(2000)),
                     b"X-Long: " + b"a" * (1 << 20) + b"\r\n",
                     b"".join(b"X-%d: a\r\n" % n for n in range(200))):
            with self.subTest(len(head)), socket.create_connection((server.host, server.port),
                                                                   timeout=60) as connection:
                with contextlib.suppress(OSError):  # the server stops reading
                    connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n" + head + b"\r\n")
                self.assertRegex(raw_answer(connection), rb"^HTTP/1\.1 431 ")
        # Eight bodies of 4 MB of brackets at once.
        body = b"[" * (WIRE["limits"]["body_bytes"] - 1)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = list(pool.map(lambda _: server.request(
                "POST", "/api/join", raw=body, headers={"Content-Type": "application/json"}),
                range(8)))
        self.assertEqual({(status, answer["code"]) for status, _, answer in answers},
                         {(400, "json")})
        # The memory they took: the bodies themselves, not the gigabytes the
        # parser would take for them (a sanitizer's build keeps what was
        # freed a while).
        self.assertLess(server.rss() - before, 400_000)
        self.assertEqual(server.request("GET", "/")[0], 200)

    def test_slow_connections_from_one_address_hold_up_no_one_else(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        # More connections than one address may hold, each sending a
        # request's first byte and no more.
        limit = WIRE["limits"]["connections_per_address"]
        slow = [socket.create_connection((server.host, server.port), timeout=60)
                for _ in range(limit + 40)]
        for connection in slow:
            self.addCleanup(connection.close)
            connection.sendall(b"G")
        # Meanwhile a phone on another address joins and sends, and the
        # board answers.
        started = time.monotonic()
        status, _, answer = server.request(
            "POST", "/api/join", {"code": code, "student": phone_id(1, 1), "nickname": "Anna"},
            source="127.0.0.2")
        self.assertEqual(status, 200, answer)
        self.assertEqual(self.board(server, key, code)["students"][0]["nickname"], "Anna")
        self.assertLess(time.monotonic() - started, 5)
        # Those beyond the bound are refused, and a head that does not come
        # whole within its time is cut off. Which connections are beyond it
        # is the order in which the server's threads take them, not the
        # order they were made in.
        answers = collections.Counter(raw_answer(connection)[:13] for connection in slow)
        self.assertEqual(answers, {b"HTTP/1.1 503 ": 40, b"HTTP/1.1 408 ": limit})
        print(f"the slow heads were cut off after {time.monotonic() - started:.1f} s")

    def test_one_address_fills_no_class_and_the_teacher_removes_a_student(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        started = time.monotonic()
        made_up = [server.request("POST", "/api/join", {"code": code, "student": phone_id(7, n),
                                                        "nickname": f"Bot {n}"})[0]
                   for n in range(200)]
        # 60 at once, and one for each 2 s the 200 took.
        given_back = (time.monotonic() - started) * WIRE["limits"]["joins_per_second"]
        at_once = WIRE["limits"]["joins_at_once"]
        self.assertEqual(made_up[:at_once], [200] * at_once)
        self.assertLessEqual(made_up.count(200), at_once + given_back + 1)
        self.assertIn(429, made_up)
        self.assertLessEqual(set(made_up), {200, 429})
        status, _, answer = server.request(
            "POST", "/api/join", {"code": code, "student": phone_id(1, 1), "nickname": "Anna"},
            source="127.0.0.2")
        self.assertEqual(status, 200, answer)
        bot = self.board(server, key, code)["students"][0]
        status, _, answer = server.request("DELETE", f"/api/classes/{code}/students/{bot['id']}",
                                           cookie=key, board=True)
        self.assertEqual((status, answer), (200, {"removed_student": bot["id"]}))
        status, _, answer = server.request("POST", "/api/join", {
            "code": code, "student": phone_id(7, 0), "nickname": "Bot 0"}, source="127.0.0.3")
        self.assertEqual((status, answer["code"]), (403, "removed"))
        removed = [s for s in self.board(server, key, code)["students"] if s["removed"]]
        self.assertEqual([s["id"] for s in removed], [bot["id"]])

    def test_a_name_a_classmate_has_is_no_refusal_and_names_are_bounded(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        self.join(server, code, 1, "Anna")
        self.join(server, code, 2, "Ben")
        self.join(server, code, 2, "anna")  # tells nothing of Anna
        answers = [server.request("POST", "/api/join", {
            "code": code, "student": phone_id(1, 2), "nickname": f"Ben {n}"})[0]
            for n in range(10)]
        self.assertIn(429, answers)
        server.request("POST", f"/api/classes/{code}/close", {}, cookie=key, board=True)
        status, _, answer = server.request("POST", "/api/join", {
            "code": code, "student": phone_id(1, 1), "nickname": "Anne"})
        self.assertEqual((status, answer["code"]), (409, "closed"))
        names = [s["nickname"] for s in self.board(server, key, code)["students"]]
        self.assertEqual(names[0], "Anna")

    def test_a_run_of_another_time_or_a_classmates_second_is_flagged(self):
        server = self.start()
        key = server.teacher()
        code = server.open_class(key)
        now = int(time.time())
        for n, second, flag in ((1, now, None), (2, now, "copy"), (3, 16725225600, "time"),
                                (4, now - 86400, "time")):
            with self.subTest(second=second):
                self.join(server, code, n)
                status, _, answer = server.request("POST", "/api/runs", {
                    "code": code, "student": phone_id(1, n), "sending": phone_id(2, n),
                    "setup": SETUP, "second": second, "bytes": RUN})
                self.assertEqual(status, 201, answer)
                run = self.board(server, key, code)["runs"][-1]
                self.assertEqual(run["flag"], flag)
                status, _, picture = server.request(
                    "GET", f"/api/picture?code={code}&student={phone_id(1, n)}")
                self.assertEqual(picture["own"]["flag"], flag)


class Teacher(ServerCase):
    def test_no_link_is_shown_but_when_asked_and_a_link_works_once(self):
        server = self.start()
        # The terminal, which the class may see, shows no link of itself.
        self.assertNotRegex("\n".join(server.lines), r"teacher\?key=")
        first = server.new_link()
        status, response, _ = server.request("GET", f"/teacher?key={first}", board=True)
        self.assertEqual(status, 303)
        self.assertEqual(response.getheader("Location"), "/?board")
        cookie = response.getheader("Set-Cookie")
        self.assertRegex(cookie, rf"^{WIRE['cookie']}=[0-9a-f]{{64}}; Path=/; HttpOnly; "
                                 r"SameSite=Strict; Max-Age=604800$")
        key = cookie.split(";")[0].split("=")[1]
        self.assertNotIn(first, key)
        status, _, answer = server.request("GET", f"/teacher?key={first}", board=True)
        self.assertEqual(status, 403)
        self.assertIn(b"used already", answer)
        # No new link follows the used one.
        used = len(server.lines)
        self.assertEqual(server.request("GET", "/api/classes", cookie=key, board=True)[0], 200)
        self.assertNotRegex("\n".join(server.lines[used:]), r"teacher\?key=")
        # A link not used is no longer one once a newer is asked for.
        unused, newer = server.new_link(), server.new_link()
        self.assertEqual(server.request("GET", f"/teacher?key={unused}", board=True)[0], 403)
        self.assertEqual(server.request("GET", f"/teacher?key={newer}", board=True)[0], 303)

    def test_the_board_opens_in_the_browser_which_alone_hears_the_link(self):
        heard = self.folder / "heard"
        browser = self.folder / "browser"
        browser.write_text(f"#!/bin/sh\necho \"$1\" >> {heard}\n")
        browser.chmod(0o700)
        server = self.start(browser=True, env={"BROWSER": str(browser)})
        server.wait_for(re.escape("The board opens in this computer's browser. Enter opens it "
                                  "again.") + "$")
        links = lambda: heard.read_text().split() if heard.exists() else []
        deadline = time.monotonic() + 60
        while not links() and time.monotonic() < deadline:
            time.sleep(0.05)
        [link] = links()
        self.assertTrue(link.startswith(f"{server.board_url}teacher?key="), link)
        self.assertNotRegex("\n".join(server.lines), r"teacher\?key=")
        path = link[len(server.board_url) - 1:]
        self.assertEqual(server.request("GET", path, board=True)[0], 303)
        server.enter()
        while len(links()) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(server.request("GET", links()[1][len(server.board_url) - 1:],
                                        board=True)[0], 303)
        # A browser that fails: the terminal says so, and Enter prints a link.
        failing = self.start(self.folder / "other.sqlite", browser=True, env={"BROWSER": "false"})
        failing.wait_for(r"The browser did not open the board \(false ended with status 1\)\. "
                         r"Enter prints a link to it\.$")
        link = failing.new_link()
        self.assertEqual(failing.request("GET", f"/teacher?key={link}", board=True)[0], 303)

    def test_a_board_signs_the_others_out_and_the_file_keeps_no_key(self):
        data = self.folder / "classes.sqlite"
        data.touch(mode=0o644)  # an empty file is a new database, readable by all
        server = self.start(data)
        mine, other = server.teacher(), server.teacher()
        status, _, answer = server.request("GET", "/api/boards", cookie=mine, board=True)
        self.assertEqual([board["this"] for board in answer["boards"]], [True, False])
        status, _, answer = server.request("DELETE", "/api/boards/others", cookie=mine, board=True)
        self.assertEqual((status, answer), (200, {"signed_out": 1}))
        self.assertEqual(server.request("GET", "/api/classes", cookie=other, board=True)[0], 403)
        server.open_class(mine)
        for file in (data, Path(f"{data}-wal")):
            self.assertNotIn(mine.encode(), file.read_bytes())
            self.assertEqual(file.stat().st_mode & 0o777, 0o600)
        self.assertEqual(server.stop(), 0)
        self.assertNotIn(mine.encode(), data.read_bytes())
        server = self.start(data)
        self.assertEqual(server.request("GET", "/api/classes", cookie=mine, board=True)[0], 200)
        self.assertEqual(server.request("GET", "/api/classes", cookie=other, board=True)[0], 403)
        self.assertEqual(server.stop(), 0)
        server = self.start(data, extra=["--keep", "1"])
        status, response, _ = server.request("GET", f"/teacher?key={server.new_link()}", board=True)
        self.assertRegex(response.getheader("Set-Cookie"), r"; Max-Age=86400$")

    def test_a_deleted_class_leaves_the_disk_at_once(self):
        data = self.folder / "classes.sqlite"
        server = self.start(data)
        key = server.teacher()
        code = server.open_class(key)
        self.join(server, code, 1, "Zyxwvuts")
        contents = lambda: data.read_bytes() + Path(f"{data}-wal").read_bytes()
        self.assertIn(b"Zyxwvuts", contents())
        server.request("DELETE", f"/api/classes/{code}", cookie=key, board=True)
        self.assertNotIn(b"Zyxwvuts", contents())


class Clock(ServerCase):
    """The server's own time, whatever this computer's clock says."""

    def test_a_clock_wrong_during_a_lesson_and_right_at_the_restart_deletes_nothing(self):
        data = self.folder / "classes.sqlite"
        now = int(time.time())
        with checks.faked_clock(now - 18 * 86400) as behind:
            server = self.start(data, env=behind)
            key = server.teacher()
            code = server.open_class(key)
            self.join(server, code, 1)
            self.assertEqual(self.send(server, code, 1)[0], 201)
            self.assertEqual(server.stop(), 0)
        server = self.start(data)
        self.assertEqual(len(self.board(server, key, code)["runs"]), 1)
        server.wait_for(r"This computer's clock says .*, the server's own time .* \(UTC\): the "
                        r"server keeps to its own, by which classes are kept\.$")
        self.assertEqual(server.stop(), 0)
        # With the clock ahead, in the same boot, the kept time still runs by
        # the server's own.
        with checks.faked_clock(now + 30 * 86400) as ahead:
            server = self.start(data, env=ahead)
            self.assertEqual(len(self.board(server, key, code)["runs"]), 1)
            self.assertEqual(server.stop(), 0)

    def test_after_a_reboot_a_class_older_than_the_kept_time_is_deleted(self):
        data = self.folder / "classes.sqlite"
        server = self.start(data)
        key = server.teacher()
        code = server.open_class(key)
        self.assertEqual(server.stop(), 0)
        with contextlib.closing(sqlite3.connect(data)) as db:
            with db:  # as if the computer had started anew since
                db.execute("UPDATE clock SET boot = 'an earlier boot'")
        with checks.faked_clock(int(time.time()) + 8 * 86400) as later:
            server = self.start(data, env=later)
            status, _, answer = server.request("GET", f"/api/classes/{code}", cookie=key,
                                               board=True)
            # The key expired with it.
            self.assertEqual(status, 403)
            self.assertEqual(server.request(
                "GET", "/api/classes", cookie=server.teacher(), board=True)[2], {"classes": []})


class LostFile(ServerCase):
    def test_a_data_file_deleted_while_running_acknowledges_nothing_more(self):
        data = self.folder / "classes.sqlite"
        server = self.start(data)
        key = server.teacher()
        code = server.open_class(key)
        self.join(server, code, 1)
        self.join(server, code, 2)
        self.assertEqual(self.send(server, code, 1)[0], 201)
        data.unlink()
        Path(f"{data}-wal").unlink()
        status, _, answer = self.send(server, code, 2)
        self.assertEqual((status, answer["code"]), (503, "data_lost"))
        self.assertEqual(self.send(server, code, 2)[0], 503)
        server.wait_for(rf"gridmc-class: the data file {re.escape(str(data))} was deleted or "
                        r"replaced while the server ran: nothing more is stored; start "
                        r"gridmc-class again$")
        self.assertEqual(sum("was deleted or replaced" in line for line in server.lines), 1)
        # What it had it still shows.
        self.assertEqual(len(self.board(server, key, code)["runs"]), 1)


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
                stream = socket.create_connection((server.host, server.board_port), timeout=60)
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
        self.assertEqual(len(server.request("GET", "/api/classes", cookie=key,
                                            board=True)[2]["classes"]), 2)

    def test_refuses_a_port_in_use_a_page_missing_and_wrong_options(self):
        server = self.start()
        failed = subprocess.run([os.environ["SERVER"], "--address", "127.0.0.1", "--port",
                                 str(server.port), "--data", self.folder / "other.sqlite",
                                 "--page", server.page], capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
        self.assertEqual(failed.returncode, 1)
        self.assertRegex(failed.stderr, rf"^gridmc-class: cannot listen on 127\.0\.0\.1 port "
                                        rf"{server.port}: .+\n$")
        self.assertFalse((self.folder / "other.sqlite").exists())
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

    def test_a_new_user_without_a_data_folder_gets_one_of_their_own(self):
        home = self.folder / "home"
        home.mkdir()
        env = {name: value for name, value in os.environ.items() if name != "XDG_DATA_HOME"}
        server = subprocess.Popen(
            [os.environ["SERVER"], "--address", "127.0.0.1", "--port", "0", "--no-browser",
             "--page", self.start().page], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=dict(env, HOME=str(home), LC_ALL="C.UTF-8"))
        try:
            data = home / ".local/share/gridmc/classes.sqlite"
            for line in server.stdout:
                if line.startswith(b"Classes are kept in"):
                    break
            self.assertIn(str(data).encode(), line)
            self.assertEqual(data.stat().st_mode & 0o777, 0o600)
            self.assertEqual((home / ".local/share/gridmc").stat().st_mode & 0o777, 0o700)
        finally:
            server.terminate()
            server.communicate(timeout=60)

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
            connection = http.client.HTTPConnection(server.host, server.port, timeout=60,
                                                    source_address=(phone_address(n), 0))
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


def syncs(disk, name):
    """How many times quota_fs's disk synced its file `name`."""
    counts = dict(line.rsplit(" ", 1) for line in (disk / "syncs").read_text().splitlines())
    return int(counts.get(name, 0))


class FullDisk(ServerCase):
    def test_each_change_is_on_the_disk_before_it_is_acknowledged(self):
        with checks.quota_fs_mounted(os.environ.get("QUOTA_FS")) as disk:
            server = self.start(disk / "disk/classes.sqlite")
            key = server.teacher()
            code = server.open_class(key)
            before = syncs(disk, "classes.sqlite-wal")
            for n in range(1, 6):
                self.join(server, code, n)
                self.assertEqual(self.send(server, code, n)[0], 201)
            # A commit a change, each synced: ten at least.
            self.assertGreaterEqual(syncs(disk, "classes.sqlite-wal") - before, 10)

    def test_a_quota_reached_refuses_sendings_as_a_full_disk_does(self):
        with checks.quota_fs_mounted(os.environ.get("QUOTA_FS")) as disk:
            server = self.start(disk / "disk/classes.sqlite")
            key = server.teacher()
            code = server.open_class(key)
            for n in range(1, 31):
                self.join(server, code, n)
            self.assertTrue((disk / "disk/classes.sqlite-wal").exists())
            (disk / "quota").write_text("0 EDQUOT")
            answers = [self.send(server, code, n, run=LONGEST) for n in range(1, 31)]
            refused = [answer for status, _, answer in answers if status == 507]
            self.assertTrue(refused, "every sending found room")
            self.assertEqual(refused[0]["code"], "disk_full")
            self.assertEqual({status for status, _, _ in answers} - {201, 507}, set())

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
            # A server stopped on the full disk starts on it again.
            self.assertEqual(server.stop(), 0)
            server = self.start(data)
            self.assertEqual(len(self.board(server, key, code)["runs"]), 30 - len(refused))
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
        load = subprocess.run([os.environ["LOAD"], f"{server.board_url}teacher?key={server.new_link()}",
                               "--students", "300", "--boards", "30", "--seconds", "10"],
                              capture_output=True, text=True, timeout=120)
        print(load.stdout, end="")
        self.assertEqual(load.returncode, 0, load.stdout + load.stderr)
        self.assertRegex(load.stdout, r"^students 300, boards 30: 300 runs stored in [\d.]+ s, "
                                      r"300 on the boards as sent, 300 seen by the boards")


if __name__ == "__main__":
    checks.main()
