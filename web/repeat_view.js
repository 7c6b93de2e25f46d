// A repetition: the experiment set in the form run at consecutive clock
// seconds on every core, summed up against the exact theory as a table,
// two CSV files and a histogram that marks the runs shown on the page.
"use strict";

const {LAST_SECOND, parseSecond, nowSecond} = require("./seconds.js");
const setups = require("./setup.js");
const theory = require("./theory.js");
const statistics = require("./statistics.js");
const repetition = require("./repetition.js");
const pictures = require("./pictures.js");
const {marksFor, ofShape} = require("./marks.js");
const {meanDistribution, meanPoints, percentileOf} = require("./class_stats.js");
const {chunks, chunkSize} = require("./pool.js");
const {printed} = require("./output.js");
const {$, options, save, draw, mark} = require("./dom.js");

const FIGURE_KEYS = {
  frequency: "figure.frequency",
  mean: "figure.mean",
  deviation: "figure.deviation",
  ratio: "figure.ratio"
};
const CHOICE_KEYS = {
  "figure.frequency": "choice.frequency",
  "figure.mean": "choice.mean",
  "figure.mean_disc": "choice.mean_disc",
  "figure.deviation": "choice.deviation",
  "figure.ratio": "choice.ratio",
};
// The disc's mean is the page's, of the simulations' shares.
const figureKey = (figure, program) =>
    figure === "mean" && program !== "markov_exp" ? "figure.mean_disc" : FIGURE_KEYS[figure];

const sameSetup = (a, b) => a.args.join(" ") === b.args.join(" ");

