// The page: the laboratory's form, a run and its pictures, a repetition
// over many clock seconds set against the exact theory, and the class's
// runs, in the reader's language. Reading, arithmetic and pictures are the
// modules'; this is the part that needs a document: the form, the workers
// and what is shown.
"use strict";

const {LAST_SECOND, SecondError, utcDate, parseSecond} = require("./seconds.js");
const {PROGRAMS, OutputError, latin1, readOutput, printed} = require("./output.js");
const setups = require("./setup.js");
const theory = require("./theory.js");
const statistics = require("./statistics.js");
const repetition = require("./repetition.js");
const pictures = require("./pictures.js");
const compare = require("./compare.js");
const i18n = require("./i18n.js");
const {chunks, chunkSize, Pool} = require("./pool.js");

const $ = (id) => document.getElementById(id);
const CATALOGUES = JSON.parse($("catalogues").textContent);
const VERSION = $("version").textContent;

// The reader's language, and its texts and numbers.
const ui = {
  language: "en",
  t: null,
  decimal: (value, digits) => i18n.decimal(ui.language, value, digits),
  narrow: matchMedia("(max-width: 40rem)").matches,
};
const t = (key, values) => ui.t(key, values);

// The state shown, which a change of language draws again.
const state = {
  shown: null,
  repetition: null,
  classRuns: [],
  problem: null,  // the refusal shown, a function of the language
  diagram: null,  // the account whose chain the diagram shows
};

function bytesOf(base64) {
  const text = atob(base64.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The workers: one for single runs and the theory, so that a run never
// waits behind a repetition, and one a core for repetitions and searches.
// The programs are compiled once, here, and handed to each worker.
const compiled = Promise
                     .all(["gridmc-lab", "gridmc-accuracy"].map(
                         (name) => WebAssembly.compile(bytesOf($(`wasm-${name}`).textContent))))
                     .then(([lab, accuracy]) => ({lab, accuracy}));
const workerUrl =
    URL.createObjectURL(new Blob([$("worker-source").textContent], {type: "text/javascript"}));
let modules = null;
function makeWorker() {
  const worker = new Worker(workerUrl);
  worker.postMessage({type: "load", modules});
  return worker;
}
const CORES = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 32));
const runner = new Pool(makeWorker, 1);
const pool = new Pool(makeWorker, CORES);

// Single tasks, one after another, on the runner.
let queue = Promise.resolve();
function ask(task) {
  const asked = queue.then(async () => {
    modules = await compiled;
    let answer;
    await runner.run([task], (_, result) => {
      answer = result;
    });
    return answer;
  });
  queue = asked.catch(() => {});
  return asked;
}

async function onPool(tasks, onResult) {
  modules = await compiled;
  return pool.run(tasks, onResult);
}

// The theory of a setup, asked once.
const theories = new Map();
function theoryOf(setup) {
  const key = setup.args.join(" ");
  if (!theories.has(key)) {
    theories.set(
        key, ask({type: "theory", args: setup.args}).then(({output}) => theory.readTheory(output)));
    theories.get(key).catch(() => theories.delete(key));
  }
  return theories.get(key);
}

// Pictures.

const charts = {};
function draw(canvasId, config, description) {
  if (charts[canvasId]) charts[canvasId].destroy();
  charts[canvasId] = new Chart($(canvasId), config);
  $(canvasId).setAttribute("aria-label", description);
}

function setFonts() {
  // Large enough to read on a projector.
  Chart.defaults.font.size = ui.narrow ? 13 : 16;
  Chart.defaults.plugins.title.font = {size: ui.narrow ? 15 : 18, weight: "bold"};
  Chart.defaults.color = "#1a1a1a";
}

// Texts.

function applyTexts() {
  document.documentElement.lang = ui.language;
  for (const element of document.querySelectorAll("[data-i18n]")) {
    element.textContent = t(element.dataset.i18n, {version: VERSION});
  }
  for (const element of document.querySelectorAll("[data-i18n-aria-label]")) {
    element.setAttribute("aria-label", t(element.dataset.i18nAriaLabel));
  }
  for (const button of document.querySelectorAll(".language")) {
    button.setAttribute("aria-pressed", String(button.dataset.lang === ui.language));
  }
  $("repeat-first").placeholder = t("repeat.now");
  $("class-seconds").placeholder = "1765000015, 1765000016";
  $("search-around").placeholder = t("search.file_time");
  $("quarter-circle-text").textContent = t("describe.quarter_circle");
  for (const id of ["steps", "points"]) {
    const select = $(id);
    const chosen = select.value;
    select.replaceChildren(...setups.COUNTS.map(
        (m) => m === 1000 ? new Option(t("parameter.own", {value: m}), "") :
                            new Option(String(m), String(m))));
    select.value = chosen;
  }
  $("start_state").options[0].textContent = t("parameter.own", {value: 0});
}

