"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {createUi} = require("./ui.js");
const {digitsFor, sheet} = require("./worksheet.js");

const ui = createUi({en: require("./messages/en.json"), de: require("./messages/de.json")}, null);
const inLanguage = (language) => {
  ui.setLanguage(language);
  return ui;
};

// The numbers a text holds, in order, as written ("0,385", "1765", "3").
const numbersIn = (text) => text.match(/\d+(?:[.,]\d+)*/g) || [];

// Whether `expected` appear among the numbers of `text` in this order.
function holdsInOrder(text, expected) {
  const found = numbersIn(text);
  let at = 0;
  for (const number of found) {
    if (number === expected[at]) at++;
  }
  assert.equal(at, expected.length, `${JSON.stringify(expected)} in ${text}`);
}

// Three experiments, 100 and 200 steps. After 200 steps: 0.35, 0.455,
// 0.35, mean 1.155 / 3 = 0.385, squared deviations 0.035², 0.07², 0.035²
// summing to 0.00735, deviation √(0.00735 / 2) = 0.0606218. After 100:
// 0.30, 0.42, 0.36, mean 0.36, deviation √(0.0072 / 2) = 0.06.
const MARKOV = {
  program: "markov_exp",
  checkpoints: [100, 200],
  estimates: [[0.3, 0.35], [0.42, 0.455], [0.36, 0.35]],
  mean: [0.36, 0.385],
  deviation: [0.06, 0.0606218],
};
const markovTheory = (sdMean, leave0, leave1) => ({
  expectations: {
    frequency: {100: [0.4, 0.05], 200: [0.4, 0.04]},
    mean: {100: [0.4, 0.0288675], 200: [0.4, sdMean]},
  },
  account: {leave0, leave1},
});

test("markov_exp's questions, with the figures they need, answered from the run", () => {
  for (const [language, point] of [["en", "."], ["de", ","]]) {
    const n = (text) => text.replace(".", point);
    const [q1, q2, q3, q4] =
        sheet({output: MARKOV, theory: markovTheory(0.0230940, 0.5, 0.25)}, inLanguage(language));
    // The extremes of the last column, and where each stands: 0.35 twice.
    holdsInOrder(q1.answer[0], [n("0.35"), "1", "3", n("0.455"), "2"]);
    assert.deepEqual(q1.given, []);
    // The expected value and the mean's deviation (0.04 / √3) on the
    // sheet; |0.385 - 0.4| = 0.015 is 0.015 / 0.023094 = 0.65 of them.
    holdsInOrder(q2.given[0], ["200", n("0.4000")]);
    holdsInOrder(q2.given[1], ["3", n("0.02309")]);
    holdsInOrder(q2.answer[0], [n("0.385"), n("0.015"), n("0.4000"), n("0.02309"), n("0.65")]);
    assert.equal(q2.answer[1], ui.t("key.near"));
    // √(200 / 100) = 1.41; the run 0.06 / 0.0606218 = 0.99; exactly
    // 0.05 / 0.04 = 1.25.
    holdsInOrder(q3.answer[0], [n("1.41"), n("0.06"), n("0.0606218"), n("0.99"), n("1.25")]);
    // b / (a + b) = 0.25 / 0.75.
    holdsInOrder(q4.given[0], [n("0.5000"), n("0.2500")]);
    holdsInOrder(q4.answer[0], [n("0.2500"), n("0.5000"), n("0.2500"), n("0.3333")]);
    assert.equal(q4.answer[1], ui.t("key.markov4_less"));
  }
});

test("markov_exp's verdicts: the mean near or far, the long-run share and its reason", () => {
  ui.setLanguage("en");
  // 0.015 / 0.005 = 3 standard deviations of the mean: far.
  const far = sheet({output: MARKOV, theory: markovTheory(0.005, 0.5, 0.25)}, ui);
  holdsInOrder(far[1].answer[0], ["0.015", "0.005000", "3.00"]);
  assert.equal(far[1].answer[1], ui.t("key.far"));
  const cases = [
    [0.25, 0.5, "0.6667", "key.markov4_more"],
    [0.3, 0.3, "0.5000", "key.markov4_equal"],
    [0, 0.3, "1.0000", "key.markov4_more"],
  ];
  for (const [a, b, share, reason] of cases) {
    const [, , , q4] = sheet({output: MARKOV, theory: markovTheory(0.02, a, b)}, ui);
    holdsInOrder(q4.answer[0], [share]);
    assert.equal(q4.answer[1], ui.t(reason), `${a} ${b}`);
  }
  // A chain that leaves neither state has no long-run share to work out.
  const [, , , stuck] = sheet({output: MARKOV, theory: markovTheory(0.02, 0, 0)}, ui);
  assert.deepEqual(stuck.answer, [ui.t("key.markov4_stuck")]);
  // One checkpoint: nothing shrinks, no third question.
  const short = {...MARKOV, checkpoints: [100], estimates: MARKOV.estimates.map((row) => [row[0]])};
  const questions = sheet(
      {output: {...short, mean: [0.36], deviation: [0.06]}, theory: markovTheory(0.02, 0.5, 0.25)},
      ui);
  assert.deepEqual(questions.map((q) => q.question), [
    ui.t("worksheet.markov1", {m: 100}), ui.t("worksheet.markov2", {m: 100, count: 3}),
    ui.t("worksheet.markov4")
  ]);
});

