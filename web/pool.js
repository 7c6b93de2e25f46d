// Workers that share out tasks: each takes the next task when it has
// answered the last, so that results come back in whatever order the
// workers finish them. Stopping ends every worker at once; what was
// answered stays answered.
"use strict";

// The seconds first .. first + count - 1 in chunks of at most `size`.
function chunks(first, count, size) {
  const all = [];
  for (let at = 0; at < count; at += size)
    all.push({first: first + at, count: Math.min(size, count - at)});
  return all;
}

// How many runs a task holds: about `budget` units of work (steps or
// points), and at least four tasks a worker while there are runs enough,
// so that no worker waits long for the last.
function chunkSize(workPerRun, count, workers, budget = 2e6) {
  const byWork = Math.floor(budget / Math.max(1, workPerRun));
  const bySharing = Math.ceil(count / (4 * workers));
  return Math.max(1, Math.min(byWork, bySharing, 1000));
}

class Pool {
  // makeWorker() gives a worker ready for tasks (postMessage, terminate,
  // onmessage, onerror, as a Web Worker has them); it answers each task
  // with a message that holds the task's id and the result, or an error.
  constructor(makeWorker, size) {
    this.makeWorker = makeWorker;
    this.size = size;
    this.workers = [];
    this.job = null;
  }

  // Runs the tasks, onResult(task, result) as each is answered. Resolves
  // to "done"; to "ended" when onResult returns true, which ends the run
  // there and then (a search that found what it sought); or to "stopped"
  // when stop() ends it. Rejects with the first error, after stopping the
  // rest.
  run(tasks, onResult) {
    if (this.job) return Promise.reject(new Error("the workers are busy"));
    return new Promise((resolve, reject) => {
      const job =
          {queue: tasks.map((task, id) => ({id, task})), open: tasks.length, resolve, reject};
      job.onResult = onResult;
      this.job = job;
      if (job.open === 0) return this.finish("done");
      while (this.workers.length < Math.min(this.size, tasks.length))
        this.workers.push(this.start());
      for (const worker of this.workers) this.next(worker);
    });
  }

  start() {
    const worker = this.makeWorker();
    worker.onmessage = (event) => this.answered(worker, event.data);
    worker.onerror = (event) => this.fail(new Error(event.message || "a worker failed"));
    return worker;
  }

  next(worker) {
    const item = this.job.queue.shift();
    worker.busy = item;
    if (item) worker.postMessage({...item.task, id: item.id});
  }

  answered(worker, message) {
    const job = this.job;
    if (!job || !worker.busy || message.id !== worker.busy.id) return;
    if (message.error !== undefined) return this.fail(new Error(message.error));
    const {task} = worker.busy;
    job.open--;
    let ended;
    try {
      ended = job.onResult(task, message);
    } catch (error) {
      return this.fail(error);
    }
    if (ended === true) return this.stop("ended");
    if (job.open === 0) return this.finish("done");
    this.next(worker);
  }

  fail(error) {
    if (!this.job) return;
    const {reject} = this.job;
    this.end();
    reject(error);
  }

  finish(outcome) {
    const {resolve} = this.job;
    this.job = null;
    for (const worker of this.workers) worker.busy = null;
    resolve(outcome);
  }

  // Ends every worker; the next run starts new ones.
  end() {
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    this.job = null;
  }

  stop(outcome = "stopped") {
    if (!this.job) return;
    const {resolve} = this.job;
    this.end();
    resolve(outcome);
  }
}

// One job at a time: start(job) runs job() unless one is running, and
// gives its promise, or null when it is refused. The claim is taken at the
// call, before job() awaits anything, so that a second click finds it taken.
function oneAtATime() {
  let running = false;
  return {
    get running() {
      return running;
    },
    start(job) {
      if (running) return null;
      running = true;
      return (async () => {
        try {
          return await job();
        } finally {
          running = false;
        }
      })();
    },
  };
}

module.exports = {
  chunks,
  chunkSize,
  Pool,
  oneAtATime
};
