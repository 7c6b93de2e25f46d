"""The programs' output, read as the programs write it, by the rules that
web/output.js reads it in the page: gridmc-plot reads a saved run with it,
and the tests sum up what the programs printed.

read(program, data) takes the bytes of an output of markov_exp, disc_report
or disc_table, with any number of experiments or simulations and the
checkpoints 100, 200, 500, ... up to any of them, and gives its figures; for
anything else it raises NotTheOutput, naming where the text first differs
from a program's output.
"""

from collections import namedtuple
from fractions import Fraction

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


class NotTheOutput(Exception):
    """The first place where a text differs from a program's output."""


def printed(value):
    """A value as the output stream writes a float: C's %.6g."""
    return "%.6g" % value


def quoted(text):
    text = "".join(c if c.isprintable() or c == " " else repr(c)[1:-1] for c in text)
    return '"' + (text[:40] + "..." if len(text) > 40 else text) + '"'


def not_written_so(field, line, what):
    if "," in field and field.replace(",", "", 1).isdigit():
        return NotTheOutput(f"line {line} has a decimal comma ({quoted(field)})")
    return NotTheOutput(f"line {line} has {quoted(field)} where {what} is written")


def share(field, m, line):
    """The value of a frequency or share at checkpoint m, written as the
    programs write k/m (at most six digits, no trailing zeros)."""
    try:
        k = Fraction(field) * m
    except ValueError:
        k = None
    if k is None or k.denominator != 1 or not 0 <= k <= m or printed(k / m) != field:
        raise not_written_so(field, line, f"a share of {m}")
    return float(k / m)


def number(field, line, what):
    """A mean or a standard deviation: a float from 0 to 1, as the programs
    write one."""
    try:
        value = float(field)
    except ValueError:
        value = None
    if value is None or not 0 <= value <= 1 or printed(value) != field:
        raise not_written_so(field, line, what)
    return value


def expect(lines, line, text):
    if lines[line - 1] != text:
        raise NotTheOutput(f"line {line} is {quoted(lines[line - 1])}, not {quoted(text)}")


def tab_fields(lines, line, label, count):
    """The fields of a line that is `label`, then `count` fields each
    followed by a tab."""
    text = lines[line - 1]
    if not text.startswith(label) or not text.endswith("\t"):
        raise NotTheOutput(f"line {line} is {quoted(text)}, not {quoted(label)} and {count} "
                           "tab-separated values")
    fields = text[len(label):-1].split("\t")
    if len(fields) != count:
        raise NotTheOutput(f"line {line} has {len(fields)} values, not {count}")
    return fields


def series(counts, lines, texts):
    """The checkpoints that a header or a simulation's rows name, which must
    be the series from 100; lines[i] is where counts[i] stands."""
    for index, (count, line, text) in enumerate(zip(counts, lines, texts)):
        if count != checkpoint(index):
            raise NotTheOutput(f"line {line} is {quoted(text)}, whose counts are not 100, 200, "
                               "500, ... up to the last")
    return list(counts)


def read_markov_exp(lines):
    for line, text in enumerate(BANNER, 1):
        expect(lines, line, text)
    expect(lines, 3, "")
    expect(lines, 4, "")
    header = lines[4] if len(lines) > 4 else ""
    counts = header[len("Experiment: \t"):-2].split(":\t") if header.endswith(":\t") else []
    if not header.startswith("Experiment: \t") or not counts or \
            not all(c.startswith("n") and c[1:].isdigit() for c in counts):
        raise NotTheOutput(f'line 5 is {quoted(header)}, not "Experiment: \\t" and the '
                           "checkpoints")
    checkpoints = series([int(c[1:]) for c in counts], [5] * len(counts), [header] * len(counts))
    expect(lines, 6, "")
    experiments = 0
    while 6 + experiments < len(lines) and \
            lines[6 + experiments].startswith(f"\t{experiments + 1}\t"):
        experiments += 1
    if experiments < 2 or len(lines) != experiments + 10:
        raise NotTheOutput(f"it has {len(lines)} lines, not {max(experiments, 2) + 10}")
    estimates = []
    for e in range(1, experiments + 1):
        fields = tab_fields(lines, 6 + e, f"\t{e}\t", len(checkpoints))
        estimates.append([share(field, m, 6 + e) for field, m in zip(fields, checkpoints)])
    expect(lines, experiments + 7, "")
    expect(lines, experiments + 9, "")
    mean_line, deviation_line = experiments + 8, experiments + 10
    mean = [number(field, mean_line, "a mean")
            for field in tab_fields(lines, mean_line, "Mittelwert: \t", len(checkpoints))]
    deviation = [number(field, deviation_line, "a standard deviation") for field in
                 tab_fields(lines, deviation_line, "Standartabweichung: \t", len(checkpoints))]
    for c in range(len(checkpoints)):
        column = [row[c] for row in estimates]
        average = sum(column) / experiments
        sample = (sum((f - average) ** 2 for f in column) / (experiments - 1)) ** 0.5
        # Six printed digits, and the program's float sums: each addition
        # rounds by up to 2^-24 of the sum.
        slack = 1e-6 + experiments * 2**-24 * average
        if abs(mean[c] - average) > slack:
            raise NotTheOutput(f"line {mean_line} has the mean {mean[c]:g} for frequencies whose "
                               f"mean is {printed(average)}")
        if abs(deviation[c] - sample) > 1e-5 * sample + 1e-7 + slack:
            raise NotTheOutput(f"line {deviation_line} has the standard deviation "
                               f"{deviation[c]:g} for frequencies whose is {printed(sample)}")
    return Output("markov_exp", checkpoints, estimates, mean, deviation)


