// The page's form against the lab: the copy of the lab's options that the
// page's tests read is the lab's answer, and every text the page takes for
// a parameter, the lab takes, and every text it refuses, the lab refuses.
//
// Environment: LAB, the native gridmc-lab.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const {spawnSync} = require("node:child_process");
const {PARAMETERS, accepts} = require("../../web/setup.js");

test("web/lab_options.json is what the lab answers", () => {
  const answer = spawnSync(process.env.LAB, ["--options-json"], {encoding: "utf-8"});
  assert.equal(answer.status, 0, answer.stderr);
  const copy = path.join(__dirname, "..", "..", "web", "lab_options.json");
  assert.equal(
      fs.readFileSync(copy, "utf-8"), answer.stdout,
      "write it anew: gridmc-lab --options-json > web/lab_options.json");
});

const TEXTS = [
  "", "0", "1", "2", "01", "0.", ".5", "0.5", "1.0", "1.5", "-1", "+1", "1e-1", "abc", "1/3",
  "0x10", "8.0", "99", "100", "200", "300", "1000", "2000", "5000", "9999", "10000", "10001",
  "20000", "1 2",
  // Above 1, but 1 as the nearest float, which the lab compares; and the
  // float next above 1.
  "1.00000001", "1.0000001",
  // Halfway from 1 to the float above it (1 + 2^-24), taken as 1, the even
  // one; and a little above halfway, whose nearest double is that halfway
  // point, so that rounding it to a float again gives 1: the float nearest
  // the text itself is the one above.
  "1.000000059604644775390625", "1.00000005960464478"
];

test("the page takes for each parameter exactly the texts the lab takes", () => {
  for (const [family, parameters] of Object.entries(PARAMETERS)) {
    const program = family === "markov" ? "markov_exp" : "disc_table";
    for (const parameter of parameters) {
      for (const text of TEXTS) {
        // The smallest run besides the option, so that each takes little time.
        const small = family === "markov" ?
            ["--steps", "100", "--experiments", "2"] :
            ["--points", "100", "--simulations", "1", "--resolution", "2"];
        const args = [program, ...small, parameter.option, text, "--second", "1"];
        const lab = spawnSync(process.env.LAB, args);
        assert.equal(
            accepts(parameter, text), lab.status === 0,
            `${parameter.option} "${text}": lab ${lab.status}`);
      }
    }
  }
});
