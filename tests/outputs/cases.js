// The hand-written cases of cases.json made into bytes, as cases.py makes
// them; and gridmc-lab's cases as readers_test.py made them, from the file
// OUTPUT_CASES names.
"use strict";

const fs = require("node:fs");
const TABLE = require("./cases.json");

// A case with {c*n} written out as n times c in each of its strings.
function expanded(value) {
  if (typeof value === "string") {
    return value.replace(/\{(.)\*(\d+)\}/g, (_, c, n) => c.repeat(Number(n)));
  }
  if (Array.isArray(value)) return value.map(expanded);
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, expanded(item)]));
  }
  return value;
}

// The bytes of a case whose text, before its edits, is `text`.
function saved(case_, text) {
  for (const [old, replacement] of case_.edits || []) {
    const at = text.indexOf(old);
    if (at < 0) throw new Error(`${JSON.stringify(case_)}: no ${JSON.stringify(old)} to edit`);
    text = text.slice(0, at) + replacement + text.slice(at + old.length);
  }
  if (case_.cut_after !== undefined) {
    text = text.slice(0, text.indexOf(case_.cut_after) + case_.cut_after.length);
  }
  if (case_.saved === "crlf") text = text.replace(/\n/g, "\r\n");
  if (case_.saved === "utf-16le" || case_.saved === "utf-16be") {
    const bytes = Buffer.from(text, "utf16le");
    return case_.saved === "utf-16be" ? bytes.swap16() : bytes;
  }
  return Buffer.from(text, "latin1");
}

// The cases that need no gridmc-lab, each with its bytes as data.
function handWritten() {
  return TABLE.cases.map(expanded)
      .filter((case_) => !case_.lab)
      .map((case_) => ({
             ...case_,
             data: saved(case_, "text" in case_ ? case_.text : TABLE.texts[case_.base])
           }));
}

// gridmc-lab's cases, each with its bytes as data; null where OUTPUT_CASES
// does not name them.
function labMade() {
  if (!process.env.OUTPUT_CASES) return null;
  const made = JSON.parse(fs.readFileSync(process.env.OUTPUT_CASES, "utf8"));
  return made.map((case_) => ({...case_, data: Buffer.from(case_.text, "latin1")}));
}

module.exports = {
  MARKOV : TABLE.texts.markov_exp,
  TABLE : TABLE.texts.disc_table,
  REPORT : TABLE.texts.disc_report, handWritten, labMade
};