def read_ratios(program, rows, lines):
    """The ratios of disc_report or disc_table, from their rows: (line,
    simulation, checkpoint, field) in order."""
    if not rows:
        raise NotTheOutput(f"it has {len(lines)} lines and no ratio")
    first = next((rows[:i] for i, row in enumerate(rows) if row[1] != 1), rows)
    checkpoints = series([row[2] for row in first], [row[0] for row in first],
                         [lines[row[0] - 1] for row in first])
    estimates = []
    for index, (line, s, m, field) in enumerate(rows):
        simulation = index // len(checkpoints) + 1
        count = checkpoints[index % len(checkpoints)]
        if (s, m) != (simulation, count):
            raise NotTheOutput(f"line {line} is {quoted(lines[line - 1])}, not simulation "
                               f"{simulation} at {count} points")
        if index % len(checkpoints) == 0:
            estimates.append([])
        estimates[-1].append(share(field, m, line))
    if len(rows) % len(checkpoints):
        raise NotTheOutput(f"its last simulation has {len(rows) % len(checkpoints)} of "
                           f"{len(checkpoints)} ratios")
    return Output(program, checkpoints, estimates, None, None)


def read_disc_table(lines):
    if lines[-1] != "":
        raise NotTheOutput(f"its last line, {len(lines)}, ends without a newline")
    rows = []
    for line, text in enumerate(lines[:-1], 1):
        fields = text.split("\t")
        if len(fields) != 3 or not fields[0].isdigit() or not fields[1].isdigit():
            raise NotTheOutput(f"line {line} is {quoted(text)}, not a simulation, a count and a "
                               "ratio")
        rows.append((line, int(fields[0]), int(fields[1]), fields[2]))
    return read_ratios("disc_table", rows, lines)


def read_disc_report(lines):
    for line, text in enumerate(BANNER, 1):
        expect(lines, line, text)
    expect(lines, 3, "")
    if lines[-1] != "":
        raise NotTheOutput(f"its last line, {len(lines)}, ends without a newline")
    rows, simulation, line = [], 0, 4
    while line < len(lines):
        text = lines[line - 1]
        if text.startswith("m = ") and "  Sm = " in text and simulation:
            count, field = text[len("m = "):].split("  Sm = ", 1)
            if not count.isdigit():
                raise NotTheOutput(f"line {line} is {quoted(text)}, not a simulation's result")
            rows.append((line, simulation, int(count), field))
        elif text == "" and lines[line].startswith("Simulation: "):
            simulation += 1
            expect(lines, line + 1, f"Simulation: {simulation}")
            line += 1
        else:
            raise NotTheOutput(f"line {line} is {quoted(text)}, not a simulation's header or "
                               "result")
        line += 1
    return read_ratios("disc_report", rows, lines)


READERS = {"markov_exp": read_markov_exp, "disc_report": read_disc_report,
           "disc_table": read_disc_table}


def lines_of(data):
    """The lines of a saved output, which the programs write in ISO 8859-1
    with LF line ends; a console on Windows may have saved them with CR LF."""
    if not data:
        raise NotTheOutput("it is empty")
    head = data[:64]
    if head[:2] in (b"\xff\xfe", b"\xfe\xff") or (
            len(head) >= 2 and (head[1::2].count(0) == len(head) // 2 or
                                head[0::2].count(0) == (len(head) + 1) // 2)):
        raise NotTheOutput("it is UTF-16 text, as Windows PowerShell's > writes: "
                           "save the output with cmd's > instead")
    if b"\0" in data:
        raise NotTheOutput(f"it holds a NUL byte, at byte {data.index(0) + 1}")
    if data.startswith(b"\xef\xbb\xbf"):
        raise NotTheOutput("it begins with a UTF-8 byte order mark, as PowerShell writes: "
                           "save the output with cmd's > instead")
    if b"\r\n" in data:
        if data.count(b"\r\n") != data.count(b"\n"):
            line = data[:data.index(b"\r\n")].count(b"\n") + 1
            raise NotTheOutput(f"line {line} ends in CR LF, other lines in LF alone")
        data = data.replace(b"\r\n", b"\n")
    lines = data.decode("latin-1").split("\n")
    if len(lines) > 1 and lines[0].encode("latin-1").decode("utf-8", "replace") == BANNER[0]:
        raise NotTheOutput("its banner is UTF-8 text; the programs write ISO 8859-1")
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
