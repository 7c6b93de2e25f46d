// A repetition: what a program printed over many clock seconds, gathered
// in chunks of consecutive seconds as the page's workers finish them, in
// whatever order, and set in order of seconds against what is expected, as
// the summary table, the two CSV files and the histograms show it.
"use strict";

const statistics = require("./statistics.js");
const {printed} = require("./output.js");

const FIGURES = ["frequency", "ratio", "mean", "deviation"];

// A chunk: the figures of `count` runs at the seconds first, first + 1,
// ...: {first, count, figures: {figure: {m: values in run order}}}, the
// values in a Float64Array, which a worker hands over whole and which
// holds 100,000 runs' in little memory.
function chunkOf(first, figuresOfRuns) {
  const lists = {};
  for (const runFigures of figuresOfRuns) {
    for (const [figure, byCheckpoint] of Object.entries(runFigures)) {
      lists[figure] = lists[figure] || {};
      for (const [m, values] of Object.entries(byCheckpoint)) {
        (lists[figure][m] = lists[figure][m] || []).push(...values);
      }
    }
  }
  const figures = {};
  for (const [figure, byCheckpoint] of Object.entries(lists)) {
    figures[figure] = {};
    for (const [m, values] of Object.entries(byCheckpoint))
      figures[figure][m] = Float64Array.from(values);
  }
  return {first, count: figuresOfRuns.length, figures};
}

const inOrder = (chunks) => [...chunks].sort((a, b) => a.first - b.first);

// Every chunk's figures, joined in order of seconds: {figure: {m: values}}.
function gather(chunks) {
  const ordered = inOrder(chunks);
  const gathered = {};
  for (const chunk of ordered) {
    for (const [figure, byCheckpoint] of Object.entries(chunk.figures)) {
      gathered[figure] = gathered[figure] || {};
      for (const [m, values] of Object.entries(byCheckpoint)) {
        gathered[figure][m] = (gathered[figure][m] || 0) + values.length;
      }
    }
  }
  for (const byCheckpoint of Object.values(gathered)) {
    for (const [m, length] of Object.entries(byCheckpoint))
      byCheckpoint[m] = new Float64Array(length);
  }
  const filled = {};
  for (const chunk of ordered) {
    for (const [figure, byCheckpoint] of Object.entries(chunk.figures)) {
      for (const [m, values] of Object.entries(byCheckpoint)) {
        const key = `${figure} ${m}`;
        gathered[figure][m].set(values, filled[key] || 0);
        filled[key] = (filled[key] || 0) + values.length;
      }
    }
  }
  return gathered;
}

// The gathered figures with the mean of each run's estimates at each
// checkpoint where the program prints none (the disc programs: the mean of
// their `runs` simulations' shares, as a class's run is marked by it).
function withMeans(gathered, runs) {
  if (gathered.mean || !gathered.ratio) return gathered;
  const mean = {};
  for (const [m, values] of Object.entries(gathered.ratio)) {
    const means = new Float64Array(values.length / runs);
    for (let r = 0; r < means.length; r++) {
      let sum = 0;
      for (let i = r * runs; i < (r + 1) * runs; i++) sum += values[i];
      means[r] = sum / runs;
    }
    mean[m] = means;
  }
  return {...gathered, mean};
}

// A row for each figure and checkpoint, in the order of FIGURES and of the
// checkpoints: how many values, their mean and standard deviation, and the
// expected value and standard deviation (expectations[figure][m] =
// [expected, sd]).
function summaryRows(gathered, expectations) {
  const rows = [];
  for (const figure of FIGURES.filter((name) => name in gathered)) {
    const checkpoints = Object.keys(gathered[figure]).map(Number).sort((a, b) => a - b);
    for (const m of checkpoints) {
      const {n, mean, sd} = statistics.summary(gathered[figure][m]);
      const [expected, expectedSd] = expectations[figure][m];
      rows.push({figure, m, n, mean, sd, expected, expectedSd});
    }
  }
  return rows;
}

// A number in a CSV file, in its language's form: German with a decimal
// comma. `digits` significant digits, trailing zeros dropped.
function csvNumber(value, format, digits = 10) {
  if (Number.isNaN(value)) return "";
  const text = Number.isInteger(value) ? String(value) : String(Number(value.toPrecision(digits)));
  return format === "de" ? text.replace(".", ",") : text;
}

const separatorOf = (format) => (format === "de" ? ";" : ",");

// What a CSV file starts with: in the German form the byte order mark, by
// which a German spreadsheet reads UTF-8; nothing in the plain one.
const csvStart = (format) => (format === "de" ? "\ufeff" : "");

