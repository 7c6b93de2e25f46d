// A student's side of a live class, kept in the browser's storage so that a
// reload loses nothing: who the phone is in each class (the id it made,
// the nickname, the class's setup) and its run, sent and stored, or waiting
// to be sent; and the sending of that run, once, however often it goes.
"use strict";

const KEY = "gridmc-class";

// What the phone keeps, by class code, in `storage` (localStorage, or none
// where the browser refuses one). `kept` says whether the last write was
// taken: a full or refused storage keeps nothing across a reload.
function createMemory(storage) {
  let kept = storage !== null;
  let all = {};
  try {
    all = JSON.parse(storage?.getItem(KEY) ?? "{}") ?? {};
  } catch {
    all = {};
  }
  return {
    entry: (code) => all[code] ?? null,
    set(code, entry) {
      all[code] = entry;
      try {
        storage.setItem(KEY, JSON.stringify(all));
        kept = true;
      } catch {
        kept = false;
      }
    },
    get kept() {
      return kept;
    },
  };
}

// The sending of the student's runs in class `code`, whose entry in
// `memory` is {student, nickname, setup, pending, stored}: a run is saved
// as pending with an id of its own before it is sent, and stored once the
// server acknowledged it. `state` says where the last run is: "none",
// "sending", "stored", "failed" (not sent: kept, sent again when the
// server answers) or "refused" (the server will not take it: `refusal`).
// onChange() runs after each change.
function createSender(api, memory, code, newId, onChange) {
  const entry = () => memory.entry(code);
  let state = entry().pending ? "failed" : entry().stored ? "stored" : "none";
  let refusal = null, reachable = null, sending = null;

  const save = (changes) => memory.set(code, {...entry(), ...changes});

  async function send() {
    const pending = entry().pending;
    if (!pending || sending) return;
    sending = pending;
    state = "sending";
    onChange();
    try {
      await api.send({code, student: entry().student, setup: entry().setup, ...pending});
      reachable = true;
      refusal = null;
      const newer = entry().pending?.sending !== pending.sending;
      save({stored: pending, ...(newer ? {} : {pending: null})});
      state = "stored";
    } catch (error) {
      if (error.passing) {
        reachable = error.status !== 0;
        refusal = error;
        state = "failed";
      } else {
        reachable = true;
        refusal = error;
        if (entry().pending?.sending === pending.sending) save({pending: null});
        state = "refused";
      }
    } finally {
      sending = null;
      onChange();
    }
    // A run made while this one went: its turn.
    if (entry().pending && entry().pending.sending !== pending.sending) await send();
  }

  return {
    get state() {
      return state;
    },
    // The server's answer to a run refused or not stored (an ApiError).
    get refusal() {
      return refusal;
    },
    // Whether the server answered the last request: true, false, or null
    // before any.
    get reachable() {
      return reachable;
    },

    // A run shown: {second, bytes}. The run saved as pending or stored is
    // the same run again (as after a reload): it keeps its id.
    async ran({second, bytes}) {
      const same = (run) => run && run.second === second && run.bytes === bytes;
      if (same(entry().stored) && !entry().pending) return;
      if (!same(entry().pending)) save({pending: {sending: newId(), second, bytes}});
      await send();
    },

    // Sends the run waiting again.
    retry: send,

    // The server answered (or did not) another request: a run waiting goes
    // as soon as it answers.
    async heard(answered) {
      reachable = answered;
      onChange();
      if (answered && entry().pending) await send();
    },
  };
}

module.exports = {
  KEY,
  createMemory,
  createSender
};
