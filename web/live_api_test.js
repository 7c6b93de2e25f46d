"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {ApiError, createApi, newId} = require("./live_api.js");
const WIRE = require("../class/wire.json");

// The ways `value` differs from `shape`, a shape of the wire table.
function problems(value, shape, where = "") {
  if (typeof shape === "string") {
    if (shape.endsWith("|null"))
      return value === null ? [] : problems(value, shape.slice(0, -5), where);
    if (shape in WIRE.types) return problems(value, WIRE.types[shape], where);
    const fits = shape in WIRE.formats ?
        typeof value === "string" && new RegExp(WIRE.formats[shape]).test(value) :
        {
          string: (v) => typeof v === "string",
          integer: Number.isInteger,
          number: (v) => typeof v === "number",
          boolean: (v) => typeof v === "boolean",
        }[shape](value);
    return fits ? [] : [`${where}: ${JSON.stringify(value)} is no ${shape}`];
  }
  if (Array.isArray(shape)) {
    if (!Array.isArray(value)) return [`${where}: no list`];
    return value.flatMap((item, i) => problems(item, shape[0], `${where}[${i}]`));
  }
  if (value === null || typeof value !== "object") return [`${where}: no object`];
  if ("*" in shape) {
    return Object.entries(value).flatMap(
        ([name, item]) => problems(item, shape["*"], `${where}.${name}`));
  }
  return [
    ...Object.keys(shape)
        .filter((name) => !(name in value))
        .map((name) => `${where}: lacks ${name}`),
    ...Object.keys(value).filter((name) => !(name in shape)).map((name) => `${where}: has ${name}`),
    ...Object.keys(shape)
        .filter((name) => name in value)
        .flatMap((name) => problems(value[name], shape[name], `${where}.${name}`)),
  ];
}

// A value of a shape, each field filled as the table allows.
function example(shape) {
  if (typeof shape === "string") {
    const name = shape.replace(/\|null$/, "");
    if (name in WIRE.types) return example(WIRE.types[name]);
    return {
      code: "ABC234",
      id: "0".repeat(32),
      key: "f".repeat(64),
      string: "text",
      integer: 7,
      number: 0.5,
      boolean: true,
    }[name];
  }
  if (Array.isArray(shape)) return [example(shape[0])];
  if ("*" in shape) return {points: example(shape["*"])};
  return Object.fromEntries(Object.entries(shape).map(([name, s]) => [name, example(s)]));
}

// fetch as the browser's answers: a Response of the server's, or a
// TypeError where no answer came. It keeps what it was asked.
function server(answers) {
  const asked = [];
  const fetch = async (path, init) => {
    asked.push({
      path,
      method: init.method,
      headers: init.headers,
      body: init.body === undefined ? undefined : JSON.parse(init.body)
    });
    const answer = answers.shift();
    if (answer instanceof Error) throw answer;
    const [status, body, type = "application/json"] = answer;
    return new Response(
        typeof body === "string" ? body : JSON.stringify(body),
        {status, headers: {"Content-Type": type}});
  };
  return {fetch, asked};
}

// Each route as the page calls it: the call, and its path in the table's
// form with {code} ABC234, {run} 12, {version} 3, {student} its id,
// {number} 5.
const student = "0123456789abcdef0123456789abcdef";
const calls = {
  open: (api) => api.open({program: "disc_table", values: {points: "500"}, args: [], problems: []}),
  classes: (api) => api.classes(),
  board: (api) => api.board("ABC234", 3),
  close: (api) => api.close("ABC234"),
  verdict: (api) => api.judge("ABC234", 12, false, null),
  remove_run: (api) => api.removeRun("ABC234", 12),
  remove_student: (api) => api.removeStudent("ABC234", 5),
  boards: (api) => api.boards(),
  sign_out_others: (api) => api.signOutOthers(),
  delete: (api) => api.remove("ABC234"),
  join: (api) => api.join("ABC234", student, "Anna"),
  send: (api) => api.send({
    code: "ABC234",
    student,
    sending: "f".repeat(32),
    setup: {program: "disc_table", values: {}, args: ["disc_table"]},
    second: 1765000015,
    bytes: "1\t100\t0.78\n"
  }),
  picture: (api) => api.picture("ABC234", student),
};

test("every route of the table is asked as the table says, and its answer read", async () => {
  const routes = Object.entries(WIRE.routes).filter(([, route]) => route.answer);
  assert.deepEqual(routes.map(([name]) => name).sort(), Object.keys(calls).sort());
  for (const [name, route] of routes) {
    const answer = example(route.answer);
    const {fetch, asked} = server([[route.status, answer]]);
    assert.deepEqual(await calls[name](createApi(fetch)), answer, name);
    const [{path, method, headers, body}] = asked;
    const expected = route.path.replace("{code}", "ABC234")
                         .replace("{run}", "12")
                         .replace("{version}", "3")
                         .replace("{student}", student)
                         .replace("{number}", "5");
    assert.equal(`${method} ${path}`, `${route.method} ${expected}`, name);
    if (route.request === undefined) {
      assert.equal(body, undefined, name);
    } else {
      assert.equal(headers["Content-Type"], "application/json", name);
      assert.deepEqual(problems(body, route.request, name), []);
    }
  }
  assert.equal(
      createApi(null).events("ABC234"), WIRE.routes.events.path.replace("{code}", "ABC234"));
});

test("a refusal, a failed server and no answer at all are told apart", async () => {
  const cases = [
    [[409, {error: "the class is closed: it takes no runs", code: "closed"}], 409, "closed", false],
    [
      [507, {error: "the server's disk is full: nothing was stored", code: "disk_full"}], 507,
      "disk_full", true
    ],
    [[502, "<html>Bad Gateway</html>", "text/html"], 502, "server", true],
    [[200, "{\"sending\":", "application/json"], 0, "server", true],  // cut in the middle
    [new TypeError("fetch failed"), 0, "unreachable", true],
  ];
  for (const [answer, status, code, passing] of cases) {
    const {fetch} = server([answer]);
    await assert.rejects(calls.join(createApi(fetch)), (error) => {
      assert.ok(error instanceof ApiError);
      assert.deepEqual([error.status, error.code, error.passing], [status, code, passing]);
      return true;
    });
  }
});

test("a new id is 128 random bits in the table's form", () => {
  const seen = new Set();
  for (let i = 0; i < 100; i++) {
    const id = newId(globalThis.crypto);
    assert.deepEqual(problems(id, "id"), []);
    seen.add(id);
  }
  assert.equal(seen.size, 100);
});
