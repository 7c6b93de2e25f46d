// A repetition: what a program printed over many clock seconds, gathered
// in chunks of consecutive seconds as the page's workers finish them, in
// whatever order, and set in order of seconds against what is expected, as
// the summary table, the two CSV files and the histograms show it.
"use strict";

const statistics = require("./statistics.js");
const {printed} = require("./output.js");

const FIGURES = ["frequency", "mean", "deviation", "ratio"];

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

// Every estimate of every run, a line a run in order of seconds: the
// second, then each value as the program printed it, under a header that
// names each column by `label(figure, m, index)`.
function estimatesCsv(chunks, label, format) {
  const separator = separatorOf(format);
  const ordered = inOrder(chunks);
  if (ordered.length === 0) return "";
  const columns = [];
  for (const [figure, byCheckpoint] of Object.entries(ordered[0].figures)) {
    for (const [m, values] of Object.entries(byCheckpoint)) {
      const perRun = values.length / ordered[0].count;
      for (let i = 0; i < perRun; i++) columns.push({figure, m, i, perRun});
    }
  }
  const lines = [
    ["second", ...columns.map((c) => csvText(label(c.figure, c.m, c.i), separator))].join(separator)
  ];
  for (const chunk of ordered) {
    for (let r = 0; r < chunk.count; r++) {
      const fields = [chunk.first + r];
      for (const c of columns) {
        const text = printed(chunk.figures[c.figure][c.m][r * c.perRun + c.i]);
        fields.push(format === "de" ? text.replace(".", ",") : text);
      }
      lines.push(fields.join(separator));
    }
  }
  return lines.join("\r\n") + "\r\n";
}

module.exports = {
  FIGURES,
  chunkOf,
  gather,
  summaryRows,
  csvNumber,
  summaryCsv,
  estimatesCsv
};
