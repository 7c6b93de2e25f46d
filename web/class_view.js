// The class's runs: outputs the students saved, or seconds run here, side
// by side in a table and a picture, each checked: run here, found at a
// second by the search, or why it cannot be checked.
"use strict";

const {LAST_SECOND, utcDate, parseSecond} = require("./seconds.js");
const {latin1, readOutput, OutputError} = require("./output.js");
const setups = require("./setup.js");
const {runEstimate} = require("./class_stats.js");
const {createClassPicture} = require("./class_picture.js");
const compare = require("./compare.js");
const {searchFiles} = require("./search.js");
const {$, draw, mark} = require("./dom.js");

// Whether two runs are of one experiment (disc_report and disc_table are
// one) with the same last checkpoint: they are drawn together.
function sameExperiment(a, b) {
  return setups.familyOf(a.program) === setups.familyOf(b.program) &&
      a.checkpoints.at(-1) === b.checkpoints.at(-1);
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

  const picture = createClassPicture(ui, workers, "class-chart", "class-pooled");

  // A run's setup: the form's parameters, with the output's shape.
  const setupOf = (output) =>
      setups.readSetup(output.program, {...form.valuesFor(output.program), ...shapeValues(output)});
  // The setup the runs like `output` are drawn against: the form's, else
  // the program's own.
  const setupFor = (output) => {
    const read = setupOf(output);
    return read.problems.length ? setups.readSetup(output.program, {}) : read;
  };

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
    if (v.kind === "refused") return t("verdict.refused", {reason: form.refusals(v.refused)});
    return t("verdict.unchecked");
  }

  async function show() {
    $("class-runs").hidden = runs.length === 0;
    for (const run of runs) {
      run.label = run.second !== undefined && run.verdict.kind === "genuine" ?
          t("class.second_label", {second: run.second}) :
          run.name;
      run.estimate = runEstimate(run.output);
      run.percentile = null;
    }
    // Drawn together: the runs like the first.
    const like =
        runs.length ? runs.filter((run) => sameExperiment(run.output, runs[0].output)) : [];
    const judged = like.length ? await picture.show(like, setupFor(like[0].output)) : null;
    const body = $("class-table").tBodies[0];
    body.replaceChildren();
    runs.forEach((run, r) => {
      const tr = body.insertRow();
      tr.dataset.verdict = run.verdict.kind;
      if (run.verdict.second !== undefined) tr.dataset.second = String(run.verdict.second);
      // The run's name, and the button that removes it, in one cell.
      const th = document.createElement("th");
      th.scope = "row";
      const remove = document.createElement("button");
      remove.type = "button";
      remove.className = "secondary remove";
      remove.textContent = "×";
      remove.setAttribute("aria-label", t("class.remove_label", {run: run.label}));
      remove.addEventListener("click", () => {
        runs.splice(r, 1);
        show();
        onChange();
      });
      // Its program and shape below the name: the table then fits a phone.
      const shape = document.createElement("span");
      shape.className = "shape";
      shape.textContent =
          t("class.shape", {program: run.output.program, n: run.estimate.n, m: run.estimate.m});
      th.append(run.label, " ", remove, shape);
      tr.append(th);
      tr.insertCell().textContent = ui.decimal(run.estimate.value, 4);
      const percentile = tr.insertCell();
      if (run.percentile !== null) {
        percentile.textContent = ui.ordinal(Math.round(run.percentile));
        percentile.dataset.value = String(run.percentile);
      }
      tr.insertCell().textContent = verdictText(run);
    });
    if (!judged) return;
    const left = runs.length - like.length;
    $("class-caption").textContent =
        t("class.caption_marks") + (left ? " " + t("class.caption_left", {left}) : "");
  }

  // What is said of a file that is not taken.
  function refusal({name, error}) {
    if (error instanceof compare.TooLarge) {
      return t("class.refused_large", {file: name, size: ui.count(error.size)});
    }
    if (error instanceof OutputError) {
      return t("class.refused", {file: name, reason: t(`refusal.${error.reason}`, error.shown)});
    }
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
      // A file whose setup the lab refuses (more experiments, simulations,
      // steps or points than it runs, or a parameter of the form) is not
      // searched, and stops no other file's search.
      const plan = (run) => {
        const setup = setupOf(run.output);
        if (setup.problems.length) return {refused: setup.problems};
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
