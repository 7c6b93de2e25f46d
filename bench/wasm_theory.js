// How long the page's theory takes: gridmc-accuracy as WebAssembly in Node,
// the module compiled once, for the setups the page asks it for.
//     node wasm_theory.js GRIDMC-ACCURACY.wasm
// prints the median milliseconds of 5 runs of each.
"use strict";

const fs = require("fs");
const {runAt} = require("../web/wasi.js");

const compiled = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const SETUPS = [
  ["markov_exp", "--distributions", "--account"],
  ["disc_table", "--distributions", "--account"],
  ["markov_exp", "--steps", "10000", "--distributions", "--account"],
  ["disc_table", "--points", "10000", "--distributions", "--account"],
];
for (const args of SETUPS) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const started = process.hrtime.bigint();
    const {status} = runAt(compiled, "gridmc-accuracy", 0, args);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (status !== 0) throw new Error(`gridmc-accuracy ${args.join(" ")}: status ${status}`);
  }
  times.sort((a, b) => a - b);
  process.stdout.write(`${args.join(" ")}\t${times[2].toFixed(1)} ms\n`);
}
