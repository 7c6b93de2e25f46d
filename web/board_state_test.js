"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {createBoardState} = require("./board_state.js");

const klass = (version) => ({code: "ABC234", version});
const student = (id, nickname) => ({id, nickname, joined: 1765000000 + id});
const run = (id, who, state = "current", verdict = null) => ({
  id,
  student: who,
  state,
  second: 1765000000 + id,
  bytes: state === "current" ? "x" : null,
  arrived: 1765000100,
  verdict,
  value: null
});

test("the board merges what changed, and a replaced or removed run leaves it", () => {
  const board = createBoardState();
  let arrived = board.apply({
    class: klass(3),
    students: [student(1, "Anna"), student(2, "Ben")],
    runs: [run(10, 2), run(11, 1)]
  });
  assert.deepEqual(arrived.map((r) => r.id), [10, 11]);
  // In the order the students joined, Anna first.
  assert.deepEqual(board.runs().map((r) => r.id), [11, 10]);
  assert.deepEqual(board.counts(), {joined: 2, sent: 2, waiting: 0});
  // Anna sends again (her first run replaced), Cem joins, the teacher
  // removes Ben's run, and a verdict comes back for the new one.
  arrived = board.apply({
    class: klass(7),
    students: [student(3, "Cem"), student(1, "Anni")],
    runs: [run(10, 2, "removed"), run(11, 1, "replaced"), run(12, 1)],
  });
  assert.deepEqual(arrived.map((r) => r.id), [12]);
  assert.deepEqual(board.runs().map((r) => r.id), [12]);
  assert.deepEqual(board.counts(), {joined: 3, sent: 1, waiting: 2});
  assert.equal(board.version, 7);
  board.apply({class: klass(8), students: [], runs: [run(12, 1, "current", "genuine")]});
  assert.equal(board.runs()[0].verdict, "genuine");
  assert.equal(board.runs()[0].check, "checking");  // the page's own check stays its own
  // A renamed student keeps the number she joined with.
  const numbered = (n) => `No. ${n}`;
  assert.equal(board.label(board.runs()[0], false, numbered), "No. 1");
  assert.equal(board.label(board.runs()[0], true, numbered), "Anni");
  // An answer of an older version changes no version.
  board.apply({class: klass(5), students: [], runs: []});
  assert.equal(board.version, 8);
});

test("the class as CSV in either form, names as text, the German file with its mark", async () => {
  const board = createBoardState();
  board.apply({
    class: klass(2),
    students: [student(1, "Anna; \"A\""), student(2, "Ben")],
    runs: [run(10, 1), run(11, 2)]
  });
  const [anna, ben] = board.runs();
  Object.assign(anna, {check: "genuine", estimate: {value: 0.7865}, percentile: 41.239});
  Object.assign(ben, {check: "forged"});
  const words = (r) => ({date: `date ${r.second}`, check: r.check});
  assert.equal(
      board.csv("plain", ["name", "second", "date", "check", "estimate", "percentile"], words),
      "name,second,date,check,estimate,percentile\r\n" +
          "\"Anna; \"\"A\"\"\",1765000010,date 1765000010,genuine,0.7865,41.24\r\n" +
          "Ben,1765000011,date 1765000011,forged,,\r\n");
  assert.equal(
      board.csv("de", ["Name", "Sekunde"], words).split("\r\n")[1],
      "\"Anna; \"\"A\"\"\";1765000010;date 1765000010;genuine;0,7865;41,24");
  // The file as saved: the German one starts with the byte order mark (EF
  // BB BF in UTF-8), by which a German spreadsheet reads it; the plain one
  // with its header.
  const saved = async (format, header) =>
      Buffer.from(await new Blob(board.csvFile(format, [header], words)).arrayBuffer());
  assert.deepEqual(
      [...(await saved("de", "Name")).subarray(0, 9)],
      [0xef, 0xbb, 0xbf, ...Buffer.from("Name\r\n")]);
  assert.deepEqual(
      [...(await saved("plain", "name")).subarray(0, 6)], [...Buffer.from("name\r\n")]);
});

test("a removed student leaves the board, and two of one name are told apart", () => {
  const board = createBoardState();
  board.apply({
    class: klass(4),
    students: [student(1, "Anna"), student(2, "ANNA"), student(3, "Ａｎｎａ"), student(4, "Ben")],
    runs: [run(10, 1), run(11, 2), run(12, 4)]
  });
  const names = board.students().map((s) => board.name(s.id, true, null));
  assert.deepEqual(names, ["Anna", "ANNA (2)", "Ａｎｎａ (3)", "Ben"]);
  assert.deepEqual(board.counts(), {joined: 4, sent: 3, waiting: 1});
  board.apply({
    class: klass(5),
    students: [{...student(1, "Anna"), removed: true}],
    runs: [run(10, 1, "removed")]
  });
  assert.deepEqual(board.students().map((s) => s.id), [2, 3, 4]);
  assert.deepEqual(board.counts(), {joined: 3, sent: 2, waiting: 1});
  assert.equal(board.name(2, true, null), "ANNA");                 // no Anna before her now
  assert.equal(board.name(4, false, (n) => `No. ${n}`), "No. 4");  // numbers stay
});

test("a run the server flagged is no mark of the class, however it checked", () => {
  const board = createBoardState();
  board.apply({
    class: klass(2),
    students: [student(1, "Anna"), student(2, "Ben"), student(3, "Cem")],
    runs: [run(10, 1), {...run(11, 2), flag: "copy"}, {...run(12, 3), flag: "time"}]
  });
  for (const r of board.runs()) r.check = "genuine";
  assert.deepEqual(board.marks(true, null).map((m) => m.run.id), [10]);
  assert.deepEqual(board.runs().map((r) => board.counted(r)), [true, false, false]);
});

test("the next run checked is of the student checked least often, then the first come", () => {
  const board = createBoardState();
  board.apply({class: klass(2), students: [student(1, "A"), student(2, "B")], runs: [run(10, 1)]});
  assert.equal(board.nextCheck().id, 10);
  assert.equal(board.nextCheck(), null);  // taken, though not checked yet
  // Anna sends again and again while Ben's one run waits: his is next.
  board.apply({class: klass(3), students: [], runs: [run(10, 1, "replaced"), run(11, 1)]});
  board.apply({class: klass(4), students: [], runs: [run(12, 2)]});
  assert.equal(board.nextCheck().id, 12);
  assert.equal(board.nextCheck().id, 11);
  board.apply({
    class: klass(5),
    students: [student(3, "C")],
    runs: [run(11, 1, "replaced"), run(13, 1), run(14, 3)]
  });
  assert.deepEqual([board.nextCheck().id, board.nextCheck().id], [14, 13]);
});
