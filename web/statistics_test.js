"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {summary, histogram, normalCurve, rank} = require("./statistics.js");

const close = (actual, expected, what) =>
    assert.ok(Math.abs(actual - expected) <= 1e-12, `${what}: ${actual} is not ${expected}`);

test("values are summed up by their mean and sample standard deviation", () => {
  // Python's statistics.fmean and stdev give these.
  const cases = [
    [[0.4, 0.37, 0.41], 0.3933333333333333, 0.020816659994661323],
    [[1, 1, 1, 1], 1, 0],
    [[0.5, 1], 0.75, 0.3535533905932738],
  ];
  for (const [values, mean, sd] of cases) {
    const found = summary(Float64Array.from(values));
    assert.equal(found.n, values.length);
    close(found.mean, mean, "mean");
    close(found.sd, sd, "sd");
  }
  assert.ok(Number.isNaN(summary([0.5]).sd));
});

test("a histogram counts each value in the bin whose lower edge it reaches", () => {
  // Expected 0.5, sd 0.02: bins 0.01 wide from 0.41 (0.5 - 0.09, floored
  // to a whole number of bins) to 0.60, 19 of them.
  const bins =
      histogram([0.41, 0.4149, 0.415, 0.419, 0.42, 0.5, 0.509, 0.59, 0.4, 0.6, 0.7], 0.5, 0.02);
  close(bins.low, 0.41, "low");
  assert.equal(bins.width, 0.01);
  assert.equal(bins.counts.length, 19);
  const expected = new Array(19).fill(0);
  expected[0] = 4;   // 0.41, 0.4149, 0.415 and 0.419: all below 0.42
  expected[1] = 1;   // 0.42, on its lower edge
  expected[9] = 2;   // 0.5 and 0.509
  expected[18] = 1;  // 0.59
  assert.deepEqual(bins.counts, expected);
  assert.equal(bins.outside, 3);  // 0.4 below, 0.6 and 0.7 above
});

test("a bin is half a standard deviation wide, to 0.001, and never narrower", () => {
  for (const [sd, width] of [[0.013, 0.007], [0.0411, 0.021], [0.0004, 0.001], [0.2, 0.1]]) {
    assert.equal(histogram([], 0.5, sd).width, width, String(sd));
  }
});

test("shares k/m fall in bins of whole lattice points, each point inside its bin", () => {
  // m = 100, sd 0.041: two points a bin (0.02), the first edge half a
  // point below 0.78 - 4.5 sd = 0.5955, floored to the lattice: 0.585.
  const values = [];
  for (let k = 59; k <= 98; k++) values.push(k / 100);
  const bins = histogram(values, 0.78, 0.041, 1 / 100);
  close(bins.width, 0.02, "width");
  close(bins.low, 0.585, "low");
  assert.equal(bins.outside, 0);
  assert.ok(bins.counts.every((count) => count === 2), bins.counts.join());
  // A lattice finer than half an sd takes one point a bin.
  const single = histogram([0.5, 0.51, 0.51], 0.5, 0.01, 1 / 100);
  close(single.width, 0.01, "width");
  assert.equal(Math.max(...single.counts), 2);
});

test("the normal curve counts what falls in a bin's width, not the density alone", () => {
  const bins = histogram([], 0.784, 0.013);
  const curve = normalCurve(bins, 1000, 0.784, 0.013, 1000);
  // Summed over the points of one bin's width, the curve covers n values:
  // the area under it, divided by the width, is n times the probability.
  const step = curve[1].x - curve[0].x;
  const area = curve.reduce((a, point) => a + point.y * step, 0) / bins.width;
  assert.ok(Math.abs(area - 1000) < 1, `the curve covers ${area} values, not 1000`);
  const peak = Math.max(...curve.map((point) => point.y));
  // 1000 * 0.007 / (0.013 * sqrt(2 pi)) = 214.8: values in the bin at the mean.
  assert.ok(Math.abs(peak - 214.8) < 0.5, `peak ${peak}`);
});

test("a value's rank among values counts those below and half of those equal", () => {
  const values = [0.1, 0.2, 0.2, 0.3];
  for (const [value, percentile] of [[0.05, 0], [0.1, 12.5], [0.2, 50], [0.25, 75], [0.4, 100]]) {
    assert.equal(rank(values, value), percentile, String(value));
  }
});
