"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const pictures = require("./pictures.js");
const {readOutput} = require("./output.js");
const {translator, decimal} = require("./i18n.js");
const {MARKOV, TABLE} = require("../tests/outputs/cases.js");

const ui = {
  t: translator(require("./messages/en.json")),
  decimal: (v, d) => decimal("en", v, d)
};
const labels = (config) => config.data.datasets.map((dataset) => dataset.label);
const EXPECTATIONS = {
  frequency: {100: [0.3988, 0.058], 200: [0.3982, 0.041]},
  mean: {100: [0.3988, 0.0335], 200: [0.3982, 0.0237]},
  ratio: {100: [0.784383, 0.0411], 200: [0.784383, 0.029]},
};

test("a run's picture: each estimate's line, and π/4 drawn above the grid's expected share", () => {
  const disc = pictures.runChart(readOutput("disc_table", TABLE), EXPECTATIONS, "title", ui);
  const names = labels(disc);
  assert.deepEqual(names.slice(0, 2), ["simulation 1", "simulation 2"]);
  // Chart.js draws the first dataset on top.
  const quarter = names.findIndex((name) => name.startsWith("π/4"));
  const expected = names.findIndex((name) => name.startsWith("expected share"));
  assert.ok(quarter >= 0 && quarter < expected, names.join(" | "));
  assert.deepEqual(disc.data.datasets[0].data, [{x: 100, y: 0.79}, {x: 200, y: 0.775}]);
  const markov = pictures.runChart(readOutput("markov_exp", MARKOV), EXPECTATIONS, "title", ui);
  assert.deepEqual(
      labels(markov).slice(0, 4),
      ["mean of the 3", "experiment 1", "experiment 2", "experiment 3"]);
  assert.ok(labels(markov).includes("± 1 sd, mean of 3"));
});

test("a simulation's points: hits and misses apart, the first m of them", () => {
  const trace = "1\t0.5\t0.5\t1\n1\t1\t1\t0\n1\t0.1\t0.9\t1\n2\t0.9\t0.9\t0\n";
  const points = pictures.tracedPoints(trace);
  assert.deepEqual(points.map((simulation) => simulation.length), [3, 1]);
  const config = pictures.pointsChart(points[0], 2, "title", ui);
  const [, hits, misses] = config.data.datasets;
  assert.deepEqual([hits.label, misses.label], ["hits (1)", "misses (1)"]);
  assert.deepEqual(hits.data, [{x: 0.5, y: 0.5, hit: true}]);
  assert.notEqual(hits.pointStyle, misses.pointStyle);
  assert.notEqual(hits.backgroundColor, misses.backgroundColor);
});

test("a path's running frequency of state 0 is at each step what the program counts", () => {
  const states = pictures.tracedStates("1\t0110\n2\t1000\n");
  assert.deepEqual(states, ["0110", "1000"]);
  assert.deepEqual(pictures.runningFrequency(states[0]).map((p) => p.y), [1, 1 / 2, 1 / 3, 2 / 4]);
  // The long-run share drawn across the path, where the chain has one.
  const path = (longRun) => pictures.pathChart(states[0], [2, 4], [0.5, 0.5], longRun, "title", ui);
  assert.deepEqual(labels(path(0.4)), ["printed", "share so far", "long-run share 0.4000"]);
  assert.deepEqual(path(0.4).data.datasets[2].data, [{x: 1, y: 0.4}, {x: 4, y: 0.4}]);
  assert.deepEqual(labels(path(null)), ["printed", "share so far"]);
});

test("a histogram counts estimates, with the exact distribution's counts and marked runs", () => {
  const histogram = {low: 0.05, width: 0.1, counts: [3, 5, 2], outside: 1};
  const config = pictures.histogramChart(
      histogram, {expected: [2.5, 5, 2.5]}, [{label: "your run", value: 0.2}], "title", "axis", ui);
  assert.deepEqual(
      labels(config),
      ["your run", "exact distribution", "estimates, by bins of 0.100 (1 outside)"]);
  assert.deepEqual(config.data.datasets[0].data.map((p) => p.x), [0.2, 0.2]);
  assert.deepEqual(config.data.datasets[1].data.map((p) => p.y), [2.5, 5, 2.5]);
  const normal = pictures.histogramChart(
      {...histogram, outside: 0}, {curve: [{x: 0, y: 1}]}, [], "t", "a", ui);
  assert.deepEqual(labels(normal), ["normal approximation", "estimates, by bins of 0.100"]);
});

