// The page's workers: one for single runs and the theory, so that a run
// never waits behind a repetition, one a core for repetitions and
// searches, which hold them one job at a time, and one a core for the
// board's checks of its class's runs. The programs are compiled once and
// handed to each worker as it starts; a pool starts its workers at its
// first task.
"use strict";

const {Pool, oneAtATime} = require("./pool.js");
const theory = require("./theory.js");
const {$} = require("./dom.js");

function bytesOf(base64) {
  const text = atob(base64.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const CORES = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 32));

function createWorkers() {
  const url =
      URL.createObjectURL(new Blob([$("worker-source").textContent], {type: "text/javascript"}));
  // The pools, once the programs are compiled.
  const pools = Promise
                    .all(["gridmc-lab", "gridmc-accuracy"].map(
                        (name) => WebAssembly.compile(bytesOf($(`wasm-${name}`).textContent))))
                    .then(([lab, accuracy]) => {
                      const make = () => {
                        const worker = new Worker(url);
                        worker.postMessage({type: "load", modules: {lab, accuracy}});
                        return worker;
                      };
                      return {
                        runner: new Pool(make, 1),
                        cores: new Pool(make, CORES),
                        checkers: new Pool(make, CORES)
                      };
                    });

  // Single tasks, one after another, on the runner: each resolves to its
  // result.
  let queue = Promise.resolve();
  function ask(task) {
    const asked = queue.then(async () => {
      let answer;
      await (await pools).runner.run([task], (_, result) => {
        answer = result;
      });
      return answer;
    });
    queue = asked.catch(() => {});
    return asked;
  }

  // The theory of a setup, asked once.
  const theories = new Map();
  function theoryOf(setup) {
    const key = setup.args.join(" ");
    if (!theories.has(key)) {
      const known =
          ask({type: "theory", args: setup.args}).then(({output}) => theory.readTheory(output));
      theories.set(key, known);
      known.catch(() => theories.delete(key));
    }
    return theories.get(key);
  }

  // The workers of every core, as a Pool: run(tasks, onResult) and stop().
  const cores = {
    run: async (tasks, onResult) => (await pools).cores.run(tasks, onResult),
    stop: () => pools.then((both) => both.cores.stop()),
  };

  // The board's checks: runs, each again at its second, on every core;
  // onResult(task, result) as each is answered.
  const checks = async (tasks, onResult) => (await pools).checkers.run(tasks, onResult);

  return {CORES, ask, theoryOf, cores, checks, jobs: oneAtATime()};
}

module.exports = {createWorkers};
