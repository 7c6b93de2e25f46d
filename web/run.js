#!/usr/bin/env node
// Runs a program built as WebAssembly as a console program: its standard
// streams are this process's, writes and closes fail as theirs do, the
// arguments and the environment are passed on, and its exit status is
// this process's. The clock is the system's, or FIXED_TIME seconds when
// that is set (a whole number from 0 to LAST_SECOND, where WASI's clock
// ends), as the native tests' preloaded clock answers.
//
//     node run.js PROGRAM.wasm [ARG ...]
//
// What a native program meets, it meets too, with two differences that
// Node makes. Node ignores SIGPIPE and forgets how its parent left it, so
// this takes it as a shell leaves it, at its default: a pipe nobody reads
// ends the run by SIGPIPE. And Node opens a closed standard descriptor on
// /dev/null before any script runs, where writes succeed: a program run
// with its standard output closed exits 0 having written nothing. With
// GRIDMC_WASI_FAIL_WRITES set to an error's name (EBADF, EIO, ...), every
// write to standard output fails with that error instead, as the tests ask.
//
// A file that cannot be run (missing, unreadable, no WebAssembly, no WASI
// program) or a program that traps gives one line on standard error and
// status 1; wrong use of this script, status 2.
"use strict";

const fs = require("fs");
const tty = require("tty");
const {run, LAST_SECOND} = require("./wasi.js");

class Failure extends Error {
  constructor(message, status = 1) {
    super(message);
    this.status = status;
  }
}

// SIGPIPE back at its default: Node sets it back when the last listener
// for it goes.
function defaultSigpipe() {
  const listener = () => {};
  process.on("SIGPIPE", listener);
  process.removeListener("SIGPIPE", listener);
}

function clock() {
  const fixed = process.env.FIXED_TIME;
  if (fixed === undefined) return () => BigInt(Date.now()) * 1000000n;
  if (!/^\d+$/.test(fixed) || BigInt(fixed) > BigInt(LAST_SECOND)) {
    throw new Failure(
        `FIXED_TIME=${JSON.stringify(fixed)} is no second of the clock, ` +
            `a whole number from 0 to ${LAST_SECOND}`,
        2);
  }
  return () => BigInt(fixed) * 1000000000n;
}

function compiled(path) {
  let bytes;
  try {
    bytes = fs.readFileSync(path);
  } catch (error) {
    throw new Failure(`${path}: ${error.message.split(",")[0]}`);
  }
  try {
    return new WebAssembly.Module(bytes);
  } catch (error) {
    throw new Failure(`${path}: not a WebAssembly module (${error.message})`);
  }
}

function main() {
  const [path, ...args] = process.argv.slice(2);
  if (!path) throw new Failure("usage: node run.js PROGRAM.wasm [ARG ...]", 2);
  const now = clock();
  const module = compiled(path);
  defaultSigpipe();
  try {
    return run(module, {
      args: [path, ...args],
      env: Object.entries(process.env).map(([name, value]) => `${name}=${value}`),
      now,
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
  } catch (error) {
    const cause = error instanceof WebAssembly.RuntimeError ? "the program trapped: " : "";
    throw new Failure(`${path}: ${cause}${error.message}`);
  }
}

try {
  process.exitCode = main();
} catch (error) {
  if (!(error instanceof Failure)) throw error;
  process.stderr.write(`run.js: ${error.message}\n`);
  process.exitCode = error.status;
}
