// The WASI host that runs the programs, built as WebAssembly modules, in a
// browser (the page's worker) and in Node (run.js, which the tests use). A
// program sees the system calls that wasi-libc makes for it; the host says
// what they do: where fd_write's bytes go and how a write fails, which
// second the clock gives, what the environment holds.
"use strict";

// WASI's error numbers (preview 1) for the system errors a host meets.
const ERRNO = {
  E2BIG: 1,
  EACCES: 2,
  EAGAIN: 6,
  EBADF: 8,
  EDQUOT: 19,
  EFBIG: 22,
  EINTR: 27,
  EINVAL: 28,
  EIO: 29,
  EISDIR: 31,
  ENOMEM: 48,
  ENOSPC: 51,
  ENOSYS: 52,
  ENXIO: 60,
  EPERM: 63,
  EPIPE: 64,
  EROFS: 69,
  ESPIPE: 70,
};
const FILETYPE_UNKNOWN = 0, FILETYPE_CHARACTER_DEVICE = 2;
// The clock counts nanoseconds since 1970 in 64 bits: its last whole second
// falls on 2554-07-21.
const CLOCK_END = 1n << 64n;
const LAST_SECOND = Number((CLOCK_END - 1n) / 1000000000n);
const RIGHTS_FD_SEEK = 1n << 2n, RIGHTS_FD_TELL = 1n << 5n;
const ALL_RIGHTS = (1n << 64n) - 1n;

// The end of a run: proc_exit, or a return from _start.
class Exit {
  constructor(code) {
    this.code = code;
  }
}

// A host's error as WASI numbers it; one WASI has no number for is an
// input or output error.
function errnoOf(error) {
  return ERRNO[error && error.code] || ERRNO.EIO;
}

// The memory of each module that imports its memory (the build links the
// programs so): one for all its runs. An instance's own memory keeps its
// address space (gigabytes, for the engine's bounds checks) until a garbage
// collection; a browser's workers, each running the lab thousands of
// times in a search, ran out of it together ("Out of memory: Cannot
// allocate Wasm memory"), where one memory a module serves every run. Each
// instance writes its data and zeroes its .bss anew (with an imported
// memory wasm-ld writes .bss as a segment of zeros); the heap and the stack
// need no clearing, as wasi-libc's calloc clears what it gives whatever
// the memory held, and the programs read no byte they have not written: a
// run in a memory first filled with garbage prints the same bytes.
const memories = new WeakMap();
const PAGE = 65536, LARGEST = 65536;

// An instance of `module` with `imports`, and the memory it runs in.
function instantiate(module, imports) {
  const wanted = WebAssembly.Module.imports(module).find((item) => item.kind === "memory");
  if (!wanted) {
    const instance = new WebAssembly.Instance(module, imports);
    return {exports: instance.exports, memory: instance.exports.memory};
  }
  if (!memories.has(module)) memories.set(module, new WebAssembly.Memory({initial: 1}));
  const memory = memories.get(module);
  imports[wanted.module] = {...imports[wanted.module], [wanted.name]: memory};
  // The JavaScript API does not say how large the module needs its memory:
  // an instance refuses one too small (a LinkError), so the memory doubles
  // until it is taken, once a module.
  for (;;) {
    try {
      return {exports: new WebAssembly.Instance(module, imports).exports, memory};
    } catch (error) {
      const pages = memory.buffer.byteLength / PAGE;
      if (!(error instanceof WebAssembly.LinkError) || pages >= LARGEST) throw error;
      try {
        memory.grow(Math.min(pages, LARGEST - pages));
      } catch {
        throw error;
      }
    }
  }
}

