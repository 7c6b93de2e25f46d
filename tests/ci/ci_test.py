#!/usr/bin/env python3
"""CI's script stops a step at its first failing command, and when it is
interrupted, and names the step.

A copy of .ci/run runs with stand-ins for the commands of its first steps
on the PATH (apt-get, sed, locale-gen, git, clang-format, cmake, ctest),
nothing else but dirname, mkdir and ln. Each stand-in records its call and
fails, or waits, where a case says; the copy must stop there, name the step
and exit non-zero.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import checks

SCRIPT = checks.SOURCE_DIR / ".ci/run"
COMMANDS = ("apt-get", "sed", "locale-gen", "git", "clang-format", "cmake", "ctest")


class Steps(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.root = Path(directory.name)
        (self.root / ".ci").mkdir()
        shutil.copy(SCRIPT, self.root / ".ci/run")
        self.bin = self.root / "bin"
        self.bin.mkdir()
        for tool in ("dirname", "mkdir", "ln"):
            (self.bin / tool).symlink_to(shutil.which(tool))
        self.log = self.root / "calls"

    def stand_ins(self, failing=None, waiting=None):
        """Each command records its call; it fails (status 100) when its
        arguments match the shell pattern failing[command], and waits,
        having written its process id, when they match waiting[command].
        git lists one source."""
        failing, waiting = failing or {}, waiting or {}
        for command in COMMANDS:
            stand_in = self.bin / command
            listing = 'echo common/banner.h\n' if command == "git" else ""
            stand_in.write_text(
                f'#!/bin/sh\necho "{command} $*" >> "{self.log}"\n'
                f'case "$*" in {failing.get(command, "-never-")}) exit 100;; esac\n'
                f'case "$*" in {waiting.get(command, "-never-")}) echo $$ > "{self.root}/waiting"; '
                f'exec /bin/sleep 60;; esac\n{listing}')
            stand_in.chmod(0o755)

    def start(self):
        return subprocess.Popen(["/bin/bash", self.root / ".ci/run"], env={"PATH": str(self.bin)},
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)

    def outcome(self, process):
        """The exit status, the step headers, the summary lines and the calls."""
        stdout, _ = process.communicate(timeout=60)
        lines = stdout.splitlines()
        headers = [line[4:] for line in lines if line.startswith("=== ") and line != "=== summary"]
        summary = lines[lines.index("=== summary") + 1:]
        calls = self.log.read_text().splitlines() if self.log.exists() else []
        return process.returncode, headers, summary, calls

    def test_a_failure_in_the_first_step_stops_it(self):
        self.stand_ins(failing={"apt-get": "*install*"})
        status, headers, summary, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(headers), 1)
        self.assertEqual(summary, [f"FAILED  {headers[0]}", "checks: 0 passed, 1 failed"])
        self.assertEqual([call.split()[:2] for call in calls],
                         [["apt-get", "-o"], ["apt-get", "-o"]])
        self.assertIn("update", calls[0])
        self.assertIn("install", calls[1])

    def test_the_format_check_fails_without_a_list_of_sources(self):
        # Outside a git checkout git lists nothing: no check of nothing.
        self.stand_ins(failing={"git": "ls-files*"})
        status, headers, summary, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(headers), 2)
        self.assertEqual(summary[-2:], [f"FAILED  {headers[1]}", "checks: 1 passed, 1 failed"])
        self.assertFalse([call for call in calls if call.startswith("clang-format")])

    def test_a_failure_midway_through_a_later_step_stops_it(self):
        # The fourth step configures and builds; its build fails.
        self.stand_ins(failing={"cmake": "--build*"})
        status, headers, summary, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(headers), 4)
        self.assertEqual(summary, [*(f"ok      {header}" for header in headers[:3]),
                                   f"FAILED  {headers[3]}", "checks: 3 passed, 1 failed"])
        self.assertTrue(calls[-1].startswith("cmake --build"), calls)

    def test_an_interrupt_stops_the_step_and_names_it(self):
        for name, send in (("TERM", lambda process: process.send_signal(signal.SIGTERM)),
                           ("HUP", lambda process: process.send_signal(signal.SIGHUP)),
                           ("INT", lambda process: os.killpg(process.pid, signal.SIGINT))):
            with self.subTest(signal=name):
                self.log.unlink(missing_ok=True)
                (self.root / "waiting").unlink(missing_ok=True)
                self.stand_ins(waiting={"cmake": "--workflow*"})
                process = self.start()
                deadline = time.monotonic() + 30
                while not (self.root / "waiting").exists() and time.monotonic() < deadline:
                    time.sleep(0.05)
                waiting = int((self.root / "waiting").read_text())
                send(process)
                status, headers, summary, _ = self.outcome(process)
                self.assertEqual(status, 128 + signal.Signals[f"SIG{name}"])
                self.assertEqual(len(headers), 3)
                self.assertEqual(summary[-2:], [f"FAILED  {headers[2]} (interrupted by SIG{name})",
                                                "checks: 2 passed, 1 failed"])
                self.assertTrue(ended(waiting), "the step's process still runs")


def ended(pid, seconds=10):
    """Whether the process has ended within seconds: gone, or a zombie that
    its new parent has yet to reap."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return True
        if state in ("Z", "X"):
            return True
        time.sleep(0.05)
    return False


if __name__ == "__main__":
    checks.main()
