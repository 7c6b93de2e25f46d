"""The programs' output, read as the programs write it, by the rules that
web/output.js reads it in the page (the same functions in the same order):
gridmc-plot reads a saved run with it, and the tests sum up what the
programs printed.

read(program, data) takes the bytes of an output of markov_exp, disc_report
or disc_table, with any number of experiments or simulations and the
checkpoints 100, 200, 500, ... up to any of them, and gives its figures; for
anything else it raises NotTheOutput, naming where the text first differs
from a program's output. Each field's form is checked before any arithmetic,
so that a hostile text is refused as quickly as a true one is read.
"""

import json
import math
import re
from collections import namedtuple

PROGRAMS = ("markov_exp", "disc_report", "disc_table")
# The two name lines of markov_exp and disc_report, ISO 8859-1.
BANNER = ("Tobias W\xf6hrle\t\t0245817", "Theresa P\xf6llauer\t0246952")


def checkpoint(index):
    """The index-th step or point count of the 1-2-5 series from 100."""
    return (100, 200, 500)[index % 3] * 10 ** (index // 3)


def checkpoints_up_to(last):
    """The series from 100 up to `last`, which must be one of them; None
    otherwise. The programs' own end at 1000."""
    series = []
    while not series or series[-1] < last:
        series.append(checkpoint(len(series)))
    return series if series[-1] == last else None


CHECKPOINTS = tuple(checkpoints_up_to(1000))

# What a program printed: its checkpoints; the estimates, a list for each
# experiment or simulation with one value a checkpoint; and markov_exp's
# means and standard deviations, one a checkpoint (None for the others).
Output = namedtuple("Output", "program checkpoints estimates mean deviation")


def printed(value):
    """A value as the output stream writes a float: C's %.6g."""
    return "%.6g" % value


# Why a text is not a program's output, by reason; the values of a refusal
# fill in its braces. The page's reader says the same in the same words.
MESSAGES = {
    "empty": "it is empty",
    "utf16": "it is UTF-16 text, as Windows PowerShell's > writes: save the output with cmd's > "
             "instead",
    "nul": "it holds a NUL byte, at byte {byte}",
    "utf8_mark": "it begins with a UTF-8 byte order mark, as PowerShell writes: save the output "
                 "with cmd's > instead",
    "mixed_line_ends": "line {line} ends in CR LF, other lines in LF alone",
    "utf8_banner": "its banner is UTF-8 text; the programs write ISO 8859-1",
    "ends": "it ends before line {line}",
    "line": 'line {line} is "{text}", not "{expected}"',
    "no_newline": "its last line, {line}, ends without a newline",
    "line_count": "it has {lines} lines, not {expected}",
    "header": 'line {line} is "{text}", not "Experiment: \\t" and the checkpoints',
    "checkpoints": 'line {line} is "{text}", whose counts are not 100, 200, 500, ... up to the '
                   "last",
    "row": 'line {line} is "{text}", not "{label}" and {count} tab-separated values',
    "value_count": "line {line} has {found} values, not {count}",
    "decimal_comma": 'line {line} has a decimal comma ("{field}")',
    "share": 'line {line} has "{field}" where a share of {m} is written',
    "mean_form": 'line {line} has "{field}" where a mean is written',
    "deviation_form": 'line {line} has "{field}" where a standard deviation is written',
    "mean": "line {line} has the mean {field} for frequencies whose mean is {mean}",
    "deviation": "line {line} has the standard deviation {field} for frequencies whose standard "
                 "deviation is {deviation}",
    "table_row": 'line {line} is "{text}", not a simulation, a count and a ratio',
    "report_line": 'line {line} is "{text}", not a simulation\'s header or result',
    "no_ratio": "it has {lines} lines and no ratio",
    "first_simulation": 'line {line} is "{text}": the first simulation is {simulation}, not 1',
    "order": 'line {line} is "{text}", not simulation {simulation} at {m} points',
    "short_simulation": "its last simulation has {found} of {count} ratios",
}


def shown(value):
    """A value as a message shows it: a number as it is; a text escaped as
    JSON escapes it (C1 controls too), its first 40 characters."""
    if not isinstance(value, str):
        return str(value)
    text = json.dumps(value[:40] + "..." if len(value) > 40 else value, ensure_ascii=False)
    return re.sub("[\x7f-\x9f]", lambda c: f"\\u{ord(c[0]):04x}", text[1:-1])


class NotTheOutput(Exception):
    """The first place where a text differs from a program's output: a
    reason of MESSAGES and the values its message names."""

    def __init__(self, reason, **values):
        super().__init__(MESSAGES[reason].format(**{k: shown(v) for k, v in values.items()}))
        self.reason, self.values = reason, values


# The forms the programs write, checked before a field's value is taken: a
# count as %d writes one, a value from 0 to 1 as %.6g writes one.
COUNT = re.compile(r"0|[1-9][0-9]{0,8}")
VALUE = re.compile(r"[0-9](\.[0-9]{1,9})?(e-[0-9]{2,3})?")
DECIMAL_COMMA = re.compile(r"[0-9]{0,9},[0-9]{1,9}")


def not_written_so(reason, field, line, **values):
    if DECIMAL_COMMA.fullmatch(field):
        return NotTheOutput("decimal_comma", line=line, field=field)
    return NotTheOutput(reason, line=line, field=field, **values)


def share(field, m, line):
    """The value of a frequency or share at checkpoint m, written as the
    programs write k/m."""
    k = round(float(field) * m) if VALUE.fullmatch(field) else -1
    if not 0 <= k <= m or printed(k / m) != field:
        raise not_written_so("share", field, line, m=m)
    return k / m


def number(field, line, reason):
    """A mean or a standard deviation: a float from 0 to 1, as the programs
    write one."""
    value = float(field) if VALUE.fullmatch(field) else -1.0
    if not 0 <= value <= 1 or printed(value) != field:
        raise not_written_so(reason, field, line)
    return value


def line_of(lines, line):
    if line > len(lines):
        raise NotTheOutput("ends", line=line)
    return lines[line - 1]


def expect(lines, line, text):
    if line_of(lines, line) != text:
        raise NotTheOutput("line", line=line, text=lines[line - 1], expected=text)


def tab_fields(lines, line, label, count):
    """The fields of a line that is `label`, then `count` fields each
    followed by a tab."""
    text = line_of(lines, line)
    if not text.startswith(label) or not text.endswith("\t"):
        raise NotTheOutput("row", line=line, text=text, label=label, count=count)
    fields = text[len(label):-1].split("\t")
    if len(fields) != count:
        raise NotTheOutput("value_count", line=line, found=len(fields), count=count)
    return fields


def series(counts, lines, texts):
    """The checkpoints that a header or a simulation's rows name, which must
    be the series from 100; lines[i] is where counts[i] stands."""
    for index, (count, line, text) in enumerate(zip(counts, lines, texts)):
        if count != checkpoint(index):
            raise NotTheOutput("checkpoints", line=line, text=text)
    return list(counts)


def total(values):
    """The values summed in order, as the page's reader sums them."""
    result = 0.0
    for value in values:
        result += value
    return result


def read_markov_exp(lines):
    for line, text in enumerate(BANNER, 1):
        expect(lines, line, text)
    expect(lines, 3, "")
    expect(lines, 4, "")
    header, label = line_of(lines, 5), "Experiment: \t"
    fields = header[len(label):-1].split("\t") if header.startswith(label) else []
    counts = [re.fullmatch(r"n(0|[1-9][0-9]{0,8}):", field) for field in fields]
    if not header.endswith(":\t") or not counts or not all(counts):
        raise NotTheOutput("header", line=5, text=header)
    checkpoints = series([int(c[1]) for c in counts], [5] * len(counts), [header] * len(counts))
    expect(lines, 6, "")
    experiments = 0
    while 6 + experiments < len(lines) and \
            lines[6 + experiments].startswith(f"\t{experiments + 1}\t"):
        experiments += 1
    if experiments < 2 or len(lines) != experiments + 10:
        raise NotTheOutput("line_count", lines=len(lines), expected=max(experiments, 2) + 10)
    estimates = []
    for e in range(1, experiments + 1):
        fields = tab_fields(lines, 6 + e, f"\t{e}\t", len(checkpoints))
        estimates.append([share(field, m, 6 + e) for field, m in zip(fields, checkpoints)])
    expect(lines, experiments + 7, "")
    expect(lines, experiments + 9, "")
    mean_line, deviation_line = experiments + 8, experiments + 10
    means = tab_fields(lines, mean_line, "Mittelwert: \t", len(checkpoints))
    deviations = tab_fields(lines, deviation_line, "Standartabweichung: \t", len(checkpoints))
    mean = [number(field, mean_line, "mean_form") for field in means]
    deviation = [number(field, deviation_line, "deviation_form") for field in deviations]
    for c in range(len(checkpoints)):
        column = [row[c] for row in estimates]
        average = total(column) / experiments
        sample = math.sqrt(total((f - average) * (f - average) for f in column) /
                           (experiments - 1))
        # Six printed digits, and the program's float sums: each addition
        # rounds by up to 2^-24 of the sum.
        slack = 1e-6 + experiments * 2**-24 * average
        if abs(mean[c] - average) > slack:
            raise NotTheOutput("mean", line=mean_line, field=means[c], mean=printed(average))
        if abs(deviation[c] - sample) > 1e-5 * sample + 1e-7 + slack:
            raise NotTheOutput("deviation", line=deviation_line, field=deviations[c],
                               deviation=printed(sample))
    return Output("markov_exp", checkpoints, estimates, mean, deviation)


def read_ratios(program, rows, lines):
    """The ratios of disc_report or disc_table, from their rows: (line,
    simulation, checkpoint, field) in order."""
    if not rows:
        raise NotTheOutput("no_ratio", lines=len(lines))
    if rows[0][1] != 1:
        raise NotTheOutput("first_simulation", line=rows[0][0], text=lines[rows[0][0] - 1],
                           simulation=rows[0][1])
    first = next((rows[:i] for i, row in enumerate(rows) if row[1] != 1), rows)
    checkpoints = series([row[2] for row in first], [row[0] for row in first],
                         [lines[row[0] - 1] for row in first])
    estimates = []
    for index, (line, s, m, field) in enumerate(rows):
        simulation = index // len(checkpoints) + 1
        count = checkpoints[index % len(checkpoints)]
        if (s, m) != (simulation, count):
            raise NotTheOutput("order", line=line, text=lines[line - 1], simulation=simulation,
                               m=count)
        if index % len(checkpoints) == 0:
            estimates.append([])
        estimates[-1].append(share(field, m, line))
    if len(rows) % len(checkpoints):
        raise NotTheOutput("short_simulation", found=len(rows) % len(checkpoints),
                           count=len(checkpoints))
    return Output(program, checkpoints, estimates, None, None)


def read_disc_table(lines):
    if lines[-1] != "":
        raise NotTheOutput("no_newline", line=len(lines))
    rows = []
    for line, text in enumerate(lines[:-1], 1):
        fields = text.split("\t")
        if len(fields) != 3 or not COUNT.fullmatch(fields[0]) or not COUNT.fullmatch(fields[1]):
            raise NotTheOutput("table_row", line=line, text=text)
        rows.append((line, int(fields[0]), int(fields[1]), fields[2]))
    return read_ratios("disc_table", rows, lines)


def read_disc_report(lines):
    for line, text in enumerate(BANNER, 1):
        expect(lines, line, text)
    expect(lines, 3, "")
    if lines[-1] != "":
        raise NotTheOutput("no_newline", line=len(lines))
    rows, simulation, line = [], 0, 4
    while line < len(lines):
        text = lines[line - 1]
        result = re.fullmatch(r"m = (0|[1-9][0-9]{0,8})  Sm = (.*)", text)
        if result and simulation:
            rows.append((line, simulation, int(result[1]), result[2]))
        elif text == "" and lines[line].startswith("Simulation: "):
            simulation += 1
            expect(lines, line + 1, f"Simulation: {simulation}")
            line += 1
        else:
            raise NotTheOutput("report_line", line=line, text=text)
        line += 1
    return read_ratios("disc_report", rows, lines)


READERS = {"markov_exp": read_markov_exp, "disc_report": read_disc_report,
           "disc_table": read_disc_table}


def utf16_without_mark(data):
    """Whether bytes are UTF-16 text without its byte order mark, as Windows
    PowerShell's > writes: a NUL in every other place of their start, where
    ISO 8859-1 text holds none, and none in the places between."""
    head = data[:64]
    even, odd = head[0::2], head[1::2]

    def nuls_in(nuls, others):
        return nuls.count(0) == len(nuls) and 0 not in others

    return len(head) >= 2 and (nuls_in(odd, even) or nuls_in(even, odd))


def lines_of(data):
    """The lines of a saved output, which the programs write in ISO 8859-1
    with LF line ends; a console on Windows may have saved them with CR LF."""
    if not data:
        raise NotTheOutput("empty")
    if data[:2] in (b"\xff\xfe", b"\xfe\xff") or utf16_without_mark(data):
        raise NotTheOutput("utf16")
    if b"\0" in data:
        raise NotTheOutput("nul", byte=data.index(0) + 1)
    if data.startswith(b"\xef\xbb\xbf"):
        raise NotTheOutput("utf8_mark")
    if b"\r\n" in data:
        if data.count(b"\r\n") != data.count(b"\n"):
            raise NotTheOutput("mixed_line_ends", line=data[:data.index(b"\r\n")].count(b"\n") + 1)
        data = data.replace(b"\r\n", b"\n")
    lines = data.decode("latin-1").split("\n")
    if len(lines) > 1 and lines[0].encode("latin-1").decode("utf-8", "replace") == BANNER[0]:
        raise NotTheOutput("utf8_banner")
    return lines


def read(program, data):
    """The Output of `program` that the bytes `data` hold."""
    return READERS[program](lines_of(data))


def figures(output):
    """{(figure, checkpoint): [values]}, the figure "frequency", "mean" and
    "deviation" (markov_exp) or "ratio" (disc_report, disc_table)."""
    found = {}
    estimate = "frequency" if output.program == "markov_exp" else "ratio"
    rows = [(estimate, row) for row in output.estimates]
    if output.mean is not None:
        rows += [("mean", output.mean), ("deviation", output.deviation)]
    for figure, values in rows:
        for m, value in zip(output.checkpoints, values):
            found.setdefault((figure, m), []).append(value)
    return found