function setLanguage(language) {
  ui.language = language;
  ui.t = i18n.translator(CATALOGUES[language]);
  applyTexts();
  setFonts();
  describeChain(state.diagram);
  if (state.problem) say("run-status", state.problem());
  if (state.shown) showRun();
  if (state.repetition && state.repetition.gathered) summarise();
  if (state.classRuns.length) showClass();
  const query = new URLSearchParams(location.search);
  query.set("lang", language);
  history.replaceState(null, "", "?" + query.toString());
}

function say(id, text) {
  $(id).textContent = text;
}

// The form.

function showFamily() {
  const shown = setups.familyOf($("program").value);
  for (const element of document.querySelectorAll("form [data-family]")) {
    element.hidden = element.dataset.family !== shown;
  }
}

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

// What refused parameters take, in the reader's words.
const refusals = (problems) => problems.map(refusal).join(" ");

// What a refused parameter takes, in the reader's words: the lab's, whose
// catalogue entry is the lab's pattern ({1}, {2}, ... its values).
function refusal({parameter, text}) {
  const {pattern, values} = parameter.takes;
  const takes = t(pattern, Object.fromEntries(values.map((value, i) => [i + 1, value])));
  return t("error.parameter", {name: t(PARAMETER_KEYS[parameter.name]), text, takes});
}

function secondMessage(error) {
  if (error.reason === "form") return t("error.second_form");
  if (error.reason === "date") return t("error.second_date", {text: error.text});
  if (error.reason === "clock") return t("error.clock", {date: utcDate(LAST_SECOND)});
  return t("error.second_range", {last: LAST_SECOND, date: utcDate(LAST_SECOND)});
}

function messageOf(error) {
  return error instanceof SecondError ? secondMessage(error) : error.message;
}

// The clock's second, which the programs' clock must be able to hold.
function now() {
  const second = Math.floor(Date.now() / 1000);
  if (!(second >= 0 && second <= LAST_SECOND)) throw new SecondError("clock", String(second));
  return second;
}

// An input error: said, the old run cleared, the field focused.
function refuse(message, field) {
  state.problem = message;
  state.shown = null;
  say("run-status", message());
  $("result").hidden = true;
  if (field) field.focus();
  document.body.dataset.run = "refused";
}

// One run.

function traceArgs(setup) {
  const {runs} = setups.shape(setup);
  const name = setup.program === "markov_exp" ? "experiments" : "simulations";
  const first = Math.min(runs, pictures.SHOWN);
  return setups
      .readSetup(
          setup.program,
          {...setup.values, [name]: String(Math.max(first, name === "experiments" ? 2 : 1))})
      .args;
}

async function run(setup, second) {
  state.problem = null;
  document.body.dataset.run = "running";
  say("run-status", t("run.running", {program: setup.program, second}));
  const [{stdout, trace}, known] = await Promise.all(
      [ask({type: "run", args: setup.args, traceArgs: traceArgs(setup), second}), theoryOf(setup)]);
  const text = latin1(stdout);
  state.shown = {
    setup,
    second,
    bytes: stdout,
    text,
    output: readOutput(setup.program, text),
    trace,
    theory: known,
    chosen: 0,
    first: null,
  };
  state.shown.points = setup.program === "markov_exp" ? null : pictures.tracedPoints(trace);
  state.shown.states = setup.program === "markov_exp" ? pictures.tracedStates(trace) : null;
  say("run-status", t("run.done", {program: setup.program, second}));
  showRun();
  redrawHistogram();
  document.body.dataset.run = "done";
}

function consoleLine(setup, second) {
  return ["gridmc-lab", ...setup.args, "--second", second].join(" ");
}

function showRun() {
  const {setup, second, text, output, theory: known} = state.shown;
  const {program} = setup;
  $("output").textContent = text;
  $("output").dataset.second = String(second);
  $("run-said").textContent = t("run.said", {program, second, date: utcDate(second)});
  $("run-link").href = setups.queryOf(setup, second, ui.language);
  $("run-setup").textContent =
      Object.keys(setup.values).length ? t("run.setup") : t("run.setup_own", {program});
  $("run-line").textContent = consoleLine(setup, second);
  $("save").textContent = t("run.save", {file: `${program}-${second}.txt`});
  showOutputTable();
  $("result").hidden = false;
  for (const element of document.querySelectorAll("#result [data-family]")) {
    element.hidden = element.dataset.family !== setups.familyOf(program);
  }
  const title = t("chart.run_title", {program, second, date: utcDate(second)});
  draw("run-chart", pictures.runChart(output, known.expectations, title, ui), runDescription());
  $("run-caption").textContent =
      t(program === "markov_exp" ? "run.caption_markov" : "run.caption_disc",
        {n: output.estimates.length, shown: Math.min(output.estimates.length, pictures.SHOWN)});
  describeChain(known.account);
  if (program === "markov_exp")
    showPath();
  else
    showPoints();
  showQuestions();
}

