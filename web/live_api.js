// The class server's routes (class/wire.json is their table), as the page
// calls them: each a request of the table's form, its answer read as JSON.
// A refusal is an ApiError with the server's status and word; no answer at
// all (the network or the server gone) one with status 0.
"use strict";

class ApiError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }

  // Whether the same request may be answered later: no answer came, or the
  // server failed (its disk full among them), as opposed to a refusal.
  get passing() {
    return this.status === 0 || this.status >= 500;
  }
}

// `fetch` is the browser's (or a test's, that answers as it does).
function createApi(fetch) {
  async function call(method, path, body) {
    let response;
    try {
      response = await fetch(path, {
        method,
        headers: body === undefined ? {} : {"Content-Type": "application/json"},
        body: body === undefined ? undefined : JSON.stringify(body),
        credentials: "same-origin",
        cache: "no-store",
      });
    } catch (error) {
      throw new ApiError(0, "unreachable", error.message);
    }
    let answer = null;
    try {
      answer = await response.json();
    } catch {
      // no JSON: a proxy's page, or the connection cut in the middle
    }
    if (!response.ok || answer === null) {
      throw new ApiError(
          response.ok ? 0 : response.status, answer?.code ?? "server",
          answer?.error ?? `HTTP ${response.status}`);
    }
    return answer;
  }

  const path = (code) => `/api/classes/${encodeURIComponent(code)}`;
  return {
    // The teacher's.
    open: (setup) => call("POST", "/api/classes", {program: setup.program, values: setup.values}),
    classes: () => call("GET", "/api/classes"),
    board: (code, since) => call("GET", `${path(code)}?since=${since}`),
    events: (code) => `${path(code)}/events`,
    close: (code) => call("POST", `${path(code)}/close`, {}),
    judge: (code, run, genuine, value) =>
        call("POST", `${path(code)}/runs/${run}/verdict`, {genuine, value}),
    removeRun: (code, run) => call("DELETE", `${path(code)}/runs/${run}`),
    removeStudent: (code, number) => call("DELETE", `${path(code)}/students/${number}`),
    boards: () => call("GET", "/api/boards"),
    signOutOthers: () => call("DELETE", "/api/boards/others"),
    remove: (code) => call("DELETE", path(code)),
    // The students'.
    join: (code, student, nickname) => call("POST", "/api/join", {code, student, nickname}),
    send: ({code, student, sending, setup, second, bytes}) => call("POST", "/api/runs", {
      code,
      student,
      sending,
      setup: {program: setup.program, values: setup.values},
      second,
      bytes
    }),
    picture: (code, student) => call(
        "GET",
        `/api/picture?code=${encodeURIComponent(code)}&student=${encodeURIComponent(student)}`),
  };
}

// A new id for a student or a sending: 128 random bits as 32 hex digits.
function newId(crypto) {
  return [...crypto.getRandomValues(new Uint8Array(16))]
      .map((byte) => byte.toString(16).padStart(2, "0"))
      .join("");
}

module.exports = {
  ApiError,
  createApi,
  newId
};