test("a title on a phone: lines of at most the width, broken between words", () => {
  const cases = [
    ["short title", 36, ["short title"]],
    [
      "Simulation 1, ihre ersten 1000 Punkte: 776 Treffer, Anteil 0,776", 36,
      ["Simulation 1, ihre ersten 1000", "Punkte: 776 Treffer, Anteil 0,776"]
    ],
    ["a b c", 3, ["a b", "c"]],
    // A word longer than a line stands alone rather than being cut.
    ["x averyveryverylongword y", 8, ["x", "averyveryverylongword", "y"]],
  ];
  for (const [title, width, lines] of cases) {
    assert.deepEqual(pictures.titleLines(title, width), lines, title);
  }
  const narrow = pictures.runChart(
      readOutput("disc_table", TABLE), EXPECTATIONS,
      "disc_table, seed (clock second) 1765000015 = 2025-12-06 05:46:55 UTC",
      {...ui, narrow: true});
  assert.deepEqual(
      narrow.options.plugins.title.text,
      ["disc_table, seed (clock second)", "1765000015 = 2025-12-06 05:46:55 UTC"]);
});

test("marks closer than their width stack; others stand on the axis", () => {
  // From the left, 0.05 apart: 0.5 on the axis, 0.51 on it, 0.52 on both,
  // 0.6 again on the axis.
  assert.deepEqual(pictures.stackLevels([0.5, 0.6, 0.52, 0.51], 0.05), [1, 1, 3, 2]);
  assert.deepEqual(pictures.stackLevels([], 0.05), []);
});

test("the class's picture: a mark a run, Windows' apart, the pooled estimate and its band", () => {
  const config = pictures.classPicture(
      {
        curve: [{x: 3.1, y: 0.2}, {x: 3.14, y: 1}, {x: 3.18, y: 0.2}],
        marks: [{value: 3.12}, {value: 3.121}, {value: 3.16, windows: true}],
        pooled: {value: 3.13, sd: 0.01, label: "π of the class"},
        lines: [{value: 3.1375, label: "expected"}, {value: Math.PI, label: "π"}],
        range: {min: 3.0, max: 3.3},
        digits: 2,
      },
      "title", "π", ui);
  const byLabel = Object.fromEntries(config.data.datasets.map((d) => [d.label, d.data]));
  // The first two marks lie 0.001 apart, under 0.3/70: the second stands on the first.
  assert.deepEqual(byLabel["runs of the class (2)"].map((p) => p.x), [3.12, 3.121]);
  const [first, second] = byLabel["runs of the class (2)"];
  assert.ok(second.y > first.y);
  assert.deepEqual(byLabel["saved on Windows (1)"].map((p) => p.x), [3.16]);
  assert.deepEqual(byLabel["π of the class"].map((p) => p.x), [3.13, 3.13]);
  assert.deepEqual(byLabel["-"].map((p) => p.x), [3.12, 3.1399999999999997]);
  assert.deepEqual(byLabel.expected.map((p) => p.x), [3.1375, 3.1375]);
  assert.equal(config.options.scales.x.ticks.callback(3.1), "3.10");
});

test("the points' plot is padded square from its box, however the box is shaped", () => {
  // A chart as Chart.js lays it out: the plot is the box less the padding
  // and the axes' fixed room.
  const laidOut = (boxWidth, boxHeight, padding = {}) => {
    const chart = {
      options: {layout: {padding}},
      update() {
        const p = {left: 0, right: 0, top: 0, bottom: 0, ...chart.options.layout.padding};
        chart.chartArea = {
          width: boxWidth - 40 - p.left - p.right,
          height: boxHeight - 90 - p.top - p.bottom
        };
        chart.updates++;
      },
      updates: 0,
    };
    chart.update();
    return chart;
  };
  for (const [width, height] of [[654, 502], [276, 315], [500, 590]]) {
    const chart = laidOut(width, height);
    pictures.squarePlot.afterRender(chart);
    pictures.squarePlot.afterRender(chart);
    assert.ok(Math.abs(chart.chartArea.width - chart.chartArea.height) < 1, `${width} × ${height}`);
    assert.equal(chart.updates, 2, "squared in one pass, then left alone");
  }
  // Padding at the sides of a wide box goes when the box turns tall.
  const chart = laidOut(654, 502);
  pictures.squarePlot.afterRender(chart);
  const narrowed = laidOut(276, 400, chart.options.layout.padding);
  pictures.squarePlot.afterRender(narrowed);
  assert.equal(narrowed.options.layout.padding.left, 0);
  assert.ok(Math.abs(narrowed.chartArea.width - narrowed.chartArea.height) < 1);
});