// Four simulations, 100 and 200 points. After 200: 0.8, 0.775, 0.79,
// 0.795, mean 0.79, squared deviations summing to 0.00035, deviation
// √(0.00035 / 3) = 0.0108012. After 100: 0.78, 0.74, 0.82, 0.8, mean
// 0.785, squares summing to 0.0035, deviation √(0.0035 / 3) = 0.0341565:
// √10 times as much.
const DISC = {
  program: "disc_table",
  checkpoints: [100, 200],
  estimates: [[0.78, 0.8], [0.74, 0.775], [0.82, 0.79], [0.8, 0.795]],
  mean: null,
  deviation: null,
};
const discTheory = (hits, points) => ({
  expectations: {ratio: {100: [0.78, 0.041], 200: [0.78, 0.029]}},
  account: {hits, points},
});

test("the disc's questions, with the figures they need, answered from the run", () => {
  for (const [language, point] of [["en", "."], ["de", ","]]) {
    const n = (text) => text.replace(".", point);
    const [q1, q2, q3, q4] =
        sheet({output: DISC, theory: discTheory(67, 100)}, inLanguage(language));
    // 4 × 0.8 = 3.2, 3.2 - 3.14159265 = 0.0584 from π.
    holdsInOrder(q1.given[0], [n("3.141593")]);
    holdsInOrder(q1.answer[0], ["1", "200", n("0.8"), n("3.2000"), n("0.0584")]);
    holdsInOrder(q2.answer[0], [n("0.7900"), n("0.0108"), "3", n("0.0290")]);
    // √2 = 1.41 expected; the output √10 = 3.16; exactly 0.041 / 0.029.
    holdsInOrder(q3.answer[0], [n("1.41"), n("0.0342"), n("0.0108"), n("3.16"), n("1.41")]);
    // A grid of 10: 67 of 100 points, 0.115398 below π/4, against a mean's
    // deviation of 0.029 / √4 = 0.0145: 7.96 of them.
    holdsInOrder(q4.given[0], ["67", "100"]);
    holdsInOrder(q4.given[1], [n("0.785398")]);
    holdsInOrder(q4.given[2], ["4", "200", n("0.0145")]);
    holdsInOrder(q4.answer[0], ["67", "100", n("0.670000"), n("0.12"), n("0.0145"), n("7.96")]);
    assert.equal(q4.answer[1], ui.t("key.grid_shows"));
  }
});

test("the disc: a fine grid's gap hides; one simulation has no spread to estimate", () => {
  ui.setLanguage("de");
  // 784,383 of 1,000,000: 0.001015 from π/4, 0.07 of 0.0145.
  const [, , , fine] = sheet({output: DISC, theory: discTheory(784383, 1000000)}, ui);
  holdsInOrder(fine.answer[0], ["784.383", "1.000.000", "0,784383", "0,0010", "0,0145", "0,07"]);
  assert.equal(fine.answer[1], ui.t("key.grid_hidden"));
  const one = {...DISC, estimates: [DISC.estimates[0]]};
  const questions = sheet({output: one, theory: discTheory(67, 100)}, ui);
  assert.deepEqual(
      questions.map((q) => q.question),
      [ui.t("worksheet.disc1", {m: 200}), ui.t("worksheet.disc4")]);
  // The mean of one simulation scatters as the simulation does: 0.029.
  holdsInOrder(questions[1].given[2], ["1", "200", "0,0290"]);
});

test("the disc's first answer: 4 × the share's distance from π, from below as from above", () => {
  // One simulation of 100 points: 4 × 0.8 = 3.2 lies 0.0584 above π
  // (3.14159265), 4 × 0.78 = 3.12 lies 0.0216 below it.
  const cases = [
    ["en", 0.8, "; 4 × 0.8 = 3.2000, which lies 0.0584 from π."],
    ["en", 0.78, "; 4 × 0.78 = 3.1200, which lies 0.0216 from π."],
    ["de", 0.78, "; 4 · 0,78 = 3,1200, das liegt 0,0216 von π entfernt."],
  ];
  for (const [language, share, end] of cases) {
    const output = {...DISC, checkpoints: [100], estimates: [[share]]};
    const [q1] = sheet({output, theory: discTheory(67, 100)}, inLanguage(language));
    assert.ok(q1.answer[0].endsWith(end), `${q1.answer[0]} does not end with ${end}`);
  }
});

test("significant figures: the digits after the point that show them", () => {
  const cases =
      [[0.4, 4, 4], [0.0230940, 4, 5], [3.2, 3, 2], [0.015, 2, 3], [12.5, 2, 0], [0, 3, 2]];
  for (const [value, figures, digits] of cases) {
    assert.equal(digitsFor(value, figures), digits, `${value} ${figures}`);
  }
});
