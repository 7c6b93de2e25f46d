"""The faults a test must catch, each planted on its own into a copy of the
sources by plant_faults.py: the one table of them.

Rounding faults: each value the programs store rounded, left unrounded or
widened. Printed with six digits, such a fault shows only at some clock
seconds: for each, the model's variant that find_seeds.py computes, and for
each generator the seconds where it shows, which the end-to-end tests run.

Faults of what is built around the programs, each with the check that
catches it: a command run in the planted copy, or ("ctest", PRESET, TESTS),
the copy built with the preset and those tests run.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Fault:
    name: str
    file: str
    edits: tuple  # (a line as the sources hold it, the line with the fault)
    check: tuple  # what must fail once the fault is planted
    model: dict = field(default_factory=dict)  # a rounding fault's variant, by rounding names
    seeds: dict = field(default_factory=dict)  # a rounding fault's seconds, by generator


def rounding(name, file, edits, model, seeds):
    suite = "MarkovExp" if name.startswith("markov") else "DiscTable"
    return Fault(name, file, edits, ("ctest", None, f"end_to_end.{suite}$"), model, seeds)


EXPERIMENT, HIT_RATIO = "markov/experiment.cc", "disc/hit_ratio.cc"
NODE_LOGIC = ("node", "--test", "web/")
PAGE_REPEATS = ("ctest", "wasm", "^page\\.Repeats$")
PAGE_VIEWS = ("ctest", "wasm", "^page\\.Views$")
PAGE_LESSON = ("ctest", "wasm", "^page\\.Lesson$")
# The live class in Chromium: the native server serving the copy's page,
# which plant_faults.py builds for it.
CLASS_PAGE = ("ctest", "default", "^class\\.Page$")
STUDENT_VIEW, BOARD_VIEW = "web/student_view.js", "web/board_view.js"
WASI_HOST = ("node", "--test", "tests/web/wasi_host_test.js")
BUILD_PAGE = ("python3", "tests/web/build_page_test.py")
CI = ("python3", "tests/ci/ci_test.py")
PLOT = ("python3", "tests/tools/tools_test.py", "Plot")
MESSAGES = ("python3", "tests/tools/tools_test.py", "Messages")
NICKNAME = "class/nickname.cc"
NICKNAME_TESTS = ("ctest", "default", "^Nickname\\.")
NICKNAME_ORACLE = ("ctest", "default", "^class\\.NicknameOracle$")
CLASSES, STORE, CONNECTIONS = "class/classes.cc", "class/store.cc", "class/connections.cc"


def server_suite(suite):
    """A suite of tests/class/server_test.py, against the planted server."""
    return ("ctest", "default", f"^class\\.{suite}$")


def unit_tests(prefix):
    """class_test's tests whose names start with `prefix`."""
    return ("ctest", "default", "^" + prefix.replace(".", "\\."))


SKIPS = ("ctest", "default", "^support\\.Skips$")
# tools.Install where gridmc's programs are installed in /usr/bin: the
# build's, over /usr/bin in a mount namespace of its own (as root).
INSTALLED = ("unshare", "-m", "sh", "-c", "mount -t overlay overlay -o "
             "lowerdir=\"$BUILD_DIR/bin\":/usr/bin /usr/bin && python3 tests/tools/tools_test.py Install")
# CI's plain build with Clang, of everything but the tests.
CLANG_PLAIN = ("sh", "-c", "CC=clang CXX=clang++ cmake -S . -B build/plain-clang -DBUILD_TESTING=OFF "
               "&& cmake --build build/plain-clang")
# Both readers of the programs' output, gridmc-lab's outputs among their
# cases.
TOOLS_READER = ("python3", "tests/outputs/readers_test.py", "Python")
PAGE_READER = ("python3", "tests/outputs/readers_test.py", "Web")

