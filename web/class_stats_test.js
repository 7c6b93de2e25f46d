"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {runEstimate, meanDistribution, meanPoints, percentileOf, normalBelow, pooled} =
    require("./class_stats.js");

const near = (a, b, what, within = 1e-12) =>
    assert.ok(Math.abs(a - b) <= within, `${what}: ${a} against ${b}`);

test("a run's estimate is its printed mean, or its mean share, at its last checkpoint", () => {
  const markov = {
    checkpoints: [100, 200],
    estimates: [[0.4, 0.395], [0.37, 0.42], [0.41, 0.4]],
    mean: [0.393333, 0.405],
  };
  assert.deepEqual(runEstimate(markov), {value: 0.405, n: 3, m: 200});
  const disc = {checkpoints: [100], estimates: [[0.79], [0.81], [0.77], [0.8]], mean: null};
  const {value, n, m} = runEstimate(disc);
  near(value, 0.7925, "mean share");
  assert.deepEqual([n, m], [4, 100]);
});

test("the mean of n estimates is distributed as their counts' sum", () => {
  // One estimate: a share of 2 points, 0, 1/2 or 1 with 1/4, 1/2, 1/4
  // (two fair coins). The mean of three is a sum of six coins: 1, 6, 15,
  // 20, 15, 6, 1 in 64.
  const one = [
    {value: 0, probability: 0.25}, {value: 0.5, probability: 0.5}, {value: 1, probability: 0.25}
  ];
  const sums = meanDistribution(one, 2, 3);
  assert.equal(sums.low, 0);
  assert.deepEqual([...sums.chances].map((p) => p * 64), [1, 6, 15, 20, 15, 6, 1]);
  assert.equal(meanDistribution(one, 2, 1).chances.length, 3);
  assert.equal(meanDistribution(one, 1000, 10000), null);
  // A mean of 4/6 has 42 of 64 below it and half of 15 of its own.
  near(percentileOf({value: 4 / 6, n: 3, m: 2}, sums), 100 * (42 + 7.5) / 64, "percentile");
  near(percentileOf({value: 0, n: 3, m: 2}, sums), 100 * 0.5 / 64, "lowest");
  // Counts that start above 0: a share of 1/2 or 1 of 2 points, even odds;
  // the mean of two has sums 2, 3, 4 with 1, 2, 1 in 4.
  const high =
      meanDistribution([{value: 0.5, probability: 0.5}, {value: 1, probability: 0.5}], 2, 2);
  assert.deepEqual([high.low, [...high.chances]], [2, [0.25, 0.5, 0.25]]);
  assert.deepEqual(meanPoints(high, 2, 2), [
    {value: 0.5, probability: 0.25}, {value: 0.75, probability: 0.5}, {value: 1, probability: 0.25}
  ]);
  near(percentileOf({value: 0.75, n: 2, m: 2}, high), 50, "middle");
});

test("without an exact distribution, a mean lies in the normal one", () => {
  // Tables of the standard normal distribution: Φ(1) = 0.841345, Φ(-1.96) = 0.024998.
  near(normalBelow(1), 0.841345, "Φ(1)", 1e-6);
  near(normalBelow(-1.96), 0.024998, "Φ(-1.96)", 1e-6);
  near(normalBelow(0), 0.5, "Φ(0)", 1e-7);
  // A mean of 4 values one sd of the mean above its expectation.
  near(percentileOf({value: 0.6, n: 4, m: 100}, null, 0.5, 0.2), 84.1345, "percentile", 1e-4);
});

test("the class's estimate pools every estimate, with the spread of their number", () => {
  const class_ =
      pooled([{value: 0.8, n: 10}, {value: 0.77, n: 10}, {value: 0.785, n: 20}], 0.784, 0.013);
  near(class_.value, (8 + 7.7 + 15.7) / 40, "pooled");
  assert.equal(class_.count, 40);
  near(class_.sd, 0.013 / Math.sqrt(40), "sd");
  assert.equal(class_.expected, 0.784);
});
