// The class's runs: outputs the students saved, or seconds run here, side
// by side in a table and a picture, each checked: run here, found at a
// second by the search, or why it cannot be checked.
"use strict";

const {LAST_SECOND, utcDate, parseSecond} = require("./seconds.js");
const {latin1, readOutput, OutputError} = require("./output.js");
const setups = require("./setup.js");
const statistics = require("./statistics.js");
const pictures = require("./pictures.js");
const compare = require("./compare.js");
const {searchFiles} = require("./search.js");
const {$, draw, mark} = require("./dom.js");

// Each experiment's or simulation's estimates' mean at each checkpoint:
// markov_exp printed its own.
function meansOf(output) {
  return output.mean ||
      output.checkpoints.map(
          (_, c) => statistics.summary(output.estimates.map((row) => row[c])).mean);
}

// The parameters an output shows: its experiments or simulations and its
// last checkpoint.
function shapeValues(output) {
  const last = String(output.checkpoints[output.checkpoints.length - 1]);
  return output.program === "markov_exp" ?
      {experiments: String(output.estimates.length), steps: last} :
      {simulations: String(output.estimates.length), points: last};
}

// onChange() runs after the runs changed.
function createClassView(ui, workers, form, onChange) {
  const {t} = ui;
  const runs = [];

  // A run's setup: the form's parameters, with the output's shape.
  const setupOf = (output) =>
      setups.readSetup(output.program, {...form.valuesFor(output.program), ...shapeValues(output)});

  function verdictText(run) {
    const v = run.verdict;
    if (v.kind === "genuine" || v.kind === "found") {
      return t(
          v.kind === "genuine" ? "verdict.genuine" : "verdict.found",
          {second: v.second, date: utcDate(v.second)});
    }
    if (v.kind === "windows") return t("verdict.windows");
    if (v.kind === "none") {
      return t(
          "verdict.none",
          {first: v.first, last: v.last, from: utcDate(v.first), to: utcDate(v.last)});
    }
    if (v.kind === "searching") return t("verdict.searching");
    return t("verdict.unchecked");
  }

  async function show() {
    $("class-runs").hidden = runs.length === 0;
    const body = $("class-table").tBodies[0];
    body.replaceChildren();
    runs.forEach((run, r) => {
      run.label = run.second !== undefined && run.verdict.kind === "genuine" ?
          t("class.second_label", {second: run.second}) :
          run.name;
      run.means = meansOf(run.output);
      const tr = body.insertRow();
      tr.dataset.verdict = run.verdict.kind;
      if (run.verdict.second !== undefined) tr.dataset.second = String(run.verdict.second);
      const th = document.createElement("th");
      th.scope = "row";
      th.textContent = run.label;
      tr.append(th);
      const last = run.output.checkpoints.length - 1;
      tr.insertCell().textContent = t("class.shape", {
        program: run.output.program,
        n: run.output.estimates.length,
        m: run.output.checkpoints[last]
      });
      tr.insertCell().textContent = ui.decimal(run.means[last], 4);
      tr.insertCell().textContent = verdictText(run);
      const remove = document.createElement("button");
      remove.type = "button";
      remove.className = "secondary";
      remove.textContent = t("class.remove");
      remove.setAttribute("aria-label", t("class.remove_label", {run: run.label}));
      remove.addEventListener("click", () => {
        runs.splice(r, 1);
        show();
        onChange();
      });
      tr.insertCell().append(remove);
    });
    if (runs.length === 0) return;
    // Drawn together: the runs like the first (program and checkpoints).
    const first = runs[0].output;
    const like = runs.filter(
        (run) => run.output.program === first.program &&
            run.output.checkpoints.join() === first.checkpoints.join());
    const setup = setupOf(first);
    const known =
        await workers.theoryOf(setup.problems.length ? setups.readSetup(first.program, {}) : setup);
    const title = t("chart.class_title", {program: first.program, n: like.length});
    const c = first.checkpoints.length - 1;
    draw("class-chart", pictures.classChart(like, known, title, ui), t("class.describe", {
           n: like.length,
           m: first.checkpoints[c],
           list: like.map((run) => `${run.label} ${ui.decimal(run.means[c], 4)}`).join(", ")
         }));
    $("class-caption").textContent = t("class.caption", {left: runs.length - like.length});
  }

  // What is said of a file that is not taken.
  function refusal({name, error}) {
    if (error instanceof compare.TooLarge) {
      return t("class.refused_large", {file: name, size: ui.count(error.size)});
    }
    if (error instanceof OutputError)
      return t("class.refused", {file: name, reason: error.message});
    return t("class.unreadable", {file: name, reason: error.message});
  }

  async function added(refused = []) {
    const n = runs.length;
    ui.say(
        "class-status",
        () => refused.length ? refused.map(refusal).join(" ") : t("class.added", {n}));
    await show();
    onChange();
    mark("class", "done");
  }

  async function addFiles(files) {
    const read = await compare.readSavedFiles(files);
    for (const run of read.runs) {
      runs.push({...run, verdict: {kind: run.windows ? "windows" : "unchecked"}});
    }
    await added(read.refused);
  }

  async function addSeconds(text) {
    const setup = form.setup();
    if (setup.problem) throw new Error(setup.problem());
    const seconds =
        text.split(/[,;\n]+/).map((part) => part.trim()).filter(Boolean).map(parseSecond);
    for (const second of seconds) {
      const {stdout} = await workers.ask({type: "run", args: setup.args, traceArgs: null, second});
      const output = readOutput(setup.program, latin1(stdout));
      runs.push({name: String(second), second, output, verdict: {kind: "genuine", second}});
    }
    await added();
  }

  function submitSearch() {
    let around = null, minutes;
    try {
      if ($("search-around").value.trim() !== "") around = parseSecond($("search-around").value);
      minutes = Number($("search-minutes").value.trim());
      if (!/^\d+$/.test($("search-minutes").value.trim()) || minutes < 1 || minutes > 1440) {
        throw new Error(t("error.minutes"));
      }
    } catch (error) {
      ui.say("search-status", () => ui.messageOf(error));
      return;
    }
    const started = workers.jobs.start(() => search(around, minutes));
    if (!started) {
      ui.say("search-status", () => t("error.busy"));
      return;
    }
    started.catch((error) => {
      ui.say("search-status", () => ui.messageOf(error));
      mark("search", "failed");
    });
  }

  async function search(around, minutes) {
    const files = runs.filter((run) => run.text !== undefined && run.verdict.kind !== "windows");
    $("search-start").disabled = true;
    $("search-stop").disabled = false;
    mark("search", "running");
    let outcome;
    try {
      const plan = (run) => {
        const setup = setupOf(run.output);
        if (setup.problems.length) throw new Error(form.refusals(setup.problems));
        return {setup, window: compare.around(around ?? run.modified, minutes, LAST_SECOND)};
      };
      const told = (run, verdict) => {
        if (verdict.kind === "searching") {
          const {first, count} = verdict;
          ui.say(
              "search-status",
              () =>
                  t("search.running",
                    {file: run.name, from: utcDate(first), to: utcDate(first + count - 1)}));
          run.verdict = {kind: "searching"};
        } else {
          run.verdict = verdict;
        }
        show();
      };
      outcome = await searchFiles(files, plan, workers.cores, told, workers.CORES);
    } finally {
      $("search-start").disabled = false;
      $("search-stop").disabled = true;
    }
    ui.say("search-status", () => t(outcome === "stopped" ? "search.stopped" : "search.done"));
    await show();
    mark("search", "done");
  }

  $("class-files").addEventListener("change", async () => {
    const files = [...$("class-files").files];
    $("class-files").value = "";
    await addFiles(files);
  });
  $("class-form").addEventListener("submit", (event) => {
    event.preventDefault();
    addSeconds($("class-seconds").value)
        .catch((error) => ui.say("class-status", () => ui.messageOf(error)));
  });
  $("search-form").addEventListener("submit", (event) => {
    event.preventDefault();
    submitSearch();
  });
  $("search-stop").addEventListener("click", () => workers.cores.stop());
  ui.onLanguage(() => {
    $("class-seconds").placeholder = "1765000015, 1765000016";
    $("search-around").placeholder = t("search.file_time");
    if (runs.length) show();
  });

  return {
    // The class's runs: {name, output, label, verdict, ...}.
    runs,
  };
}

module.exports = {createClassView};