ROUNDING = [
    rounding("markov: arithmetic in float", EXPERIMENT, (
        ("sum = static_cast<float>(static_cast<long double>(sum) + rows[e * width + column]);",
         "sum = sum + rows[e * width + column];"),
        ("return static_cast<float>(1.0L / count * sum);",
         "return 1.0F / static_cast<float>(count) * sum;"),
        ("const long double deviation = static_cast<long double>(rows[e * width + column]) - mean;",
         "const float deviation = rows[e * width + column] - mean;"),
        ("squares = static_cast<float>(squares + deviation * deviation);",
         "squares = squares + deviation * deviation;"),
        ("static_cast<float>(1.0L / (count - 1) * squares)",
         "1.0F / static_cast<float>(count - 1) * squares")),
        {"op": "flt"},
        {"glibc": [1765000083, 1765000086], "msvcrt": [1765000001, 1765000059],
         "musl": [1765000010, 1765000023, 1765000035]}),
    rounding("markov: running sums not rounded to float", EXPERIMENT, (
        ("float sum = 0;", "long double sum = 0;"),
        ("sum = static_cast<float>(static_cast<long double>(sum) + rows[e * width + column]);",
         "sum = sum + rows[e * width + column];"),
        ("float squares = 0;", "long double squares = 0;"),
        ("squares = static_cast<float>(squares + deviation * deviation);",
         "squares = squares + deviation * deviation;")),
        {"sum_store": "ext", "squares_store": "ext"},
        {"glibc": [1765000083, 1765000142], "msvcrt": [1765000064], "musl": [1765000023]}),
    rounding("markov: square root taken in float", EXPERIMENT, (
        ("std::sqrt(static_cast<double>(variance))", "std::sqrt(variance)"),),
        {"root": "FLOAT"},
        {"glibc": [1765000182, 2147483648], "msvcrt": [1765000032], "musl": [1765000035]}),
    rounding("markov: variance kept in double", EXPERIMENT, (
        ("const float variance = static_cast<float>(1.0L / (count - 1) * squares);",
         "const double variance = 1.0L / (count - 1) * squares;"),),
        {"variance_store": "DOUBLE"},
        {"glibc": [1765000043, 1765000061], "msvcrt": [1765000059], "musl": [1765000170]}),
    rounding("markov: frequencies kept in long double", EXPERIMENT, (
        ("using FrequencyTable = std::vector<float>;", "using FrequencyTable = std::vector<long double>;"),
        ("std::span<const int> checkpoints, float* row, StepObserver observe) {",
         "std::span<const int> checkpoints, long double* row, StepObserver observe) {"),
        ("row[next] = static_cast<float>(static_cast<long double>(zeros) / t);",
         "row[next] = static_cast<long double>(zeros) / t;")),
        {"frequency": "ext"},
        {"glibc": [1765000043, 1765000142, 1765000182, 2147483648],
         "msvcrt": [1765000008, 1765000059, 1765000064], "musl": [1765000012]}),
    rounding("disc: squares and sum in float", HIT_RATIO, (
        ("return static_cast<float>(static_cast<long double>(x) * x + "
         "static_cast<long double>(y) * y);", "return x * x + y * y;"),),
        {"op": "flt"},
        {"glibc": [1765000013, 1765000023, 1765000032, 1765000306, 2147483647],
         "msvcrt": [1765000040, 1765000106, 1765000166, 1765000283],
         "musl": [1765000015, 1765000018, 1765000097, 1765000239]}),
    rounding("disc: squared radius tested before it is stored as a float", HIT_RATIO, (
        ("std::vector<float> radii(", "std::vector<long double> radii("),
        ("float hit_ratio(const std::vector<float>& radii, int m)",
         "float hit_ratio(const std::vector<long double>& radii, int m)"),
        ("for (float& radius : radii) {", "for (long double& radius : radii) {"),
        ("radius = squared_radius(x, y);",
         "radius = static_cast<long double>(x) * x + static_cast<long double>(y) * y;"),
        ("if (steps.point) steps.point(s, x, y, radius);",
         "if (steps.point) steps.point(s, x, y, static_cast<float>(radius));")),
        {"stored": "ext"},
        {"glibc": [1765000023, 1765000032], "msvcrt": [1765000040, 1765000283],
         "musl": [1765000097, 1765000239]}),
    rounding("disc: squared radius stored as a double", HIT_RATIO, (
        ("std::vector<float> radii(", "std::vector<double> radii("),
        ("float hit_ratio(const std::vector<float>& radii, int m)",
         "float hit_ratio(const std::vector<double>& radii, int m)"),
        ("for (float& radius : radii) {", "for (double& radius : radii) {"),
        ("radius = squared_radius(x, y);",
         "radius = static_cast<double>(static_cast<long double>(x) * x + "
         "static_cast<long double>(y) * y);"),
        ("if (steps.point) steps.point(s, x, y, radius);",
         "if (steps.point) steps.point(s, x, y, static_cast<float>(radius));")),
        {"stored": "DOUBLE"},
        {"glibc": [1765000023, 1765000032], "msvcrt": [1765000040, 1765000283],
         "musl": [1765000097, 1765000239]}),
    rounding("disc: coordinates kept in double", HIT_RATIO, (
        ("const float x = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));",
         "const double x = static_cast<double>(gleichverteilte_folge(lower, upper, resolution));"),
        ("const float y = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));",
         "const double y = static_cast<double>(gleichverteilte_folge(lower, upper, resolution));"),
        ("radius = squared_radius(x, y);",
         "radius = static_cast<float>(static_cast<long double>(x) * x + "
         "static_cast<long double>(y) * y);")),
        {"coordinate": "DOUBLE"},
        {"glibc": [1765000013, 1765000306, 2147483647], "msvcrt": [1765000106, 1765000166],
         "musl": [1765000015, 1765000018]}),
    rounding("disc: coordinates kept in long double", HIT_RATIO, (
        ("const float x = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));",
         "const long double x = gleichverteilte_folge(lower, upper, resolution);"),
        ("const float y = static_cast<float>(gleichverteilte_folge(lower, upper, resolution));",
         "const long double y = gleichverteilte_folge(lower, upper, resolution);"),
        ("radius = squared_radius(x, y);", "radius = static_cast<float>(x * x + y * y);")),
        {"coordinate": "ext"},
        {"glibc": [1765000013, 1765000306, 2147483647], "msvcrt": [1765000106, 1765000166],
         "musl": [1765000015, 1765000018]}),
]

