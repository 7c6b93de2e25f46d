// The programs' output, read as the programs write it, by the rules that
// tools/gridmc_output.py reads it (the same functions in the same order): the
// page reads its runs with it and checks a saved one. Each field's form is
// checked before any arithmetic, so that a hostile text is refused as
// quickly as a true one is read.
"use strict";

const PROGRAMS = ["markov_exp", "disc_report", "disc_table"];
// The two name lines of markov_exp and disc_report, ISO 8859-1 read as one
// character a byte.
const BANNER = ["Tobias W\xF6hrle\t\t0245817", "Theresa P\xF6llauer\t0246952"];

// The programs' bytes as text: ISO 8859-1, each byte one character.
function latin1(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

// The index-th step or point count of the 1-2-5 series from 100.
function checkpoint(index) {
  return [100, 200, 500][index % 3] * 10 ** Math.floor(index / 3);
}

// The series from 100 up to `last`, which must be one of them; null
// otherwise. The programs' own end at 1000.
function checkpointsUpTo(last) {
  const series = [];
  while (series.length === 0 || series[series.length - 1] < last) {
    series.push(checkpoint(series.length));
  }
  return series[series.length - 1] === last ? series : null;
}

// A value as the output stream writes a float: C's "%.6g" of its double,
// rounded from the exact binary value, ties to even.
function printed(value) {
  if (value === 0) return "0";
  const sign = value < 0 ? "-" : "";
  // The exact decimal digits: every double from 2^-40 to 2^60 has at most
  // 100 of them after the point.
  const [whole, fraction] = Math.abs(value).toFixed(100).split(".");
  const digits = (whole + fraction).replace(/^0+/, "");
  let exponent = whole.replace(/^0+/, "").length - 1;
  if (whole === "0") exponent = -(fraction.length - fraction.replace(/^0+/, "").length) - 1;
  const rest = digits.slice(6);
  let kept = Array.from(digits.slice(0, 6).padEnd(6, "0"), Number);
  const beyondHalf = rest[0] > "5" || (rest[0] === "5" && /[1-9]/.test(rest.slice(1)));
  const half = rest[0] === "5" && !beyondHalf;
  if (beyondHalf || (half && kept[5] % 2 === 1)) {
    for (let i = 5; i >= 0; i--) {
      if (++kept[i] < 10) break;
      kept[i] = 0;
      if (i === 0) {
        kept = [1, 0, 0, 0, 0, 0];
        exponent++;
      }
    }
  }
  const trimmed = (text) => text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
  const significand = kept.join("");
  if (exponent < -4 || exponent >= 6) {
    const e = Math.abs(exponent);
    return sign + trimmed(significand[0] + "." + significand.slice(1)) + "e" +
        (exponent < 0 ? "-" : "+") + (e < 10 ? "0" : "") + e;
  }
  if (exponent < 0)
    return sign +
        trimmed(
               "0." +
               "0".repeat(-exponent - 1) + significand);
  return sign + trimmed(significand.slice(0, exponent + 1) + "." + significand.slice(exponent + 1));
}

// Why a text is not a program's output, by reason; the values of a refusal
// fill in its braces. The tools' reader says the same in the same words.
const MESSAGES = {
  empty: "it is empty",
  utf16: "it is UTF-16 text, as Windows PowerShell's > writes: save the output with cmd's > " +
      "instead",
  nul: "it holds a NUL byte, at byte {byte}",
  beyond_latin1: "it holds characters no program writes",
  ends: "it ends before line {line}",
  line: "line {line} is \"{text}\", not \"{expected}\"",
  no_newline: "its last line, {line}, ends without a newline",
  line_count: "it has {lines} lines, not {expected}",
  header: "line {line} is \"{text}\", not \"Experiment: \\t\" and the checkpoints",
  checkpoints: "line {line} is \"{text}\", whose counts are not 100, 200, 500, ... up to the last",
  row: "line {line} is \"{text}\", not \"{label}\" and {count} tab-separated values",
  value_count: "line {line} has {found} values, not {count}",
  decimal_comma: "line {line} has a decimal comma (\"{field}\")",
  share: "line {line} has \"{field}\" where a share of {m} is written",
  mean_form: "line {line} has \"{field}\" where a mean is written",
  deviation_form: "line {line} has \"{field}\" where a standard deviation is written",
  mean: "line {line} has the mean {field} for frequencies whose mean is {mean}",
  deviation: "line {line} has the standard deviation {field} for frequencies whose standard " +
      "deviation is {deviation}",
  table_row: "line {line} is \"{text}\", not a simulation, a count and a ratio",
  report_line: "line {line} is \"{text}\", not a simulation's header or result",
  no_ratio: "it has {lines} lines and no ratio",
  first_simulation: "line {line} is \"{text}\": the first simulation is {simulation}, not 1",
  order: "line {line} is \"{text}\", not simulation {simulation} at {m} points",
  short_simulation: "its last simulation has {found} of {count} ratios"
};

// A value as a message shows it: a number as it is; a text escaped as JSON
// escapes it (C1 controls too), its first 40 characters.
function shown(value) {
  if (typeof value !== "string") return String(value);
  const text = JSON.stringify(value.length > 40 ? value.slice(0, 40) + "..." : value);
  return text.slice(1, -1).replace(
      /[\x7f-\x9f]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
}

// The first place where a text differs from a program's output: a reason
// of MESSAGES and the values its message names.
class OutputError extends Error {
  constructor(reason, values = {}) {
    super(MESSAGES[reason].replace(/\{(\w+)\}/g, (_, name) => shown(values[name])));
    // The values as the message shows them, for the message in another
    // language.
    this.shown =
        Object.fromEntries(Object.entries(values).map(([name, value]) => [name, shown(value)]));
    this.reason = reason;
    this.values = values;
  }
}

// The forms the programs write, checked before a field's value is taken: a
// count as %d writes one, a value from 0 to 1 as %.6g writes one.
const COUNT = /^(?:0|[1-9][0-9]{0,8})$/;
const VALUE = /^[0-9](?:\.[0-9]{1,9})?(?:e-[0-9]{2,3})?$/;
const DECIMAL_COMMA = /^[0-9]{0,9},[0-9]{1,9}$/;

function notWrittenSo(reason, field, line, values = {}) {
  if (DECIMAL_COMMA.test(field)) return new OutputError("decimal_comma", {line, field});
  return new OutputError(reason, {line, field, ...values});
}

// The value of a frequency or share at checkpoint m, written as the
// programs write k/m.
function share(field, m, line) {
  const k = VALUE.test(field) ? Math.round(Number(field) * m) : -1;
  if (!(k >= 0 && k <= m) || printed(k / m) !== field) {
    throw notWrittenSo("share", field, line, {m});
  }
  return k / m;
}

// A mean or a standard deviation: a float from 0 to 1, as the programs
// write one.
function number(field, line, reason) {
  const value = VALUE.test(field) ? Number(field) : -1;
  if (!(value >= 0 && value <= 1) || printed(value) !== field) {
    throw notWrittenSo(reason, field, line);
  }
  return value;
}

function lineOf(lines, line) {
  if (line > lines.length) throw new OutputError("ends", {line});
  return lines[line - 1];
}

function expectLine(lines, line, text) {
  if (lineOf(lines, line) !== text) {
    throw new OutputError("line", {line, text: lines[line - 1], expected: text});
  }
}

// The fields of a line that is `label`, then `count` fields each followed by
// a tab.
function tabFields(lines, line, label, count) {
  const text = lineOf(lines, line);
  if (!text.startsWith(label) || !text.endsWith("\t")) {
    throw new OutputError("row", {line, text, label, count});
  }
  const fields = text.slice(label.length, -1).split("\t");
  if (fields.length !== count) {
    throw new OutputError("value_count", {line, found: fields.length, count});
  }
  return fields;
}

// The checkpoints that a header or a simulation's rows name, which must
// be the series from 100; lines[i] is where counts[i] stands.
function series(counts, lines, texts) {
  counts.forEach((count, index) => {
    if (count !== checkpoint(index)) {
      throw new OutputError("checkpoints", {line: lines[index], text: texts[index]});
    }
  });
  return counts;
}

// The values summed in order, as the tools' reader sums them.
function total(values) {
  let result = 0;
  for (const value of values) result += value;
  return result;
}

function readMarkovExp(lines) {
  BANNER.forEach((text, i) => expectLine(lines, i + 1, text));
  expectLine(lines, 3, "");
  expectLine(lines, 4, "");
  const header = lineOf(lines, 5), label = "Experiment: \t";
  const fields = header.startsWith(label) ? header.slice(label.length, -1).split("\t") : [];
  const counts = fields.map((field) => /^n(0|[1-9][0-9]{0,8}):$/.exec(field));
  if (!header.endsWith(":\t") || counts.length === 0 || !counts.every(Boolean)) {
    throw new OutputError("header", {line: 5, text: header});
  }
  const checkpoints =
      series(counts.map((c) => Number(c[1])), counts.map(() => 5), counts.map(() => header));
  expectLine(lines, 6, "");
  let experiments = 0;
  while (6 + experiments < lines.length &&
         lines[6 + experiments].startsWith(`\t${experiments + 1}\t`)) {
    experiments++;
  }
  if (experiments < 2 || lines.length !== experiments + 10) {
    throw new OutputError(
        "line_count", {lines: lines.length, expected: Math.max(experiments, 2) + 10});
  }
  const estimates = [];
  for (let e = 1; e <= experiments; e++) {
    const fields = tabFields(lines, 6 + e, `\t${e}\t`, checkpoints.length);
    estimates.push(fields.map((field, c) => share(field, checkpoints[c], 6 + e)));
  }
  expectLine(lines, experiments + 7, "");
  expectLine(lines, experiments + 9, "");
  const meanLine = experiments + 8, deviationLine = experiments + 10;
  const means = tabFields(lines, meanLine, "Mittelwert: \t", checkpoints.length);
  const deviations = tabFields(lines, deviationLine, "Standartabweichung: \t", checkpoints.length);
  const mean = means.map((field) => number(field, meanLine, "mean_form"));
  const deviation = deviations.map((field) => number(field, deviationLine, "deviation_form"));
  checkpoints.forEach((m, c) => {
    const column = estimates.map((row) => row[c]);
    const average = total(column) / experiments;
    const sample =
        Math.sqrt(total(column.map((f) => (f - average) * (f - average))) / (experiments - 1));
    // Six printed digits, and the program's float sums: each addition
    // rounds by up to 2^-24 of the sum.
    const slack = 1e-6 + experiments * 2 ** -24 * average;
    if (Math.abs(mean[c] - average) > slack) {
      throw new OutputError("mean", {line: meanLine, field: means[c], mean: printed(average)});
    }
    if (Math.abs(deviation[c] - sample) > 1e-5 * sample + 1e-7 + slack) {
      throw new OutputError(
          "deviation", {line: deviationLine, field: deviations[c], deviation: printed(sample)});
    }
  });
  return {program: "markov_exp", checkpoints, estimates, mean, deviation};
}

// The ratios of disc_report or disc_table, from their rows: [line,
// simulation, checkpoint, field] in order.
function readRatios(program, rows, lines) {
  if (rows.length === 0) throw new OutputError("no_ratio", {lines: lines.length});
  if (rows[0][1] !== 1) {
    throw new OutputError(
        "first_simulation",
        {line: rows[0][0], text: lines[rows[0][0] - 1], simulation: rows[0][1]});
  }
  const end = rows.findIndex((row) => row[1] !== 1);
  const first = end < 0 ? rows : rows.slice(0, end);
  const checkpoints = series(
      first.map((row) => row[2]), first.map((row) => row[0]),
      first.map((row) => lines[row[0] - 1]));
  const estimates = [];
  rows.forEach(([line, s, m, field], index) => {
    const simulation = Math.floor(index / checkpoints.length) + 1;
    const count = checkpoints[index % checkpoints.length];
    if (s !== simulation || m !== count) {
      throw new OutputError("order", {line, text: lines[line - 1], simulation, m: count});
    }
    if (index % checkpoints.length === 0) estimates.push([]);
    estimates[estimates.length - 1].push(share(field, m, line));
  });
  if (rows.length % checkpoints.length !== 0) {
    throw new OutputError(
        "short_simulation", {found: rows.length % checkpoints.length, count: checkpoints.length});
  }
  return {program, checkpoints, estimates, mean: null, deviation: null};
}

function readDiscTable(lines) {
  if (lines[lines.length - 1] !== "") {
    throw new OutputError("no_newline", {line: lines.length});
  }
  const rows = lines.slice(0, -1).map((text, i) => {
    const fields = text.split("\t");
    if (fields.length !== 3 || !COUNT.test(fields[0]) || !COUNT.test(fields[1])) {
      throw new OutputError("table_row", {line: i + 1, text});
    }
    return [i + 1, Number(fields[0]), Number(fields[1]), fields[2]];
  });
  return readRatios("disc_table", rows, lines);
}

function readDiscReport(lines) {
  BANNER.forEach((text, i) => expectLine(lines, i + 1, text));
  expectLine(lines, 3, "");
  if (lines[lines.length - 1] !== "") {
    throw new OutputError("no_newline", {line: lines.length});
  }
  const rows = [];
  let simulation = 0;
  for (let line = 4; line < lines.length; line++) {
    const text = lines[line - 1];
    const result = /^m = (0|[1-9][0-9]{0,8}) {2}Sm = ([^]*)$/.exec(text);
    if (result && simulation > 0) {
      rows.push([line, simulation, Number(result[1]), result[2]]);
    } else if (text === "" && lines[line].startsWith("Simulation: ")) {
      simulation++;
      expectLine(lines, line + 1, `Simulation: ${simulation}`);
      line++;
    } else {
      throw new OutputError("report_line", {line, text});
    }
  }
  return readRatios("disc_report", rows, lines);
}

const READERS = {
  markov_exp: readMarkovExp,
  disc_report: readDiscReport,
  disc_table: readDiscTable
};

// What a program printed, as numbers: its checkpoints, the estimates of
// each experiment or simulation at each checkpoint, and markov_exp's means
// and standard deviations (null for the others). `text` holds the output's
// bytes as characters, lines ended by "\n". Throws an OutputError naming
// where the text first differs from a program's output.
function readOutput(program, text) {
  if (text === "") throw new OutputError("empty");
  return READERS[program](text.split("\n"));
}

// The figures a repetition sums up: {figure: {m: [values]}}, the figure
// "frequency", "mean" and "deviation" (markov_exp) or "ratio".
function figuresOf(output) {
  const figures = {};
  const add = (figure, c, value) => {
    const m = output.checkpoints[c];
    figures[figure] = figures[figure] || {};
    (figures[figure][m] = figures[figure][m] || []).push(value);
  };
  const estimate = output.program === "markov_exp" ? "frequency" : "ratio";
  for (const row of output.estimates) row.forEach((value, c) => add(estimate, c, value));
  if (output.mean) {
    output.mean.forEach((value, c) => add("mean", c, value));
    output.deviation.forEach((value, c) => add("deviation", c, value));
  }
  return figures;
}

// The fields a program printed for its first `rows` experiments' or
// simulations' estimates, the first `columns` of each, as printed, in order:
// a quick look at an output a program wrote, which a search compares
// before it compares the whole.
function printedFields(program, text, rows, columns) {
  const lines = text.split("\n");
  const fields = [];
  if (program === "markov_exp") {
    for (const line of lines.slice(6, 6 + rows))
      fields.push(...line.split("\t").slice(2, -1).slice(0, columns));
  } else {
    let simulation = 0, column = 0;
    for (const line of lines) {
      const report = /^Simulation: (\d+)$/.exec(line);
      const row = program === "disc_table" ? line.split("\t") : /^m = \d+ {2}Sm = (.*)$/.exec(line);
      if (report) {
        simulation = Number(report[1]);
        column = 0;
        continue;
      }
      if (!row || row.length < 2) continue;
      if (program === "disc_table" && Number(row[0]) !== simulation) {
        simulation = Number(row[0]);
        column = 0;
      }
      if (simulation > rows) break;
      if (column++ < columns) fields.push(program === "disc_table" ? row[2] : row[1]);
    }
  }
  return fields;
}

module.exports = {
  PROGRAMS,
  BANNER,
  latin1,
  checkpointsUpTo,
  printed,
  MESSAGES,
  OutputError,
  readOutput,
  figuresOf,
  printedFields
};
