// A saved output as a student hands it in: a file the page saved, or a
// console's (a Linux shell's bytes; Windows' with CR LF line ends, or
// UTF-16 from PowerShell), read back into the bytes a program wrote, and
// which program wrote them.
"use strict";

const {BANNER, OutputError, latin1, checkpointsUpTo, readOutput} = require("./output.js");

// Whether bytes without a byte order mark are UTF-16 text, as Windows
// PowerShell's > writes: a NUL in every other place of their start, where
// ISO 8859-1 text holds none, and none in the places between.
function withoutMarkUtf16(bytes) {
  const head = bytes.subarray(0, 64);
  const even = head.filter((_, i) => i % 2 === 0), odd = head.filter((_, i) => i % 2 === 1);
  const nulsIn = (nuls, others) => nuls.every((byte) => byte === 0) && !others.includes(0);
  return head.length >= 2 && (nulsIn(odd, even) || nulsIn(even, odd));
}

// The text a program wrote (one character a byte, lines ended by "\n"),
// from a file's bytes: {text, windows}, where windows says that the file
// has Windows' line ends or PowerShell's UTF-16, as no run in this page or
// on Linux writes them. Throws an OutputError for text that no program
// writes: UTF-16 without its mark, a NUL byte, a character beyond ISO
// 8859-1.
function savedText(bytes) {
  let text;
  let windows = false;
  const le = bytes[0] === 0xff && bytes[1] === 0xfe, be = bytes[0] === 0xfe && bytes[1] === 0xff;
  if (le || be) {
    text = new TextDecoder(le ? "utf-16le" : "utf-16be").decode(bytes.subarray(2));
    windows = true;
  } else if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    text = new TextDecoder("utf-8").decode(bytes.subarray(3));
    windows = true;
  } else if (withoutMarkUtf16(bytes)) {
    throw new OutputError("utf16");
  } else if (bytes.includes(0)) {
    throw new OutputError("nul", {byte: bytes.indexOf(0) + 1});
  } else {
    text = latin1(bytes);
    // An editor or a newer PowerShell may have written ISO 8859-1's ö in
    // UTF-8: read such a file as UTF-8 (a program's own bytes are not).
    if (/[\xc2\xc3][\x80-\xbf]/.test(text)) {
      try {
        text = new TextDecoder("utf-8", {fatal: true}).decode(bytes);
      } catch {
        // not UTF-8 after all: the bytes as they are
      }
    }
  }
  if (/[^\x00-\xff]/.test(text)) throw new OutputError("beyond_latin1");
  if (text.includes("\r\n")) {
    text = text.replace(/\r\n/g, "\n");
    windows = true;
  }
  return {text, windows};
}

// The program whose output `text` is and what it printed: the banner and
// the fifth line tell markov_exp from disc_report, no banner is
// disc_table. Throws the OutputError of that program's reading.
function programOf(text) {
  const lines = text.split("\n");
  let program = "disc_table";
  if (lines[0] === BANNER[0])
    program = /^Experiment:/.test(lines[4] || "") ? "markov_exp" : "disc_report";
  return {program, output: readOutput(program, text)};
}

// The length of the longest text a program can print at the lab's most
// (10,000 experiments or simulations of 10,000 steps or points), each
// number at its widest: a share k/m as "0." and as many decimals as 1/m
// has; a mean or standard deviation as "%.6g" of a value below 1, 11
// characters at most ("0.000123457").
function longestOutput() {
  const most = 10000, checkpoints = checkpointsUpTo(most);
  const digits = (n) => String(n).length;
  let numbers = 0;  // 1 + 2 + ... + most, in digits
  for (let n = 1; n <= most; n++) numbers += digits(n);
  const share = (m) => 2 + String(1 / m).split(".")[1].length;
  const banner = BANNER.join("\n").length + 1;
  const widths = (width) => checkpoints.reduce((sum, m) => sum + width(m), 0);
  const markov = banner + 2 + "Experiment: \t\n".length + widths((m) => digits(m) + 3) +
      most * (3 + widths((m) => share(m) + 1)) + numbers + "\n\nMittelwert: \t".length +
      "\n\nStandartabweichung: \t".length + 2 * checkpoints.length * 12;
  const report = banner + 1 + most * "\nSimulation: \n".length + numbers +
      most * widths((m) => "m = ".length + digits(m) + "  Sm = ".length + share(m) + 1);
  const table = checkpoints.length * numbers + most * widths((m) => 3 + digits(m) + share(m));
  return Math.max(markov, report, table);
}

// The largest file a student can hand in: the longest output as a console
// on Windows may save it, CR LF (at most twice the bytes) in UTF-16 (twice
// again, and a byte-order mark). A larger file is refused unread; one whose
// text, read back, is longer than the longest output is refused before it
// is read as an output.
const LONGEST_OUTPUT = longestOutput();
const LARGEST_FILE = 4 * LONGEST_OUTPUT + 2;

// A file refused unread: larger than any output can be.
class TooLarge extends Error {
  constructor(size) {
    super(`it has ${size} bytes, more than any program's output`);
    this.size = size;
  }
}

// The class's saved files ([File]), each read on its own: {runs, refused},
// a run {name, text, output, modified, windows} for each that is a
// program's output, and {name, error} for each that is not: an
// OutputError, a TooLarge, or the error that reading it met. No file's
// fault stops the others.
async function readSavedFiles(files) {
  const runs = [], refused = [];
  for (const file of files) {
    try {
      if (file.size > LARGEST_FILE) {
        throw new TooLarge(file.size);
      }
      const {text, windows} = savedText(new Uint8Array(await file.arrayBuffer()));
      if (text.length > LONGEST_OUTPUT) throw new TooLarge(file.size);
      const {output} = programOf(text);
      runs.push(
          {name: file.name, text, output, modified: Math.floor(file.lastModified / 1000), windows});
    } catch (error) {
      refused.push({name: file.name, error});
    }
  }
  return {runs, refused};
}

// The seconds `minutes` either side of `second`, within the clock.
function around(second, minutes, last) {
  const first = Math.max(0, second - 60 * minutes);
  return {first, count: Math.min(last, second + 60 * minutes) - first + 1};
}

module.exports = {
  savedText,
  programOf,
  longestOutput,
  LARGEST_FILE,
  TooLarge,
  readSavedFiles,
  around
};