HARNESS = [
    Fault("the experiment's deviation line needs more than two experiments", EXPERIMENT, (
        ("if (count >= 2) {", "if (count > 2) {"),),
          ("ctest", "default", "^Runsim\\.")),
    Fault("a failed write is named after the close's error", "common/output_status.cc", (
        ("if (close(STDOUT_FILENO) != 0 && !failed && errno != EBADF) {",
         "if (close(STDOUT_FILENO) != 0 && errno != EBADF) {"),),
          ("ctest", "default", "^end_to_end\\.WriteErrors$")),
    Fault("gridmc-lab takes --runs 0", "lab/setup.cc", (
        ("     .low = 1,\n     .high = 100000,", "     .low = 0,\n     .high = 100000,"),),
          ("ctest", "default", "^ReadSetup\\.")),
    Fault("gridmc-lab --runs 1 ends its run without a form feed", "lab/main.cc", (
        ("if (setup.separate_runs) std::cout << \"\\f\";",
         "if (setup.separate_runs && setup.runs > 1) std::cout << \"\\f\";"),),
          ("ctest", "default", "^end_to_end\\.Lab$")),
    Fault("a point on the circle traced as a hit", "lab/main.cc", (
        ("squared_radius < 1 ? 1 : 0", "squared_radius <= 1 ? 1 : 0"),),
          ("ctest", "default", "^end_to_end\\.Lab$")),
    Fault("the chain's long-run share is a/(a+b)", "theory/theory.cc", (
        ("account.long_run = Fraction{leave[1], leave[0] + leave[1]};",
         "account.long_run = Fraction{leave[0], leave[0] + leave[1]};"),),
          ("ctest", "default", "^tools\\.Accuracy$")),
    Fault("the histogram bins by rounding", "web/statistics.js", (
        ("return Math.floor((value - bins.low) / bins.width + 1e-9);",
         "return Math.round((value - bins.low) / bins.width + 1e-9);"),), NODE_LOGIC),
    Fault("the normal curve is its density, not a count a bin", "web/statistics.js", (
        ("curve.push({x, y: n * bins.width * density});", "curve.push({x, y: n * density});"),),
          NODE_LOGIC),
    Fault("the histogram shows the first checkpoint's values at any checkpoint",
          "web/repeat_view.js", (
              ("    const values = gathered[figure][m];",
               "    const values = gathered[figure][setups.shape(setup).checkpoints[0]];"),),
          PAGE_REPEATS),
    Fault("a second Repeat is started beside the first", "web/repeat_view.js", (
        ("    const started = workers.jobs.start(() => repeat(setup, first, runs));",
         "    const started = repeat(setup, first, runs);"),), PAGE_REPEATS),
    Fault("the German estimates' CSV has an English column", "web/repeat_view.js", (
        ("        second: t(\"csv.second\"),", "        second: \"second\","),), PAGE_VIEWS),
    Fault("a change of language leaves what the page said in the old one", "web/ui.js", (
        ("      for (const [id, text] of said) document.getElementById(id).textContent = text();\n",
         ""),), PAGE_VIEWS),
    Fault("a chart writes its own numbers as the browser's language does", "web/pictures.js", (
        ("    locale: ui.language,", "    locale: undefined,"),), PAGE_VIEWS),
    Fault("a search's match stops the next file's search", "web/search.js", (
        ("          return matches.length > 0;",
         "          if (matches.length) setTimeout(() => pool.stop());\n          return false;"),),
          NODE_LOGIC),
    Fault("a stopped search goes on to the next file", "web/search.js", (
        ('    if (outcome === "stopped") return "stopped";', ""),), NODE_LOGIC),
    Fault("a file the page cannot run ends the class's search", "web/class_view.js", (
        ("        if (setup.problems.length) return {refused: setup.problems};",
         "        if (setup.problems.length) throw new Error(form.refusals(setup.problems));"),),
          PAGE_REPEATS),
    Fault("a file too large for any output is read", "web/compare.js", (
        ("      if (file.size > LARGEST_FILE) {", "      if (false) {"),), NODE_LOGIC),
    Fault("a file of more text than any output is read as an output", "web/compare.js", (
        ("      if (text.length > LONGEST_OUTPUT) throw new TooLarge(file.size);\n", ""),),
          NODE_LOGIC),
    Fault("an unreadable file stops the files after it", "web/compare.js", (
        ("      refused.push({name: file.name, error});",
         "      if (!(error instanceof OutputError)) throw error;\n"
         "      refused.push({name: file.name, error});"),), NODE_LOGIC),
    Fault("a repetition keeps any number of values", "web/repetition.js", (
        ("  if (runs * perRun > MOST_VALUES) {", "  if (false) {"),), NODE_LOGIC),
    Fault("a date typed in is read in local time", "web/seconds.js", (
        ("    date.setUTCHours(hour, minute, sec);", "    date.setHours(hour, minute, sec);"),),
          NODE_LOGIC),
    Fault("a link at the clock's first second loses its second", "web/setup.js", (
        ("  if (second !== undefined) query.set(\"second\", String(second));",
         "  if (second) query.set(\"second\", String(second));"),), NODE_LOGIC),
    Fault("the page's modules are bundled before what they require", "web/build_page.py", (
        ("\"compare.js\", \"pool.js\", \"search.js\"", "\"compare.js\", \"search.js\", \"pool.js\""),),
          BUILD_PAGE),
    Fault("a repetition's chunks are joined as they arrived", "web/repetition.js", (
        ("function gather(chunks) {\n  const ordered = inOrder(chunks);",
         "function gather(chunks) {\n  const ordered = chunks;"),), NODE_LOGIC),
    Fault("the CSV's two standard deviations swapped", "web/repetition.js", (
        ("csvNumber(r.expectedSd, format), csvNumber(r.sd, format)]",
         "csvNumber(r.sd, format), csvNumber(r.expectedSd, format)]"),), NODE_LOGIC),
    Fault("a value's percentile counts all of its own chance as below it", "web/theory.js", (
        ("return 100 * (below + same / 2);", "return 100 * (below + same);"),), NODE_LOGIC),
    Fault("a saved file's CR LF is not told for Windows'", "web/compare.js", (
        ("    text = text.replace(/\\r\\n/g, \"\\n\");\n    windows = true;",
         "    text = text.replace(/\\r\\n/g, \"\\n\");"),), NODE_LOGIC),
    Fault("the page's reader: the mean's slack without the float sums' error", "web/output.js", (
        ("const slack = 1e-6 + experiments * 2 ** -24 * average;", "const slack = 1e-6;"),),
          PAGE_READER),
    Fault("the page's reader: a mean too low is taken", "web/output.js", (
        ("if (Math.abs(mean[c] - average) > slack) {", "if (mean[c] - average > slack) {"),),
          NODE_LOGIC),
    Fault("the page's reader: disc_report's simulation numbers unchecked", "web/output.js", (
        ("expectLine(lines, line + 1, `Simulation: ${simulation}`);", ""),), NODE_LOGIC),
    Fault("the page takes any step or point count", "web/setup.js", (
        ("if (parameter.kind === \"count\") return COUNTS.includes(value);",
         "if (parameter.kind === \"count\") return value >= 100 && value <= 10000;"),), NODE_LOGIC),
    Fault("a threshold is rounded to a double, then to a float", "web/setup.js", (
        ("    const value = nearestFloat(text);", "    const value = Math.fround(Number(text));"),),
          ("ctest", "default", "^web\\.SetupAgainstLab$")),
    Fault("a worker's error is taken for an answer", "web/pool.js", (
        ("    if (message.error !== undefined) return this.fail(new Error(message.error));\n", ""),),
          NODE_LOGIC),
    Fault("a German text is missing", "web/messages/de.json", (
        ("  \"repeat.stop\": \"Anhalten\",\n", ""),), NODE_LOGIC),
    Fault("minute 60 taken for the next hour", "web/seconds.js", (
        ("date.getUTCDate() !== day || hour > 23 || minute > 59 || sec > 59) {",
         "date.getUTCDate() !== day || hour > 23 || minute > 60 || sec > 59) {"),), NODE_LOGIC),
    Fault("the years 0 to 99 read as 1900 to 1999", "web/seconds.js", (
        ("date.setUTCFullYear(year, month - 1, day);",
         "date.setTime(Date.UTC(year, month - 1, day));"),), NODE_LOGIC),
    Fault("a write goes on after a short one", "web/wasi.js", (
        ("if (moved < length) break;", ""),), WASI_HOST),
    Fault("a write counts what it was given, not what was taken", "web/wasi.js", (
        ("total += moved;", "total += length;"),), WASI_HOST),
    Fault("EDQUOT is numbered 20", "web/wasi.js", (("EDQUOT: 19,", "EDQUOT: 20,"),), WASI_HOST),
    Fault("a program reads heap it never wrote, zeros in a new memory", "markov/experiment.cc", (
        ("  int zeros = 0;\n",
         "  static int* const fresh = new int[1 << 18];\n  int zeros = fresh[100000 + number];\n"),),
          ("ctest", "wasm", "^web\\.WasiHost$")),
    Fault("an error without a number is EINVAL", "web/wasi.js", (
        ("return ERRNO[error && error.code] || ERRNO.EIO;",
         "return ERRNO[error && error.code] || ERRNO.EINVAL;"),), WASI_HOST),
    Fault("the clock wraps past its end", "web/wasi.js", (
        ("if (now < 0n || now >= CLOCK_END) {", "if (false) {"),), WASI_HOST),
    Fault("the page's policy allows any source by default", "web/build_page.py", (
        ("\"default-src 'none'\",", ""),), BUILD_PAGE),
    Fault("the page's policy allows inline and remote scripts", "web/build_page.py", (
        ("\" 'wasm-unsafe-eval'\",", "\" 'wasm-unsafe-eval' 'unsafe-inline' https:\","),),
          BUILD_PAGE),
    Fault("the script guard knows only an exact </script>", "web/build_page.py", (
        ("if re.search(r\"</script\", text, re.IGNORECASE) or \"<!--\" in text:",
         "if \"</script>\" in text or \"<!--\" in text:"),), BUILD_PAGE),
    Fault("the page is read in the locale's encoding", "web/build_page.py", (
        ("return (HERE / name).read_text(encoding=\"utf-8\")", "return (HERE / name).read_text()"),
        ("(out / name).write_text(text, encoding=\"utf-8\")",
         "(out / name).write_text(text)")), BUILD_PAGE),
    Fault("CI's format check takes an empty list of sources", ".ci/run", (
        ("  test -n \"$sources\"", ""),), CI),
    Fault("CI stops a step but not what it started", ".ci/run", (
        ('  kill "-$1" -- "-$2" 2>/dev/null || true', '  kill "-$1" "$2" 2>/dev/null || true'),), CI),
    Fault("CI leaves a step that lives through its signal", ".ci/run", (
        ('    [ "$tries" -lt 30 ] || signal_step KILL "$job"', "    :"),), CI),
    Fault("CI takes the caller's REQUIRE_ALL_CHECKS", ".ci/run", (
        ("export REQUIRE_ALL_CHECKS=1", "export REQUIRE_ALL_CHECKS=${REQUIRE_ALL_CHECKS:-1}"),), CI),
    Fault("CI starts a cross build before the build it compares with", ".ci/run", (
        ("  default-build cmake --workflow --preset armhf", "  format cmake --workflow --preset armhf"),),
          CI),
    Fault("CI counts the shell's processor time for a step's", ".ci/run", (
        ('times=$(tail -n 1 "build/ci/$1.cpu" 2>/dev/null)',
         'times=$(head -n 1 "build/ci/$1.cpu" 2>/dev/null)'),), CI),
    Fault("CI lints before the build whose compile database it reads", ".ci/run", (
        ("checks clean\" clang lint_clean", "checks clean\" format lint_clean"),), CI),
    Fault("CI's lint lets clang-tidy's findings pass", ".clang-tidy", (
        ("WarningsAsErrors: '*'", "WarningsAsErrors: ''"),), CI),
    Fault("CI lints common/, markov/ and disc/ alone", ".ci/run", (
        ("'disc/*.cc' 'lab/*.cc' 'theory/*.cc' 'class/*.cc' \\", "'disc/*.cc' \\"),), CI),
    Fault("CI's README tests leave out a label that no step runs", ".ci/run", (
        ("-LE 'packaging|page'", "-LE 'packaging|page|statistics'"),), CI),
    Fault("CI makes the package before the WebAssembly step made its page", ".ci/run", (
        ("  default-build,wasm ctest --preset package", "  default-build ctest --preset package"),),
          CI),
    Fault("CI's test starts the run with the caller's SIGINT", "tests/ci/ci_test.py", (
        ("start_new_session=True,\n"
         "                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))",
         "start_new_session=True)"),),
          ("sh", "-c", "trap '' INT; exec python3 tests/ci/ci_test.py")),
    Fault("gridmc-lab links Clang's bitcode without optimising across files", "lab/CMakeLists.txt", (
        ("                                            ${optimised_across_files_again})",
         "                                            OFF)"),), CLANG_PLAIN),
    Fault("the class server binds a name that Clang's lambdas cannot capture", "class/routes.cc", (
        ("    for (const auto& item : value_.items()) {\n      const std::string& name = item.key();\n",
         "    for (const auto& [name, _] : value_.items()) {\n"),), CLANG_PLAIN),
    Fault("the live class's test in Chromium runs under node --test", "tests/class/CMakeLists.txt", (
        ("                                 node ${CMAKE_CURRENT_SOURCE_DIR}/page_test.js)",
         "                                 node --test ${CMAKE_CURRENT_SOURCE_DIR}/page_test.js)"),),
          SKIPS),
    Fault("the page's tests in Chromium run under node --test", "tests/web/CMakeLists.txt", (
        ("add_test(NAME page.${name} COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/${file})",
         "add_test(NAME page.${name} COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/${file})"),),
          ("ctest", "wasm", "^support\\.Skips$")),
    Fault("a test in Chromium skipped under REQUIRE_ALL_CHECKS=1 passes", "tests/support/checks.js", (
        ('  if (process.env.REQUIRE_ALL_CHECKS === "1") {', "  if (false) {"),), SKIPS),
    Fault("a child that stops reading kills gridmc-plot", "tools/gridmc_tools.py", (
        ("    for signum in (signal.SIGTERM, signal.SIGHUP):",
         "    signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
         "    for signum in (signal.SIGTERM, signal.SIGHUP):"),), PLOT),
    Fault("an interrupt leaves gridmc-plot's temporary picture", "tools/plot", (
        ("    except BaseException as error:  # an interrupt too: no temporary file is left",
         "    except OSError as error:"),), PLOT),
    Fault("gridmc-plot renames its picture over a FIFO or a device", "tools/plot", (
        ("    if status is not None and not stat.S_ISREG(status.st_mode):", "    if False:"),),
          PLOT),
    Fault("gridmc-plot keeps whatever a program prints", "tools/plot", (
        ("chunk = os.read(key.fd, MAX_INPUT + 1 - len(data))", "chunk = os.read(key.fd, 65536)"),
        ("if chunk and len(data) <= MAX_INPUT:", "if chunk:")), PLOT),
    Fault("the installed plot's test runs the system's programs", "tests/tools/tools_test.py", (
        ("env=dict(os.environ, PATH=str(nothing)))", "env=dict(os.environ, PATH=\"/usr/bin:/bin\"))"),),
          INSTALLED),
    Fault("a catalogue gridmc-plot cannot read ends it in a traceback", "tools/gridmc_tools.py", (
        ("    except Exception:  # truncated, not a catalogue, not in its charset: all read errors",
         "    except OSError:"),), PLOT),
    Fault("a catalogue cut short is read by gridmc-accuracy", "lab/translation.cc", (
        ("  english_only = !whole_catalogues(folder + LOCALE_FROM_BIN);\n", ""),),
          ("ctest", "default", "^tools\\.Accuracy$")),
    Fault("a German message repeats a field", "po/de.po", (
        ('msgstr "{1} verlangt {2}; der Wert fehlt"',
         'msgstr "{1} verlangt {1}; der Wert fehlt"'),), MESSAGES),
    Fault("a German message swaps two fields", "po/de.po", (
        ('msgstr "{1} verlangt {2}, nicht {3}"', 'msgstr "{1} verlangt {3}, nicht {2}"'),), MESSAGES),
    Fault("the tools' reader: the mean's slack without the float sums' error",
          "tools/gridmc_output.py", (
              ("slack = 1e-6 + experiments * 2**-24 * average", "slack = 1e-6"),), TOOLS_READER),
    Fault("the tools' reader: a mean too low is taken", "tools/gridmc_output.py", (
        ("if abs(mean[c] - average) > slack:", "if mean[c] - average > slack:"),), TOOLS_READER),
    Fault("the tools' reader: disc_report's simulation numbers unchecked",
          "tools/gridmc_output.py", (
              ("expect(lines, line + 1, f\"Simulation: {simulation}\")", "pass"),), TOOLS_READER),
    Fault("a sending sent again is stored again", "class/classes.cc", (
        ("if (const auto stored = t.run_by_sending(student->id, sending.sending)) {",
         "if (const auto stored = std::optional<RunRecord>()) {"),),
          ("ctest", "default", "^ClassesTest\\.ASendingIsStoredOnce")),
    Fault("quota_fs's disk cannot unlink a file still counted open", "tests/support/quota_fs.c", (
        ("    .rename = quota_rename,\n", ""),), ("ctest", "default", "^support\\.QuotaFs$")),
    Fault("a full disk is a server error, not 507", "class/routes.cc", (
        ('error(res, 507, "disk_full",', 'error(res, 500, "disk_full",'),),
          ("ctest", "default", "^class\\.FullDisk$")),
    Fault("the log shows a path as the library decoded it", "class/main.cc", (
        ('" " + logged(req.path) + " "', '" " + req.path + " "'),),
          ("ctest", "default", "^class\\.Terminal$")),
    Fault("a body in chunks, without a length or compressed is read whole", "class/routes.cc", (
        ("server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {",
         "[[maybe_unused]] const auto refused = ([](const httplib::Request& req, "
         "httplib::Response& res) {"),),
          ("ctest", "default", "^class\\.BadRequests$")),
    Fault("a nickname not normalised", NICKNAME, (
        ("const std::u32string name = normalised(typed);", "const std::u32string name(typed);"),),
          NICKNAME_TESTS),
    Fault("mixed scripts taken", NICKNAME, (("if (!one_writing(name))", "if (false)"),),
          NICKNAME_TESTS),
    Fault("a combining mark on no letter taken", NICKNAME, (
        ("if (!marks_on_letters(name))", "if (false)"),), NICKNAME_TESTS),
    Fault("the board's number for a hidden name taken as a nickname", NICKNAME, (
        ("if (board_number(key_of(name)))", "if (false)"),), NICKNAME_TESTS),
    Fault("a character that shows as nothing taken in a nickname", NICKNAME, (
        ("return kind == Kind::letter || kind == Kind::mark ||",
         "return kind == Kind::letter || kind == Kind::mark || kind == Kind::ignorable ||"),),
          NICKNAME_TESTS),
    Fault("a letter or mark of the symbols' blocks taken in a nickname", NICKNAME, (
        ("{0x0080, 0x00BF}, {0x20D0, 0x218F}, {0x2E00, 0x2E7F}};", "{0x0080, 0x00BF}};"),),
          NICKNAME_TESTS),
    Fault("a nickname's key not case-folded", NICKNAME, (
        ("return normalised(folded(normalised(text)));", "return normalised(text);"),),
          NICKNAME_TESTS),
    Fault("a nickname's marks left in the order typed", NICKNAME, (
        ("    std::stable_sort(\n", "    if (false) std::stable_sort(\n"),), NICKNAME_ORACLE),
    Fault("a nickname's mark composed across a mark that blocks it", NICKNAME, (
        ("if (starter == composed.size() - 1 || (before != 0 && before < class_of_c)) {",
         "if (before >= 0) {"),), NICKNAME_ORACLE),
    Fault("the Unicode tables edited by hand", "class/unicode_tables.h", (
        ("{0x17b4,ignorable,Unknown}", "{0x17b4,mark,Khmer}"),),
          ("python3", "tests/class/nickname_test.py", "UnicodeTables")),
    Fault("a teacher's route is on the students' server too", "class/routes.cc", (
        ("if (route.side != side) continue;",
         "if (route.side != side && !route.teacher) continue;"),),
          server_suite("WireTable")),
    Fault("a teacher's route asks for no key", "class/routes.cc", (
        ("const bool teacher = route.teacher;", "const bool teacher = false;"),),
          server_suite("WireTable")),
    Fault("a Range is left to the library", CONNECTIONS, (
        ("        req.ranges.clear();\n", ""),), server_suite("Attacks")),
    Fault("the library compresses each answer anew", CONNECTIONS, (
        ("        req.headers.erase(\"Accept-Encoding\");\n", ""),), server_suite("Attacks")),
    Fault("a request's head is read however large", "class/connections.h", (
        ("std::size_t head_bytes = 16384;", "std::size_t head_bytes = std::size_t{1} << 40;"),),
          server_suite("Attacks")),
    Fault("a request's head is read however many its lines", "class/connections.h", (
        ("std::size_t head_lines = 100;", "std::size_t head_lines = std::size_t{1} << 40;"),),
          server_suite("Attacks")),
    Fault("a request's head may come however slowly", CONNECTIONS, (
        ("const Moment deadline = std::chrono::steady_clock::now() + limits.head_time;",
         "const Moment deadline = Moment::max();"),), server_suite("Attacks")),
    Fault("an address holds any number of connections", CONNECTIONS, (
        ("  if (open >= limits_.per_address) return false;\n", ""),), server_suite("Attacks")),
    Fault("a body's nesting is left to the parser", "class/routes.cc", (
        ("if (nesting(req.body, 3) > 3)", "if (false)"),), server_suite("Attacks")),
    Fault("the server's time follows the calendar clock", "class/clock.cc", (
        ("  return start_ + (machine_.since_boot() - start_since_boot_);\n}\n\nServerClock::Mark",
         "  return machine_.calendar();\n}\n\nServerClock::Mark"),), unit_tests("ServerClock.")),
    Fault("the mark of the same boot is ignored at the start", "class/clock.cc", (
        ("!boot_.empty() && earlier->boot == boot_ && earlier->since_boot <= start_since_boot_;",
         "false;"),), unit_tests("ServerClock.")),
    Fault("an address makes any number of new students", CLASSES, (
        ("if (!known && !joins_.take(from))", "if (false)"),),
          unit_tests("ClassesTest.NewNamesAndNewStudentsAreBoundedInTime")),
    Fault("a student takes any number of new names", CLASSES, (
        ("if (known && !renames_.take(std::to_string(known->id)))", "if (false)"),),
          unit_tests("ClassesTest.NewNamesAndNewStudentsAreBoundedInTime")),
    Fault("a student of the class is slowed by another's wrong codes", CLASSES, (
        ("  if (record && transaction.student_by_phone(record->id, student)) return *record;\n",
         ""),),
          unit_tests("ClassesTest.WrongCodesFromOneAddressAreSlowedButNotTheClassesStudents")),
    Fault("a closed class takes a new name", CLASSES, (
        ("if (!record.open) {", "if (!record.open && !known) {"),),
          unit_tests("ClassesTest.NewNamesAndNewStudentsAreBoundedInTime")),
    Fault("a removed student joins again", CLASSES, (
        ("    if (known) refuse_removed(*known);\n", ""),),
          unit_tests("ClassesTest.AStudentTheTeacherRemovedIsGoneWithTheirRuns")),
    Fault("a run of a second outside the class's time is not flagged", CLASSES, (
        ("if (outside(record.opened, run.arrived) &&",
         "if (false && outside(record.opened, run.arrived) &&"),),
          unit_tests("ClassesTest.ARunOfASecondOutsideTheClassOrAnothersIsFlagged")),
    Fault("a run of a second a classmate sent is not flagged", CLASSES, (
        ("} else if (t.second_sent(record.id, sending.second, student->id)) {",
         "} else if (false) {"),),
          unit_tests("ClassesTest.ARunOfASecondOutsideTheClassOrAnothersIsFlagged")),
    Fault("a flagged run is among the phones' marks", STORE, (
        ("AND value IS NOT NULL AND flag IS NULL AND student != ? ",
         "AND value IS NOT NULL AND student != ? "),),
          unit_tests("ClassesTest.ARunOfASecondOutsideTheClassOrAnothersIsFlagged")),
    Fault("a replaced run keeps its bytes", STORE, (
        ("\"bytes = CASE WHEN ?1 = 'replaced' THEN x'' ELSE bytes END \"", "\"bytes = bytes \""),),
          unit_tests("SmallClassesTest.BoundsTheBytesAClassAndAStudentHold")),
    Fault("a class holds any number of bytes", CLASSES, (
        ("if (t.class_bytes(record.id) + size > limits_.class_bytes)", "if (false)"),),
          unit_tests("SmallClassesTest.BoundsTheBytesAClassAndAStudentHold")),
    Fault("a student's runs hold any number of bytes", CLASSES, (
        ("if (t.student_bytes(student->id) + size > limits_.student_bytes)", "if (false)"),),
          unit_tests("SmallClassesTest.BoundsTheBytesAClassAndAStudentHold")),
    Fault("a change is committed to a data file deleted or replaced", STORE, (
        ("  if (writes) check_files();\n", ""),),
          unit_tests("Store.NoChangeIsCommittedOnceTheFileOrItsLogIsGone")),
    Fault("what is deleted is left in free pages", STORE, (
        ("execute(\"PRAGMA secure_delete = ON\");", "execute(\"PRAGMA secure_delete = OFF\");"),),
          unit_tests("Store.WhatIsDeletedLeavesTheFileAndTheLog")),
    Fault("a deleted class is left in the write-ahead log", CLASSES, (
        ("    change.tell(code, std::nullopt);\n  });\n  store_.forget_deleted();\n",
         "    change.tell(code, std::nullopt);\n  });\n"),), server_suite("Teacher")),
    Fault("the schema's version is written at every start", STORE, (
        ("    if (version < schema_version)\n      execute((\"PRAGMA user_version = \"",
         "    execute((\"PRAGMA user_version = \""),),
          unit_tests("Store.AFileOfThisVersionIsOpenedWithoutAWrite")),
    Fault("the data file's folders are not made", "class/main.cc", (
        ("    make_folder_of(options.data);\n", ""),), server_suite("Terminal")),
    Fault("the data file is as open as the user's umask", "class/main.cc", (
        ("  umask(077);\n", ""),), server_suite("Terminal")),
    Fault("the data file is opened before the servers listen", "class/main.cc", (
        ("    make_folder_of(options.data);\n    Store store(options.data);\n", ""),
        ("    const int port = students.bind(options.address, options.port);\n",
         "    make_folder_of(options.data);\n    Store store(options.data);\n"
         "    const int port = students.bind(options.address, options.port);\n")),
          server_suite("Terminal")),
    Fault("a board's key is stored, not its digest", CLASSES, (
        ("  std::string key = new_teacher_key();\n  const std::string digest = sha256_hex(key);",
         "  std::string key = new_teacher_key();\n  const std::string digest = key;"),
        ("  // nothing of another.\n  const std::string digest = sha256_hex(key);",
         "  // nothing of another.\n  const std::string digest = key;")),
          unit_tests("ClassesTest.AOneTimeLinkGivesABoardsKeyOnceAndTheStoreKeepsNoKey")),
    Fault("the log is synced at checkpoints alone, not at each commit", STORE, (
        ("execute(\"PRAGMA synchronous = FULL\");", "execute(\"PRAGMA synchronous = NORMAL\");"),),
          server_suite("FullDisk")),
    Fault("a write short of the user's quota is a server error, not 507", STORE, (
        ("  std::vector<int> errors = {sqlite3_system_errno(db_)};\n",
         "  std::vector<int> errors = {sqlite3_system_errno(db_)};\n  return false;\n"),),
          server_suite("FullDisk")),
    Fault("a new stream is refused while the streams are full", "class/events.cc", (
        ("while (!streams_.empty() && streams_.size() >= limit) streams_.pop_front();",
         "if (streams_.size() >= limit) return 0;"),),
          unit_tests("Events.ANewStreamEndsTheOldestWhenAsManyAreOpenAsAllowed")),
    Fault("a class's change is told to its boards without the lock", "class/events.cc", (
        ("    const std::lock_guard lock(mutex_);\n    auto& known = versions_[code];\n",
         "    auto& known = versions_[code];\n"),), ("ctest", "class-tsan", "^class\\.WireTable$")),
    Fault("class_load counts the boards' runs without their lock", "tests/class/load.cc", (
        ("      const std::lock_guard lock(times_mutex);\n"
         "      for (const auto& runs : seen) on_boards += runs.size();\n",
         "      for (const auto& runs : seen) on_boards += runs.size();\n"),),
          ("ctest", "class-tsan", "^class\\.Load$")),
    Fault("gridmc-class never frees a QR code", "class/qr.cc", (
        ("QR_ECLEVEL_M), QRcode_free);", "QR_ECLEVEL_M), [](QRcode*) {});"),),
          ("ctest", "clang", "^class\\.Terminal$")),
    Fault("a run shown again after a reload is sent as a new one", "web/sending.js", (
        ("if (!same(entry().pending)) save({pending: {sending: newId(), second, bytes}});",
         "save({pending: {sending: newId(), second, bytes}});"),), NODE_LOGIC),
    Fault("the live page may ask any origin", "web/build_page.py", (
        ("*([\"connect-src 'self'\"] if live else []),", "*([\"connect-src *\"] if live else []),"),),
          BUILD_PAGE),
    Fault("the lesson's closed form adds the start's part where it takes it away",
          "web/lesson_view.js", (
              ("${away < 0 ? \"−\" : \"+\"}", "${away > 0 ? \"−\" : \"+\"}"),), PAGE_LESSON),
    Fault("the lesson's share lies below one half where it lies above", "web/lesson_view.js", (
        ("text(a > b ? \"lesson.why_below\" : \"lesson.why_above\", stays)",
         "text(a > b ? \"lesson.why_above\" : \"lesson.why_below\", stays)"),), PAGE_LESSON),
    Fault("the worksheet's gap to π is negative below π", "web/worksheet.js", (
        ("gap: fixed(Math.abs(4 * first - Math.PI), 4),", "gap: fixed(4 * first - Math.PI, 4),"),),
          NODE_LOGIC),
    Fault("the class's π is given ± the share's standard deviation", "web/class_picture.js", (
        ("        sd: ui.decimal(scale * class_.sd, 4),\n      });",
         "        sd: ui.decimal(class_.sd, 4),\n      });"),
        ("    sd: ui.decimal(scale * class_.sd, 4),\n    count:",
         "    sd: ui.decimal(class_.sd, 4),\n    count:")), NODE_LOGIC),
    Fault("the board's chart names the students while names are hidden", "web/board_state.js", (
        ("label: this.label(run, names, numbered)", "label: this.label(run, true, numbered)"),),
          NODE_LOGIC),
    Fault("the board's German CSV lacks its byte order mark", "web/board_state.js", (
        ("return [csvStart(format), this.csv(format, header, words)];",
         "return [this.csv(format, header, words)];"),), NODE_LOGIC),
    Fault("the board checks the runs as they came, whoever sent them", "web/board_state.js", (
        ("(best, run) => done(run) < done(best) || (done(run) === done(best) && run.id < best.id) ?",
         "(best, run) => run.id < best.id ?"),), NODE_LOGIC),
    Fault("the plain CSV starts with a byte order mark", "web/repetition.js", (
        ("(format === \"de\" ? \"\\ufeff\" : \"\")", "(\"\\ufeff\")"),), NODE_LOGIC),
    Fault("a class code typed in small letters is kept in small letters", STUDENT_VIEW, (
        ("code = $(\"join-code\").value.trim().toUpperCase();",
         "code = $(\"join-code\").value.trim();"),), CLASS_PAGE),
    Fault("Send again does not send the run that failed", STUDENT_VIEW, (
        ("() => sender.retry());", "() => sender.heard(false));"),), CLASS_PAGE),
    Fault("a reload shows the stored run where another waits to be sent", STUDENT_VIEW, (
        ("const kept = pending ?? stored;", "const kept = stored ?? pending;"),), CLASS_PAGE),
    Fault("a phone does not say that its class closed", STUDENT_VIEW, (
        ("if (!latest.open) ui.say(", "if (latest.open === null) ui.say("),), CLASS_PAGE),
    Fault("the board's × names the run by its student's id", BOARD_VIEW, (
        ("() => api.removeRun(code, run.id)));", "() => api.removeRun(code, run.student)));"),),
          CLASS_PAGE),
    Fault("the board's remove beside a name removes the student's run alone", BOARD_VIEW, (
        ("() => api.removeStudent(code, run.student)));", "() => api.removeRun(code, run.id)));"),),
          CLASS_PAGE),
    Fault("a row's removal goes on when the teacher declines it", BOARD_VIEW, (
        ("if (confirm(confirmation)) remove().catch(fail);",
         "confirm(confirmation);\n      remove().catch(fail);"),), CLASS_PAGE),
    Fault("the board's CSV takes the page's language for its format", BOARD_VIEW, (
        ("const format = $(\"board-csv-format\").value;", "const format = ui.language;"),),
          CLASS_PAGE),
    Fault("the class is deleted without asking", BOARD_VIEW, (
        ("    if (!confirm(t(\"board.delete_confirm\", {code: board.class.code}))) return;\n", ""),),
          CLASS_PAGE),
    Fault("the board's picture says the names while they are hidden", BOARD_VIEW, (
        ("const like = board.marks(names, numbered);", "const like = board.marks(true, numbered);"),),
          CLASS_PAGE),
    Fault("a run the server flagged as another's second says only that its bytes are the same",
          BOARD_VIEW, (
              ("t(run.check === \"genuine\" && run.flag ?",
               "t(run.check === \"genuine\" && run.flag === \"time\" ?"),), CLASS_PAGE),
    Fault("a board's stream the server refused is not opened again", BOARD_VIEW, (
        ("if (stream.readyState === EventSource.CLOSED && events === stream) {",
         "if (stream.readyState === EventSource.OPEN && events === stream) {"),), CLASS_PAGE),
    Fault("a board signed out is told of a refusal, not that it holds no key", BOARD_VIEW, (
        ("if (error.status === 403) return t(\"board.no_key\");",
         "if (error.status === 401) return t(\"board.no_key\");"),), CLASS_PAGE),
    Fault("the server keeps a run's text as UTF-8, not its bytes", "class/routes.cc", (
        ("      text += static_cast<char>(0xC0 | (byte >> 6));\n"
         "      text += static_cast<char>(0x80 | (byte & 0x3F));\n", "      text += c;\n"),
        ("  return bytes;\n}\n\njson setup_json", "  return text;\n}\n\njson setup_json")),
          CLASS_PAGE),
    Fault("any NUL byte is taken for UTF-16", "tools/gridmc_output.py", (
        ("if data[:2] in (b\"\\xff\\xfe\", b\"\\xfe\\xff\") or utf16_without_mark(data):",
         "if data[:2] in (b\"\\xff\\xfe\", b\"\\xfe\\xff\") or b\"\\0\" in data[:64] or "
         "utf16_without_mark(data):"),), PLOT),
    Fault("the tools' reader: NUL bytes alone are taken for UTF-16", "tools/gridmc_output.py", (
        ("return nuls.count(0) == len(nuls) and 0 not in others",
         "return nuls.count(0) == len(nuls)"),), TOOLS_READER),
    Fault("the page: a saved file of NUL bytes alone is taken for UTF-16", "web/compare.js", (
        ("nuls.every((byte) => byte === 0) && !others.includes(0);",
         "nuls.every((byte) => byte === 0);"),), NODE_LOGIC),
]

FAULTS = ROUNDING + HARNESS


def catching_seeds(generator, program):
    """Every second that shows one of the rounding faults of a program's
    part, markov or disc, for a generator."""
    part = "markov" if program == "markov_exp" else "disc"
    return sorted({seed for fault in ROUNDING if fault.name.startswith(part)
                   for seed in fault.seeds[generator]})
