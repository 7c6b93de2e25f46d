// The search: whether a class's saved file is what this page's generator
// prints at some second near a time. One file after another, each run at
// every second of its window on the workers of every core, each search
// ending at its first match.
"use strict";

const {chunks, chunkSize} = require("./pool.js");
const {printedFields} = require("./output.js");
const setups = require("./setup.js");

// The looks a search takes at a second before it runs the whole setup,
// cheapest first: a run's first experiment or simulation decides its first
// figures (the draws go in order), so a run of only that much prints them
// too. First the first estimate at 100 steps or points (200 draws; about a
// tenth of the seconds print the target's), then the first experiments'
// or simulation's every estimate (two experiments: one alone prints no
// standard deviation), which at most a second or two of the window print.
// Each: the lab's arguments, and the fields its output must print, as the
// target printed them.
function searchStages(setup, target) {
  const markov = setup.program === "markov_exp";
  const runs = markov ? "experiments" : "simulations";
  const first = markov ? 2 : 1;
  const stage = (values, rows, columns) => ({
    args: setups.readSetup(setup.program, {...setup.values, ...values}).args,
    rows,
    columns,
    fields: printedFields(setup.program, target, rows, columns),
  });
  return [
    stage({[runs]: String(first), [markov ? "steps" : "points"]: "100"}, 1, 1),
    stage({[runs]: String(first)}, first, Infinity),
  ];
}

// The tasks that run `setup` at every second of the window
// ({first, count}) and compare each output with `target`, after the
// stages' quicker looks.
function searchTasks(setup, target, window, workers) {
  const {runs, checkpoints} = setups.shape(setup);
  // A task's work is mostly the first stage's.
  const size = chunkSize(Math.min(runs * checkpoints.at(-1), 1000), window.count, workers);
  const stages = searchStages(setup, target);
  return chunks(window.first, window.count, size)
      .map((chunk) => ({type: "search", args: setup.args, target, stages, ...chunk}));
}

// A file's verdict once its search is over: the earliest second that
// prints it, none in the window, or not checked when the search was
// stopped.
function verdictOf(found, outcome, window) {
  if (found.length) return {kind: "found", second: Math.min(...found)};
  if (outcome === "stopped") return {kind: "unchecked"};
  return {kind: "none", first: window.first, last: window.first + window.count - 1};
}

// Searches the files in turn on `pool` (a Pool): plan(file) gives its
// {setup, window}, or {refused} for a file this page cannot run (a setup
// the lab refuses), which is told {kind: "refused", refused} and not
// searched; told(file, verdict) hears each file's verdict,
// {kind: "searching", first, count} first. Resolves to "stopped" when the
// pool was stopped during a file's search, which leaves the files after it
// as they were, else to "done".
async function searchFiles(files, plan, pool, told, workers) {
  for (const file of files) {
    const {setup, window, refused} = plan(file);
    if (refused) {
      told(file, {kind: "refused", refused});
      continue;
    }
    told(file, {kind: "searching", ...window});
    const found = [];
    const outcome =
        await pool.run(searchTasks(setup, file.text, window, workers), (task, {matches}) => {
          found.push(...matches);
          return matches.length > 0;
        });
    told(file, verdictOf(found, outcome, window));
    if (outcome === "stopped") return "stopped";
  }
  return "done";
}

module.exports = {
  searchStages,
  searchTasks,
  verdictOf,
  searchFiles
};
