// Many runs of the WebAssembly programs in one Node process, for the
// end-to-end tests: each module is compiled once, and each run is a fresh
// instance with the clock fixed at its second, through the host the page
// runs the programs with (web/wasi.js), its output kept by descriptor.
//
//     node wasm_runs.js RUNS.json OUT_DIR
//
// RUNS.json lists the runs, each [PROGRAM.wasm, SECOND, [ARG ...]]; run N
// writes its standard output to OUT_DIR/N.out, its standard error to
// OUT_DIR/N.err and its exit status to OUT_DIR/N.status. A run that traps
// has status 1 and its message on standard error.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const {runAt} = require("../../web/wasi.js");

const [runsFile, outDir] = process.argv.slice(2);
const modules = new Map();
JSON.parse(fs.readFileSync(runsFile, "utf8")).forEach(([program, second, args], n) => {
  if (!modules.has(program)) modules.set(program, new WebAssembly.Module(fs.readFileSync(program)));
  let result;
  try {
    result = runAt(modules.get(program), program, second, args);
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) throw error;
    const message = `${program}: the program trapped: ${error.message}\n`;
    result = {status: 1, stdout: new Uint8Array(0), stderr: Buffer.from(message)};
  }
  const out = (suffix, data) => fs.writeFileSync(path.join(outDir, `${n}.${suffix}`), data);
  out("out", result.stdout);
  out("err", result.stderr);
  out("status", String(result.status));
});
