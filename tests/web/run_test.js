// web/run.js, a WebAssembly program as a console program under Node: what
// it cannot run and what it refuses is one line and a status. (How the
// programs end on a failed write or a pipe nobody reads, the end-to-end
// tests check, with run.js as the emulator.)
//
// Environment: PROGRAMS_DIR, the build's programs.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {spawnSync} = require("node:child_process");

const RUN = path.resolve(__dirname, "../../web/run.js");
const TABLE = path.join(process.env.PROGRAMS_DIR, "disc_table.wasm");

function runJs(args, options = {}) {
  const result = spawnSync(process.execPath, [RUN, ...args], {
    ...options,
    env: {...process.env, ...options.env},
  });
  return {
    status: result.status,
    signal: result.signal,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString()
  };
}

// Modules made by hand: the header, then sections of (id, bytes).
const wasm = (...sections) => Buffer.from([
  0, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
  ...sections.flatMap(([id, bytes]) => [id, bytes.length, ...bytes])
]);
const name = (text) => [text.length, ...Buffer.from(text)];
// A program whose _start traps at once: a function () -> () that runs
// `unreachable`, exported with a memory.
const TRAPS = wasm(
    [1, [1, 0x60, 0, 0]], [3, [1, 0]], [5, [1, 0, 1]],
    [7, [2, ...name("memory"), 2, 0, ...name("_start"), 0, 0]], [10, [1, 3, 0, 0x00, 0x0b]]);

test("what cannot be run is one line naming the file and the cause, status 1", () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "run-js-"));
  const files = {
    "text.wasm": Buffer.from("not a module\n"),
    "truncated.wasm": fs.readFileSync(TABLE).subarray(0, 1000),
    "empty.wasm": wasm(),
    "traps.wasm": TRAPS,
  };
  for (const [file, bytes] of Object.entries(files))
    fs.writeFileSync(path.join(folder, file), bytes);
  const at = (file) => path.join(folder, file);
  const cases = [
    [at("missing.wasm"), "ENOENT: no such file or directory"],
    [folder, "EISDIR"],
    ["/proc/self/mem", "EIO"],
    [at("text.wasm"), "not a WebAssembly module"],
    [at("truncated.wasm"), "not a WebAssembly module"],
    [at("empty.wasm"), "not a WASI program: it exports no _start and memory"],
    [at("traps.wasm"), "the program trapped: unreachable"],
  ];
  for (const [file, cause] of cases) {
    const result = runJs([file]);
    assert.equal(result.status, 1, file);
    assert.equal(result.stdout, "");
    assert.match(result.stderr, new RegExp(`^run\\.js: ${file}: [^\\n]*${cause}[^\\n]*\\n$`));
  }
  fs.rmSync(folder, {recursive: true});
});

test("a fixed clock is a second the clock can give, or refused with status 2", () => {
  for (const fixed of ["-1", "", "0x10", "1e3", " 7", "18446744074", "99999999999999999999"]) {
    const result = runJs([TABLE], {env: {FIXED_TIME: fixed}});
    assert.equal(result.status, 2, JSON.stringify(fixed));
    assert.equal(result.stdout, "");
    assert.match(
        result.stderr,
        /^run\.js: FIXED_TIME="[^"]*" is no second of the clock, a whole number from 0 to 18446744073\n$/);
  }
  for (const fixed of ["0", "18446744073"]) {
    const result = runJs([TABLE], {env: {FIXED_TIME: fixed}});
    assert.equal(result.status, 0);
    assert.equal(result.stdout.split("\n").length, 41);
  }
  assert.equal(runJs([]).status, 2);
});