// A text field of a CSV line: quoted where it holds the separator, a
// quote or a line break, its quotes doubled.
function csvText(text, separator) {
  text = String(text);
  return text.includes(separator) || /["\r\n]/.test(text) ? `"${text.replace(/"/g, "\"\"")}"` :
                                                            text;
}

// The summary rows as CSV: a header (`columns`, in the file's language)
// and a line a row, each figure by its name in that language.
function summaryCsv(program, rows, columns, format, figureName = (figure) => figure) {
  const separator = separatorOf(format);
  const lines = rows.map(
      (r) => [program, csvText(figureName(r.figure), separator), r.m, r.n,
              csvNumber(r.expected, format), csvNumber(r.mean, format),
              csvNumber(r.expectedSd, format), csvNumber(r.sd, format)]
                 .join(separator));
  const header = columns.map((column) => csvText(column, separator)).join(separator);
  return [header, ...lines].join("\r\n") + "\r\n";
}

// The seconds a repetition's chunks ran, in order: [{first, count}].
const spansOf = (chunks) => inOrder(chunks).map(({first, count}) => ({first, count}));

// Every estimate of every run, a line a run in order of seconds: the
// second, then each value as the program printed it, from the gathered
// figures and the spans of seconds they came from, under a header that
// names the first column `second` and each other by label(figure, m,
// index). In pieces, a line of headers and then one a span, so that a page
// can save a large repetition without holding it as one string or waiting
// for all of it at once.
function* estimatesCsvParts(gathered, spans, {second, label}, format) {
  const separator = separatorOf(format);
  const runs = spans.reduce((sum, span) => sum + span.count, 0);
  if (runs === 0) return;
  const columns = [];
  for (const [figure, byCheckpoint] of Object.entries(gathered)) {
    for (const [m, values] of Object.entries(byCheckpoint)) {
      const perRun = values.length / runs;
      for (let i = 0; i < perRun; i++)
        columns.push({values, i, perRun, label: label(figure, m, i)});
    }
  }
  yield [second, ...columns.map((c) => c.label)]
          .map((text) => csvText(text, separator))
          .join(separator) +
      "\r\n";
  // A checkpoint's estimates take few values (k/m): each is written once.
  const texts = new Map();
  const written = (value) => {
    let text = texts.get(value);
    if (text === undefined) {
      text = printed(value);
      if (format === "de") text = text.replace(".", ",");
      texts.set(value, text);
    }
    return text;
  };
  let r = 0;
  for (const {first, count} of spans) {
    const lines = [];
    for (let s = first; s < first + count; s++, r++) {
      const fields = [s];
      for (const c of columns) fields.push(written(c.values[r * c.perRun + c.i]));
      lines.push(fields.join(separator) + "\r\n");
    }
    yield lines.join("");
  }
}

const estimatesCsv =
    (gathered, spans, header,
     format) => [...estimatesCsvParts(gathered, spans, header, format)].join("");

// The values a run of a setup ({runs, checkpoints}) adds to a repetition:
// each experiment's or simulation's estimate at each checkpoint, and
// markov_exp's mean and deviation.
function valuesPerRun(program, {runs, checkpoints}) {
  return (program === "markov_exp" ? runs + 2 : runs) * checkpoints.length;
}

// The most values a repetition keeps (as doubles, in its chunks and then
// gathered): 100,000 runs of a program's own setup (40 values each) and
// more, but not so many that a page runs out of memory.
const MOST_VALUES = 5e6;

// Why a repetition's count is refused: `key` names the text, `values` what
// it puts in.
class RepetitionError extends Error {
  constructor(key, values = {}) {
    super(key);
    this.key = key;
    this.values = values;
  }
}

// The number of runs a reader asked for, from `first` on, each keeping
// `perRun` values: from 2 to 100,000, as many as memory holds, and none
// past the clock's `last` second. Throws a RepetitionError.
function readRuns(text, first, perRun, last) {
  text = text.trim();
  const runs = Number(text);
  if (!/^\d+$/.test(text) || runs < 2 || runs > 100000) throw new RepetitionError("error.runs");
  if (runs * perRun > MOST_VALUES) {
    throw new RepetitionError("error.too_many", {perRun, most: Math.floor(MOST_VALUES / perRun)});
  }
  if (first + runs - 1 > last) throw new RepetitionError("error.runs_past", {last});
  return runs;
}

module.exports = {
  FIGURES,
  chunkOf,
  gather,
  withMeans,
  spansOf,
  summaryRows,
  csvNumber,
  csvText,
  separatorOf,
  csvStart,
  summaryCsv,
  estimatesCsvParts,
  estimatesCsv,
  valuesPerRun,
  MOST_VALUES,
  RepetitionError,
  readRuns
};
