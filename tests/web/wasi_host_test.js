// web/wasi.js, the WASI host of the page and of Node, on its own: it runs
// the WebAssembly programs through hosts that write short, fail with each
// error, and give clocks at the ends of WASI's range, and a program must
// then print the model's bytes or fail as it fails on Linux.
//
// Environment: PROGRAMS_DIR, the build's programs; ERRNO_PROBE,
// tests/support/wasi_errno.wasm as built.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const {spawnSync} = require("node:child_process");
const {ERRNO, LAST_SECOND, run, runAt} = require("../../web/wasi.js");

const SOURCE_DIR = path.resolve(__dirname, "../..");
const PROGRAMS = ["markov_exp", "disc_report", "disc_table"];
const compiled = (file) => new WebAssembly.Module(fs.readFileSync(file));
const programs = Object.fromEntries(
    PROGRAMS.map((name) => [name, compiled(path.join(process.env.PROGRAMS_DIR, `${name}.wasm`))]));

// What the model says a program prints at a clock second, in WebAssembly.
function expected(program, second) {
  const model = spawnSync("python3", [
    path.join(SOURCE_DIR, "tests/model/model.py"), "--generator", "musl", "--long-double", "113",
    program, String(second)
  ]);
  assert.equal(model.status, 0, model.stderr.toString());
  return model.stdout;
}

// A console of this host: the clock at `second`, writes taken by
// write(fd, bytes), which returns how many it took; what arrived, by
// descriptor, and the status.
function runOn(program, second, write) {
  const arrived = {1: [], 2: []};
  const status = run(programs[program], {
    args: [program],
    env: [],
    now: () => BigInt(second) * 1000000000n,
    write: (fd, data) => {
      const taken = write(fd, data);
      arrived[fd].push(Buffer.from(data.subarray(0, taken)));
      return taken;
    },
    read: () => new Uint8Array(0),
    close: () => {},
    isTerminal: () => false,
  });
  return {status, stdout: Buffer.concat(arrived[1]), stderr: Buffer.concat(arrived[2])};
}

test("a host that takes at most 7 bytes a write still gets every byte in order", () => {
  for (const program of PROGRAMS) {
    const result = runOn(program, 1765000015, (fd, data) => Math.min(7, data.length));
    assert.equal(result.status, 0, program);
    assert.deepEqual(result.stdout, expected(program, 1765000015), program);
  }
});

test("the error numbers are the WebAssembly C library's", () => {
  const probe =
      spawnSync(process.execPath, [path.join(SOURCE_DIR, "web/run.js"), process.env.ERRNO_PROBE]);
  assert.equal(probe.status, 0, probe.stderr.toString());
  const library = Object.fromEntries(
      probe.stdout.toString()
          .trim()
          .split("\n")
          .map((line) => line.split("\t"))
          .map(([name, number, message]) => [name, {number: Number(number), message}]));
  for (const [name, number] of Object.entries(ERRNO)) {
    assert.ok(name in library, `the probe knows no ${name}`);
    assert.equal(number, library[name].number, name);
    // A write that fails so ends the program as on Linux: one line naming
    // the library's message, status 1.
    const failed = runOn("disc_table", 1765000015, (fd, data) => {
      if (fd === 1) throw {code: name};
      return data.length;
    });
    assert.equal(failed.status, 1, name);
    assert.equal(failed.stderr.toString(), `disc_table: write error: ${library[name].message}\n`);
  }
  // An error the host cannot name is an input or output error.
  for (const thrown of [{code: "ENOTSUP"}, new Error("no code"), undefined]) {
    const failed = runOn("markov_exp", 1765000015, (fd, data) => {
      if (fd === 1) throw thrown;
      return data.length;
    });
    assert.equal(failed.stderr.toString(), `markov_exp: write error: ${library.EIO.message}\n`);
  }
});

test("the page's host runs a program at any second the clock can give", () => {
  for (const second of [0, 1, 4294967296 + 77, LAST_SECOND]) {
    const result = runAt(programs.disc_table, "disc_table", second);
    assert.equal(result.status, 0);
    assert.equal(result.stderr.length, 0);
    assert.deepEqual(Buffer.from(result.stdout), expected("disc_table", second), String(second));
  }
});

test("a second beyond the clock is refused, never wrapped", () => {
  for (const second of [LAST_SECOND + 1, -1, 1.5, 2 ** 64]) {
    assert.throws(
        () => runAt(programs.disc_table, "disc_table", second), RangeError, String(second));
  }
  for (const now of [1n << 64n, -1n]) {
    assert.throws(
        () => run(programs.disc_table, {
          args: ["disc_table"],
          env: [],
          now: () => now,
          write: (fd, data) => data.length,
          read: () => new Uint8Array(0),
          close: () => {},
          isTerminal: () => false,
        }),
        RangeError, String(now));
  }
});

// Runs `action` with each instance's memory, which the host keeps from the
// module's earlier runs, first grown to 16 MiB and filled with 0xAA, where
// a new memory holds zeros: a program that reads a byte it did not write
// (the heap, the stack, a .bss the linker left out) prints other bytes.
function inGarbage(action) {
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function(module, imports) {
    for (const names of Object.values(imports)) {
      for (const memory of Object.values(names)) {
        if (!(memory instanceof WebAssembly.Memory)) continue;
        const pages = memory.buffer.byteLength / 65536;
        if (pages < 256) memory.grow(256 - pages);
        new Uint8Array(memory.buffer).fill(0xaa);
      }
    }
    return new Instance(module, imports);
  };
  try {
    return action();
  } finally {
    WebAssembly.Instance = Instance;
  }
}

test("a run in a memory that earlier runs left full of garbage prints the same bytes", () => {
  for (const program of PROGRAMS) {
    const result = inGarbage(() => runAt(programs[program], program, 1765000015));
    assert.equal(result.status, 0, program);
    assert.deepEqual(Buffer.from(result.stdout), expected(program, 1765000015), program);
  }
  // The lab and gridmc-accuracy against their runs in a new memory (a
  // module of its own).
  for (const [tool, line] of [
           ["gridmc-lab", "markov_exp --experiments 30 --steps 2000 --trace-only 2"],
           ["gridmc-lab", "disc_report --simulations 20 --points 10000 --resolution 10000"],
           ["gridmc-lab", "disc_table --runs 3 --trace"],
           ["gridmc-lab", "disc_table --points 7"],
           ["gridmc-accuracy", "disc_table --resolution 7 --distributions --account"],
  ]) {
    const file = path.join(process.env.PROGRAMS_DIR, `${tool}.wasm`);
    const kept = compiled(file);
    const run = (module) => runAt(module, tool, 1765000015, line.split(" "));
    assert.deepEqual(inGarbage(() => run(kept)), run(compiled(file)), `${tool} ${line}`);
  }
});
