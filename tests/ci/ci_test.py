#!/usr/bin/env python3
"""CI's script runs its steps side by side, each when the steps it needs
have passed; it stops at the first failing command of a step, stops the
steps beside it, and names them; an interrupt stops every running step,
whatever the step started.

A copy of .ci/run runs with stand-ins for the commands its steps call on
the PATH (dpkg-query, apt-get, node, npm, locale, sed, locale-gen, git,
clang-format, cmake, ctest, xargs), nothing else but dirname, mkdir, ln,
cat, head, tail, awk and sleep. Each stand-in records its call and the
environment's REQUIRE_ALL_CHECKS, and fails, waits, or does what a case
says; the copy must stop there and name the steps, or pass, each step in
its time. Unless a case says otherwise, dpkg-query and locale find nothing
installed, as on a new machine.

The lint's cases run the real git in a checkout of their own, and one
runs the real xargs and clang-tidy with the project's .clang-tidy. What
the steps' ctest calls choose of the tests, the real ctest lists from the
build this test runs in (BUILD_DIR), whose compile database says what the
lint must read.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import checks

SCRIPT = checks.SOURCE_DIR / ".ci/run"
COMMANDS = ("dpkg-query", "apt-get", "node", "npm", "locale", "sed", "locale-gen", "git",
            "clang-format", "cmake", "ctest", "xargs")
TOOLS = ("dirname", "mkdir", "ln", "cat", "head", "tail", "awk", "sleep")
# The steps of a run without --platforms.
STEPS = 20
# The build this test runs in: its tests and its compile database.
BUILD_DIR = Path(os.environ.get("BUILD_DIR", checks.SOURCE_DIR / "build/default"))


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

    def stand_ins(self, failing=None, waiting=None, doing=None, sources="common/banner.h"):
        """Each command records its call; it fails (status 100) when its
        arguments match one of the patterns failing[command], waits, having
        written its process id into waiting/, when they match one of
        waiting[command], and runs the shell code doing[command][pattern]
        when they match that pattern. A pattern is the arguments as written,
        a * at its end standing for anything. git lists `sources`; xargs
        adds the lines it reads to the file `linted`."""
        def case(patterns):
            return "|".join('"' + p.rstrip("*") + '"' + "*" * p.endswith("*")
                            for p in patterns) or "-never-"

        failing, waiting, doing = failing or {}, waiting or {}, doing or {}
        for command in COMMANDS:
            stand_in = self.bin / command
            # git lists the sources; xargs reads them, as the real ones do.
            listing = {"git": f'printf "{sources}"\n',
                       "xargs": f'cat >> "{self.root}/linted"\n'}.get(command, "")
            actions = "".join(f'case "$*" in {case([pattern])}) {code};; esac\n'
                              for pattern, code in doing.get(command, {}).items())
            stand_in.unlink(missing_ok=True)  # a case may have made it a link to the real one
            stand_in.write_text(
                f'#!/bin/sh\nprintf "%s\\n" '
                f'"{command} $* [REQUIRE_ALL_CHECKS=$REQUIRE_ALL_CHECKS]" >> "{self.log}"\n'
                f'case "$*" in {case(failing.get(command, []))}) exit 100;; esac\n'
                f'case "$*" in {case(waiting.get(command, []))}) echo $$ > "{self.waiting}/$$"; '
                f'exec /bin/sleep 60;; esac\n{actions}{listing}')
            stand_in.chmod(0o755)

    def checkout(self, files):
        """The copy's folder made a git checkout of `files` (name: text),
        listed by the real git, as are the real one's."""
        for name, text in files.items():
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_text(text)
        subprocess.run(["git", "init", "-q"], cwd=self.root, check=True)
        subprocess.run(["git", "add", "--", *files], cwd=self.root, check=True)
        self.real("git")

    def real(self, command):
        """The command itself in place of its stand-in."""
        checks.require(command)
        (self.bin / command).unlink(missing_ok=True)
        (self.bin / command).symlink_to(shutil.which(command))

    def until_waiting(self):
        """A stand-in's code that fails (status 100) once another waits."""
        return (f'while :; do set -- "{self.waiting}"/*; [ ! -e "$1" ] || break; '
                f'/bin/sleep 0.05; done; exit 100')

    def programs_and_scripts(self):
        """What the Quick start and the plain builds run, passing: the
        programs, the end-to-end tests and the cost measure."""
        programs = self.root / "build/programs/bin"
        programs.mkdir(parents=True)
        for program in ("markov_exp", "disc_report", "disc_table"):
            (programs / program).write_text("#!/bin/sh\necho a run\n")
            (programs / program).chmod(0o755)
        for script in ("tests/e2e/end_to_end_test.py", "bench/whole_program.py"):
            (self.root / script).parent.mkdir(parents=True, exist_ok=True)
            (self.root / script).write_text(
                f"import sys\nwith open({str(self.log)!r}, 'a') as log:\n"
                f"    print({script!r}, *sys.argv[1:], file=log)\n")

    def start(self, env=None, args=()):
        # As a shell at a terminal starts it: SIGINT at its default. A shell
        # that runs the tests in the background ignores SIGINT in them, and
        # a signal ignored at a shell's start cannot be trapped.
        return subprocess.Popen(["/bin/bash", self.root / ".ci/run", *args],
                                env={"PATH": str(self.bin), **(env or {})},
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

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
        # Each is named by its process id: a file's name is there at once,
        # where its text may not yet be.
        return [int(path.name) for path in self.waiting.iterdir()]

    def test_a_failure_in_the_first_step_stops_the_run(self):
        self.stand_ins(failing={"apt-get": ["-o DPkg::Lock::Timeout=600 install*"]})
        status, ended, count, calls = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(ended["FAILED"]), 1)
        self.assertIn("install the compilers", ended["FAILED"][0])
        self.assertNotIn("ok", ended)
        self.assertEqual(count, f"checks: 0 passed, 1 failed, 0 stopped, {len(ended['not run'])} not run")
        self.assertEqual([call.split()[:2] for call in calls],
                         [["dpkg-query", "-W"], ["apt-get", "-o"], ["apt-get", "-o"]])

    def test_installs_only_what_the_machine_lacks(self):
        # dpkg-query gives each package's state, locale -a the locales; the
        # format check fails, ending the run after the install.
        every = 'printf "installed\\ninstalled\\n"'
        locales = 'printf "C\\nde_DE.iso88591\\nde_DE.utf8\\n"'
        cases = [
            ("nothing", every, locales, []),
            ("a package", 'printf "installed\\nconfig-files\\n"', locales, ["apt-get", "apt-get"]),
            ("a package dpkg does not know", "exit 1", locales, ["apt-get", "apt-get"]),
            ("a locale", every, 'printf "C\\nde_DE.utf8\\n"', ["sed", "locale-gen"]),
        ]
        for lacking, packages, listed, installs in cases:
            with self.subTest(lacking=lacking):
                self.log.unlink(missing_ok=True)
                self.stand_ins(failing={"clang-format": ["*"]},
                               doing={"dpkg-query": {"*": packages}, "locale": {"-a": listed}})
                status, ended, _, calls = self.outcome(self.start())
                self.assertEqual((status, len(ended["ok"])), (1, 1))
                self.assertEqual([call.split()[0] for call in calls
                                  if call.split()[0] in ("apt-get", "sed", "locale-gen")], installs)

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
        self.stand_ins(doing={"cmake": {"--build --preset default": self.until_waiting()}},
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
        self.assertFalse([call for call in calls if "--preset armhf" in call])

    def test_a_step_that_lives_through_the_first_signal_is_stopped_all_the_same(self):
        # A step's shell that the signal reaches right after its fork, before
        # it has reset the handlers it inherited, lives through it. Here the
        # WebAssembly step's command lets the first signal pass (for 20 s at
        # most); the default build fails once it waits.
        stubborn = (f"trap 'trap - TERM' TERM; echo $$ > \"{self.waiting}/$$\"; "
                    f"i=0; while [ $i -lt 200 ]; do /bin/sleep 0.1; i=$((i + 1)); done")
        self.stand_ins(doing={"cmake": {"--build --preset default": self.until_waiting(),
                                        "--workflow --preset wasm": stubborn}})
        began = time.monotonic()
        status, ended, _, _ = self.outcome(self.start())
        self.assertLess(time.monotonic() - began, 10)
        self.assertEqual(status, 1)
        self.assertIn("WebAssembly under Node", ended["stopped"][0])
        self.assertTrue(all(ended_by(pid) for pid in self.wait_for(1)),
                        "a stopped step's process still runs")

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
        # While one step takes its time, every step that does not need it
        # runs and ends (clang-tidy after the clang build); then the run is
        # stopped, and nothing that needs the waiting step has started. The
        # copy starts every step that is ready at once: so a step that
        # waited for too little starts before the others end.
        script = self.root / ".ci/run"
        text = script.read_text()
        self.assertEqual(text.count("\nSLOTS=2\n"), 1)
        script.write_text(text.replace("\nSLOTS=2\n", "\nSLOTS=100\n"))
        cases = [
            # The builds compared with it, the README's tests, the Quick
            # start, the plain builds and the benchmarks.
            ("the default build", "--build --preset default", 8,
             ("--preset armhf", "--preset ppc64el", "build/plain", "ctest", "--preset programs",
              "--preset bench", "whole_program.py")),
            # The package holds the page, which the live class opens too.
            ("the WebAssembly step", "--workflow --preset wasm", STEPS - 2,
             ("ctest --preset package",)),
        ]
        self.programs_and_scripts()
        for waiting, command, ending, needing in cases:
            with self.subTest(waiting=waiting):
                self.log.unlink(missing_ok=True)
                self.stand_ins(waiting={"cmake": [command]})
                process = self.start()
                read = []
                while sum(line.startswith("=== ") for line in read) < ending:
                    read.append(process.stdout.readline())
                    self.assertNotEqual(read[-1], "", "the run ended")
                process.send_signal(signal.SIGTERM)
                _, ended, _, calls = self.outcome(process, "".join(read))
                for step in needing:
                    self.assertFalse([call for call in calls if step in call], "started early")
                self.assertEqual(len(ended["ok"]), ending)
                self.assertEqual(len(ended["FAILED"]), 1)  # the waiting step, interrupted
                self.assertEqual(len(ended["not run"]), STEPS - ending - 1)

    def test_a_passing_run_names_each_steps_time_and_processor_time(self):
        # Every command passes. The x87 build's stand-in spends 1 s of
        # processor time, which the summary counts for its step, though the
        # shell that runs the step spends next to none. clang-tidy (xargs)
        # fails without the compile database of the clang build, whose
        # stand-in writes it only when let go: when every step but these
        # two has ended, or clang-tidy has started.
        ticks = os.sysconf("SC_CLK_TCK")
        busy = (f'while read -r stat </proc/$$/stat; do set -- $stat; '
                f'[ $((${{14}} + ${{15}})) -lt {ticks} ] || break; done')
        database = self.root / "build/clang/compile_commands.json"
        let_go = self.root / "let-go"
        clang = (f'while [ ! -e "{let_go}" ]; do /bin/sleep 0.05; done; '
                 f'mkdir -p build/clang; : > "{database}"')
        self.stand_ins(doing={
            "cmake": {"--workflow --preset x87": busy, "--workflow --preset clang": clang},
            "xargs": {"*": f'[ -e "{database}" ] || exit 100'}})
        self.programs_and_scripts()
        process = self.start()
        read = []
        while sum(line.startswith("=== ") for line in read) < STEPS - 2 and not (
                read and (read[-1] == "" or read[-1].startswith("--- started: clang-tidy"))):
            read.append(process.stdout.readline())
        let_go.touch()
        status, ended, count, calls = self.outcome(process, "".join(read))
        self.assertEqual((status, count),
                         (0, f"checks: {STEPS} passed, 0 failed, 0 stopped, 0 not run"))
        x87 = next(line for line in ended["ok"] if "x87" in line)
        self.assertGreaterEqual(int(re.search(r"(\d+) s CPU", x87)[1]), 1, x87)
        # Every call a step makes, a step of this workflow makes: no platform build.
        workflows = {call.split()[3] for call in calls if call.startswith("cmake --workflow")}
        self.assertEqual(workflows, {"wasm", "windows", "clang", "class-tsan", "x87", "armhf",
                                     "ppc64el", "bench"})

    def test_a_finding_of_clang_tidy_fails_the_run(self):
        # The lint as it runs, git's list, xargs and clang-tidy with the
        # project's .clang-tidy, over a source of two declarations in one
        # statement, in the compile database the clang build's stand-in
        # writes.
        self.stand_ins(doing={"cmake": {"--workflow --preset clang": (
            'mkdir -p build/clang; printf \'[{"directory": "%s", "file": "lab/two.cc", '
            '"arguments": ["clang++", "-std=c++20", "-c", "lab/two.cc"]}]\' "$PWD" '
            '> build/clang/compile_commands.json')}})
        self.checkout({"lab/two.cc": "int twice(int a) {\n  int b = a, c = a;\n  return b + c;\n}\n"})
        shutil.copy(checks.SOURCE_DIR / ".clang-tidy", self.root)
        for command in ("xargs", "clang-tidy"):
            self.real(command)
        self.programs_and_scripts()
        status, ended, _, _ = self.outcome(self.start())
        self.assertEqual(status, 1)
        self.assertEqual(len(ended["FAILED"]), 1, ended["FAILED"])
        self.assertIn("clang-tidy", ended["FAILED"][0])
        self.assertIn("readability-isolate-declaration",
                      (self.root / "build/ci/lint.log").read_text())

    def test_the_lint_reads_every_source_the_build_compiles_but_the_tests(self):
        # A checkout of every source the build's compile database names,
        # each empty: xargs must hand clang-tidy those outside tests/ and
        # bench/ that are not unit tests, and nothing else.
        database = json.loads((BUILD_DIR / "compile_commands.json").read_text())
        source = Path(re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$",
                                (BUILD_DIR / "CMakeCache.txt").read_text(), re.M)[1])
        files = {Path(entry["file"]) for entry in database}
        compiled = {file.relative_to(source) for file in files
                    if file.is_relative_to(source) and not file.is_relative_to(BUILD_DIR.resolve())}
        self.assertTrue(compiled)
        product = {path for path in compiled
                   if path.parts[0] not in ("tests", "bench")
                   and not path.name.endswith("_test.cc")}
        self.assertTrue(product & {Path("lab/setup.cc"), Path("theory/theory.cc")})
        self.stand_ins()
        self.checkout({str(path): "" for path in compiled})
        self.programs_and_scripts()
        status, _, _, _ = self.outcome(self.start())
        self.assertEqual(status, 0)
        linted = {Path(name) for name in (self.root / "linted").read_text().split()}
        self.assertEqual(sorted(map(str, product - linted)), [], "not linted")
        self.assertEqual(sorted(map(str, linted - product)), [], "linted but no product source")

    def test_the_steps_run_every_test_of_the_default_build(self):
        # The README's tests run in parts, each step's ctest choosing by
        # label: together they must choose every test the default build
        # has, whatever its labels. The real ctest lists, in a tree of the
        # copy's presets and this build, what each call of a passing run
        # chooses.
        self.stand_ins()
        self.programs_and_scripts()
        status, _, _, calls = self.outcome(self.start())
        self.assertEqual(status, 0)
        tree = self.root / "tree"
        (tree / "build").mkdir(parents=True)
        shutil.copy(checks.SOURCE_DIR / "CMakePresets.json", tree)
        (tree / "build/default").symlink_to(BUILD_DIR.resolve())

        def listed(arguments):
            result = subprocess.run(["ctest", *arguments, "-N"], cwd=tree, capture_output=True,
                                    text=True)
            self.assertEqual(result.returncode, 0, (arguments, result.stderr))
            return set(re.findall(r"^ *Test +#\d+: (\S+)$", result.stdout, re.M))

        every = listed(["--test-dir", "build/default"])
        self.assertGreater(len(every), 1)
        runs = [call.split()[1:-1] for call in calls if call.startswith("ctest ")]
        self.assertTrue(runs)
        chosen = set().union(*map(listed, runs))
        self.assertEqual(sorted(every - chosen), [], "no step runs these")

    def test_the_platform_builds_run_apart_with_the_steps_they_need(self):
        self.stand_ins()
        status, ended, count, calls = self.outcome(self.start(args=["--platforms"]))
        self.assertEqual((status, count), (0, "checks: 6 passed, 0 failed, 0 stopped, 0 not run"))
        workflows = [call.split()[3] for call in calls if call.startswith("cmake --workflow")]
        self.assertEqual(sorted(workflows), ["arm64", "m32", "s390x"])
        self.assertIn("cmake --build --preset default [REQUIRE_ALL_CHECKS=1]", calls)
        self.assertTrue(any(call.startswith("clang-format") for call in calls))

        process = self.start(args=["--platform"])
        _, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stderr), (2, "usage: .ci/run [--platforms]\n"))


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
