#!/usr/bin/env node
// Runs a program built as WebAssembly as a console program: its standard
// streams are this process's, writes and closes fail as theirs do, the
// arguments and the environment are passed on, and its exit status is
// this process's. The clock is the system's, or FIXED_TIME seconds when
// that is set, as the native tests' preloaded clock answers. With
// GRIDMC_WASI_FAIL_WRITES set to an error's name (EBADF, EIO, ...), every
// write to standard output fails with that error, as the tests ask: Node
// opens a closed standard descriptor on /dev/null, so no shell can close it.
//
//     node run.js PROGRAM.wasm [ARG ...]
"use strict";

const fs = require("fs");
const tty = require("tty");
const {run} = require("./wasi.js");

function main() {
  const [path, ...args] = process.argv.slice(2);
  if (!path) {
    process.stderr.write("usage: node run.js PROGRAM.wasm [ARG ...]\n");
    return 2;
  }
  const module = new WebAssembly.Module(fs.readFileSync(path));
  const fixed = process.env.FIXED_TIME;
  return run(module, {
    args: [path, ...args],
    env: Object.entries(process.env).map(([name, value]) => `${name}=${value}`),
    now: () => (fixed !== undefined ? BigInt(fixed) * 1000000000n : BigInt(Date.now()) * 1000000n),
    write: (fd, data) => {
      if (fd === 1 && process.env.GRIDMC_WASI_FAIL_WRITES) {
        throw {code: process.env.GRIDMC_WASI_FAIL_WRITES};
      }
      return fs.writeSync(fd, data);
    },
    read: (fd, length) => {
      const buffer = Buffer.alloc(length);
      return buffer.subarray(0, fs.readSync(fd, buffer, 0, length, null));
    },
    close: (fd) => fs.closeSync(fd),
    isTerminal: (fd) => {
      fs.fstatSync(fd);  // a closed descriptor fails here, with EBADF
      return tty.isatty(fd);
    },
  });
}

process.exitCode = main();
