"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {readTheory, withMean, percentile, expectedCounts} = require("./theory.js");
const {binOf} = require("./statistics.js");

// gridmc-accuracy's output for a small case, cut short: the table, an
// empty line, the distributions.
const OUTPUT = "program\tfigure\tcheckpoint\texpected\tsd\n" +
    "markov_exp\tfrequency\t100\t0.39882421185\t0.0580213407221\n" +
    "markov_exp\tmean\t100\t0.39882421185\t0.0334986366846\n" +
    "markov_exp\tfrequency\t200\t0.398207287129\t0.0410570738112\n\n" +
    "program\tfigure\tcheckpoint\tvalue\tprobability\n" +
    "markov_exp\tfrequency\t100\t0.1\t0.25\n" +
    "markov_exp\tfrequency\t100\t0.2\t0.5\n" +
    "markov_exp\tfrequency\t100\t0.3\t0.25\n" +
    "markov_exp\tfrequency\t200\t0.395\t1\n";

test("the tool's table and distributions are read by figure and checkpoint", () => {
  const {expectations, distributions} = readTheory(OUTPUT);
  assert.deepEqual(expectations, {
    frequency: {100: [0.39882421185, 0.0580213407221], 200: [0.398207287129, 0.0410570738112]},
    mean: {100: [0.39882421185, 0.0334986366846]},
  });
  assert.deepEqual(
      distributions[100].map((point) => [point.text, point.probability]),
      [["0.1", 0.25], ["0.2", 0.5], ["0.3", 0.25]]);
  assert.deepEqual(distributions[200], [{value: 0.395, text: "0.395", probability: 1}]);
  assert.deepEqual(readTheory(OUTPUT.split("\n\n")[0] + "\n").distributions, {});
});

test(
    "the account gives the chances of switching, the long run or none, and the grid's hits", () => {
      const account = (rows) =>
          readTheory(OUTPUT + "\nprogram\tquantity\tvalue\n" + rows.join("\n") + "\n").account;
      assert.deepEqual(
          account([
            "markov_exp\trand_values\t2147483648", "markov_exp\tleave_0\t1073741848",
            "markov_exp\tleave_1\t708669621", "markov_exp\tlong_run\t708669621/1782411469"
          ]),
          {
            leave0: 134217731 / 268435456,
            leave1: 708669621 / 2147483648,
            longRun: 708669621 / 1782411469
          });
      // A chain that never leaves its start state has no long-run share.
      assert.deepEqual(
          account([
            "markov_exp\trand_values\t1000", "markov_exp\tleave_0\t0", "markov_exp\tleave_1\t0",
            "markov_exp\tlong_run\tnone"
          ]),
          {leave0: 0, leave1: 0, longRun: null});
      assert.deepEqual(
          account([
            "disc_table\trand_values\t1000", "disc_table\tgrid_points\t100",
            "disc_table\thit_points\t67", "disc_table\thit_probability\t0.670000000875"
          ]),
          {hits: 67, points: 100, hitProbability: 0.670000000875});
      assert.equal(readTheory(OUTPUT).account, null);
    });

test("a value's percentile counts the chance below it and half the chance of it", () => {
  const {distributions} = readTheory(OUTPUT);
  const cases = [[0.05, 0], [0.1, 12.5], [0.15, 25], [0.2, 50], [0.3, 87.5], [0.35, 100]];
  for (const [value, expected] of cases) {
    assert.equal(percentile(distributions[100], value), expected, String(value));
  }
});

test("the counts a distribution expects in a histogram's bins", () => {
  const {distributions} = readTheory(OUTPUT);
  // Bins 0.1 wide from 0.05: each value in the middle of its own.
  const bins = {low: 0.05, width: 0.1, counts: [0, 0, 0]};
  assert.deepEqual(expectedCounts(distributions[100], bins, 200, binOf), [50, 100, 50]);
  // Narrower bins leave out what falls beyond them.
  const two = {low: 0.15, width: 0.1, counts: [0, 0]};
  assert.deepEqual(expectedCounts(distributions[100], two, 200, binOf), [100, 50]);
});

test("a disc setup's mean of its simulations: one share's expectation, its spread over √n", () => {
  const disc = {ratio: {100: [0.78, 0.04], 1000: [0.784, 0.013]}};
  assert.deepEqual(withMean(disc, 4).mean, {100: [0.78, 0.02], 1000: [0.784, 0.0065]});
  const markov = {frequency: {100: [0.4, 0.05]}, mean: {100: [0.4, 0.02]}};
  assert.equal(withMean(markov, 8), markov);
});
