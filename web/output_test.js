"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {checkpointsUpTo, printed, OutputError, readOutput, figuresOf, printedFields} =
    require("./output.js");
const {savedText, programOf, longestOutput} = require("./compare.js");

test("a value is printed as C's %.6g prints its double", () => {
  // Each expected text is what Python's "%.6g" % value gives.
  const fround = Math.fround;
  const cases = [
    [0, "0"],
    [1, "1"],
    [0.5, "0.5"],
    [fround(0.33), "0.33"],
    [fround(0.785), "0.785"],
    [fround(Math.PI / 4), "0.785398"],
    [fround(1 / 3), "0.333333"],
    [Math.sqrt(fround(0.000214)), "0.0146287"],
    [fround(0.00001), "1e-05"],
    [2 ** -9, "0.00195312"],      // a tie at the sixth digit: to even, down
    [3 * 2 ** -9, "0.00585938"],  // and up
    [123456.5, "123456"],
    [123457.5, "123458"],
    [999999.5, "1e+06"],
    [1234567, "1.23457e+06"],
    [0.0001, "0.0001"],
    [0.0001234565, "0.000123457"],
    [fround(0.397714), "0.397714"],
    [0.39882421184953402, "0.398824"],
    [fround(0.12345678), "0.123457"],
  ];
  for (const [value, text] of cases) assert.equal(printed(value), text, String(value));
});

test("checkpoints are the 1-2-5 series from 100 up to one of them", () => {
  assert.deepEqual(checkpointsUpTo(100), [100]);
  assert.deepEqual(checkpointsUpTo(1000), [100, 200, 500, 1000]);
  assert.deepEqual(checkpointsUpTo(10000), [100, 200, 500, 1000, 2000, 5000, 10000]);
  for (const last of [0, 50, 300, 1500, 20001]) assert.equal(checkpointsUpTo(last), null, last);
});

const {MARKOV, TABLE, REPORT, handWritten, labMade} = require("../tests/outputs/cases.js");

// A case of tests/outputs/cases.json, read as the page reads a saved file:
// refused with its reason, values and words (within a second of processor
// time: each field's form is checked before its value is taken), or read
// into its figures.
function check(case_) {
  let text, output;
  const start = process.cpuUsage();
  try {
    text = savedText(new Uint8Array(case_.data)).text;
    output = readOutput(case_.program, text);
  } catch (error) {
    if (!(error instanceof OutputError)) throw error;
    const {user, system} = process.cpuUsage(start);
    assert.ok(user + system < 1e6, `refused after ${(user + system) / 1e6} s`);
    assert.ok(case_.refused, `refused: ${error.message}`);
    assert.deepEqual({reason: error.reason, ...error.values}, case_.refused);
    assert.equal(error.message, case_.message);
    return;
  }
  assert.ok(case_.read, "read, not refused");
  // No output is longer than the page takes a saved file's text.
  assert.ok(text.length <= longestOutput(), `${text.length} characters`);
  assert.equal(output.program, case_.program);
  assert.equal(programOf(text).program, case_.program);
  const found = {
    checkpoints: output.checkpoints,
    count: output.estimates.length,
    estimates: output.estimates,
    first: output.estimates[0],
    mean: output.mean,
    deviation: output.deviation
  };
  for (const figures of ["read", "modelled"]) {
    for (const [key, expected] of Object.entries(case_[figures] || {})) {
      assert.deepEqual(found[key], expected, `${figures}: ${key}`);
    }
  }
}

for (const case_ of handWritten()) {
  test(case_.name || `${case_.program}: ${case_.message}`, () => check(case_));
}

const made = labMade();
if (made === null) {
  test("gridmc-lab's outputs", {skip: "tests/outputs/readers_test.py makes them"}, () => {});
} else {
  assert.ok(made.length > 0, "OUTPUT_CASES holds no case");
  for (const case_ of made) test(case_.name, () => check(case_));
}

test("the first rows' printed fields, as printed", () => {
  const cases = [
    ["markov_exp", MARKOV, 1, 1, ["0.4"]],
    ["markov_exp", MARKOV, 2, Infinity, ["0.4", "0.395", "0.37", "0.42"]],
    ["disc_table", TABLE, 1, Infinity, ["0.79", "0.775"]],
    ["disc_table", TABLE, 2, 1, ["0.79", "0.81"]],
    ["disc_report", REPORT, 1, 1, ["0.79"]],
    ["disc_report", REPORT, 2, 2, ["0.79", "0.775", "0.81", "0.8"]],
  ];
  for (const [program, text, rows, columns, fields] of cases) {
    assert.deepEqual(
        printedFields(program, text, rows, columns), fields, `${program} ${rows} ${columns}`);
  }
});

test("the figures of an output are grouped by figure and checkpoint", () => {
  assert.deepEqual(figuresOf(readOutput("markov_exp", MARKOV)), {
    frequency: {100: [0.4, 0.37, 0.41], 200: [0.395, 0.42, 0.4]},
    mean: {100: [0.393333], 200: [0.405]},
    deviation: {100: [0.0208167], 200: [0.0132288]},
  });
  assert.deepEqual(
      figuresOf(readOutput("disc_table", TABLE)), {ratio: {100: [0.79, 0.81], 200: [0.775, 0.8]}});
});
