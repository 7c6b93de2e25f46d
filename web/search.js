// The search: whether a class's saved file is what this page's generator
// prints at some second near a time. One file after another, each run at
// every second of its window on the workers of every core, each search
// ending at its first match.
"use strict";

const {chunks, chunkSize} = require("./pool.js");
const setups = require("./setup.js");

// The tasks that run `setup` at every second of the window
// ({first, count}) and compare each output with `target`.
function searchTasks(setup, target, window, workers) {
  const {runs, checkpoints} = setups.shape(setup);
  const size = chunkSize(runs * checkpoints.at(-1), window.count, workers);
  return chunks(window.first, window.count, size)
      .map((chunk) => ({type: "search", args: setup.args, target, ...chunk}));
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
// {setup, window}, and told(file, verdict) hears each
// file's verdict, {kind: "searching", first, count} first. Resolves to
// "stopped" when the pool was stopped during a file's search, which
// leaves the files after it as they were, else to "done".
async function searchFiles(files, plan, pool, told, workers) {
  for (const file of files) {
    const {setup, window} = plan(file);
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
  searchTasks,
  verdictOf,
  searchFiles
};
