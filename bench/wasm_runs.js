// The cost of one run of a WebAssembly program in Node: the module compiled
// once, then a fresh instance for each run, its output kept in memory as
// the page keeps it.
//     node wasm_runs.js PROGRAM.wasm RUNS    prints the median milliseconds
"use strict";

const fs = require("fs");
const path = require("path");
const {runAt} = require("../web/wasi.js");

const [file, runs] = process.argv.slice(2);
const compiled = new WebAssembly.Module(fs.readFileSync(file));
const name = path.basename(file, ".wasm");
const times = [];
for (let i = 0; i < Number(runs); i++) {
  const started = process.hrtime.bigint();
  const {status} = runAt(compiled, name, 1765000000 + i);
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  if (status !== 0) throw new Error(`${name} ended with status ${status}`);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)].toFixed(3));
