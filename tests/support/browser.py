"""Headless Chromium for the page's tests, driven through the DevTools
protocol over a pipe (--remote-debugging-pipe: JSON messages, each ended by
a NUL byte, on descriptors 3 and 4 of the browser), with nothing but the
standard library. A Page records every console error, uncaught exception
and request it sees.
"""

import base64
import itertools
import json
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-default-apps", "--disable-extensions", "--mute-audio",
         "--remote-debugging-pipe", "about:blank"]


def executable():
    """Debian's Chromium; skips the calling test where it is missing."""
    for name in ("chromium", "chromium-browser", "google-chrome"):
        if shutil.which(name):
            return shutil.which(name)
    raise unittest.SkipTest("chromium is missing (Debian: apt-get install chromium)")


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self):
        self.profile = tempfile.TemporaryDirectory()
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def descriptors():
            # By way of copies: either end may itself be 3 or 4.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [executable(), f"--user-data-dir={self.profile.name}", *FLAGS],
            # Python's descriptors close at exec; the two that dup2 made stay.
            close_fds=False, preexec_fn=descriptors,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.ids = itertools.count(1)
        self.buffer = b""
        self.events = []  # (session, method, params), in the order they came

    def close(self):
        try:
            self.send("Browser.close")
        except (OSError, ProtocolError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.profile.cleanup()

    def receive(self, timeout):
        """The next message, or None when none comes within timeout."""
        deadline = time.monotonic() + timeout
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                return None
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise ProtocolError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, timeout=60, **params):
        """The result of a command; events that come meanwhile are kept."""
        number = next(self.ids)
        message = {"id": number, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self.receive(deadline - time.monotonic())
            if reply is None:
                raise ProtocolError(f"{method}: no answer in {timeout} s")
            if reply.get("id") == number:
                if "error" in reply:
                    raise ProtocolError(f"{method}: {reply['error']}")
                return reply["result"]
            if "method" in reply:
                self.events.append((reply.get("sessionId"), reply["method"], reply["params"]))

    def pump(self, seconds):
        """Keeps the events that come within seconds."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            reply = self.receive(left)
            if reply and "method" in reply:
                self.events.append((reply.get("sessionId"), reply["method"], reply["params"]))

    def page(self, width, height, downloads=None):
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        session = self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        return Page(self, target, session, width, height, downloads)


class Page:
    def __init__(self, browser, target, session, width, height, downloads):
        self.browser, self.target, self.session = browser, target, session
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.send(f"{domain}.enable")
        self.resize(width, height)
        if downloads:
            self.browser.send("Browser.setDownloadBehavior", behavior="allow",
                              downloadPath=str(downloads), eventsEnabled=True)

    def send(self, method, **params):
        return self.browser.send(method, session=self.session, **params)

    def close(self):
        self.browser.send("Target.closeTarget", targetId=self.target)

    def resize(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 600)

    def events(self, *methods):
        return [params for session, method, params in self.browser.events
                if session in (self.session, None) and method in methods]

    def errors(self):
        """What the page logged as an error, and its uncaught exceptions."""
        found = [f"console.error: {params['args']}" for params in self.events("Runtime.consoleAPICalled")
                 if params["type"] in ("error", "assert")]
        found += [f"exception: {params['exceptionDetails']}"
                  for params in self.events("Runtime.exceptionThrown")]
        found += [f"log: {params['entry']['text']}" for params in self.events("Log.entryAdded")
                  if params["entry"]["level"] == "error"]
        return found

    def requests(self):
        return [params["request"]["url"] for params in self.events("Network.requestWillBeSent")]

    def open(self, url):
        self.send("Page.navigate", url=url)
        self.wait("document.readyState === 'complete'")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, condition, timeout=60):
        """Waits until the expression condition holds on the page."""
        deadline = time.monotonic() + timeout
        while not self.evaluate(f"Boolean({condition})"):
            if time.monotonic() > deadline:
                raise ProtocolError(f"waited {timeout} s for {condition}")
            self.browser.pump(0.05)

    def type(self, text):
        self.send("Input.insertText", text=text)

    def key(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode=key_code, text="\r" if key == "Enter" and
                      kind == "keyDown" else "")

    def screenshot(self, path):
        """The whole page as a PNG file."""
        data = self.send("Page.captureScreenshot", format="png", captureBeyondViewport=True)
        path.write_bytes(base64.b64decode(data["data"]))
