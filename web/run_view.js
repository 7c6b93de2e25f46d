// One run: what the program printed, as text and as a table, its picture
// over the expectations, a simulation's points or an experiment's path,
// π from the run, and the worksheet's questions.
"use strict";

const {utcDate} = require("./seconds.js");
const {latin1, readOutput, printed} = require("./output.js");
const setups = require("./setup.js");
const statistics = require("./statistics.js");
const pictures = require("./pictures.js");
const worksheet = require("./worksheet.js");
const {$, options, save, draw, mark} = require("./dom.js");

// The lab's arguments for a run of `setup` cut short after `count`
// experiments or simulations (markov_exp runs two at least): what it traces
// of them is the whole run's.
function shortened(setup, count) {
  const name = setup.program === "markov_exp" ? "experiments" : "simulations";
  const least = name === "experiments" ? 2 : 1;
  return setups.readSetup(setup.program, {...setup.values, [name]: String(Math.max(count, least))})
      .args;
}

// The run whose trace shows the first experiments or simulations, as many
// as the pictures show at first.
const traceArgs = (setup) => shortened(setup, Math.min(setups.shape(setup).runs, pictures.SHOWN));

// A trace of experiment or simulation `index` (from 0) alone.
const traceOneArgs =
    (setup, index) => [...shortened(setup, index + 1), "--trace-only", String(index + 1)];

const consoleLine = (setup, second) => ["gridmc-lab", ...setup.args, "--second", second].join(" ");

