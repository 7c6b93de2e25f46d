"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const lesson = require("./lesson.js");

const close = (actual, expected, what) =>
    assert.ok(Math.abs(actual - expected) <= 1e-12, `${what}: ${actual} is not ${expected}`);

test("the expected frequency of state 0, as the chain's steps give it one by one", () => {
  // [a, b, start, n, frequency]: each worked out by hand from p(t+1) =
  // p(t) (1 - a) + (1 - p(t)) b, p(0) = 1 from state 0, 0 from state 1,
  // and the mean of p(1) .. p(n).
  const cases = [
    // lambda = 0: from the first step on, p = 1/2.
    [0.5, 0.5, 0, 1, 0.5],
    [0.5, 0.5, 1, 7, 0.5],
    // lambda = -1: the chain alternates, 1, 0, 1, ... from state 0.
    [1, 1, 0, 1, 0],
    [1, 1, 0, 3, 1 / 3],
    [1, 1, 1, 3, 2 / 3],
    [1, 1, 0, 100, 0.5],
    // p = 0.5, 0.375: pi0 = 1/3, lambda = 1/4.
    [0.5, 0.25, 0, 2, 0.4375],
    // lambda = -0.5 swings: p = 0.1, 0.55, 0.325.
    [0.9, 0.6, 0, 2, 0.325],
    [0.9, 0.6, 0, 3, 0.325],
    // State 0 never left: p = 0.5, 0.75 from state 1.
    [0, 0.5, 1, 2, 0.625],
    // The chain never moves: the start state for ever.
    [0, 0, 0, 1000, 1],
    [0, 0, 1, 100, 0],
  ];
  for (const [a, b, start, n, frequency] of cases) {
    const chain = lesson.chainOf(a, b, start);
    close(lesson.expectedFrequency(chain, n), frequency, `a ${a}, b ${b}, start ${start}, n ${n}`);
  }
  const swinging = lesson.chainOf(0.9, 0.6, 0);
  close(lesson.stateProbability(swinging, 2), 0.55, "p(2)");
  close(lesson.stateProbability(swinging, 3), 0.325, "p(3)");
  close(lesson.stateProbability(lesson.chainOf(0, 0, 1), 5), 0, "never moves");
  assert.equal(lesson.chainOf(0, 0, 0).stationary, null);
});

test("the stationary share as a fraction of the grid values that switch", () => {
  const cases = [
    [50, 33, [33, 83]],
    [30, 20, [2, 5]],
    [40, 40, [1, 2]],
    [0, 40, [1, 1]],
    [100, 0, [0, 1]],
    [0, 0, null],
  ];
  for (const [k0, k1, fraction] of cases) {
    assert.deepEqual(lesson.stationaryFraction(k0, k1), fraction, `${k0} ${k1}`);
  }
});

test("a quotient rounds to the nearest float, a tie to the even one", () => {
  const value = (num, den) => {
    const [q, shift] = lesson.floatParts(BigInt(num), BigInt(den));
    return Number(q) * 2 ** -shift;
  };
  const p24 = 2 ** 24;
  const cases = [
    [1, 10, Math.fround(0.1)],
    [1, 3, Math.fround(1 / 3)],
    [28, 100, 0.2800000011920929],
    [1, 1, 1],
    [p24 + 1, p24, 1],             // halfway to 1 + 2^-23: to 1
    [p24 + 3, p24, 1 + 2 ** -22],  // halfway between odd and even: even
    [2 * p24 - 1, 2 * p24, 1],     // 1 - 2^-25, halfway below 1: to 1
    [4 * p24 - 3, 4 * p24, 1 - 2 ** -24],
  ];
  for (const [num, den, float] of cases) assert.equal(value(num, den), float, `${num}/${den}`);
});

test("grid points on the circle: a float sum just below 1 is a hit, one of 1 a miss", () => {
  // R = 2 and 5 counted by hand; R = 50 by tests/model/model.py, which
  // finds (14, 48) and (48, 14) stored as 1 - 2^-24, (30, 40) as 1.
  const below = 1 - 2 ** -24;
  const cases = [
    [2, 1, 1, []],
    [5, 13, 13, [[3, 4, 1, false], [4, 3, 1, false]]],
    [
      50, 1907, 1909,
      [[14, 48, below, true], [30, 40, 1, false], [40, 30, 1, false], [48, 14, below, true]]
    ],
  ];
  for (const [resolution, whole, hits, onCircle] of cases) {
    const found = lesson.quarterCircle(resolution);
    assert.equal(found.whole, whole, `R = ${resolution}`);
    assert.equal(found.hits, hits, `R = ${resolution}`);
    assert.deepEqual(
        found.onCircle.map((p) => [p.i, p.j, p.stored, p.hit]), onCircle, `R = ${resolution}`);
    assert.ok(found.onCircle.every((p) => p.away === 0));
    assert.deepEqual(found.across, []);
  }
});

test("the Windows theory asks gridmc-accuracy with rand()'s 32768 values", () => {
  const setup = {program: "disc_table", values: {}, args: ["disc_table", "--resolution", "50"]};
  assert.deepEqual(
      lesson.onWindows(setup).args, ["disc_table", "--resolution", "50", "--rand-max", "32767"]);
  assert.deepEqual(setup.args, ["disc_table", "--resolution", "50"]);
  // 32768 = 327 * 100 + 68: the 68 smallest grid values take one draw more.
  assert.deepEqual(lesson.spreadOf(32768, 100), {each: 327, heavier: 68});
  assert.deepEqual(lesson.spreadOf(32768, 1000), {each: 32, heavier: 768});
  assert.deepEqual(lesson.spreadOf(32768, 1024), {each: 32, heavier: 0});
});