// The figures of a run at its last checkpoint, for those who do not see the
// picture.
function runDescription() {
  const {setup, output, theory: known} = state.shown;
  const c = output.checkpoints.length - 1, m = output.checkpoints[c];
  const values = output.estimates.map((row) => row[c]);
  const figure = setup.program === "markov_exp" ? "frequency" : "ratio";
  return t(setup.program === "markov_exp" ? "run.describe_markov" : "run.describe_disc", {
    n: values.length,
    m,
    low: ui.decimal(Math.min(...values), 3),
    high: ui.decimal(Math.max(...values), 3),
    mean: ui.decimal(statistics.summary(values).mean, 4),
    expected: ui.decimal(known.expectations[figure][m][0], 4),
  });
}

// markov_exp's output as an aligned table, each cell as printed; the
// disc's as a table of simulation, points and share.
function showOutputTable() {
  const {setup, text, output} = state.shown;
  const table = document.createElement("table");
  const head = table.createTHead().insertRow();
  const body = table.createTBody();
  const headerCell = (label) => {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = label;
    head.append(th);
  };
  const row = (cells) => {
    const tr = body.insertRow();
    cells.forEach((cell, i) => {
      const td = i === 0 ? document.createElement("th") : document.createElement("td");
      if (i === 0) td.scope = "row";
      // The programs' longest label may break before "abweichung" on a
      // phone; its text stays as printed.
      td.append(...cell.split(/(?=abweichung)/)
                    .flatMap((part, k) => k ? [document.createElement("wbr"), part] : [part]));
      tr.append(td);
    });
  };
  if (setup.program === "markov_exp") {
    const lines = text.split("\n");
    headerCell("Experiment:");
    for (const m of output.checkpoints) headerCell(`n${m}:`);
    for (const line of lines.slice(6)) {
      if (line === "") continue;
      const fields = line.split("\t").filter((field) => field !== "");
      row(fields);
    }
  } else {
    [t("table.simulation"), t("table.points"), t("table.share")].forEach(headerCell);
    output.estimates.forEach((values, s) => {
      values.forEach(
          (value, c) => row([String(s + 1), String(output.checkpoints[c]), printed(value)]));
    });
  }
  $("output-table").replaceChildren(table);
}

function options(select, entries, chosen) {
  select.replaceChildren(...entries.map(([value, label]) => new Option(label, value)));
  if (chosen !== undefined) select.value = String(chosen);
}

function showPoints() {
  const shown = state.shown;
  const {output, points, theory: known} = shown;
  options(
      $("points-simulation"), points.map((_, s) => [s, t("points.simulation_n", {n: s + 1})]),
      shown.chosen);
  const last = output.checkpoints[output.checkpoints.length - 1];
  shown.first = shown.first || last;
  options($("points-first"), output.checkpoints.map((m) => [m, String(m)]), shown.first);
  const s = shown.chosen, m = shown.first;
  const c = output.checkpoints.indexOf(m);
  const hits = points[s].slice(0, m).filter((p) => p.hit).length;
  const values =
      {s: s + 1, m, hits, share: i18n.written(ui.language, printed(output.estimates[s][c]))};
  const caption = t("points.caption", values);
  draw(
      "points-chart", pictures.pointsChart(points[s], m, t("chart.points_title", values), ui),
      caption);
  $("points-caption").textContent = caption;
  // π: four times the run's mean share, and four times the grid's.
  const shares = output.estimates.map((row) => row[row.length - 1]);
  const estimate = 4 * statistics.summary(shares).mean;
  const {hits: gridHits, points: gridPoints} = known.account;
  const grid = 4 * gridHits / gridPoints;
  const sd = 4 * known.expectations.ratio[last][1] / Math.sqrt(shares.length);
  $("pi-run-label").textContent = t("pi.run", {n: shares.length, m: last});
  $("pi-run").textContent = `${ui.decimal(estimate, 4)} ± ${ui.decimal(sd, 4)}`;
  $("pi-grid").textContent = t("pi.grid_value", {
    value: ui.decimal(grid, 6),
    hits: i18n.count(ui.language, gridHits),
    points: i18n.count(ui.language, gridPoints)
  });
  $("pi-exact").textContent = ui.decimal(Math.PI, 6);
  const gap = Math.abs(grid - Math.PI);
  const p = gridHits / gridPoints;
  const needed = Math.ceil((2 * 4 * Math.sqrt(p * (1 - p)) / gap) ** 2);
  $("pi-gap").textContent = gap > 2 * sd ?
      t("pi.gap_shows", {gap: ui.decimal(gap, 4), sd: ui.decimal(sd, 4)}) :
      t("pi.gap_hidden",
        {gap: ui.decimal(gap, 4), sd: ui.decimal(sd, 4), needed: i18n.count(ui.language, needed)});
}