// onShown() runs after a run is shown or its chosen experiment or
// simulation changes.
function createRunView(ui, workers, form, onShown) {
  const {t} = ui;
  let shown = null;
  // The sheet the run is shown as: "" (none), "worksheet" or "key".
  let sheet = "";

  // An input error: said, the old run cleared, the field focused.
  function refuse(message, field) {
    shown = null;
    ui.say("run-status", message);
    $("result").hidden = true;
    if (field) field.focus();
    mark("run", "refused");
  }

  async function run(setup, second) {
    mark("run", "running");
    ui.say("run-status", () => t("run.running", {program: setup.program, second}));
    const [{stdout, trace}, known] = await Promise.all([
      workers.ask({type: "run", args: setup.args, traceArgs: traceArgs(setup), second}),
      workers.theoryOf(setup)
    ]);
    const text = latin1(stdout);
    const markov = setup.program === "markov_exp";
    shown = {
      setup,
      second,
      bytes: stdout,
      text,
      output: readOutput(setup.program, text),
      theory: known,
      chosen: 0,
      first: null,
      // What is traced, by experiment or simulation: the first ten at
      // first, another when it is chosen.
      points: markov ? null : pictures.tracedPoints(trace),
      states: markov ? pictures.tracedStates(trace) : null,
    };
    ui.say("run-status", () => t("run.done", {program: setup.program, second}));
    show();
    onShown();
    mark("run", "done");
  }

  function submit() {
    const setup = form.setup();
    if (setup.problem) {
      refuse(setup.problem, setup.field);
      return;
    }
    let second;
    try {
      second = form.second();
    } catch (error) {
      refuse(() => ui.messageOf(error), $("when-second").checked ? $("second") : null);
      return;
    }
    run(setup, second).catch((error) => refuse(() => ui.messageOf(error)));
  }

  function show() {
    if (!shown) return;
    const {setup, second, text, output, theory: known} = shown;
    const {program} = setup;
    $("output").textContent = text;
    $("output").dataset.second = String(second);
    // disc_table's output is a narrow column of rows that each stand alone:
    // on paper it runs in three. disc_report's blocks would be cut from
    // their "Simulation:" lines at a column's foot, so it runs in one.
    $("output").classList.toggle("columns", program === "disc_table");
    $("run-said").textContent = t("run.said", {program, second, date: utcDate(second)});
    $("run-link").href = setups.queryOf(setup, second, ui.language);
    $("run-setup").textContent =
        Object.keys(setup.values).length ? t("run.setup") : t("run.setup_own", {program});
    // A word a span, kept whole: a phone's line broke --second after its
    // first hyphen. The text copied is the command as it is.
    $("run-line").replaceChildren(...consoleLine(setup, second).split(" ").flatMap((word, i) => {
      const span = document.createElement("span");
      span.textContent = word;
      return i ? [" ", span] : [span];
    }));
    $("save").textContent = t("run.save", {file: `${program}-${second}.txt`});
    showOutputTable();
    $("result").hidden = false;
    for (const element of document.querySelectorAll("#result [data-family]")) {
      element.hidden = element.dataset.family !== setups.familyOf(program);
    }
    const title = t("chart.run_title", {program, second, date: utcDate(second)});
    draw(
        "run-chart", pictures.runChart(output, known.expectations, title, ui, shown.chosen),
        runDescription());
    $("run-caption").textContent =
        t(program === "markov_exp" ? "run.caption_markov" : "run.caption_disc",
          {n: output.estimates.length, shown: Math.min(output.estimates.length, pictures.SHOWN)});
    form.describeChain(known.account);
    if (program === "markov_exp")
      showPath();
    else
      showPoints();
    showQuestions();
  }

  // The figures of a run at its last checkpoint, for those who do not see
  // the picture.
  function runDescription() {
    const {setup, output, theory: known} = shown;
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
    const {setup, text, output} = shown;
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
        // The programs' labels are German: on a phone the longest breaks,
        // hyphenated, before "abweichung".
        if (i === 0 && /^[A-Z]/.test(cell)) td.lang = "de";
        td.textContent = cell.replace(/(?=abweichung)/, "\u00ad");
        tr.append(td);
      });
    };
    if (setup.program === "markov_exp") {
      headerCell("Experiment:");
      for (const m of output.checkpoints) headerCell(`n${m}:`);
      for (const line of text.split("\n").slice(6)) {
        if (line === "") continue;
        row(line.split("\t").filter((field) => field !== ""));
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

  function showPoints() {
    const {output, points, theory: known} = shown;
    options(
        $("points-simulation"),
        output.estimates.map((_, s) => [s, t("points.simulation_n", {n: s + 1})]), shown.chosen);
    const last = output.checkpoints[output.checkpoints.length - 1];
    shown.first = shown.first || last;
    options($("points-first"), output.checkpoints.map((m) => [m, String(m)]), shown.first);
    const s = shown.chosen, m = shown.first;
    const c = output.checkpoints.indexOf(m);
    const hits = points[s].slice(0, m).filter((p) => p.hit).length;
    const values = {s: s + 1, m, hits, share: ui.written(printed(output.estimates[s][c]))};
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
      hits: ui.count(gridHits),
      points: ui.count(gridPoints),
    });
    $("pi-exact").textContent = ui.decimal(Math.PI, 6);
    const gap = Math.abs(grid - Math.PI);
    const p = gridHits / gridPoints;
    const needed = Math.ceil((2 * 4 * Math.sqrt(p * (1 - p)) / gap) ** 2);
    $("pi-gap").textContent = gap > 2 * sd ?
        t("pi.gap_shows", {gap: ui.decimal(gap, 4), sd: ui.decimal(sd, 4)}) :
        t("pi.gap_hidden",
          {gap: ui.decimal(gap, 4), sd: ui.decimal(sd, 4), needed: ui.count(needed)});
  }

  function showPath() {
    const {output, states, theory: known} = shown;
    options(
        $("path-experiment"),
        output.estimates.map((_, e) => [e, t("path.experiment_n", {n: e + 1})]), shown.chosen);
    const e = shown.chosen;
    const last = output.checkpoints[output.checkpoints.length - 1];
    const values = {
      e: e + 1,
      m: last,
      value: ui.written(printed(output.estimates[e][output.checkpoints.length - 1])),
    };
    const caption =
        `${t("path.caption", values)} ${form.longRunSaid(known.account, "path.long_run")}`;
    draw(
        "path-chart",
        pictures.pathChart(
            states[e], output.checkpoints, output.estimates[e], known.account.longRun,
            t("chart.path_title", values), ui),
        caption);
    $("path-caption").textContent = caption;
  }

  // The questions with the figures each needs, and under each the room to
  // write or, on the answer key, its answer.
  function showQuestions() {
    const key = sheet === "key";
    $("questions-heading").textContent = t(key ? "worksheet.key_heading" : "worksheet.heading");
    $("worksheet-name").hidden = key;
    const element = (tag, className, text) => {
      const made = document.createElement(tag);
      if (className) made.className = className;
      if (text) made.textContent = text;
      return made;
    };
    $("question-list")
        .replaceChildren(...worksheet.sheet(shown, ui).map(({question, given, answer}) => {
          const item = element("li");
          item.append(element("p", "", question));
          if (given.length) {
            item.append(element("ul", "given"));
            item.lastChild.append(...given.map((text) => element("li", "", text)));
          }
          if (key) {
            item.append(element("p", "answer", answer.join(" ")));
          } else {
            item.append(element("div", "space"));
          }
          return item;
        }));
  }

  // The run as a student's worksheet or the teacher's answer key, or
  // neither: `which` is shown, or hidden when shown already.
  function showSheet(which) {
    sheet = sheet === which ? "" : which;
    document.body.classList.toggle("worksheet", sheet !== "");
    document.body.classList.toggle("answers", sheet === "key");
    $("questions").hidden = sheet === "";
    $("worksheet").setAttribute("aria-pressed", String(sheet === "worksheet"));
    $("answer-key").setAttribute("aria-pressed", String(sheet === "key"));
    if (shown) showQuestions();
  }

  $("table-view").addEventListener("click", () => {
    const open = $("output-table").hidden;
    $("output-table").hidden = !open;
    $("table-view").setAttribute("aria-pressed", String(open));
  });
  $("save").addEventListener("click", () => {
    save(`${shown.setup.program}-${shown.second}.txt`, [shown.bytes], "application/octet-stream");
  });
  // Shows experiment or simulation `index`, tracing it first where it was
  // not yet.
  async function choose(index) {
    const markov = shown.setup.program === "markov_exp";
    const traced = markov ? shown.states : shown.points;
    if (traced[index] === undefined) {
      const {setup, second} = shown;
      const {trace} = await workers.ask({type: "trace", args: traceOneArgs(setup, index), second});
      if (shown.setup !== setup || shown.second !== second) return;  // another run came
      traced[index] =
          markov ? pictures.tracedStates(trace)[0] : pictures.tracedPoints(trace)[index];
    }
    shown.chosen = index;
    show();
    onShown();
  }
  const chosen = (id) => () =>
      choose(Number($(id).value)).catch((error) => refuse(() => ui.messageOf(error)));
  $("points-simulation").addEventListener("change", chosen("points-simulation"));
  $("points-first").addEventListener("change", () => {
    shown.first = Number($("points-first").value);
    showPoints();
  });
  $("path-experiment").addEventListener("change", chosen("path-experiment"));
  $("worksheet").addEventListener("click", () => showSheet("worksheet"));
  $("answer-key").addEventListener("click", () => showSheet("key"));
  $("print").addEventListener("click", () => print());
  ui.onLanguage(show);

  return {
    submit,
    refuse,
    // The run shown: {setup, second, output, chosen, ...}, or null.
    get shown() {
      return shown;
    },
  };
}

module.exports = {createRunView};
