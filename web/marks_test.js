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
  for (const [figure, c, chosen, value] of cases)
    assert.equal(valueOf(MARKOV, figure, c, chosen), value, `${figure} ${c} ${chosen}`);
});

test("only runs of the setup's program, count and checkpoints are of its shape", () => {
  const shape = {runs: 3, checkpoints: [100, 200]};
  assert.ok(ofShape(MARKOV, "markov_exp", shape));
  assert.ok(!ofShape(MARKOV, "disc_table", shape));
  assert.ok(!ofShape(MARKOV, "markov_exp", {runs: 8, checkpoints: [100, 200]}));
  assert.ok(!ofShape(MARKOV, "markov_exp", {runs: 3, checkpoints: [100, 200, 500]}));
});

test("a mark lies at its percentile: in the exact distribution, or among the values", () => {
  // Shares 0.39, 0.40, 0.41 with chances 0.25, 0.5, 0.25: 0.40 has a
  // quarter below it and half its own half, 50; 0.41 has 75 + 12.5.
  const exact = [
    {value: 0.39, probability: 0.25}, {value: 0.4, probability: 0.5},
    {value: 0.41, probability: 0.25}
  ];
  const run = (estimate) => ({...MARKOV, estimates: [[estimate, estimate]]});
  const candidates = [{who: "a", output: run(0.4), chosen: 0}, {who: "b", output: run(0.41)}];
  assert.deepEqual(marksFor(candidates, "frequency", 200, {exact}), [
    {who: "a", value: 0.4, percentile: 50},
    {who: "b", value: 0.41, percentile: 88},
  ]);
  // Among four values 0.1, 0.2, 0.393333, 0.5: two below the mean 0.393333
  // and itself half, 2.5 of 4, 62.5.
  const values = [0.1, 0.2, 0.393333, 0.5];
  assert.deepEqual(
      marksFor([{who: "c", output: MARKOV}], "mean", 100, {exact: null, values}),
      [{who: "c", value: 0.393333, percentile: 63}]);
  assert.equal(marksFor(Array(12).fill(candidates[0]), "frequency", 100, {exact}).length, 10);
});