function showPath() {
  const shown = state.shown;
  const {output, states, theory: known} = shown;
  options(
      $("path-experiment"), states.map((_, e) => [e, t("path.experiment_n", {n: e + 1})]),
      shown.chosen);
  const e = shown.chosen;
  const last = output.checkpoints[output.checkpoints.length - 1];
  const values = {
    e: e + 1,
    m: last,
    value: i18n.written(ui.language, printed(output.estimates[e][output.checkpoints.length - 1])),
  };
  const caption = `${t("path.caption", values)} ${longRunSaid(known.account, "path.long_run")}`;
  draw(
      "path-chart",
      pictures.pathChart(
          states[e], output.checkpoints, output.estimates[e], known.account.longRun,
          t("chart.path_title", values), ui),
      caption);
  $("path-caption").textContent = caption;
}

// The chain's long run in a sentence (`key`, {long}), or that it has none.
function longRunSaid(account, key) {
  return account.longRun === null ? t("describe.no_long_run") :
                                    t(key, {long: ui.decimal(account.longRun, 4)});
}

// The chain's diagram: its switching probabilities as the grid makes them.
function describeChain(account) {
  if (!account || account.leave0 === undefined) return;
  state.diagram = account;
  const {leave0, leave1} = account;
  $("leave-0").textContent = ui.decimal(leave0, 2);
  $("leave-1").textContent = ui.decimal(leave1, 2);
  $("stay-0").textContent = ui.decimal(1 - leave0, 2);
  $("stay-1").textContent = ui.decimal(1 - leave1, 2);
  const diagram = t("describe.diagram", {
    leave0: ui.decimal(leave0, 4),
    leave1: ui.decimal(leave1, 4),
    stay0: ui.decimal(1 - leave0, 4),
    stay1: ui.decimal(1 - leave1, 4),
  });
  $("state-diagram-text").textContent = `${diagram} ${longRunSaid(account, "describe.long_run")}`;
}

function showQuestions() {
  const {setup, output} = state.shown;
  const last = output.checkpoints[output.checkpoints.length - 1];
  const keys = setup.program === "markov_exp" ?
      ["worksheet.markov1", "worksheet.markov2", "worksheet.markov3", "worksheet.markov4"] :
      ["worksheet.disc1", "worksheet.disc2", "worksheet.disc3", "worksheet.disc4"];
  $("question-list").replaceChildren(...keys.map((key) => {
    const item = document.createElement("li");
    item.textContent = t(key, {m: last, n: output.estimates.length});
    return item;
  }));
}

