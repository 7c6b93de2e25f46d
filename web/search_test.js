"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {Pool} = require("./pool.js");
const {readSetup} = require("./setup.js");
const {searchStages, searchTasks, searchFiles} = require("./search.js");
const {MARKOV, REPORT} = require("../tests/outputs/cases.js");

// Workers that answer a search task a few milliseconds later, as the
// page's do: the seconds of the chunk whose "output" is the target, here
// the text "run at S". afterAnswer() runs once each answer is taken.
function fakeWorker(afterAnswer = () => {}) {
  const timers = [];
  const worker = {
    postMessage(task) {
      timers.push(setTimeout(() => {
        const matches = [];
        for (let s = task.first; s < task.first + task.count; s++)
          if (task.target === `run at ${s}`) matches.push(s);
        worker.onmessage({data: {id: task.id, matches}});
        afterAnswer();
      }, 5));
    },
    terminate: () => timers.forEach(clearTimeout),
  };
  return worker;
}

test("a search's tasks cover the window in chunks, each with the setup and the target", () => {
  const setup = readSetup("disc_table", {simulations: "2"});
  const tasks = searchTasks(setup, "bytes", {first: 100, count: 50}, 2);
  assert.deepEqual(
      tasks.map((t) => [t.first, t.count]),
      [[100, 7], [107, 7], [114, 7], [121, 7], [128, 7], [135, 7], [142, 7], [149, 1]]);
  assert.ok(tasks.every(
      (t) => t.type === "search" && t.target === "bytes" &&
          t.args.join(" ") === "disc_table --simulations 2"));
});

test("a search looks at a run's first estimates before it runs the whole", () => {
  // markov_exp with 3 experiments of 200 steps: experiment 1 after 100
  // steps alone, then the first two experiments whole.
  const markov =
      searchStages(readSetup("markov_exp", {experiments: "3", steps: "200", p01: "0.3"}), MARKOV);
  assert.deepEqual(markov.map((s) => [s.args.join(" "), s.fields]), [
    ["markov_exp --p01 0.3 --experiments 2 --steps 100", ["0.4"]],
    ["markov_exp --p01 0.3 --experiments 2 --steps 200", ["0.4", "0.395", "0.37", "0.42"]],
  ]);
  // disc_report with 2 simulations of 200 points: simulation 1 after 100
  // points, then simulation 1 whole.
  const disc = searchStages(
      readSetup("disc_report", {resolution: "50", points: "200", simulations: "2"}), REPORT);
  assert.deepEqual(disc.map((s) => [s.args.join(" "), s.fields]), [
    ["disc_report --resolution 50 --points 100 --simulations 1", ["0.79"]],
    ["disc_report --resolution 50 --points 200 --simulations 1", ["0.79", "0.775"]],
  ]);
});

test(
    "each file gets its verdict; a match ends that file's search, never the next one's",
    async () => {
      const pool = new Pool(fakeWorker, 2);
      const setup = readSetup("disc_table", {});
      const window = {first: 1000, count: 120};
      // The first file is found in the window's last chunk, the second nowhere,
      // the third at the window's first second.
      const files = [{text: "run at 1119"}, {text: "forged"}, {text: "run at 1000"}];
      const verdicts = [];
      const outcome = await searchFiles(
          files, () => ({setup, window}), pool,
          (file, verdict) => verdicts.push([files.indexOf(file), verdict]), 2);
      assert.equal(outcome, "done");
      assert.deepEqual(verdicts.filter(([, v]) => v.kind !== "searching"), [
        [0, {kind: "found", second: 1119}],
        [1, {kind: "none", first: 1000, last: 1119}],
        [2, {kind: "found", second: 1000}],
      ]);
    });

test("a file this page cannot run is told so, and the files after it are searched", async () => {
  const pool = new Pool(fakeWorker, 2);
  const window = {first: 1000, count: 120};
  const files = [{text: "run at 1005"}, {text: "of 10001 simulations"}, {text: "run at 1110"}];
  const verdicts = [];
  const outcome = await searchFiles(
      files,
      (file) => file === files[1] ? {refused: ["simulations"]} :
                                    {setup: readSetup("disc_table", {}), window},
      pool, (file, verdict) => verdicts.push([files.indexOf(file), verdict]), 2);
  assert.equal(outcome, "done");
  assert.deepEqual(verdicts.filter(([, v]) => v.kind !== "searching"), [
    [0, {kind: "found", second: 1005}],
    [1, {kind: "refused", refused: ["simulations"]}],
    [2, {kind: "found", second: 1110}],
  ]);
});

test("a stopped search leaves its file unchecked and the files after it untouched", async () => {
  // Stopped once the first of its tasks is answered, the others still open.
  const pool = new Pool(() => fakeWorker(() => pool.stop()), 2);
  const files = [{text: "forged"}, {text: "run at 5"}];
  const verdicts = [];
  const searching = searchFiles(
      files, () => ({setup: readSetup("markov_exp", {}), window: {first: 0, count: 1000}}), pool,
      (file, verdict) => verdicts.push([files.indexOf(file), verdict.kind]), 2);
  assert.equal(await searching, "stopped");
  assert.deepEqual(verdicts, [[0, "searching"], [0, "unchecked"]]);
});
