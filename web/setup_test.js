"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {PARAMETERS, accepts, readSetup, shape, queryOf} = require("./setup.js");

const parameter = (name) => [...PARAMETERS.markov, ...PARAMETERS.disc].find((p) => p.name === name);

test("each parameter takes what the lab takes and nothing else", () => {
  // The lab itself is held to this table in tests/web/setup_lab_test.js.
  const cases = {
    p01: [
      ["0.5", true], ["1", true], ["0", true], [".25", true], ["0.", true], ["1.5", false],
      ["-0.1", false], ["abc", false], ["1/3", false], ["1e-1", false], ["", false]
    ],
    start_state: [["0", true], ["1", true], ["2", false], ["01", true], ["-1", false]],
    experiments: [["2", true], ["10000", true], ["1", false], ["10001", false], ["8.0", false]],
    steps: [["100", true], ["5000", true], ["10000", true], ["300", false], ["20000", false]],
    resolution: [["2", true], ["10000", true], ["1", false]],
    simulations: [["1", true], ["10000", true], ["0", false]],
  };
  for (const [name, texts] of Object.entries(cases)) {
    for (const [text, taken] of texts)
      assert.equal(accepts(parameter(name), text), taken, `${name} ${text}`);
  }
});

test("a setup gives the lab's arguments for what is set, and names what it refuses", () => {
  assert.deepEqual(readSetup("disc_table", {}).args, ["disc_table"]);
  const markov = readSetup(
      "markov_exp", {p01: " 0,3 ", p10: "0.2", experiments: "20", steps: "5000", points: "100"});
  assert.deepEqual(
      markov.args,
      ["markov_exp", "--p01", "0.3", "--p10", "0.2", "--experiments", "20", "--steps", "5000"]);
  assert.deepEqual(markov.problems, []);
  const bad = readSetup("disc_report", {resolution: "1", points: "300", simulations: "3"});
  assert.deepEqual(
      bad.problems.map((p) => [p.parameter.name, p.text]),
      [["resolution", "1"], ["points", "300"]]);
  assert.deepEqual(bad.args, ["disc_report", "--simulations", "3"]);
  // A refusal repeats the text as typed, decimal comma and all.
  assert.deepEqual(readSetup("markov_exp", {p01: "1,5"}).problems.map((p) => p.text), ["1,5"]);
});

test("a setup's shape: its experiments or simulations and its checkpoints", () => {
  assert.deepEqual(
      shape(readSetup("markov_exp", {})), {runs: 8, checkpoints: [100, 200, 500, 1000]});
  assert.deepEqual(
      shape(readSetup("disc_table", {points: "200", simulations: "3"})),
      {runs: 3, checkpoints: [100, 200]});
});

test("a link carries the program, the second, every parameter set and the language", () => {
  const setup = readSetup("markov_exp", {p01: "0.3", start_state: "1"});
  const query = queryOf(setup, 1765000015, "de");
  assert.equal(query, "?program=markov_exp&second=1765000015&p01=0.3&start_state=1&lang=de");
  const read = Object.fromEntries(new URLSearchParams(query));
  assert.deepEqual(readSetup(read.program, read).args, setup.args);
  // The clock's first second is a second like any other.
  assert.equal(queryOf(readSetup("disc_table", {}), 0), "?program=disc_table&second=0");
  assert.equal(queryOf(readSetup("disc_table", {})), "?program=disc_table");
});
