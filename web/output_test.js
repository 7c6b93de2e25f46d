"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {checkpointsUpTo, printed, readOutput, figuresOf} = require("./output.js");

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

const {MARKOV, TABLE, REPORT} = require("../tests/web/outputs.js");

test("an output is read as its checkpoints and estimates", () => {
  const markov = readOutput("markov_exp", MARKOV);
  assert.deepEqual(markov.checkpoints, [100, 200]);
  assert.deepEqual(markov.estimates, [[0.4, 0.395], [0.37, 0.42], [0.41, 0.4]]);
  assert.deepEqual(markov.mean, [0.393333, 0.405]);
  assert.deepEqual(markov.deviation, [0.0208167, 0.0132288]);
  for (const [program, text] of [["disc_table", TABLE], ["disc_report", REPORT]]) {
    const disc = readOutput(program, text);
    assert.deepEqual(disc.checkpoints, [100, 200], program);
    assert.deepEqual(disc.estimates, [[0.79, 0.775], [0.81, 0.8]], program);
    assert.equal(disc.mean, null);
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

test("a text that is not a program's output is refused at its first difference", () => {
  const cases = [
    ["disc_table", "", /^it is empty$/],
    ["disc_table", TABLE.slice(0, -1), /^its last line, 4, ends without a newline$/],
    ["disc_table", TABLE.replace("0.79", "0.790"), /^line 1 has "0.790" where a share of 100/],
    ["disc_table", TABLE.replace("0.79", "0.795"), /^line 1 has "0.795" where a share of 100/],
    ["disc_table", TABLE.replace("0.79", "0,79"), /^line 1 has a decimal comma/],
    ["disc_table", TABLE.replace("0.79", "1.2"), /^line 1 has "1.2"/],
    ["disc_table", TABLE.replace("1\t200", "1\t250"), /^line 2 is .*not 100, 200, 500/],
    ["disc_table", TABLE.replace("2\t200", "3\t200"), /^line 4 is .*not simulation 2 at 200/],
    ["disc_table", TABLE + "3\t100\t0.5\n", /^its last simulation has 1 of 2 ratios$/],
    [
      "disc_report", REPORT.replace("Simulation: 2", "Simulation: 3"),
      /^line 9 is "Simulation: 3", not "Simulation: 2"$/
    ],
    ["disc_report", REPORT.replace("Tobias", "Tobi"), /^line 1 is/],
    ["disc_report", REPORT.replace("\n\nSimulation: 2", "\nSimulation: 2"), /^line 8 is/],
    ["markov_exp", MARKOV + "\n", /^it has 14 lines, not 13$/],
    ["markov_exp", MARKOV.replace("n200:\t", "n300:\t"), /^line 5 is .*not 100, 200, 500/],
    ["markov_exp", MARKOV.replace("\t0.4\t0.395", "\t0.4\tabc"), /^line 7 has "abc"/],
    ["markov_exp", MARKOV.replace("0.393333", "0.9"), /^line 11 has the mean 0.9 for/],
    ["markov_exp", MARKOV.replace("0.0208167", "0.05"), /^line 13 has the standard deviation/],
    ["markov_exp", MARKOV.replace("0.0208167", "2"), /^line 13 has "2" where a standard/],
    [
      "markov_exp", MARKOV.replace("\t2\t0.37\t0.42\t\n\t3", "\t2\t0.37\t0.42\t"),
      /^line 8 has 5 values, not 2$/
    ],
  ];
  for (const [program, text, cause] of cases) {
    assert.throws(
        () => readOutput(program, text), (error) => cause.test(error.message),
        `${program}: ${cause}`);
  }
});
