"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {savedText, programOf, around} = require("./compare.js");
const {OutputError} = require("./output.js");
const {MARKOV, TABLE, REPORT} = require("../tests/outputs/cases.js");

const latin1 = (text) => Buffer.from(text, "latin1");

test("a saved file is read back into the bytes the program wrote, and Windows' is told", () => {
  const utf16 = (text, littleEndian) => {
    const bytes = Buffer.from(text, "utf16le");
    if (!littleEndian) bytes.swap16();
    return Buffer.concat([Buffer.from(littleEndian ? [0xff, 0xfe] : [0xfe, 0xff]), bytes]);
  };
  const cases = [
    ["as written", latin1(MARKOV), false],
    ["CR LF", latin1(MARKOV.replace(/\n/g, "\r\n")), true],
    ["PowerShell's UTF-16", utf16(MARKOV.replace(/\n/g, "\r\n"), true), true],
    ["UTF-16, big end first", utf16(MARKOV, false), true],
    [
      "UTF-8 with its mark", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(MARKOV)]),
      true
    ],
    ["UTF-8 from an editor", Buffer.from(MARKOV, "utf-8"), false],
  ];
  for (const [what, bytes, windows] of cases) {
    assert.deepEqual(savedText(new Uint8Array(bytes)), {text: MARKOV, windows}, what);
  }
  assert.throws(() => savedText(new Uint8Array(utf16("π", true))), OutputError);
});

test("an output names its program", () => {
  for (const [text, program] of [
           [MARKOV, "markov_exp"], [TABLE, "disc_table"], [REPORT, "disc_report"]]) {
    const read = programOf(text);
    assert.equal(read.program, program);
    assert.deepEqual(read.output.checkpoints, [100, 200]);
  }
  assert.throws(() => programOf(TABLE.replace("0.79", "0.7x")), /line 1 has "0.7x"/);
  assert.throws(() => programOf("Hello\n"), OutputError);
});

test("a search runs the seconds either side of a time, within the clock", () => {
  assert.deepEqual(around(1000, 1, 10000), {first: 940, count: 121});
  assert.deepEqual(around(30, 1, 10000), {first: 0, count: 91});
  assert.deepEqual(around(9990, 1, 10000), {first: 9930, count: 71});
});
