"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {chunks, chunkSize, Pool, oneAtATime} = require("./pool.js");

// A stand-in for a Web Worker: it answers each task after `delay(task)`
// milliseconds, as the page's worker does (with the id, or an error for a
// task it cannot do), drops everything once terminated, and reports a
// crash through onerror.
function fakeWorkers(delay, log = {
  started: 0,
  busy: 0,
  most: 0
}) {
  return () => {
    log.started++;
    const worker = {
      terminated: false,
      timers: [],
      postMessage(task) {
        log.busy++;
        log.most = Math.max(log.most, log.busy);
        worker.timers.push(setTimeout(() => {
          log.busy--;
          if (worker.terminated) return;
          if (task.crash) return worker.onerror({message: "worker crashed"});
          const answer =
              task.fail ? {id: task.id, error: "no such task"} : {id: task.id, value: task.first};
          worker.onmessage({data: answer});
        }, delay(task)));
      },
      terminate() {
        worker.terminated = true;
        worker.timers.forEach(clearTimeout);
      },
    };
    return worker;
  };
}

test("seconds are cut into chunks, sized by work and shared among the workers", () => {
  assert.deepEqual(
      chunks(10, 5, 2), [{first: 10, count: 2}, {first: 12, count: 2}, {first: 14, count: 1}]);
  assert.deepEqual(chunks(10, 0, 2), []);
  const cases = [
    [10000, 10000, 2, 200],  // disc_table: the budget of work decides
    [10000, 100, 2, 13],     // few runs: four tasks a worker
    [1e8, 100000, 2, 1],     // one run is more than the budget
    [1, 1e6, 1, 1000],       // never more than 1000 runs a task
  ];
  for (const [work, count, workers, size] of cases) {
    assert.equal(chunkSize(work, count, workers), size, `${work} ${count} ${workers}`);
  }
});

test("every task is answered once, in whatever order, by no more workers than asked", async () => {
  const log = {started: 0, busy: 0, most: 0};
  // Later tasks finish first.
  const pool = new Pool(fakeWorkers((task) => 30 - 3 * task.first, log), 3);
  const tasks = chunks(0, 10, 1);
  const answered = [];
  assert.equal(
      await pool.run(tasks, (task, result) => answered.push([task.first, result.value])), "done");
  assert.deepEqual(
      answered.map(([first]) => first).sort((a, b) => a - b), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.ok(answered.every(([first, value]) => first === value));
  assert.notDeepEqual(answered.map(([first]) => first), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.equal(log.started, 3);
  assert.equal(log.most, 3);
  // The workers stay for the next run.
  await pool.run(chunks(0, 2, 1), () => {});
  assert.equal(log.started, 3);
  assert.equal(await pool.run([], () => assert.fail("no task")), "done");
});

test(
    "stop ends the run at once and keeps what was answered; the next run starts anew", async () => {
      const log = {started: 0, busy: 0, most: 0};
      const pool = new Pool(fakeWorkers((task) => (task.first < 2 ? 1 : 10000), log), 2);
      const answered = [];
      const running = pool.run(chunks(0, 6, 1), (task) => {
        answered.push(task.first);
        if (answered.length === 2) setTimeout(() => pool.stop(), 5);
      });
      assert.equal(await running, "stopped");
      assert.deepEqual(answered.sort(), [0, 1]);
      assert.equal(await pool.run(chunks(0, 1, 1), () => {}), "done");
      assert.equal(log.started, 3);
    });

test("a task's error or a worker's crash fails the run and ends its workers", async () => {
  for (const [bad, message] of [
           [{fail: true}, /no such task/], [{crash: true}, /worker crashed/]]) {
    const log = {started: 0, busy: 0, most: 0};
    const pool = new Pool(fakeWorkers(() => 5, log), 2);
    const tasks = [...chunks(0, 3, 1), {...bad, first: 3}];
    await assert.rejects(pool.run(tasks, () => {}), message);
    assert.equal(pool.workers.length, 0);
    assert.equal(await pool.run(chunks(0, 1, 1), () => {}), "done");
  }
  const pool = new Pool(fakeWorkers(() => 1), 1);
  const running = pool.run(chunks(0, 2, 1), () => {});
  await assert.rejects(pool.run(chunks(0, 1, 1), () => {}), /busy/);
  await running;
});

test("a result that ends its run ends that run alone, not the next", async () => {
  const pool = new Pool(fakeWorkers((task) => (task.first === 0 ? 1 : 20)), 2);
  const answered = [];
  const found = pool.run(chunks(0, 6, 1), (task) => {
    answered.push(task.first);
    return task.first === 0;
  });
  assert.equal(await found, "ended");
  assert.deepEqual(answered, [0]);
  // The next run, started at once, goes to its end.
  const next = [];
  assert.equal(await pool.run(chunks(10, 4, 1), (task) => next.push(task.first)), "done");
  assert.deepEqual(next.sort(), [10, 11, 12, 13]);
});

test(
    "one job at a time: a second is refused from the first call on, until the first ends",
    async () => {
      const jobs = oneAtATime();
      let release;
      const first = jobs.start(() => new Promise((resolve) => (release = resolve)));
      assert.ok(first && jobs.running);
      // Refused at once, though the first has not yet begun to wait for anything.
      assert.equal(jobs.start(() => assert.fail("a second job ran")), null);
      release("first");
      assert.equal(await first, "first");
      assert.equal(jobs.running, false);
      // A job that fails lets the next one run.
      await assert.rejects(
          jobs.start(async () => {
            throw new Error("failed");
          }),
          /failed/);
      assert.equal(await jobs.start(async () => "next"), "next");
    });
