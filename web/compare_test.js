"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {savedText, programOf, longestOutput, LARGEST_FILE, TooLarge, readSavedFiles, around} =
    require("./compare.js");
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

test("the longest output a program can print, and the largest file taken", () => {
  // disc_report, 10,000 simulations of 10,000 points: the banner and an
  // empty line, 49 bytes; each simulation's header, "\nSimulation: s\n",
  // 14 bytes and the digits of s (38,894 digits for 1 to 10,000 in all);
  // its seven lines "m = M  Sm = S\n", 12 bytes, the digits of M (3, 3, 3,
  // 4, 4, 4, 5) and the share's (0.xx at 100, 0.xxx at 200 to 1000,
  // 0.xxxx beyond: 4, 5, 5, 5, 6, 6, 6).
  assert.equal(longestOutput(), 49 + 10000 * 14 + 38894 + 10000 * (7 * 12 + 26 + 37));
  assert.equal(LARGEST_FILE, 4 * 1648943 + 2);
});

test(
    "each saved file is read on its own: too large, unreadable or no output, it is refused",
    async () => {
      const file = (name, bytes) => new File([bytes], name, {lastModified: 1765000030500});
      // As a browser's File: its size known before it is read.
      const huge = {
        name: "huge.txt",
        size: LARGEST_FILE + 1,
        lastModified: 0,
        arrayBuffer: () => assert.fail("a file too large was read"),
      };
      const broken = {
        name: "gone.txt",
        size: 10,
        lastModified: 0,
        arrayBuffer: () => Promise.reject(
            new DOMException("A requested file could not be read", "NotReadableError")),
      };
      // Within the largest file's bytes, but one byte a character: more
      // text than any output (read as one, it would take seconds).
      const long = latin1("1\t100\t0.5\n".repeat(Math.ceil((longestOutput() + 1) / 10)));
      const {runs, refused} = await readSavedFiles([
        huge, file("anna.txt", latin1(TABLE)), broken, file("note.txt", latin1("Hello\n")),
        file("long.txt", long), file("ben.txt", latin1(MARKOV.replace(/\n/g, "\r\n")))
      ]);
      assert.deepEqual(
          runs.map((run) => [run.name, run.output.program, run.modified, run.windows]), [
            ["anna.txt", "disc_table", 1765000030, false],
            ["ben.txt", "markov_exp", 1765000030, true]
          ]);
      assert.equal(runs[1].text, MARKOV);
      assert.deepEqual(
          refused.map((r) => r.name), ["huge.txt", "gone.txt", "note.txt", "long.txt"]);
      assert.match(refused[0].error.message, new RegExp(`${LARGEST_FILE + 1} bytes`));
      assert.ok(refused[2].error instanceof OutputError);
      assert.ok(refused[3].error instanceof TooLarge);
      assert.equal(refused[3].error.size, long.length);
    });
