"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {collect, summaryRows, histogramAt, csv} = require("./repetition.js");

// Two runs of a chain with two checkpoints, and their expectations: the
// values at 100 steps lie apart from those at 1000, as do the expectations.
const RUNS = [
  {frequency: {100: [0.3, 0.5], 1000: [0.398, 0.4]}, mean: {100: [0.4], 1000: [0.399]}},
  {frequency: {100: [0.2, 0.6], 1000: [0.396, 0.402]}, mean: {100: [0.4], 1000: [0.399]}},
];
const EXPECTED = {
  frequency: {100: [0.4, 0.06], 1000: [0.398, 0.002]},
  mean: {100: [0.4, 0.03], 1000: [0.398, 0.001]},
};
const gathered = () => RUNS.reduce(collect, {});

test("the runs' figures are gathered by figure and checkpoint", () => {
  assert.deepEqual(gathered(), {
    frequency: {100: [0.3, 0.5, 0.2, 0.6], 1000: [0.398, 0.4, 0.396, 0.402]},
    mean: {100: [0.4, 0.4], 1000: [0.399, 0.399]},
  });
});

test("each figure at each checkpoint is set beside its expectation", () => {
  const rows = summaryRows(gathered(), EXPECTED);
  assert.deepEqual(rows.map((r) => [r.figure, r.m, r.n, r.expected, r.expectedSd]), [
    ["frequency", 100, 4, 0.4, 0.06],
    ["frequency", 1000, 4, 0.398, 0.002],
    ["mean", 100, 2, 0.4, 0.03],
    ["mean", 1000, 2, 0.398, 0.001],
  ]);
  // Python's statistics.fmean and stdev of the frequencies at 100 steps.
  assert.ok(Math.abs(rows[0].mean - 0.4) < 1e-15);
  assert.ok(Math.abs(rows[0].sd - 0.18257418583505536) < 1e-15);
  assert.equal(rows[2].sd, 0);
});

test("the histogram shows the estimates and the expectation of one checkpoint", () => {
  for (const m of [100, 1000]) {
    const shown = histogramAt("markov_exp", gathered(), EXPECTED, m);
    assert.deepEqual(shown.values, gathered().frequency[m]);
    assert.deepEqual([shown.expected, shown.sd], EXPECTED.frequency[m]);
    assert.equal(shown.bins.counts.reduce((a, b) => a + b, 0) + shown.bins.outside, 4);
    assert.equal(shown.bins.outside, 0, `${m}: every estimate lies within 4.5 sd`);
  }
});

test("the CSV has a column for each quantity under its name", () => {
  const rows = [
    {figure: "ratio", m: 100, n: 20, mean: 0.78, sd: 0.04, expected: 0.784, expectedSd: 0.041},
    {figure: "ratio", m: 200, n: 1, mean: 0.8, sd: NaN, expected: 0.784, expectedSd: 0.029}
  ];
  const [header, ...lines] = csv("disc_table", rows).split("\n");
  const columns = header.split(",");
  const read = lines.filter(Boolean).map(
      (line) => Object.fromEntries(line.split(",").map((value, i) => [columns[i], value])));
  assert.deepEqual(read, [
    {
      program: "disc_table",
      figure: "ratio",
      checkpoint: "100",
      values: "20",
      expected: "0.784",
      observed_mean: "0.78",
      expected_sd: "0.041",
      observed_sd: "0.04"
    },
    {
      program: "disc_table",
      figure: "ratio",
      checkpoint: "200",
      values: "1",
      expected: "0.784",
      observed_mean: "0.8",
      expected_sd: "0.029",
      observed_sd: ""
    },
  ]);
});
