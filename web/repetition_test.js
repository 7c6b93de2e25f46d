"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {
  chunkOf,
  gather,
  withMeans,
  spansOf,
  summaryRows,
  csvNumber,
  summaryCsv,
  estimatesCsv,
  valuesPerRun,
  MOST_VALUES,
  readRuns
} = require("./repetition.js");

// Three runs of a chain with two experiments and two checkpoints, in two
// chunks that arrive in the wrong order, as two workers may send them.
const RUNS = [
  {frequency: {100: [0.3, 0.5], 1000: [0.398, 0.4]}, mean: {100: [0.4], 1000: [0.399]}},
  {frequency: {100: [0.2, 0.6], 1000: [0.396, 0.402]}, mean: {100: [0.4], 1000: [0.399]}},
  {frequency: {100: [0.41, 0.39], 1000: [0.397, 0.401]}, mean: {100: [0.4], 1000: [0.399]}},
];
const CHUNKS = [chunkOf(20, RUNS.slice(2)), chunkOf(18, RUNS.slice(0, 2))];
const EXPECTED = {
  frequency: {100: [0.4, 0.06], 1000: [0.398, 0.002]},
  mean: {100: [0.4, 0.03], 1000: [0.398, 0.001]},
};
const plain = (gathered) => Object.fromEntries(Object.entries(gathered).map(
    ([figure,
      byM]) => [figure, Object.fromEntries(Object.entries(byM).map(([m, v]) => [m, [...v]]))]));

test("the chunks' figures are gathered in order of seconds, however they arrived", () => {
  assert.deepEqual(plain(gather(CHUNKS)), {
    frequency:
        {100: [0.3, 0.5, 0.2, 0.6, 0.41, 0.39], 1000: [0.398, 0.4, 0.396, 0.402, 0.397, 0.401]},
    mean: {100: [0.4, 0.4, 0.4], 1000: [0.399, 0.399, 0.399]},
  });
  assert.deepEqual(plain(gather([...CHUNKS].reverse())), plain(gather(CHUNKS)));
});

test("the disc's runs gain the mean of their simulations; markov_exp keeps its own", () => {
  const disc = [chunkOf(1, [{ratio: {100: [0.7, 0.8]}}, {ratio: {100: [0.9, 0.75]}}])];
  const {mean, ratio} = withMeans(gather(disc), 2);
  assert.deepEqual([...mean[100]], [0.75, 0.825]);
  assert.deepEqual([...ratio[100]], [0.7, 0.8, 0.9, 0.75]);
  const markov = gather(CHUNKS);
  assert.equal(withMeans(markov, 2), markov);
});

test("each figure at each checkpoint is set beside its expectation", () => {
  const rows = summaryRows(gather(CHUNKS.slice(1)), EXPECTED);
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

test("a number in a CSV file has ten digits at most, in the file's language", () => {
  const cases = [
    [0.7836930000000228, "plain", "0.783693"],
    [0.7836930000000228, "de", "0,783693"],
    [0.12345678901234, "plain", "0.123456789"],
    [1000, "de", "1000"],
    [NaN, "de", ""],
  ];
  for (const [value, format, text] of cases)
    assert.equal(csvNumber(value, format), text, `${value} ${format}`);
});

test("the summary as CSV: plain with commas, German with semicolons and decimal commas", () => {
  const rows = [
    {figure: "ratio", m: 100, n: 20, mean: 0.78, sd: 0.04, expected: 0.784, expectedSd: 0.041},
    {figure: "ratio", m: 200, n: 1, mean: 0.8, sd: NaN, expected: 0.784, expectedSd: 0.029},
  ];
  const columns = ["program", "figure", "checkpoint", "values", "expected", "mean", "esd", "sd"];
  assert.equal(
      summaryCsv("disc_table", rows, columns, "plain"),
      "program,figure,checkpoint,values,expected,mean,esd,sd\r\n" +
          "disc_table,ratio,100,20,0.784,0.78,0.041,0.04\r\n" +
          "disc_table,ratio,200,1,0.784,0.8,0.029,\r\n");
  assert.equal(
      summaryCsv("disc_table", rows.slice(0, 1), columns, "de", () => "Anteil"),
      "program;figure;checkpoint;values;expected;mean;esd;sd\r\n" +
          "disc_table;Anteil;100;20;0,784;0,78;0,041;0,04\r\n");
});

test("every estimate as CSV: a line a second, each value as the program printed it", () => {
  // A stopped repetition's spans of seconds need not join up.
  const gapped = [chunkOf(30, RUNS.slice(1, 2)), chunkOf(10, RUNS.slice(0, 1))];
  assert.deepEqual(spansOf(gapped), [{first: 10, count: 1}, {first: 30, count: 1}]);
  assert.deepEqual(
      estimatesCsv(gather(gapped), spansOf(gapped), {second: "s", label: () => "v"}, "plain")
          .split("\r\n")
          .map((line) => line.split(",").slice(0, 3).join(",")),
      ["s,v,v", "10,0.3,0.5", "30,0.2,0.6", ""]);
  const header = {second: "second", label: (figure, m, i) => `${figure}${m}.${i}`};
  const lines = estimatesCsv(gather(CHUNKS), spansOf(CHUNKS), header, "plain").split("\r\n");
  assert.deepEqual(lines, [
    "second,frequency100.0,frequency100.1,frequency1000.0,frequency1000.1,mean100.0,mean1000.0",
    "18,0.3,0.5,0.398,0.4,0.4,0.399",
    "19,0.2,0.6,0.396,0.402,0.4,0.399",
    "20,0.41,0.39,0.397,0.401,0.4,0.399",
    "",
  ]);
  // A float's double, as the output stream prints it: six digits.
  const floats = [chunkOf(5, [{ratio: {100: [Math.fround(0.785398)]}}])];
  assert.equal(
      estimatesCsv(gather(floats), spansOf(floats), {...header, second: "Sekunde"}, "de"),
      "Sekunde;ratio100.0\r\n5;0,785398\r\n");
});

test(
    "a repetition keeps what memory holds: its runs are counted, bounded and before the end",
    () => {
      // markov_exp's own: 8 experiments and their mean and deviation at 4
      // checkpoints; disc_table at the lab's most: 10,000 simulations at 7.
      const markov = valuesPerRun("markov_exp", {runs: 8, checkpoints: [100, 200, 500, 1000]});
      const most = valuesPerRun("disc_table", {runs: 10000, checkpoints: [1, 2, 3, 4, 5, 6, 7]});
      assert.deepEqual([markov, most], [40, 70000]);
      assert.equal(readRuns(" 100000 ", 0, markov, 1e10), 100000);
      const refused = [
        ["1", 0, markov, 1e10, "error.runs"],
        ["100001", 0, markov, 1e10, "error.runs"],
        ["1e3", 0, markov, 1e10, "error.runs"],
        ["", 0, markov, 1e10, "error.runs"],
        [String(Math.floor(MOST_VALUES / most) + 1), 0, most, 1e10, "error.too_many"],
        ["10", 1e10 - 8, markov, 1e10, "error.runs_past"],
      ];
      for (const [text, first, perRun, last, key] of refused) {
        assert.throws(
            () => readRuns(text, first, perRun, last), (error) => error.key === key, text);
      }
      assert.equal(readRuns(String(Math.floor(MOST_VALUES / most)), 0, most, 1e10), 71);
      assert.deepEqual(
          (() => {
            try {
              readRuns("300", 0, most, 1e10);
            } catch (error) {
              return error.values;
            }
          })(),
          {perRun: 70000, most: 71});
    });