function save(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = name;
  document.body.append(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The setup the form holds; where it refuses a parameter, `problem` says
// so (a function of the language) and `field` is the first refused.
function formSetup() {
  const setup = setups.readSetup($("program").value, formValuesFor($("program").value));
  if (setup.problems.length) {
    const {problems} = setup;
    setup.problem = () => refusals(problems);
    setup.field = $(problems[0].parameter.name);
  }
  return setup;
}

function submitRun() {
  const setup = formSetup();
  if (setup.problem) {
    refuse(setup.problem, setup.field);
    return;
  }
  let second;
  try {
    second = $("when-second").checked ? parseSecond($("second").value) : now();
  } catch (error) {
    refuse(() => messageOf(error), $("when-second").checked ? $("second") : null);
    return;
  }
  run(setup, second).catch((error) => refuse(() => messageOf(error)));
}

// Repetitions.

const FIGURE_KEYS = {
  frequency: "figure.frequency",
  mean: "figure.mean",
  deviation: "figure.deviation",
  ratio: "figure.ratio"
};

async function repeat(setup, first, runs) {
  const known = await theoryOf(setup);
  const rep = {setup, first, runs, chunks: [], done: 0, theory: known, gathered: null};
  state.repetition = rep;
  $("repeat-stop").disabled = false;
  $("repeat-start").disabled = true;
  $("summary").hidden = true;
  document.body.dataset.repeat = "running";
  const progress = $("repeat-progress");
  progress.max = runs;
  progress.value = 0;
  const {runs: perRun, checkpoints} = setups.shape(setup);
  const size = chunkSize(perRun * checkpoints[checkpoints.length - 1], runs, CORES);
  const tasks =
      chunks(first, runs, size)
          .map((chunk) => ({type: "repeat", args: setup.args, program: setup.program, ...chunk}));
  const started = performance.now();
  let outcome;
  try {
    outcome = await onPool(tasks, (task, {chunk}) => {
      rep.chunks.push(chunk);
      rep.done += chunk.count;
      progress.value = rep.done;
      say("repeat-status", t("repeat.progress_text", {done: rep.done, runs}));
    });
  } finally {
    $("repeat-stop").disabled = true;
    $("repeat-start").disabled = false;
  }
  rep.seconds = (performance.now() - started) / 1000;
  rep.stopped = outcome === "stopped";
  say("repeat-status",
      t(rep.stopped ? "repeat.stopped" : "repeat.finished",
        {done: rep.done, runs, seconds: ui.decimal(rep.seconds, 1)}));
  if (rep.chunks.length) {
    rep.gathered = repetition.gather(rep.chunks);
    summarise();
  }
  document.body.dataset.repeat = rep.stopped ? "stopped" : "done";
  document.body.dataset.repeatSeconds = rep.seconds.toFixed(3);
}

function summarise() {
  const rep = state.repetition;
  const {setup, gathered, theory: known} = rep;
  rep.rows = repetition.summaryRows(gathered, known.expectations);
  // One group of rows a figure, headed by its name: narrow screens keep
  // the five columns of numbers.
  const table = $("summary-table");
  for (const body of [...table.tBodies]) body.remove();
  let body = null;
  for (const row of rep.rows) {
    if (!body || body.dataset.figure !== row.figure) {
      body = table.createTBody();
      body.dataset.figure = row.figure;
      const heading = document.createElement("th");
      heading.colSpan = 5;
      heading.scope = "rowgroup";
      heading.textContent = t("summary.group", {figure: t(FIGURE_KEYS[row.figure]), n: row.n});
      body.insertRow().append(heading);
    }
    const tr = body.insertRow();
    tr.dataset.figure = row.figure;
    tr.dataset.checkpoint = String(row.m);
    tr.dataset.n = String(row.n);
    const cell = (text, value, key) => {
      const td = tr.insertCell();
      td.textContent = text;
      if (key) {
        td.dataset.key = key;
        td.dataset.value = String(value);
      }
    };
    cell(String(row.m));
    cell(ui.decimal(row.expected, 5), row.expected, "expected");
    cell(ui.decimal(row.mean, 5), row.mean, "mean");
    cell(ui.decimal(row.expectedSd, 5), row.expectedSd, "expectedSd");
    cell(Number.isNaN(row.sd) ? "–" : ui.decimal(row.sd, 5), row.sd, "sd");
  }
  $("summary-caption").textContent =
      t(rep.stopped ? "summary.caption_stopped" : "summary.caption", {
        program: setup.program,
        runs: rep.done,
        asked: rep.runs,
        first: rep.first,
        last: rep.first + rep.runs - 1
      });
  $("csv-format").value = ui.language === "de" ? "de" : "plain";
  const figures = repetition.FIGURES.filter((figure) => figure in gathered);
  const figure =
      figures.includes($("histogram-figure").value) ? $("histogram-figure").value : figures[0];
  options($("histogram-figure"), figures.map((name) => [name, t(FIGURE_KEYS[name])]), figure);
  const checkpoints = Object.keys(gathered[figure]).map(Number).sort((a, b) => a - b);
  const chosen = Number($("histogram-checkpoint").value);
  options(
      $("histogram-checkpoint"), checkpoints.map((m) => [m, String(m)]),
      checkpoints.includes(chosen)   ? chosen :
          checkpoints.includes(1000) ? 1000 :
                                       checkpoints.at(-1));
  showHistogram();
  $("summary").hidden = false;
}

const sameSetup = (a, b) => a.args.join(" ") === b.args.join(" ");

// The value a run printed for a figure at checkpoint c: for one
// experiment's or simulation's estimate, the one `chosen`.
function valueOf(output, figure, c, chosen = 0) {
  if (figure === "mean") return output.mean[c];
  if (figure === "deviation") return output.deviation[c];
  return output.estimates[Math.min(chosen, output.estimates.length - 1)][c];
}

// The histogram again, where a repetition has one: the run or the class
// it marks changed.
function redrawHistogram() {
  if (state.repetition && state.repetition.gathered) showHistogram();
}

function showHistogram() {
  const rep = state.repetition;
  const {setup, gathered, theory: known} = rep;
  const figure = $("histogram-figure").value;
  const m = Number($("histogram-checkpoint").value);
  const values = gathered[figure][m];
  const [expected, sd] = known.expectations[figure][m];
  const exact = (figure === "frequency" || figure === "ratio") ? known.distributions[m] : null;
  const histogram = statistics.histogram(values, expected, sd, exact ? 1 / m : 0);
  const curve = exact ?
      {expected: theory.expectedCounts(exact, histogram, values.length, statistics.binOf)} :
      {curve: statistics.normalCurve(histogram, values.length, expected, sd)};
  const where = (value) =>
      Math.round(exact ? theory.percentile(exact, value) : statistics.rank(values, value));
  const unit = t(setup.program === "markov_exp" ? "unit.steps" : "unit.points", {m});
  // The shown run and the class's runs of this setup, each where it lies.
  const marks = [];
  const candidates = [];
  if (state.shown && sameSetup(state.shown.setup, setup)) {
    candidates.push(
        {label: t("mark.shown"), output: state.shown.output, chosen: state.shown.chosen});
  }
  const {runs, checkpoints} = setups.shape(setup);
  for (const classRun of state.classRuns) {
    if (classRun.output.program === setup.program && classRun.output.estimates.length === runs &&
        classRun.output.checkpoints.join() === checkpoints.join()) {
      candidates.push({label: classRun.label, output: classRun.output, chosen: 0});
    }
  }
  const items = [];
  for (const candidate of candidates.slice(0, 10)) {
    const c = candidate.output.checkpoints.indexOf(m);
    const value = valueOf(candidate.output, figure, c, candidate.chosen);
    const percentile = where(value);
    const text = i18n.written(ui.language, printed(value));
    marks.push({
      label:
          t("mark.label",
            {who: candidate.label, value: text, percentile: i18n.ordinal(ui.language, percentile)}),
      value
    });
    items.push(t(exact ? "mark.exact" : "mark.among", {
      who: candidate.label,
      value: text,
      unit,
      percentile: i18n.ordinal(ui.language, percentile)
    }));
  }
  const title =
      t("chart.histogram_title", {figure: t(FIGURE_KEYS[figure]), unit, n: values.length});
  const axis = t(FIGURE_KEYS[figure]);
  const description = t("histogram.describe", {
    n: values.length,
    unit,
    figure: axis,
    mean: ui.decimal(statistics.summary(values).mean, 4),
    expected: ui.decimal(expected, 4),
    sd: ui.decimal(sd, 4)
  });
  draw("histogram", pictures.histogramChart(histogram, curve, marks, title, axis, ui), description);
  $("histogram-caption").textContent =
      t(exact ? "histogram.caption_exact" : "histogram.caption_normal");
  $("percentiles").replaceChildren(...items.map((text) => {
    const item = document.createElement("li");
    item.textContent = text;
    return item;
  }));
}

function submitRepeat() {
  const setup = formSetup();
  if (setup.problem) {
    say("repeat-status", setup.problem());
    return;
  }
  if (pool.job) {
    say("repeat-status", t("error.busy"));
    return;
  }
  let first, runs;
  try {
    first = $("repeat-first").value.trim() === "" ? now() : parseSecond($("repeat-first").value);
    runs = Number($("repeat-count").value.trim());
    if (!/^\d+$/.test($("repeat-count").value.trim()) || runs < 2 || runs > 100000) {
      throw new Error(t("error.runs"));
    }
    if (first + runs - 1 > LAST_SECOND) throw new Error(t("error.runs_past", {last: LAST_SECOND}));
  } catch (error) {
    say("repeat-status", messageOf(error));
    return;
  }
  repeat(setup, first, runs).catch((error) => {
    say("repeat-status", messageOf(error));
    document.body.dataset.repeat = "failed";
  });
}

function csvColumns() {
  return [
    "summary.csv_program", "summary.csv_figure", "summary.csv_checkpoint", "summary.csv_n",
    "summary.csv_expected", "summary.csv_mean", "summary.csv_expected_sd", "summary.csv_sd"
  ].map((key) => t(key));
}

function saveCsv(estimates) {
  const rep = state.repetition;
  const format = $("csv-format").value;
  const {program} = rep.setup;
  const text = estimates ?
      repetition.estimatesCsv(
          rep.chunks,
          (figure, m, i) => t("csv.column", {figure: t(FIGURE_KEYS[figure]), m, i: i + 1}),
          format) :
      repetition.summaryCsv(
          program, rep.rows, csvColumns(), format, (figure) => t(FIGURE_KEYS[figure]));
  // A German spreadsheet reads UTF-8 by its mark.
  const bytes = new TextEncoder().encode((format === "de" ? "\ufeff" : "") + text);
  save(
      `${program}-${rep.first}-${rep.runs}${estimates ? "-estimates" : ""}.csv`, bytes, "text/csv");
}

// The class's runs.

function classLabel(second) {
  return t("class.second_label", {second});
}

async function addSeconds(text) {
  const setup = formSetup();
  if (setup.problem) throw new Error(setup.problem());
  const seconds = text.split(/[,;\n]+/).map((part) => part.trim()).filter(Boolean).map(parseSecond);
  for (const second of seconds) {
    const {stdout} = await ask({type: "run", args: setup.args, traceArgs: null, second});
    const output = readOutput(setup.program, latin1(stdout));
    state.classRuns.push({
      name: String(second),
      second,
      output,
      verdict: {kind: "genuine", second},
    });
  }
}

async function addFiles(files) {
  const refused = [];
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    try {
      const {text, windows} = compare.savedText(bytes);
      const {output} = compare.programOf(text);
      state.classRuns.push({
        name: file.name,
        text,
        output,
        modified: Math.floor(file.lastModified / 1000),
        verdict: {kind: windows ? "windows" : "unchecked"},
      });
    } catch (error) {
      if (!(error instanceof OutputError)) throw error;
      refused.push(t("class.refused", {file: file.name, reason: error.message}));
    }
  }
  return refused;
}

function meansOf(output) {
  return output.mean ||
      output.checkpoints.map(
          (_, c) => statistics.summary(output.estimates.map((row) => row[c])).mean);
}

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

async function showClass() {
  const runs = state.classRuns;
  $("class-runs").hidden = runs.length === 0;
  const body = $("class-table").tBodies[0];
  body.replaceChildren();
  runs.forEach((run, r) => {
    run.label = run.second !== undefined && run.verdict.kind === "genuine" ?
        classLabel(run.second) :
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
      state.classRuns.splice(r, 1);
      showClass();
      redrawHistogram();
    });
    tr.insertCell().append(remove);
  });
  if (runs.length === 0) return;
  // Drawn together: the runs like the first (program and checkpoints).
  const like = runs.filter(
      (run) => run.output.program === runs[0].output.program &&
          run.output.checkpoints.join() === runs[0].output.checkpoints.join());
  const setup = setups.readSetup(
      runs[0].output.program,
      {...formValuesFor(runs[0].output.program), ...shapeValues(runs[0].output)});
  const known =
      await theoryOf(setup.problems.length ? setups.readSetup(runs[0].output.program, {}) : setup);
  const title = t("chart.class_title", {program: runs[0].output.program, n: like.length});
  const c = runs[0].output.checkpoints.length - 1;
  draw("class-chart", pictures.classChart(like, known, title, ui), t("class.describe", {
         n: like.length,
         m: runs[0].output.checkpoints[c],
         list: like.map((run) => `${run.label} ${ui.decimal(run.means[c], 4)}`).join(", ")
       }));
  $("class-caption").textContent = t("class.caption", {left: runs.length - like.length});
}

