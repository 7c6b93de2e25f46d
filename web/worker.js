// The page's worker: the page makes it from a Blob (a page opened from
// file:// can start a worker no other way), hands it the compiled lab and
// theory, and then tasks, which tasks.js does.
"use strict";

const {answer} = require("./tasks.js");

let modules = null;

self.onmessage = (event) => {
  const task = event.data;
  if (task.type === "load") {
    modules = task.modules;
    return;
  }
  self.postMessage(answer(modules, task));
};
