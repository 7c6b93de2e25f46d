// An experiment as the page runs it: a program and the parameters that
// gridmc-lab opens, from a link's query or from the form, checked against
// the ranges the lab takes, and the lab's arguments for it. A parameter left
// empty keeps the program's own.
"use strict";

const {checkpointsUpTo} = require("./output.js");
// The lab's options as it gives them (gridmc-lab --options-json): the page's
// build asks the lab; the tests here read a copy that a test holds to it.
const {options} = require("./lab_options.json");

// Each program's parameters, by family: the lab's option (option), what it
// takes (kind: threshold, whole or count; low, high; takes, the lab's words
// for it), the program's own value (own), and its name in a link and the
// form, the option's without its dashes (name).
const PARAMETERS = {
  markov: [],
  disc: []
};
for (const option of options) {
  if (option.family in PARAMETERS) {
    PARAMETERS[option.family].push({name: option.option.slice(2).replace(/-/g, "_"), ...option});
  }
}

// The step and point counts: the checkpoints' series up to the lab's last.
const COUNTS = checkpointsUpTo(PARAMETERS.markov.find((p) => p.kind === "count").high);

// The family of a program's parameters: markov or disc.
const familyOf = (program) => program === "markov_exp" ? "markov" : "disc";
const parametersOf = (program) => PARAMETERS[familyOf(program)];

// The float nearest the decimal `text` (digits, at most one point), as the
// lab's strtof rounds it. Number's double rounded again to a float is that
// float, except where the double lies halfway between two floats and the
// text does not (1.00000005960464478, a little above 1 + 2^-24, is 1 + 2^-24
// as a double, which ties to 1): the text's own digits then decide.
function nearestFloat(text) {
  const double = Number(text), single = Math.fround(double);
  if (single === double) return single;
  const bits = new Uint32Array(new Float32Array([single]).buffer)[0];
  const [other] = new Float32Array(new Uint32Array([single < double ? bits + 1 : bits - 1]).buffer);
  if ((single + other) / 2 !== double) return single;
  // digits / 10^decimals against scaled / 2^shift, in whole numbers.
  const [whole, decimals = ""] = text.split(".");
  let scaled = double, shift = 0n;
  for (; !Number.isInteger(scaled); shift++) scaled *= 2;
  const exact = BigInt(whole + decimals) << shift,
        half = BigInt(scaled) * 10n ** BigInt(decimals.length);
  if (exact === half) return single;  // a true tie, to the even float as strtof's
  return (exact > half) === (other > single) ? other : single;
}

// Whether `text` is a value the parameter takes.
function accepts(parameter, text) {
  if (parameter.kind === "threshold") {
    // Compared as the nearest float, as the lab and the chain take it.
    if (!/^(\d+\.?\d*|\.\d+)$/.test(text)) return false;
    const value = nearestFloat(text);
    return value >= parameter.low && value <= parameter.high;
  }
  if (!/^\d+$/.test(text)) return false;
  const value = Number(text);
  if (parameter.kind === "count") return COUNTS.includes(value);
  return value >= parameter.low && value <= parameter.high;
}

// The setup that `values` ({name: text}, empty or absent for the program's
// own) give `program`: {program, values, args, problems}, where args are
// the lab's arguments and problems the parameters whose text it refuses,
// [{parameter, text}].
function readSetup(program, values) {
  const given = {};
  const args = [program];
  const problems = [];
  for (const parameter of parametersOf(program)) {
    const typed = String(values[parameter.name] ?? "").trim();
    // A threshold may be written with a decimal comma, as in German; the
    // lab takes a point. A refusal repeats what was typed.
    const text = parameter.kind === "threshold" ? typed.replace(",", ".") : typed;
    if (text === "") continue;
    if (!accepts(parameter, text)) {
      problems.push({parameter, text: typed});
      continue;
    }
    given[parameter.name] = text;
    args.push(parameter.option, text);
  }
  return {program, values: given, args, problems};
}

// The count of experiments or simulations, and the checkpoints, of a setup.
function shape(setup) {
  const markov = setup.program === "markov_exp";
  const own = (name) => Number(parametersOf(setup.program).find((p) => p.name === name).own);
  const value = (name) => Number(setup.values[name] ?? own(name));
  return {
    runs: value(markov ? "experiments" : "simulations"),
    checkpoints: checkpointsUpTo(value(markov ? "steps" : "points")),
  };
}

// The query of a link to a run of this setup at `second`, in `lang`.
function queryOf(setup, second, lang) {
  const query = new URLSearchParams({program: setup.program});
  if (second !== undefined) query.set("second", String(second));
  for (const [name, text] of Object.entries(setup.values)) query.set(name, text);
  if (lang) query.set("lang", lang);
  return "?" + query.toString();
}

module.exports = {
  COUNTS,
  PARAMETERS,
  familyOf,
  parametersOf,
  accepts,
  readSetup,
  shape,
  queryOf
};
