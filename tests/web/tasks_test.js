// What the page's workers do, with the lab and the theory built here: a
// run and its trace agree with what the program printed, a repetition's
// chunk holds what the program prints at each second, a search finds a
// run's second and no second for a forged one, the theory reads.
//
// Environment: PROGRAMS_DIR, the build's programs.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const {answer} = require("../../web/tasks.js");
const {runAt} = require("../../web/wasi.js");
const {latin1, readOutput, figuresOf} = require("../../web/output.js");
const {tracedPoints, tracedStates, runningFrequency} = require("../../web/pictures.js");
const {readTheory} = require("../../web/theory.js");
const {searchStages} = require("../../web/search.js");
const {readSetup} = require("../../web/setup.js");

const compiled = (name) =>
    new WebAssembly.Module(fs.readFileSync(path.join(process.env.PROGRAMS_DIR, `${name}.wasm`)));
const MODULES = {
  lab: compiled("gridmc-lab"),
  accuracy: compiled("gridmc-accuracy")
};
const SECOND = 1765000015;

// What a program prints at a second, run as the programs run.
const printedBy = (program, second) => latin1(runAt(compiled(program), program, second).stdout);

test("a run is the program's output, and its trace gives the points and states it printed", () => {
  const disc = answer(MODULES, {
    id: 1,
    type: "run",
    args: ["disc_table"],
    second: SECOND,
    traceArgs: ["disc_table", "--simulations", "2"]
  });
  assert.equal(disc.id, 1);
  assert.equal(latin1(disc.stdout), printedBy("disc_table", SECOND));
  const output = readOutput("disc_table", latin1(disc.stdout));
  const points = tracedPoints(disc.trace);
  assert.equal(points.length, 2);
  points.forEach((simulation, s) => output.checkpoints.forEach((m, c) => {
    const hits = simulation.slice(0, m).filter((point) => point.hit).length;
    assert.equal(hits / m, output.estimates[s][c], `simulation ${s + 1} after ${m}`);
  }));
  const markov = answer(MODULES, {
    id: 2,
    type: "run",
    args: ["markov_exp"],
    second: SECOND,
    traceArgs: ["markov_exp", "--experiments", "2"]
  });
  const chain = readOutput("markov_exp", latin1(markov.stdout));
  tracedStates(markov.trace).forEach((states, e) => chain.checkpoints.forEach((m, c) => {
    assert.equal(
        Math.fround(runningFrequency(states)[m - 1].y), Math.fround(chain.estimates[e][c]));
  }));
  assert.equal(
      answer(MODULES, {id: 3, type: "run", args: ["disc_table"], second: SECOND, traceArgs: null})
          .trace,
      "");
});

test("a repetition's chunk holds what the program prints at each of its seconds, in order", () => {
  const {chunk} = answer(MODULES, {
    id: 4,
    type: "repeat",
    args: ["markov_exp"],
    program: "markov_exp",
    first: SECOND,
    count: 3
  });
  assert.deepEqual([chunk.first, chunk.count], [SECOND, 3]);
  const expected = {};
  for (let r = 0; r < 3; r++) {
    const figures = figuresOf(readOutput("markov_exp", printedBy("markov_exp", SECOND + r)));
    for (const [figure, byM] of Object.entries(figures)) {
      for (const [m, values] of Object.entries(byM))
        ((expected[figure] ??= {})[m] ??= []).push(...values);
    }
  }
  for (const [figure, byM] of Object.entries(expected)) {
    for (const [m, values] of Object.entries(byM))
      assert.deepEqual([...chunk.figures[figure][m]], values);
  }
});

test("a search finds the second whose run printed the bytes, and none for a forged output", () => {
  const target = printedBy("disc_report", SECOND + 7);
  const search = (text) =>
      answer(
          MODULES,
          {id: 5, type: "search", args: ["disc_report"], first: SECOND, count: 10, target: text})
          .matches;
  assert.deepEqual(search(target), [SECOND + 7]);
  assert.deepEqual(search(target.replace("Sm = 0.", "Sm = 1.")), []);
  // With the quicker looks first: the same seconds; a file whose last
  // figure alone is forged passes every look and fails the whole.
  const forgedLast =
      target.replace(/Sm = 0\.(\d+)\n$/, (_, d) => `Sm = 0.${d === "5" ? "6" : "5"}\n`);
  assert.notEqual(forgedLast, target);
  const staged = (text) => answer(MODULES, {
                             id: 8,
                             type: "search",
                             args: ["disc_report"],
                             stages: searchStages(readSetup("disc_report", {}), text),
                             first: SECOND,
                             count: 10,
                             target: text,
                           }).matches;
  assert.deepEqual(staged(target), [SECOND + 7]);
  assert.deepEqual(staged(forgedLast), []);
});

test("the theory reads as the page reads it; a refused option is the task's error", () => {
  const {output} = answer(MODULES, {id: 6, type: "theory", args: ["markov_exp", "--steps", "200"]});
  const {expectations, distributions, account} = readTheory(output);
  assert.deepEqual(Object.keys(expectations.frequency), ["100", "200"]);
  const total = distributions[200].reduce((sum, point) => sum + point.probability, 0);
  assert.ok(Math.abs(total - 1) < 1e-12, String(total));
  // Thresholds 0.5 and 1/3 switch on 50 and 33 of the 100 grid values,
  // with rand()'s modulo bias at 2^31 - 1.
  const {leave0, leave1, longRun} = account;
  assert.ok(Math.abs(leave0 - 0.5) < 1e-7 && Math.abs(leave1 - 0.33) < 1e-7, `${leave0} ${leave1}`);
  assert.ok(Math.abs(longRun - 33 / 83) < 1e-7, String(longRun));
  const refused = answer(MODULES, {
    id: 7,
    type: "repeat",
    args: ["disc_table", "--points", "300"],
    program: "disc_table",
    first: 0,
    count: 1
  });
  assert.equal(refused.id, 7);
  assert.match(refused.error, /^gridmc-lab: --points takes .*, not "300"/);
});
