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
import collections
import contextlib
import errno
import gettext
import locale
import os
import re
import signal
import string
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXPECTATIONS = HERE / "expectations.tsv"
GLIBC_RAND_MAX = 2**31 - 1
WINDOWS_RAND_MAX = 32767

# A message's fields in the way % fills them: %s, %(name)r.
PERCENT_FIELD = re.compile(r"%(?:\([^)]*\))?[-#0+]*\d*(?:\.\d+)?[a-zA-Z%]")


def fields(text):
    """The fields a message is filled in at, as a multiset: str.format's
    ({name}, {1}, with conversion and format) and %'s; None for text that
    str.format cannot fill (an unmatched brace)."""
    try:
        braces = [(name, format_spec, conversion) for _, name, format_spec, conversion
                  in string.Formatter().parse(text) if name is not None]
    except ValueError:
        return None
    return collections.Counter(braces + PERCENT_FIELD.findall(text))


class Catalogue(gettext.GNUTranslations):
    """A catalogue whose translation of a message is taken only where it has
    the English message's fields: one that would leave a value out, or ask
    for one the message is not given, is not filled; its English is."""

    def gettext(self, message):
        translated = super().gettext(message)
        return translated if fields(translated) == fields(message) else message

    def ngettext(self, singular, plural, n):
        english = singular if n == 1 else plural
        translated = super().ngettext(singular, plural, n)
        return translated if fields(translated) == fields(english) else english


def load_catalogue():
    """The catalogue of the language the environment names (LANGUAGE,
    LC_ALL, LC_MESSAGES, LANG), installed beside the data folder
    (share/gridmc/../locale); English where there is none, or where it
    cannot be read."""
    try:
        return gettext.translation("gridmc", HERE.parent / "locale", class_=Catalogue,
                                   fallback=True)
    except Exception:  # truncated, not a catalogue, not in its charset: all read errors
        return gettext.NullTranslations()


CATALOGUE = load_catalogue()
# argparse looks its words up through gettext's functions, which would read
# the catalogue again, unchecked: it takes them from this one.
argparse._ = CATALOGUE.gettext
argparse.ngettext = CATALOGUE.ngettext


def _(message, **values):
    """message in the catalogue's language, filled with `values` as
    str.format fills it. An OSError among them is named by the system's
    reason, in the language of the line."""
    translated = CATALOGUE.gettext(message)
    if not values:
        return translated
    return translated.format(**{key: system_reason(value, translated != message)
                                if isinstance(value, OSError) else value
                                for key, value in values.items()})


def system_reason(error, translated):
    """What the system says of `error`: in the locale's language
    (LC_MESSAGES) in a translated line; else in English, the C locale's,
    which the process keeps."""
    if not error.errno:
        return error.strerror or str(error) or "unknown error"
    if not translated:
        return os.strerror(error.errno)
    kept = locale.setlocale(locale.LC_MESSAGES)
    with contextlib.suppress(locale.Error):  # no such locale: English
        locale.setlocale(locale.LC_MESSAGES, "")
    try:
        return os.strerror(error.errno)
    finally:
        locale.setlocale(locale.LC_MESSAGES, kept)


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
    """Flushes and closes standard output; the error of a failed write, or None."""
    try:
        sys.stdout.flush()
        if not isinstance(sys.stdout, ClosedOutput):
            os.close(sys.stdout.fileno())
    except BrokenPipeError:
        end_by(signal.SIGPIPE)
    except OSError as error:
        return error
    return None


def run(name, main):
    """Runs main() and ends the process as a gridmc tool ends."""
    # SIGPIPE stays ignored, as Python sets it: a write to a pipe nobody
    # reads fails with EPIPE, so that a child's end is told by its status.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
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
        print(f"{name}: " + _("interrupted by {signal}",
                              signal=signal.Signals(signalled.signum).name), file=sys.stderr)
        status = 128 + signalled.signum
    except SystemExit as end:  # argparse, after --help or wrong arguments
        status = end.code if isinstance(end.code, int) else 1
    except OSError as error:
        if error.filename is None and error.errno == errno.EPIPE:
            end_by(signal.SIGPIPE)  # standard output's reader is gone
        if error.filename is None:  # a write to standard output
            print(f"{name}: " + _("write error: {reason}", reason=error), file=sys.stderr)
        else:
            print(f"{name}: {shown(error.filename)}: {error.strerror}", file=sys.stderr)
        status = 1
    error = finish_output()
    if error is not None and status in (0, 2):
        print(f"{name}: " + _("write error: {reason}", reason=error), file=sys.stderr)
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
