// A saved output as a student hands it in: a file the page saved, or a
// console's (a Linux shell's bytes; Windows' with CR LF line ends, or
// UTF-16 from PowerShell), read back into the bytes a program wrote, and
// which program wrote them.
"use strict";

const {BANNER, OutputError, latin1, readOutput} = require("./output.js");

// Whether bytes without a byte order mark are UTF-16 text, as Windows
// PowerShell's > writes: a NUL in every other place of their start, where
// ISO 8859-1 text holds none.
function withoutMarkUtf16(bytes) {
  const head = bytes.subarray(0, 64);
  const nuls = (from) => head.filter((byte, i) => i % 2 === from && byte === 0).length;
  return head.length >= 2 &&
      (nuls(1) === Math.floor(head.length / 2) || nuls(0) === Math.ceil(head.length / 2));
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

// The seconds `minutes` either side of `second`, within the clock.
function around(second, minutes, last) {
  const first = Math.max(0, second - 60 * minutes);
  return {first, count: Math.min(last, second + 60 * minutes) - first + 1};
}

module.exports = {
  savedText,
  programOf,
  around
};
