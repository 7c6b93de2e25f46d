// The page's ranges against the lab's: every text the page takes for a
// parameter, the lab takes, and every text it refuses, the lab refuses.
//
// Environment: LAB, the native gridmc-lab.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {spawnSync} = require("node:child_process");
const {PARAMETERS, accepts} = require("../../web/setup.js");

const TEXTS = [
  "",    "0",    "1",    "2",    "01",   "0.",    ".5",    "0.5",   "1.0", "1.5",
  "-1",  "+1",   "1e-1", "abc",  "1/3",  "0x10",  "8.0",   "99",    "100", "200",
  "300", "1000", "2000", "5000", "9999", "10000", "10001", "20000", "1 2"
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
