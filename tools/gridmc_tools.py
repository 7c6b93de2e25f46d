"""What gridmc-plot and gridmc-accuracy share: how they start, fail and end,
and the table of expectations they keep.

A tool ends as the programs do: status 0 when all it wrote reached
standard output; otherwise one line on standard error, "TOOL: REASON",
and status 1 (2 for wrong arguments, 128 + the signal's number when SIGINT,
SIGTERM or SIGHUP interrupts it). Standard output is flushed and closed at
the end, since some file systems report a full disk or an exceeded quota
only when the file is closed. A reader of standard output that stops
reading ends the tool by SIGPIPE, as it ends any filter; a child that stops
reading what the tool writes to it is reported by how it ended.
"""

import argparse
import contextlib
import errno
import gettext
import locale
import os
import signal
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXPECTATIONS = HERE / "expectations.tsv"
GLIBC_RAND_MAX = 2**31 - 1
WINDOWS_RAND_MAX = 32767

# Messages in the language the environment names (LANGUAGE, LC_ALL,
# LC_MESSAGES, LANG), from the catalogue installed beside the data folder
# (share/gridmc/../locale); English where there is none. argparse's own
# words are looked up in the same catalogue.
gettext.bindtextdomain("gridmc", HERE.parent / "locale")
gettext.textdomain("gridmc")
_ = gettext.gettext


class Failure(Exception):
    """A failure to report in one line."""


class Interrupted(BaseException):
    """SIGTERM or SIGHUP, raised where the tool is, so that what it was
    doing is undone as on SIGINT."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def interrupted(signum, frame):
    raise Interrupted(signum)


def end_by(signum):
    """Ends the process by the signal, as its default action does."""
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    os._exit(128 + signum)  # should the signal be blocked


def shown(text, limit=None):
    """Text or a file name as one printable line: control characters as
    escapes, bytes that are not UTF-8 as \\xNN, at most `limit` characters."""
    if isinstance(text, Path) or (isinstance(text, str) and text != "-"):
        text = os.fsencode(text).decode("utf-8", "backslashreplace")
    text = "".join(c if c.isprintable() or c == " " else repr(c)[1:-1] for c in str(text))
    if limit is not None and len(text) > limit:
        text = text[:limit] + "..."
    return text


class OneLineParser(argparse.ArgumentParser):
    """Reports wrong arguments in one line, as every other failure."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} " + _("(--help shows the usage)") + "\n")

    def print_help(self, file=None):
        # argparse would drop a failed write; here it is a write error.
        (file or sys.stdout).write(self.format_help())


class ClosedOutput:
    """Standard output when its descriptor was closed: every write fails as
    a write to a closed descriptor does."""

    def write(self, text):
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))

    def flush(self):
        pass


def open_standard_descriptors():
    """A descriptor 0, 1 or 2 closed at the start is opened on /dev/null, so
    that no file the tool opens takes its place and receives its messages.
    Standard error then goes nowhere; standard input reads as closed; and
    standard output fails every write."""
    closed = [stream is None for stream in (sys.stdin, sys.stdout, sys.stderr)]
    for descriptor, was_closed in enumerate(closed):
        if was_closed:
            assert os.open(os.devnull, os.O_RDWR) == descriptor
    if closed[1]:
        sys.stdout = ClosedOutput()
    if closed[2]:
        sys.stderr = open(2, "w", closefd=False)


def finish_output():
    """Flushes and closes standard output; the reason a write failed, or None."""
    try:
        sys.stdout.flush()
        if not isinstance(sys.stdout, ClosedOutput):
            os.close(sys.stdout.fileno())
    except BrokenPipeError:
        end_by(signal.SIGPIPE)
    except OSError as error:
        return error.strerror or "unknown error"
    return None


def run(name, main):
    """Runs main() and ends the process as a gridmc tool ends."""
    # SIGPIPE stays ignored, as Python sets it: a write to a pipe nobody
    # reads fails with EPIPE, so that a child's end is told by its status.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    # The system's reasons (strerror) in the messages' language too.
    with contextlib.suppress(locale.Error):
        locale.setlocale(locale.LC_MESSAGES, "")
    open_standard_descriptors()
    status = 0
    try:
        main()
    except Failure as failure:
        print(f"{name}: {failure}", file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        print(f"{name}: " + _("interrupted"), file=sys.stderr)
        status = 128 + signal.SIGINT
    except Interrupted as signalled:
        print(f"{name}: " + _("interrupted by {signal}").format(
            signal=signal.Signals(signalled.signum).name), file=sys.stderr)
        status = 128 + signalled.signum
    except SystemExit as end:  # argparse, after --help or wrong arguments
        status = end.code if isinstance(end.code, int) else 1
    except OSError as error:
        if error.filename is None and error.errno == errno.EPIPE:
            end_by(signal.SIGPIPE)  # standard output's reader is gone
        if error.filename is None:  # a write to standard output
            print(f"{name}: " + _("write error: {reason}").format(reason=error.strerror),
                  file=sys.stderr)
        else:
            print(f"{name}: {shown(error.filename)}: {error.strerror}", file=sys.stderr)
        status = 1
    reason = finish_output()
    if reason is not None and status in (0, 2):
        print(f"{name}: " + _("write error: {reason}").format(reason=reason), file=sys.stderr)
        status = 1
    with contextlib.suppress(OSError):  # a failure to tell of a failure
        sys.stderr.flush()
    # Nothing is left to flush or clean up; exit at once, so that Python
    # does not try standard output again.
    os._exit(status)


def kept_rows():
    """The kept table's rows: (rand_max, program, figure, checkpoint,
    expected, sd), as gridmc-accuracy --rand-max prints them."""
    with open(EXPECTATIONS, encoding="ascii") as rows:
        header = next(rows).rstrip("\n").split("\t")
        assert header == ["rand_max", "program", "figure", "checkpoint", "expected", "sd"], header
        for row in rows:
            rand_max, program, figure, checkpoint, expected, sd = row.rstrip("\n").split("\t")
            yield int(rand_max), program, figure, int(checkpoint), float(expected), float(sd)


def expectations(rand_max):
    """{(program, figure): {checkpoint: (expected, sd)}} for the generator
    whose largest value is rand_max."""
    table = {}
    for generator, program, figure, checkpoint, expected, sd in kept_rows():
        if generator == rand_max:
            table.setdefault((program, figure), {})[checkpoint] = (expected, sd)
    return table


def kept_generators():
    return sorted({row[0] for row in kept_rows()})