// candidates() gives the runs a histogram may mark: [{who, output,
// chosen, setup}] (`setup` where the run was made here with one).
function createRepeatView(ui, workers, form, candidates) {
  const {t} = ui;
  let rep = null;  // the repetition running or shown

  function submit() {
    const setup = form.setup();
    if (setup.problem) {
      ui.say("repeat-status", setup.problem);
      return;
    }
    let first, runs;
    try {
      first = $("repeat-first").value.trim() === "" ? nowSecond() :
                                                      parseSecond($("repeat-first").value);
      const perRun = repetition.valuesPerRun(setup.program, setups.shape(setup));
      runs = repetition.readRuns($("repeat-count").value, first, perRun, LAST_SECOND);
    } catch (error) {
      ui.say("repeat-status", () => ui.messageOf(error));
      return;
    }
    // Claimed at the click: a second Repeat or a Search waits for none of
    // what this one awaits, and is refused.
    const started = workers.jobs.start(() => repeat(setup, first, runs));
    if (!started) {
      ui.say("repeat-status", () => t("error.busy"));
      return;
    }
    started.catch((error) => {
      ui.say("repeat-status", () => ui.messageOf(error));
      mark("repeat", "failed");
    });
  }

  async function repeat(setup, first, runs) {
    $("repeat-start").disabled = true;
    try {
      const known = await workers.theoryOf(setup);
      rep = {setup, first, runs, chunks: [], done: 0, theory: known, gathered: null};
      $("summary").hidden = true;
      mark("repeat", "running");
      const progress = $("repeat-progress");
      progress.max = runs;
      progress.value = 0;
      const {runs: perRun, checkpoints} = setups.shape(setup);
      const size = chunkSize(perRun * checkpoints.at(-1), runs, workers.CORES);
      const tasks =
          chunks(first, runs, size)
              .map(
                  (chunk) =>
                      ({type: "repeat", args: setup.args, program: setup.program, ...chunk}));
      const started = performance.now();
      $("repeat-stop").disabled = false;
      const outcome = await workers.cores.run(tasks, (task, {chunk}) => {
        rep.chunks.push(chunk);
        rep.done += chunk.count;
        progress.value = rep.done;
        ui.say("repeat-status", () => t("repeat.progress_text", {done: rep.done, runs}));
      });
      rep.seconds = (performance.now() - started) / 1000;
      rep.stopped = outcome === "stopped";
      const {done, seconds} = rep;
      ui.say(
          "repeat-status",
          () =>
              t(rep.stopped ? "repeat.stopped" : "repeat.finished",
                {done, runs, seconds: ui.decimal(seconds, 1)}));
      if (rep.chunks.length) {
        // The chunks' values are kept once, gathered.
        rep.gathered = repetition.gather(rep.chunks);
        rep.spans = repetition.spansOf(rep.chunks);
        rep.chunks = null;
        summarise();
      }
      mark("repeat", rep.stopped ? "stopped" : "done");
      document.body.dataset.repeatSeconds = rep.seconds.toFixed(3);
    } finally {
      $("repeat-stop").disabled = true;
      $("repeat-start").disabled = false;
    }
  }

  // The figures summed up: the programs' and, for the disc, the mean of
  // each run's simulations, which a class's run is marked by; with what
  // the theory expects of each.
  function figuresOf() {
    const {runs} = setups.shape(rep.setup);
    return {
      gathered: repetition.withMeans(rep.gathered, runs),
      expectations: theory.withMean(rep.theory.expectations, runs),
    };
  }

  function summarise() {
    const {setup} = rep;
    const {gathered, expectations} = figuresOf();
    rep.rows = repetition.summaryRows(gathered, expectations);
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
        heading.textContent =
            t("summary.group", {figure: t(figureKey(row.figure, setup.program)), n: row.n});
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
    options(
        $("histogram-figure"),
        // Short names in the choice, which a phone's screen must hold.
        figures.map((name) => [name, t(CHOICE_KEYS[figureKey(name, setup.program)])]), figure);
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

  // The runs the histogram of `figure` marks: the shown run where it was
  // made with the repetition's setup; the class's runs of its shape on the
  // histogram of the runs' means, the figure the class's table shows.
  function marked(figure) {
    const {setup} = rep;
    const shape = setups.shape(setup);
    return candidates().filter(
        (run) => run.setup ? sameSetup(run.setup, setup) :
                             figure === "mean" && ofShape(run.output, setup.program, shape));
  }

  function showHistogram() {
    const {setup, theory: known} = rep;
    const {gathered, expectations} = figuresOf();
    const figure = $("histogram-figure").value;
    const m = Number($("histogram-checkpoint").value);
    const values = gathered[figure][m];
    const [expected, sd] = expectations[figure][m];
    // The exact distribution of one estimate, or of a run's mean of them.
    const {runs} = setups.shape(setup);
    const sums = figure === "mean" ? meanDistribution(known.distributions[m], m, runs) : null;
    const exact = figure === "frequency" || figure === "ratio" ? known.distributions[m] :
        sums                                                   ? meanPoints(sums, m, runs) :
                                                                 null;
    const histogram =
        statistics.histogram(values, expected, sd, exact ? 1 / (sums ? runs * m : m) : 0);
    const curve = exact ?
        {expected: theory.expectedCounts(exact, histogram, values.length, statistics.binOf)} :
        {curve: statistics.normalCurve(histogram, values.length, expected, sd)};
    const where = (value) => sums ? percentileOf({value, n: runs, m}, sums) :
        exact                     ? theory.percentile(exact, value) :
                                    statistics.rank(values, value);
    const unit = t(setup.program === "markov_exp" ? "unit.steps" : "unit.points", {m});
    const marks = marksFor(marked(figure), figure, m, where);
    const labelled = marks.map(
        ({who, value, percentile}) => ({
          label:
              t("mark.label",
                {who, value: ui.written(printed(value)), percentile: ui.ordinal(percentile)}),
          value
        }));
    const title =
        t("chart.histogram_title",
          {figure: t(figureKey(figure, setup.program)), unit, n: ui.count(values.length)});
    const axis = t(figureKey(figure, setup.program));
    const description = t("histogram.describe", {
      n: ui.count(values.length),
      unit,
      figure: axis,
      mean: ui.decimal(statistics.summary(values).mean, 4),
      expected: ui.decimal(expected, 4),
      sd: ui.decimal(sd, 4)
    });
    draw(
        "histogram", pictures.histogramChart(histogram, curve, labelled, title, axis, ui),
        description);
    $("histogram-caption").textContent =
        t(exact ? "histogram.caption_exact" : "histogram.caption_normal");
    $("percentiles").replaceChildren(...marks.map(({who, value, percentile}) => {
      const item = document.createElement("li");
      item.textContent =
          t(exact ? "mark.exact" : "mark.among",
            {who, value: ui.written(printed(value)), unit, percentile: ui.ordinal(percentile)});
      return item;
    }));
  }

  // The histogram again, where a repetition has one: the runs it marks
  // changed.
  function redrawHistogram() {
    if (rep && rep.gathered) showHistogram();
  }

  function csvColumns() {
    return [
      "summary.csv_program", "summary.csv_figure", "summary.csv_checkpoint", "summary.csv_n",
      "summary.csv_expected", "summary.csv_mean", "summary.csv_expected_sd", "summary.csv_sd"
    ].map((key) => t(key));
  }

  // The CSV of every estimate is written a chunk at a time, letting the
  // page draw between chunks, and given to the browser as those pieces.
  async function saveCsv(estimates) {
    const format = $("csv-format").value;
    const {program} = rep.setup;
    const name = `${program}-${rep.first}-${rep.runs}${estimates ? "-estimates" : ""}.csv`;
    const parts = [repetition.csvStart(format)];
    if (estimates) {
      const header = {
        second: t("csv.second"),
        label: (figure, m, i) =>
            t("csv.column", {figure: t(figureKey(figure, program)), m, i: i + 1}),
      };
      ui.say("repeat-status", () => t("csv.writing"));
      for (const part of repetition.estimatesCsvParts(rep.gathered, rep.spans, header, format)) {
        parts.push(part);
        await new Promise((resolve) => setTimeout(resolve));
      }
    } else {
      parts.push(repetition.summaryCsv(
          program, rep.rows, csvColumns(), format, (figure) => t(figureKey(figure, program))));
    }
    save(name, parts, "text/csv");
    ui.say("repeat-status", () => t("csv.saved", {file: name}));
  }

  const saving = (estimates) => () => saveCsv(estimates).catch((error) => {
    ui.say("repeat-status", () => t("csv.failed", {reason: error.message}));
  });

  $("repeat-form").addEventListener("submit", (event) => {
    event.preventDefault();
    submit();
  });
  $("repeat-stop").addEventListener("click", () => workers.cores.stop());
  $("save-csv").addEventListener("click", saving(false));
  $("save-estimates").addEventListener("click", saving(true));
  $("histogram-figure").addEventListener("change", () => summarise());
  $("histogram-checkpoint").addEventListener("change", () => showHistogram());
  ui.onLanguage(() => {
    $("repeat-first").placeholder = t("repeat.now");
    if (rep && rep.gathered) summarise();
  });

  return {redrawHistogram};
}

module.exports = {createRepeatView};
