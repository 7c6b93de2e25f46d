// A repetition: what a program printed over many clock seconds, gathered
// by figure and checkpoint and set against what is expected, as the
// summary table, its CSV and the histogram show it.
"use strict";

const statistics = require("./statistics.js");

// The figure each program estimates, one value an experiment or simulation.
const ESTIMATE = {
  markov_exp: "frequency",
  disc_report: "ratio",
  disc_table: "ratio"
};
const FIGURES = ["frequency", "mean", "deviation", "ratio"];

// Adds a run's figures ({figure: {m: [values]}}) to those gathered so far.
function collect(collected, figures) {
  for (const [figure, byCheckpoint] of Object.entries(figures)) {
    collected[figure] = collected[figure] || {};
    for (const [m, values] of Object.entries(byCheckpoint)) {
      (collected[figure][m] = collected[figure][m] || []).push(...values);
    }
  }
  return collected;
}

// A row for each figure and checkpoint, in the order of FIGURES and of the
// checkpoints: how many values, their mean and standard deviation, and the
// expected value and standard deviation (expectations[figure][m] =
// [expected, sd]).
function summaryRows(collected, expectations) {
  const rows = [];
  for (const figure of FIGURES.filter((name) => name in collected)) {
    const checkpoints = Object.keys(collected[figure]).map(Number).sort((a, b) => a - b);
    for (const m of checkpoints) {
      const {n, mean, sd} = statistics.summary(collected[figure][m]);
      const [expected, expectedSd] = expectations[figure][m];
      rows.push({figure, m, n, mean, sd, expected, expectedSd});
    }
  }
  return rows;
}

// The histogram of a program's estimates at checkpoint m, with the curve
// of the values expected there.
function histogramAt(program, collected, expectations, m) {
  const figure = ESTIMATE[program];
  const values = collected[figure][m];
  const [expected, sd] = expectations[figure][m];
  const bins = statistics.histogram(values, expected, sd);
  return {
    figure,
    m,
    values,
    expected,
    sd,
    bins,
    curve: statistics.normalCurve(bins, values.length, expected, sd)
  };
}

// The summary rows as CSV, a header and a line a row.
function csv(program, rows) {
  const header = "program,figure,checkpoint,values,expected,observed_mean,expected_sd,observed_sd";
  const lines = rows.map(
      (r) => [program, r.figure, r.m, r.n, r.expected, r.mean, r.expectedSd,
              Number.isNaN(r.sd) ? "" : r.sd]
                 .join(","));
  return [header, ...lines].join("\n") + "\n";
}

module.exports = {
  ESTIMATE,
  collect,
  summaryRows,
  histogramAt,
  csv
};
