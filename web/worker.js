// The page's worker: compiles the programs once and runs them at the clock
// seconds the page asks for, so that many runs leave the page free. The
// page makes it from a Blob: a page opened from file:// can start a worker
// no other way.
"use strict";

const {runAt} = require("./wasi.js");
const modules = {};

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === "load") {
    for (const [name, bytes] of Object.entries(message.programs)) {
      modules[name] = new WebAssembly.Module(bytes);
    }
    return;
  }
  // {type: "run", id, program, first, count}: runs at first, first + 1, ...,
  // and sends the results in batches, about ten a second.
  const {id, program, first, count} = message;
  let batch = [];
  let sent = performance.now();
  for (let i = 0; i < count; i++) {
    const result = runAt(modules[program], program, first + i);
    batch.push({second: first + i, ...result});
    if (i === count - 1 || performance.now() - sent > 100) {
      self.postMessage({type: "results", id, results: batch, done: i + 1});
      batch = [];
      sent = performance.now();
    }
  }
};
