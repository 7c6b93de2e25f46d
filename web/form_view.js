// The laboratory's form: the program, its parameters and the seed, read
// into a setup the page can run, and the chain's diagram, which shows the
// switching probabilities of the thresholds set.
"use strict";

const setups = require("./setup.js");
const {parseSecond, nowSecond} = require("./seconds.js");
const {$} = require("./dom.js");

const PARAMETER_KEYS = {
  p01: "parameter.p01",
  p10: "parameter.p10",
  start_state: "parameter.start_state",
  experiments: "parameter.experiments",
  steps: "parameter.steps",
  resolution: "parameter.resolution",
  points: "parameter.points",
  simulations: "parameter.simulations",
};

function createForm(ui, workers) {
  const {t} = ui;
  let diagram = null;  // the account whose chain the diagram shows

  // What a refused parameter takes, in the reader's words: the lab's,
  // whose catalogue entry is the lab's pattern ({1}, {2}, ... its values).
  function refusal({parameter, text}) {
    const {pattern, values} = parameter.takes;
    const takes = t(pattern, Object.fromEntries(values.map((value, i) => [i + 1, value])));
    return t("error.parameter", {name: t(PARAMETER_KEYS[parameter.name]), text, takes});
  }

  // The chain's long run in a sentence (`key`, {long}), or that it has none.
  const longRunSaid = (account, key) => account.longRun === null ?
      t("describe.no_long_run") :
      t(key, {long: ui.decimal(account.longRun, 4)});

  const refusals = (problems) => problems.map(refusal).join(" ");

  function showFamily() {
    const shown = setups.familyOf($("program").value);
    for (const element of document.querySelectorAll("form [data-family]")) {
      element.hidden = element.dataset.family !== shown;
    }
  }

  // The form's values for a program's parameters, whatever program it shows.
  function valuesFor(program) {
    const values = {};
    for (const parameter of setups.parametersOf(program))
      values[parameter.name] = $(parameter.name).value;
    return values;
  }

  // The setup the form holds; where it refuses a parameter, `problem` says
  // so (a function of the language) and `field` is the first refused.
  function setup() {
    const read = setups.readSetup($("program").value, valuesFor($("program").value));
    if (read.problems.length) {
      const {problems} = read;
      read.problem = () => refusals(problems);
      read.field = $(problems[0].parameter.name);
    }
    return read;
  }

  // The second a run is seeded with: the one typed, or now. Throws a
  // SecondError.
  const second = () => $("when-second").checked ? parseSecond($("second").value) : nowSecond();

  // Sets the form from a link's setup and second.
  function set(program, values, second) {
    $("program").value = program;
    showFamily();
    for (const [name, text] of Object.entries(values)) $(name).value = text;
    if (second !== null) {
      $("second").value = second;
      $("when-second").checked = true;
    }
  }

  // Fixes the form to the setup it shows, as a class's is on a student's
  // phone (a run is seeded with its second); or opens it again.
  function fix(fixed) {
    const fields = [$("program"), ...Object.keys(PARAMETER_KEYS).map($)];
    for (const field of fields) field.disabled = fixed;
    $("seed-fieldset").hidden = fixed;
    $("own").hidden = fixed;
  }

  // The next run is seeded with the clock's second.
  function useNow() {
    $("when-now").checked = true;
  }

  // The chain's diagram: its switching probabilities as the grid makes them.
  function describeChain(account) {
    if (!account || account.leave0 === undefined) return;
    diagram = account;
    const {leave0, leave1} = account;
    $("leave-0").textContent = ui.decimal(leave0, 2);
    $("leave-1").textContent = ui.decimal(leave1, 2);
    $("stay-0").textContent = ui.decimal(1 - leave0, 2);
    $("stay-1").textContent = ui.decimal(1 - leave1, 2);
    const said = t("describe.diagram", {
      leave0: ui.decimal(leave0, 4),
      leave1: ui.decimal(leave1, 4),
      stay0: ui.decimal(1 - leave0, 4),
      stay1: ui.decimal(1 - leave1, 4),
    });
    $("state-diagram-text").textContent = `${said} ${longRunSaid(account, "describe.long_run")}`;
  }

  // The diagram of the chain the form's thresholds make, where it takes
  // them, and what a threshold outside the grid's values does to it.
  function describeFormChain() {
    const chain = setups.readSetup("markov_exp", valuesFor("markov_exp"));
    if (chain.problems.length) return;
    const own = (name) => setups.parametersOf("markov_exp").find((p) => p.name === name).own;
    workers.theoryOf(chain).then((known) => {
      describeChain(known.account);
      const notes =
          () => [["p01", "leave0", 0], ["p10", "leave1", 1]].flatMap(([name, leave, state]) => {
            const threshold = ui.written(chain.values[name] ?? own(name));
            if (known.account[leave] === 0) return [t("describe.never_leaves", {threshold, state})];
            if (known.account[leave] === 1)
              return [t("describe.always_leaves", {threshold, state})];
            return [];
          });
      ui.say("chain-note", () => notes().join(" "));
    }, () => {});
  }

  // As the thresholds are typed, a moment after the last key.
  let typing = null;
  const describeTyped = () => {
    clearTimeout(typing);
    typing = setTimeout(describeFormChain, 250);
  };

  // The texts that are not the catalogue's alone: the counts' choices.
  function applyTexts() {
    for (const id of ["steps", "points"]) {
      const select = $(id);
      const chosen = select.value;
      select.replaceChildren(...setups.COUNTS.map(
          (m) => m === 1000 ? new Option(t("parameter.own", {value: m}), "") :
                              new Option(String(m), String(m))));
      select.value = chosen;
    }
    $("start_state").options[0].textContent = t("parameter.own", {value: 0});
    describeChain(diagram);
  }

  $("program").addEventListener("change", showFamily);
  $("second").addEventListener("input", () => {
    $("when-second").checked = true;
  });
  $("own").addEventListener("click", () => {
    for (const family of Object.values(setups.PARAMETERS)) {
      for (const parameter of family) $(parameter.name).value = "";
    }
  });
  for (const id of ["p01", "p10"]) $(id).addEventListener("input", describeTyped);
  ui.onLanguage(applyTexts);

  return {
    refusals,
    longRunSaid,
    showFamily,
    valuesFor,
    setup,
    second,
    set,
    fix,
    useNow,
    describeChain,
    describeFormChain
  };
}

module.exports = {createForm};