// The form's values for a program's parameters, whatever program it shows.
function formValuesFor(program) {
  const values = {};
  for (const parameter of setups.parametersOf(program))
    values[parameter.name] = $(parameter.name).value;
  return values;
}

// The parameters an output shows: its experiments or simulations and its
// last checkpoint.
function shapeValues(output) {
  const last = String(output.checkpoints[output.checkpoints.length - 1]);
  return output.program === "markov_exp" ?
      {experiments: String(output.estimates.length), steps: last} :
      {simulations: String(output.estimates.length), points: last};
}

async function search() {
  let around = null, minutes;
  try {
    if ($("search-around").value.trim() !== "") around = parseSecond($("search-around").value);
    minutes = Number($("search-minutes").value.trim());
    if (!/^\d+$/.test($("search-minutes").value.trim()) || minutes < 1 || minutes > 1440) {
      throw new Error(t("error.minutes"));
    }
  } catch (error) {
    say("search-status", messageOf(error));
    return;
  }
  if (pool.job) {
    say("search-status", t("error.busy"));
    return;
  }
  const files =
      state.classRuns.filter((run) => run.text !== undefined && run.verdict.kind !== "windows");
  $("search-start").disabled = true;
  $("search-stop").disabled = false;
  document.body.dataset.search = "running";
  let stopped = false;
  try {
    for (const run of files) {
      const {program} = run.output;
      const setup =
          setups.readSetup(program, {...formValuesFor(program), ...shapeValues(run.output)});
      if (setup.problems.length) throw new Error(refusals(setup.problems));
      const {first, count} = compare.around(around ?? run.modified, minutes, LAST_SECOND);
      run.verdict = {kind: "searching"};
      showClass();
      say("search-status",
          t("search.running",
            {file: run.name, from: utcDate(first), to: utcDate(first + count - 1)}));
      const {runs: perRun, checkpoints} = setups.shape(setup);
      const size = chunkSize(perRun * checkpoints.at(-1), count, CORES);
      const tasks =
          chunks(first, count, size)
              .map((chunk) => ({type: "search", args: setup.args, target: run.text, ...chunk}));
      const found = [];
      const outcome = await onPool(tasks, (task, {matches}) => {
        found.push(...matches);
        if (matches.length) setTimeout(() => pool.stop());
      });
      if (found.length) {
        run.verdict = {kind: "found", second: Math.min(...found)};
      } else if (outcome === "stopped") {
        run.verdict = {kind: "unchecked"};
        stopped = true;
        break;
      } else {
        run.verdict = {kind: "none", first, last: first + count - 1};
      }
    }
  } finally {
    $("search-start").disabled = false;
    $("search-stop").disabled = true;
  }
  say("search-status", t(stopped ? "search.stopped" : "search.done"));
  showClass();
  document.body.dataset.search = "done";
}

