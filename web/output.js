// The programs' output, read as the programs write it: the page reads its
// runs with it and checks a saved one.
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

// The step or point counts the programs report at: the 1-2-5 series from
// 100 up to `last`, which must be one of them; the programs' own end at 1000.
function checkpointsUpTo(last) {
  const series = [];
  for (let decade = 100; series.length === 0 || series[series.length - 1] < last; decade *= 10) {
    series.push(decade, 2 * decade, 5 * decade);
  }
  const end = series.indexOf(last);
  return end < 0 ? null : series.slice(0, end + 1);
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

// Where a text first differs from a program's output.
class OutputError extends Error {}

const quoted = (text) => JSON.stringify(text.length > 40 ? text.slice(0, 40) + "..." : text);

function notWrittenSo(field, line, what) {
  if (/^\d*,\d+$/.test(field)) {
    return new OutputError(`line ${line} has a decimal comma (${quoted(field)})`);
  }
  return new OutputError(`line ${line} has ${quoted(field)} where ${what} is written`);
}

// The value of a frequency or share at checkpoint m: k/m as the programs
// write it.
function share(field, m, line) {
  const k = Math.round(Number(field) * m);
  if (!/^[0-9.e+-]+$/.test(field) || !(k >= 0 && k <= m) || printed(k / m) !== field) {
    throw notWrittenSo(field, line, `a share of ${m}`);
  }
  return k / m;
}

// A mean or a standard deviation: a float from 0 to 1, as the programs
// write one.
function number(field, line, what) {
  const value = Number(field);
  if (!/^[0-9.e+-]+$/.test(field) || !(value >= 0 && value <= 1) || printed(value) !== field) {
    throw notWrittenSo(field, line, what);
  }
  return value;
}

function expectLine(lines, line, text) {
  if (lines[line - 1] !== text) {
    throw new OutputError(`line ${line} is ${quoted(lines[line - 1])}, not ${quoted(text)}`);
  }
}

// The fields of a line that is `label`, then `count` fields each followed by
// a tab.
function tabFields(lines, line, label, count) {
  const text = lines[line - 1];
  if (!text.startsWith(label) || !text.endsWith("\t")) {
    throw new OutputError(
        `line ${line} is ${quoted(text)}, not ${quoted(label)} and ${count} ` +
        "tab-separated values");
  }
  const fields = text.slice(label.length, -1).split("\t");
  if (fields.length !== count) {
    throw new OutputError(`line ${line} has ${fields.length} values, not ${count}`);
  }
  return fields;
}

// The checkpoints that a header or a simulation's rows name, which must
// be the series from 100; lines[i] is where counts[i] stands.
function series(counts, lines, texts) {
  counts.forEach((count, i) => {
    if (count !== [100, 200, 500][i % 3] * 10 ** Math.floor(i / 3)) {
      throw new OutputError(
          `line ${lines[i]} is ${quoted(texts[i])}, whose counts are not ` +
          "100, 200, 500, ... up to the last");
    }
  });
  return counts;
}

function readMarkovExp(lines) {
  BANNER.forEach((text, i) => expectLine(lines, i + 1, text));
  expectLine(lines, 3, "");
  expectLine(lines, 4, "");
  const header = /^Experiment: \t((?:n\d+:\t)+)$/.exec(lines[4] || "");
  if (!header) {
    throw new OutputError(
        `line 5 is ${quoted(lines[4] || "")}, not "Experiment: \\t" and the ` +
        "checkpoints");
  }
  const counts = header[1].slice(1, -2).split(":\tn").map(Number);
  const checkpoints = series(counts, counts.map(() => 5), counts.map(() => lines[4]));
  expectLine(lines, 6, "");
  let experiments = 0;
  while (lines[6 + experiments] !== undefined &&
         lines[6 + experiments].startsWith(`\t${experiments + 1}\t`)) {
    experiments++;
  }
  if (experiments < 2 || lines.length !== experiments + 10) {
    throw new OutputError(`it has ${lines.length} lines, not ${Math.max(experiments, 2) + 10}`);
  }
  const estimates = [];
  for (let e = 1; e <= experiments; e++) {
    const fields = tabFields(lines, 6 + e, `\t${e}\t`, checkpoints.length);
    estimates.push(fields.map((field, c) => share(field, checkpoints[c], 6 + e)));
  }
  expectLine(lines, experiments + 7, "");
  expectLine(lines, experiments + 9, "");
  const meanLine = experiments + 8, deviationLine = experiments + 10;
  const mean = tabFields(lines, meanLine, "Mittelwert: \t", checkpoints.length)
                   .map((field) => number(field, meanLine, "a mean"));
  const deviation = tabFields(lines, deviationLine, "Standartabweichung: \t", checkpoints.length)
                        .map((field) => number(field, deviationLine, "a standard deviation"));
  checkpoints.forEach((m, c) => {
    const column = estimates.map((row) => row[c]);
    const average = column.reduce((a, b) => a + b, 0) / experiments;
    const sample =
        Math.sqrt(column.reduce((a, v) => a + (v - average) ** 2, 0) / (experiments - 1));
    // Six printed digits, and the program's float sums: each addition
    // rounds by up to 2^-24 of the sum.
    const slack = 1e-6 + experiments * 2 ** -24 * average;
    if (Math.abs(mean[c] - average) > slack) {
      throw new OutputError(
          `line ${meanLine} has the mean ${mean[c]} for frequencies whose ` +
          `mean is ${printed(average)}`);
    }
    if (Math.abs(deviation[c] - sample) > 1e-5 * sample + 1e-7 + slack) {
      throw new OutputError(
          `line ${deviationLine} has the standard deviation ${deviation[c]} ` +
          `for frequencies whose is ${printed(sample)}`);
    }
  });
  return {program: "markov_exp", checkpoints, estimates, mean, deviation};
}

// The ratios of disc_report or disc_table, given the rows as [line, s, m,
// field] in order.
function readRatios(program, rows, lines) {
  if (rows.length === 0) throw new OutputError(`it has ${lines.length} lines and no ratio`);
  let perSimulation = 0;
  while (perSimulation < rows.length && rows[perSimulation][1] === 1) perSimulation++;
  const first = rows.slice(0, perSimulation);
  const checkpoints = series(
      first.map((row) => row[2]), first.map((row) => row[0]),
      first.map((row) => lines[row[0] - 1]));
  const estimates = [];
  rows.forEach(([line, s, m, field], i) => {
    const simulation = Math.floor(i / checkpoints.length) + 1;
    const checkpoint = checkpoints[i % checkpoints.length];
    if (s !== simulation || m !== checkpoint) {
      throw new OutputError(
          `line ${line} is ${quoted(lines[line - 1])}, not simulation ` +
          `${simulation} at ${checkpoint} points`);
    }
    if (i % checkpoints.length === 0) estimates.push([]);
    estimates[estimates.length - 1].push(share(field, m, line));
  });
  if (rows.length % checkpoints.length !== 0) {
    throw new OutputError(
        `its last simulation has ${rows.length % checkpoints.length} of ` +
        `${checkpoints.length} ratios`);
  }
  return {program, checkpoints, estimates, mean: null, deviation: null};
}

function readDiscTable(lines) {
  if (lines[lines.length - 1] !== "") {
    throw new OutputError(`its last line, ${lines.length}, ends without a newline`);
  }
  const rows = lines.slice(0, -1).map((text, i) => {
    const fields = /^(\d+)\t(\d+)\t(.*)$/.exec(text);
    if (!fields) {
      throw new OutputError(
          `line ${i + 1} is ${quoted(text)}, not a simulation, a count ` +
          "and a ratio");
    }
    return [i + 1, Number(fields[1]), Number(fields[2]), fields[3]];
  });
  return readRatios("disc_table", rows, lines);
}

function readDiscReport(lines) {
  BANNER.forEach((text, i) => expectLine(lines, i + 1, text));
  expectLine(lines, 3, "");
  if (lines[lines.length - 1] !== "") {
    throw new OutputError(`its last line, ${lines.length}, ends without a newline`);
  }
  const rows = [];
  let simulation = 0;
  for (let line = 4; line < lines.length; line++) {
    const text = lines[line - 1];
    const result = /^m = (\d+) {2}Sm = (.*)$/.exec(text);
    if (result && simulation > 0) {
      rows.push([line, simulation, Number(result[1]), result[2]]);
    } else if (text === "" && /^Simulation: \d+$/.test(lines[line] || "")) {
      expectLine(lines, line + 1, `Simulation: ${++simulation}`);
      line++;
    } else {
      throw new OutputError(
          `line ${line} is ${quoted(text)}, not a simulation's header or ` +
          "result");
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
  if (text === "") throw new OutputError("it is empty");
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

module.exports = {
  PROGRAMS,
  BANNER,
  latin1,
  checkpointsUpTo,
  printed,
  OutputError,
  readOutput,
  figuresOf
};
