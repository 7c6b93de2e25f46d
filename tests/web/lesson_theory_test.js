// The page's theory section against gridmc-accuracy and the model: the
// closed form of the expected frequency of state 0 against the tool's
// exact one, which follows the chain's distribution step by step; the grid
// points the programs count as hits against the tool's account and the
// model's classification of every point near the circle; and the theory
// the page asks for Windows against the kept Windows table.
//
// Environment: ACCURACY, the native gridmc-accuracy.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const {spawnSync} = require("node:child_process");
const {readTheory} = require("../../web/theory.js");
const lesson = require("../../web/lesson.js");

function accuracy(args) {
  const result = spawnSync(process.env.ACCURACY, [...args, "--account"], {encoding: "latin1"});
  assert.equal(result.status, 0, result.stderr);
  return readTheory(result.stdout);
}

test("the closed form gives gridmc-accuracy's expected frequency of state 0", () => {
  // The tool's expected value is that of the frequency as printed, a float
  // nearest k/n: within half a float's spacing below 1, 2^-25, of k/n.
  const slack = 2 ** -25 + 1e-11;
  const cases = [
    [],                                          // the programs' constants
    ["--start-state", "1", "--steps", "10000"],  // the start's pull fading
    ["--p01", "0.9", "--p10", "0.8"],            // lambda = -0.7: swinging
    ["--p01", "0.9", "--p10", "0.8", "--start-state", "1"],
    ["--p01", "0.3", "--p10", "0.3", "--start-state", "1"],  // a = b
    ["--p01", "1", "--p10", "1"],                            // lambda = -1: alternating
    ["--p01", "0.5", "--p10", "0.5"],                        // lambda near 0
    ["--p01", "0", "--p10", "0.4", "--start-state", "1"],    // state 0 never left
    ["--p01", "0", "--p10", "0"],                            // never moves
    ["--p01", "0.004", "--p10", "0", "--start-state", "1"],  // 0.004 is the grid's 0
  ];
  for (const options of cases) {
    const {expectations, account} = accuracy(["markov_exp", ...options]);
    const start = options.includes("--start-state") ? 1 : 0;
    const chain = lesson.chainOf(account.leave0, account.leave1, start);
    const rows = Object.entries(expectations.frequency);
    assert.ok(rows.length >= 4, options.join(" "));
    for (const [n, [expected]] of rows) {
      const closed = lesson.expectedFrequency(chain, Number(n));
      assert.ok(
          Math.abs(closed - expected) <= slack,
          `${options.join(" ")} after ${n}: ${closed} against ${expected}`);
    }
  }
});

// The model's classification of the grid's points near the circle.
function modelCircle(resolution) {
  const result = spawnSync(
      "python3", [path.join(__dirname, "expected.py"), "circle", String(resolution)],
      {encoding: "utf-8"});
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

test("the hits the page finds are the model's and gridmc-accuracy's, point by point", () => {
  // 65 has eight points on the circle, all misses; 9999 and 10000 have
  // points just outside it that the floats make hits.
  for (const resolution of [2, 5, 10, 50, 65, 1000, 9999, 10000]) {
    const found = lesson.quarterCircle(resolution);
    const model = modelCircle(resolution);
    const listed = (points) => points.map(({i, j, hit}) => [i, j, hit]);
    assert.deepEqual(
        {
          whole: found.whole,
          hits: found.hits,
          on_circle: listed(found.onCircle),
          across: listed(found.across),
        },
        model, `R = ${resolution}`);
    const {account} = accuracy(["disc_table", "--resolution", String(resolution)]);
    assert.deepEqual(
        [account.hits, account.points], [found.hits, resolution * resolution], `R = ${resolution}`);
  }
});

test("the page's Windows theory is the kept table for the Windows C library", () => {
  const kept = fs.readFileSync(path.join(__dirname, "../../tools/expectations.tsv"), "utf-8")
                   .trim()
                   .split("\n")
                   .map((row) => row.split("\t"))
                   .filter((row) => row[0] === String(lesson.WINDOWS_RAND_MAX));
  for (const program of ["markov_exp", "disc_table"]) {
    const setup = {program, values: {}, args: [program]};
    const {expectations} = accuracy(lesson.onWindows(setup).args);
    const rows = kept.filter((row) => row[1] === program);
    assert.ok(rows.length > 0);
    for (const [, , figure, m, expected, sd] of rows) {
      const [toolExpected, toolSd] = expectations[figure][m];
      assert.ok(
          Math.abs(toolExpected - Number(expected)) <= 1e-9 * Number(expected) &&
              Math.abs(toolSd - Number(sd)) <= 1e-6 * Number(sd),
          `${program} ${figure} ${m}`);
    }
  }
});

test("the page's words on other computers give the kept tables' shares of hits", () => {
  const kept = (randMax) => Number(
      fs.readFileSync(path.join(__dirname, "../../tools/expectations.tsv"), "utf-8")
          .split("\n")
          .map((row) => row.split("\t"))
          .find((row) => row[0] === randMax && row[1] === "disc_table" && row[3] === "1000")[4]);
  const shares = [kept(String(lesson.WINDOWS_RAND_MAX)), kept("2147483647")];
  for (const language of ["en", "de"]) {
    const text = require(`../../web/messages/${language}.json`)["explain.computers"];
    for (const value of [...shares, ...shares.map((share) => 4 * share)]) {
      const written = value.toFixed(6).replace(".", language === "de" ? "," : ".");
      assert.ok(text.includes(written), `${language}: no ${written} in "${text}"`);
    }
  }
});
