"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {valueOf, ofShape, marksFor} = require("./marks.js");

const MARKOV = {
  program: "markov_exp",
  checkpoints: [100, 200],
  estimates: [[0.4, 0.395], [0.37, 0.42], [0.41, 0.4]],
  mean: [0.393333, 0.405],
  deviation: [0.0208167, 0.0132288],
};

test("a run's value for a figure: its mean, its deviation, or the chosen estimate", () => {
  const cases = [
    ["mean", 1, 0, 0.405], ["deviation", 0, 0, 0.0208167], ["frequency", 1, 1, 0.42],
    ["frequency", 0, 7, 0.41],  // beyond the last experiment: the last
  ];
  // The disc prints no mean: its simulations' mean share.
  const disc = {program: "disc_table", checkpoints: [100], estimates: [[0.7], [0.8]], mean: null};
  assert.ok(Math.abs(valueOf(disc, "mean", 0) - 0.75) < 1e-15);
  for (const [figure, c, chosen, value] of cases)
    assert.equal(valueOf(MARKOV, figure, c, chosen), value, `${figure} ${c} ${chosen}`);
});

test("only runs of the setup's experiment, count and checkpoints are of its shape", () => {
  const shape = {runs: 3, checkpoints: [100, 200]};
  assert.ok(ofShape(MARKOV, "markov_exp", shape));
  assert.ok(!ofShape(MARKOV, "disc_table", shape));
  const report = {...MARKOV, program: "disc_report", mean: null};
  assert.ok(ofShape(report, "disc_table", shape) && ofShape(report, "disc_report", shape));
  assert.ok(!ofShape(MARKOV, "markov_exp", {runs: 8, checkpoints: [100, 200]}));
  assert.ok(!ofShape(MARKOV, "markov_exp", {runs: 3, checkpoints: [100, 200, 500]}));
});

test("each mark is where its run's value for the figure lies", () => {
  const run = (estimate) => ({...MARKOV, estimates: [[estimate, estimate]]});
  const candidates = [{who: "a", output: run(0.4), chosen: 0}, {who: "b", output: run(0.41)}];
  // A stand-in for a distribution: the value's percentile is 100 × it.
  assert.deepEqual(marksFor(candidates, "frequency", 200, (value) => 100 * value), [
    {who: "a", value: 0.4, percentile: 40},
    {who: "b", value: 0.41, percentile: 41},
  ]);
  assert.deepEqual(
      marksFor([{who: "c", output: MARKOV}], "mean", 100, (value) => 100 * value),
      [{who: "c", value: 0.393333, percentile: 39}]);
  assert.equal(marksFor(Array(12).fill(candidates[0]), "frequency", 100, () => 50).length, 10);
});
