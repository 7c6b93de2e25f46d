#!/usr/bin/env python3
"""CI's script runs its steps side by side, each when the steps it needs
have passed; it stops at the first failing command of a step, stops the
steps beside it, and names them; an interrupt stops every running step,
whatever the step started.

A copy of .ci/run runs with stand-ins for the commands its steps call on
the PATH (apt-get, sed, locale-gen, npm, git, clang-format, cmake, xargs),
nothing else but dirname, mkdir, ln, cat, tail and awk. Each stand-in
records its call and the environment's REQUIRE_ALL_CHECKS, and fails, or
waits, where a case says; the copy must stop there and name the steps.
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
COMMANDS = ("apt-get", "sed", "locale-gen", "npm", "git", "clang-format", "cmake", "xargs")
TOOLS = ("dirname", "mkdir", "ln", "cat", "tail", "awk")


class Steps(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.root = Path(directory.name)
        (self.root / ".ci").mkdir()
        shutil.copy(SCRIPT, self.root / ".ci/run")
        self.bin = self.root / "bin"
        self.bin.mkdir()
        for tool in TOOLS:
            (self.bin / tool).symlink_to(shutil.which(tool))
        self.log = self.root / "calls"
        self.waiting = self.root / "waiting"
        self.waiting.mkdir()

    def stand_ins(self, failing=None, waiting=None, sources="common/banner.h"):
        """Each command records its call; it fails (status 100) when its
        arguments match one of the patterns failing[command], and waits,
        having written its process id into waiting/, when they match one of
        waiting[command]. A pattern is the arguments as written, a * at its
        end standing for anything. git lists `sources`."""
        def case(patterns):
            return "|".join('"' + p.rstrip("*") + '"' + "*" * p.endswith("*")
                            for p in patterns) or "-never-"

        failing, waiting = failing or {}, waiting or {}
        for command in COMMANDS:
            stand_in = self.bin / command
            # git lists the sources; xargs reads them, as the real ones do.
            listing = {"git": f'printf "{sources}"\n', "xargs": "cat >/dev/null\n"}.get(command, "")
            stand_in.write_text(
                f'#!/bin/sh\necho "{command} $* [REQUIRE_ALL_CHECKS=$REQUIRE_ALL_CHECKS]" >> '
                f'"{self.log}"\n'
                f'case "$*" in {case(failing.get(command, []))}) exit 100;; esac\n'
                f'case "$*" in {case(waiting.get(command, []))}) echo $$ > "{self.waiting}/$$"; '
                f'exec /bin/sleep 60;; esac\n{listing}')
            stand_in.chmod(0o755)

    def start(self, env=None):
        return subprocess.Popen(["/bin/bash", self.root / ".ci/run"],
                                env={"PATH": str(self.bin), **(env or {})},
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)

    def outcome(self, process, read=""):
        """The exit status, the summary's lines by how each step ended, and
        the calls; `read` is what was read of standard output before."""
        stdout, _ = process.communicate(timeout=60)
        lines = (read + stdout).splitlines()
        summary = lines[lines.index("=== summary") + 1:]
        ended = {}
        for line in summary[:-2]:
            how = line.split()[0]
            ended.setdefault("not run" if how == "not" else how, []).append(line)
        calls = self.log.read_text().splitlines() if self.log.exists() else []
        return process.returncode, ended, summary[-2], calls

    def wait_for(self, count):
        """The process ids of `count` waiting stand-ins."""
        deadline = time.monotonic() + 30
        while len(list(self.waiting.iterdir())) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return [int(path.read_text()) for path in self.waiting.iterdir()]

    def test_a_failure_in_the_first_step_stops_the_run(self):
        self.stand_ins(failing={"apt-get": ["-o DPkg::Lock::Timeout=600 install*"]})
        status, ended, count, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(ended["FAILED"]), 1)
        self.assertIn("install the compilers", ended["FAILED"][0])
        self.assertNotIn("ok", ended)
        self.assertEqual(count, f"checks: 0 passed, 1 failed, 0 stopped, {len(ended['not run'])} not run")
        self.assertEqual([call.split()[:2] for call in calls], [["apt-get", "-o"], ["apt-get", "-o"]])

    def test_the_format_check_fails_without_a_list_of_sources(self):
        # Outside a git checkout git lists nothing, and says so by status
        # 0: that is no check of nothing.
        self.stand_ins(sources="")
        status, ended, _, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertIn("clang-format", ended["FAILED"][0])
        self.assertFalse([call for call in calls if call.startswith("clang-format")])

    def test_a_failing_step_stops_the_step_beside_it_and_its_children(self):
        # The default build fails while the WebAssembly step, started beside
        # it, waits in its workflow.
        self.stand_ins(failing={"cmake": ["--build --preset default"]},
                       waiting={"cmake": ["--workflow --preset wasm"]})
        process = self.start()
        waiting = self.wait_for(1)
        status, ended, count, calls = self.outcome(process)
        self.assertEqual(status, 1)
        self.assertEqual(len(ended["FAILED"]), 1)
        self.assertIn("GCC release: built", ended["FAILED"][0])
        self.assertEqual([line.split("  ")[-1].split(":")[0].strip() for line in ended["stopped"]],
                         ["WebAssembly under Node"])
        self.assertEqual([line.split()[0] for line in ended["ok"]], ["ok", "ok"])
        self.assertTrue(all(ended_by(pid) for pid in waiting), "a stopped step's process still runs")
        # Nothing that needs the default build started.
        self.assertFalse([call for call in calls if "--preset m32" in call])

    def test_an_interrupt_stops_every_running_step_and_names_it(self):
        # The default build is a shell function: what it runs stops too.
        for name, send in (("TERM", lambda process: process.send_signal(signal.SIGTERM)),
                           ("HUP", lambda process: process.send_signal(signal.SIGHUP)),
                           ("INT", lambda process: os.killpg(process.pid, signal.SIGINT))):
            with self.subTest(signal=name):
                self.log.unlink(missing_ok=True)
                for path in self.waiting.iterdir():
                    path.unlink()
                self.stand_ins(waiting={"cmake": ["--workflow --preset wasm", "--preset default"]})
                process = self.start()
                waiting = self.wait_for(2)
                send(process)
                status, ended, _, _ = self.outcome(process)
                self.assertEqual(status, 128 + signal.Signals[f"SIG{name}"])
                self.assertEqual(len(ended["FAILED"]), 2)
                for line in ended["FAILED"]:
                    self.assertTrue(line.endswith(f"(interrupted by SIG{name})"), line)
                self.assertTrue(all(ended_by(pid) for pid in waiting),
                                "an interrupted step's process still runs")

    def test_every_step_runs_its_tests_with_every_check_required(self):
        # A caller's REQUIRE_ALL_CHECKS=0 would let whole suites be skipped.
        # The run goes as far as the cross builds, then a plain build fails.
        self.stand_ins(failing={"cmake": ["--build build/plain*"]})
        status, ended, _, calls = self.outcome(self.start(env={"REQUIRE_ALL_CHECKS": "0"}))
        self.assertEqual(status, 1)
        workflows = [call for call in calls if call.startswith("cmake --workflow")]
        self.assertGreaterEqual(len(workflows), 3)
        for call in calls:
            self.assertTrue(call.endswith("[REQUIRE_ALL_CHECKS=1]"), call)
        # Every step that ended says how long it took.
        for line in ended.get("ok", []) + ended["FAILED"]:
            self.assertRegex(line, r"^(ok|FAILED) +\d+ s +\d+ s CPU  ")

    def test_a_step_waits_for_the_steps_it_needs(self):
        # While the default build takes its time, every step that does not
        # need it runs and ends (clang-tidy after the clang build); then the
        # run is stopped, and nothing that needs the default build has
        # started.
        self.stand_ins(waiting={"cmake": ["--build --preset default"]})
        programs = self.root / "build/programs/bin"  # what the Quick start runs
        programs.mkdir(parents=True)
        for program in ("markov_exp", "disc_report", "disc_table"):
            (programs / program).write_text("#!/bin/sh\necho a run\n")
            (programs / program).chmod(0o755)
        process = self.start()
        read = []
        while sum(line.startswith("=== ") for line in read) < 8:  # every step that can end
            read.append(process.stdout.readline())
            self.assertNotEqual(read[-1], "", "the run ended")
        process.send_signal(signal.SIGTERM)
        _, ended, _, calls = self.outcome(process, "".join(read))
        self.assertEqual(len(ended["ok"]), 8)
        self.assertEqual(len(ended["FAILED"]), 1)  # the default build, interrupted
        self.assertEqual(len(ended["not run"]), 13)
        started = " ".join(calls)
        for needing in ("--preset m32", "--preset arm64", "--preset armhf", "--preset ppc64el",
                        "--preset s390x", "build/plain", "--workflow --preset default",
                        "--preset programs", "--preset bench", "--preset package"):
            self.assertNotIn(needing, started)


def ended_by(pid, seconds=10):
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
