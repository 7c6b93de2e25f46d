"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {ApiError} = require("./live_api.js");
const {KEY, createMemory, createSender} = require("./sending.js");

// A browser's localStorage: strings by key, and a quota past which setItem
// throws a QuotaExceededError, as the browsers' do.
class Storage {
  constructor(quota = Infinity) {
    this.items = new Map();
    this.quota = quota;
  }
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    if (String(value).length > this.quota)
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    this.items.set(key, String(value));
  }
}

// The server's send route, answered when the test says: each call waits
// for answer() or fail(status, code); status 0 is no answer at all.
function server() {
  const calls = [];
  return {
    calls,
    send: (request) => new Promise((resolve, reject) => calls.push({request, resolve, reject})),
    answer: (i = calls.length - 1) => calls[i].resolve({sending: calls[i].request.sending, run: i}),
    fail: (status, code, i = calls.length - 1) =>
        calls[i].reject(new ApiError(status, code, `status ${status}`)),
  };
}

const CODE = "ABC234";
const SETUP = {
  program: "disc_table",
  values: {points: "100"}
};
const RUN = {
  second: 1765000015,
  bytes: "1\t100\t0.78\n"
};

// Ids as the phone makes them: never the same twice, across reloads too.
let ids = 0;

function phone(storage, api) {
  const memory = createMemory(storage);
  if (!memory.entry(CODE)) {
    memory.set(
        CODE,
        {student: "a".repeat(32), nickname: "Anna", setup: SETUP, pending: null, stored: null});
  }
  const states = [];
  const sender = createSender(
      api, memory, CODE, () => `${ids++}`.padStart(32, "0"), () => states.push(sender.state));
  return {memory, sender, states};
}

// Lets the promises that are due run.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test(
    "a run is kept before it is sent, and a reload while it goes sends it again, once",
    async () => {
      const storage = new Storage(), api = server();
      const first = phone(storage, api);
      const going = first.sender.ran(RUN);
      await settle();
      assert.equal(first.sender.state, "sending");
      const [{request}] = api.calls;
      const {sending} = request;
      assert.deepEqual(
          request, {code: CODE, student: "a".repeat(32), setup: SETUP, sending, ...RUN});
      // Reloaded before the answer: the run is there, not sent.
      const again = phone(storage, api);
      assert.equal(again.sender.state, "failed");
      assert.deepEqual(again.memory.entry(CODE).pending, {sending, ...RUN});
      // The page shows the run again (it runs the same second): the same sending.
      const resent = again.sender.ran(RUN);
      await settle();
      assert.equal(api.calls[1].request.sending, sending);
      api.answer(0);
      api.answer(1);
      await Promise.all([going, resent]);
      assert.equal(again.sender.state, "stored");
      assert.deepEqual(JSON.parse(storage.getItem(KEY))[CODE].stored, {sending, ...RUN});
      assert.equal(JSON.parse(storage.getItem(KEY))[CODE].pending, null);
      // Shown once more, a stored run is not sent again.
      await again.sender.ran(RUN);
      assert.equal(api.calls.length, 2);
    });

test("a run not acknowledged stays and goes when the server answers again", async () => {
  for (const [status, code] of [[0, "unreachable"], [507, "disk_full"], [500, "store"]]) {
    const storage = new Storage(), api = server();
    const {sender, memory} = phone(storage, api);
    const going = sender.ran(RUN);
    await settle();
    api.fail(status, code);
    await going;
    assert.equal(sender.state, "failed", code);
    assert.equal(sender.refusal.code, code);
    assert.equal(sender.reachable, status !== 0, code);
    assert.equal(memory.entry(CODE).pending.second, RUN.second);
    const heard = sender.heard(true);
    await settle();
    assert.equal(api.calls[1].request.sending, api.calls[0].request.sending, code);
    api.answer();
    await heard;
    assert.equal(sender.state, "stored", code);
    assert.equal(memory.entry(CODE).pending, null);
  }
});

test("a run the server refuses is said and dropped; the next run is sent", async () => {
  const storage = new Storage(), api = server();
  const {sender, memory} = phone(storage, api);
  const going = sender.ran(RUN);
  await settle();
  api.fail(409, "closed");
  await going;
  assert.equal(sender.state, "refused");
  assert.equal(sender.refusal.code, "closed");
  assert.equal(memory.entry(CODE).pending, null);
  await sender.heard(true);
  assert.equal(api.calls.length, 1);
});

test("a run made while another goes follows it; the later is the one stored", async () => {
  const storage = new Storage(), api = server();
  const {sender, memory} = phone(storage, api);
  const first = sender.ran(RUN);
  await settle();
  const later = {second: RUN.second + 5, bytes: "1\t100\t0.5\n"};
  const second = sender.ran(later);
  await settle();
  assert.equal(api.calls.length, 1);  // one at a time
  api.answer(0);
  await settle();
  assert.equal(api.calls.length, 2);
  assert.equal(api.calls[1].request.second, later.second);
  api.answer(1);
  await Promise.all([first, second]);
  assert.equal(sender.state, "stored");
  assert.equal(memory.entry(CODE).stored.second, later.second);
  assert.equal(memory.entry(CODE).pending, null);
});

test("a storage that is full or refused keeps nothing but the sending goes on", async () => {
  for (const storage of [new Storage(10), null]) {
    const api = server();
    const {sender, memory} = phone(storage, api);
    assert.equal(memory.kept, false);
    const going = sender.ran(RUN);
    await settle();
    api.answer();
    await going;
    assert.equal(sender.state, "stored");
  }
  // A storage that holds no JSON is read as empty.
  const broken = new Storage();
  broken.setItem(KEY, "{not json");
  assert.equal(createMemory(broken).entry(CODE), null);
});