// Runs an instance of `module` (a WebAssembly.Module) and returns its exit
// status. `host` supplies:
//   args, env: arrays of strings ("NAME=value" for env)
//   now(): the calendar time in nanoseconds, a BigInt from 0 to 2^64 - 1;
//     a time beyond is refused (a RangeError), never wrapped
//   write(fd, bytes): the number of bytes taken; throws an error with a
//     code ("ENOSPC", ...) when the write fails
//   close(fd), isTerminal(fd): likewise (close may throw)
//   read(fd, length): bytes, empty at the end of input
function run(module, host) {
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const bytes = (pointer, length) => new Uint8Array(memory.buffer, pointer, length);
  const encoder = new TextEncoder();

  // Writes strings, each ended by a NUL, and pointers to them.
  function putStrings(strings, pointers, buffer) {
    for (const text of strings) {
      const encoded = encoder.encode(text);
      view().setUint32(pointers, buffer, true);
      bytes(buffer, encoded.length).set(encoded);
      view().setUint8(buffer + encoded.length, 0);
      pointers += 4;
      buffer += encoded.length + 1;
    }
    return 0;
  }
  function putSizes(strings, count, size) {
    view().setUint32(count, strings.length, true);
    view().setUint32(size, strings.reduce((n, s) => n + encoder.encode(s).length + 1, 0), true);
    return 0;
  }
  // Moves the buffers of a list of `count` (pointer, length) pairs at
  // `iovs`, as far as move(pointer, length) takes them whole; the bytes moved.
  function eachBuffer(iovs, count, move) {
    let total = 0;
    for (let i = 0; i < count; i++) {
      const length = view().getUint32(iovs + 8 * i + 4, true);
      const moved = move(view().getUint32(iovs + 8 * i, true), length);
      total += moved;
      if (moved < length) break;
    }
    return total;
  }
  // Calls a host function; a thrown system error becomes its number.
  function attempt(action) {
    try {
      return action();
    } catch (error) {
      if (error instanceof Exit) throw error;
      return errnoOf(error);
    }
  }

  const calls = {
    args_get: (pointers, buffer) => putStrings(host.args, pointers, buffer),
    args_sizes_get: (count, size) => putSizes(host.args, count, size),
    environ_get: (pointers, buffer) => putStrings(host.env, pointers, buffer),
    environ_sizes_get: (count, size) => putSizes(host.env, count, size),
    clock_time_get: (id, precision, time) => {
      const now = host.now();
      if (now < 0n || now >= CLOCK_END) {
        throw new RangeError(`the clock cannot give ${now} ns: WASI's runs from 0 to 2^64 - 1`);
      }
      view().setBigUint64(time, now, true);
      return 0;
    },
    fd_write: (fd, iovs, count, written) => attempt(() => {
      const total = eachBuffer(
          iovs, count, (pointer, length) => host.write(fd, bytes(pointer, length).slice()));
      view().setUint32(written, total, true);
      return 0;
    }),
    fd_read: (fd, iovs, count, read) => attempt(() => {
      const total = eachBuffer(iovs, count, (pointer, length) => {
        const data = host.read(fd, length);
        bytes(pointer, data.length).set(data);
        return data.length;
      });
      view().setUint32(read, total, true);
      return 0;
    }),
    fd_close: (fd) => attempt(() => {
      host.close(fd);
      return 0;
    }),
    fd_fdstat_get: (fd, stat) => attempt(() => {
      // A terminal has no position: the C library then buffers by line.
      const terminal = host.isTerminal(fd);
      const rights = terminal ? ALL_RIGHTS & ~(RIGHTS_FD_SEEK | RIGHTS_FD_TELL) : ALL_RIGHTS;
      view().setUint8(stat, terminal ? FILETYPE_CHARACTER_DEVICE : FILETYPE_UNKNOWN);
      view().setUint16(stat + 2, 0, true);
      view().setBigUint64(stat + 8, rights, true);
      view().setBigUint64(stat + 16, rights, true);
      return 0;
    }),
    fd_seek: () => ERRNO.ESPIPE,
    proc_exit: (code) => {
      throw new Exit(code);
    },
  };
  // Whatever else a module asks for exists and is not supported.
  const imports = {};
  for (const wanted of WebAssembly.Module.imports(module)) {
    if (wanted.kind !== "function") continue;
    imports[wanted.module] = imports[wanted.module] || {};
    imports[wanted.module][wanted.name] = calls[wanted.name] || (() => ERRNO.ENOSYS);
  }
  const instance = instantiate(module, imports);
  memory = instance.memory;
  if (typeof instance.exports._start !== "function" || !(memory instanceof WebAssembly.Memory)) {
    throw new Error("not a WASI program: it exports no _start and memory");
  }
  try {
    instance.exports._start();
    return 0;
  } catch (end) {
    if (end instanceof Exit) return end.code;
    throw end;
  }
}

// The host of a page: the program's name and `args`, no environment, the
// clock at `second` (a whole number from 0 to LAST_SECOND, else a
// RangeError), and the output kept by descriptor.
function runAt(module, name, second, args = []) {
  if (!Number.isSafeInteger(second) || second < 0 || second > LAST_SECOND) {
    throw new RangeError(`no second ${second} on the clock: from 0 to ${LAST_SECOND}`);
  }
  const output = {1: [], 2: []};
  const closed = new Set();
  const status = run(module, {
    args: [name, ...args],
    env: [],
    now: () => BigInt(second) * 1000000000n,
    write: (fd, data) => {
      if (!(fd in output) || closed.has(fd)) throw {code: "EBADF"};
      output[fd].push(data);
      return data.length;
    },
    read: (fd) => {
      if (fd !== 0) throw {code: "EBADF"};
      return new Uint8Array(0);
    },
    close: (fd) => {
      if (closed.has(fd) || fd > 2) throw {code: "EBADF"};
      closed.add(fd);
    },
    isTerminal: (fd) => {
      if (fd > 2) throw {code: "EBADF"};
      return false;
    },
  });
  const joined = (chunks) => {
    const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    return all;
  };
  return {status, stdout: joined(output[1]), stderr: joined(output[2])};
}

module.exports = {
  ERRNO,
  LAST_SECOND,
  run,
  runAt
};