// Wiring.

function wire() {
  $("program").addEventListener("change", () => {
    showFamily();
    state.problem = null;
  });
  $("second").addEventListener("input", () => {
    $("when-second").checked = true;
  });
  $("own").addEventListener("click", () => {
    for (const family of Object.values(setups.PARAMETERS)) {
      for (const parameter of family) $(parameter.name).value = "";
    }
  });
  for (const id of ["p01", "p10"]) {
    $(id).addEventListener("change", () => {
      const setup = setups.readSetup("markov_exp", formValuesFor("markov_exp"));
      if (!setup.problems.length)
        theoryOf(setup).then((known) => describeChain(known.account), () => {});
    });
  }
  $("run-form").addEventListener("submit", (event) => {
    event.preventDefault();
    submitRun();
  });
  $("table-view").addEventListener("click", () => {
    const open = $("output-table").hidden;
    $("output-table").hidden = !open;
    $("table-view").setAttribute("aria-pressed", String(open));
  });
  $("save").addEventListener("click", () => {
    const {setup, second, bytes} = state.shown;
    save(`${setup.program}-${second}.txt`, bytes, "application/octet-stream");
  });
  $("points-simulation").addEventListener("change", () => {
    state.shown.chosen = Number($("points-simulation").value);
    showPoints();
    redrawHistogram();
  });
  $("points-first").addEventListener("change", () => {
    state.shown.first = Number($("points-first").value);
    showPoints();
  });
  $("path-experiment").addEventListener("change", () => {
    state.shown.chosen = Number($("path-experiment").value);
    showPath();
    redrawHistogram();
  });
  $("worksheet").addEventListener("click", () => {
    const on = !document.body.classList.contains("worksheet");
    document.body.classList.toggle("worksheet", on);
    $("questions").hidden = !on;
    $("worksheet").setAttribute("aria-pressed", String(on));
  });
  $("print").addEventListener("click", () => print());
  $("repeat-form").addEventListener("submit", (event) => {
    event.preventDefault();
    submitRepeat();
  });
  $("repeat-stop").addEventListener("click", () => pool.stop());
  $("save-csv").addEventListener("click", () => saveCsv(false));
  $("save-estimates").addEventListener("click", () => saveCsv(true));
  $("histogram-figure").addEventListener("change", () => summarise());
  $("histogram-checkpoint").addEventListener("change", () => showHistogram());
  // Runs added to the class: said, drawn, and marked on the histogram.
  const classAdded = async (refused = []) => {
    say("class-status",
        refused.length ? refused.join(" ") : t("class.added", {n: state.classRuns.length}));
    await showClass();
    redrawHistogram();
    document.body.dataset.class = "done";
  };
  $("class-files").addEventListener("change", async () => {
    const refused = await addFiles([...$("class-files").files]);
    $("class-files").value = "";
    await classAdded(refused);
  });
  $("class-form").addEventListener("submit", (event) => {
    event.preventDefault();
    addSeconds($("class-seconds").value)
        .then(() => classAdded(), (error) => say("class-status", messageOf(error)));
  });
  $("search-form").addEventListener("submit", (event) => {
    event.preventDefault();
    search().catch((error) => {
      say("search-status", messageOf(error));
      document.body.dataset.search = "failed";
    });
  });
  $("search-stop").addEventListener("click", () => pool.stop());
  for (const button of document.querySelectorAll(".language")) {
    button.addEventListener("click", () => setLanguage(button.dataset.lang));
  }
  // Charts drawn for the screen are drawn again for the paper.
  addEventListener("beforeprint", () => {
    for (const chart of Object.values(charts)) chart.resize();
  });
}

// A link sets the form, and with a program or a second runs it:
// ?program=NAME&second=N&PARAMETER=VALUE...&lang=de|en.
function start() {
  const query = new URLSearchParams(location.search);
  setLanguage(i18n.languageFor(query.get("lang"), navigator.languages));
  wire();
  showFamily();
  theoryOf(setups.readSetup("markov_exp", {}))
      .then((known) => describeChain(known.account), () => {});
  if (!query.has("program") && !query.has("second")) return;
  const program = query.get("program") ?? "markov_exp";
  if (!PROGRAMS.includes(program)) {
    refuse(() => t("error.program", {program, programs: PROGRAMS.join(", ")}));
    return;
  }
  $("program").value = program;
  showFamily();
  const known = ["program", "second", "lang", ...setups.parametersOf(program).map((p) => p.name)];
  const unknown = [...query.keys()].filter((name) => !known.includes(name));
  if (unknown.length) {
    refuse(() => t("error.unknown_parameter", {name: unknown[0], program}));
    return;
  }
  const setup = setups.readSetup(program, Object.fromEntries(query));
  if (setup.problems.length) {
    refuse(() => refusals(setup.problems));
    return;
  }
  for (const [name, text] of Object.entries(setup.values)) $(name).value = text;
  if (query.has("second")) {
    $("second").value = query.get("second");
    $("when-second").checked = true;
  }
  submitRun();
}

start();
