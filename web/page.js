// The page: runs the three programs in a worker, shows and saves their
// output byte for byte, draws a run over its expectations, and repeats a
// program over consecutive clock seconds to set what it printed beside
// what gridmc-accuracy expects. The reading and the arithmetic are the
// modules' (seconds.js, output.js, statistics.js, repetition.js); this is
// the page's part: the form, the worker, the pictures.
"use strict";

const {LAST_SECOND, utcDate, parseSecond} = require("./seconds.js");
const {PROGRAMS, readOutput, figuresOf} = require("./output.js");
const repetition = require("./repetition.js");
const PI_4 = Math.PI / 4;
const $ = (id) => document.getElementById(id);

// The expectations of the kept table: expectations[program][figure][m] =
// [expected value, standard deviation].
const EXPECTATIONS = JSON.parse($("expectations").textContent);

function bytesOf(base64) {
  const text = atob(base64.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// ISO 8859-1, as the programs write: each byte is one character.
function latin1(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

// Running the programs.

const programBytes = {};
for (const name of PROGRAMS) programBytes[name] = bytesOf($(`wasm-${name}`).textContent);
const workerUrl =
    URL.createObjectURL(new Blob([$("worker-source").textContent], {type: "text/javascript"}));
let worker = null;
let nextId = 0;
const pending = {};

function startWorker() {
  worker = new Worker(workerUrl);
  const programs = {};
  for (const name of PROGRAMS) programs[name] = programBytes[name].slice().buffer;
  worker.postMessage({type: "load", programs});
  worker.onmessage = (event) => {
    const handler = pending[event.data.id];
    if (handler) handler(event.data);
  };
  worker.onerror = (event) => {
    for (const handler of Object.values(pending)) handler({error: event.message});
  };
}

// Runs program at count seconds from first; onBatch(results, done) after
// each batch. Resolves when all are done.
function runPrograms(program, first, count, onBatch) {
  if (!worker) startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending[id] = (message) => {
      if (message.error) {
        delete pending[id];
        reject(new Error(message.error));
        return;
      }
      onBatch(message.results, message.done);
      if (message.done === count) {
        delete pending[id];
        resolve();
      }
    };
    worker.postMessage({type: "run", id, program, first, count});
  });
}

// Stops whatever the worker is running: a new one takes its place.
function stopWorker() {
  if (worker) worker.terminate();
  worker = null;
  for (const handler of Object.values(pending)) handler({error: "stopped"});
}

// Drawing.

const charts = {};
function draw(canvasId, config) {
  if (charts[canvasId]) charts[canvasId].destroy();
  charts[canvasId] = new Chart($(canvasId), config);
}

// Four standard deviations either side of every expectation, to 0.05.
function yRange(table, checkpoints) {
  const rows = checkpoints.map((m) => table[m]);
  return {
    min: Math.max(0, Math.floor(Math.min(...rows.map(([e, sd]) => e - 4 * sd)) * 20) / 20),
    max: Math.min(1, Math.ceil(Math.max(...rows.map(([e, sd]) => e + 4 * sd)) * 20) / 20),
  };
}

const COLOURS = [
  "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f00", "#17becf",
  "#0b2a8f"
];
const POINTS = [
  "circle", "rect", "triangle", "rectRot", "cross", "crossRot", "star", "rectRounded", "line",
  "dash"
];

function band(table, checkpoints, label, shade) {
  const edge = {borderWidth: 0, pointRadius: 0, backgroundColor: shade};
  return [
    {
      ...edge,
      label: `${label} (low)`,
      data: checkpoints.map((m) => ({x: m, y: table[m][0] - table[m][1]}))
    },
    {
      ...edge,
      label,
      fill: "-1",
      data: checkpoints.map((m) => ({x: m, y: table[m][0] + table[m][1]}))
    },
  ];
}

function line(label, checkpoints, values, colour, index, extra) {
  return {
    label,
    borderColor: colour,
    backgroundColor: colour,
    borderWidth: 1.5,
    pointStyle: POINTS[index % POINTS.length],
    pointRadius: 3.5,
    data: checkpoints.map((m, c) => ({x: m, y: values[c]})),
    ...extra,
  };
}

function runChart(output, title) {
  const {program, checkpoints} = output;
  const last = checkpoints[checkpoints.length - 1];
  const markov = program === "markov_exp";
  const expected = EXPECTATIONS[program][markov ? "frequency" : "ratio"];
  const datasets = [...band(
      expected, checkpoints, markov ? "± 1 sd, one experiment" : "± 1 sd of one simulation's share",
      "rgba(0,0,0,0.12)")];
  if (markov)
    datasets.push(...band(
        EXPECTATIONS.markov_exp.mean, checkpoints, "± 1 sd, mean of 8", "rgba(0,0,0,0.22)"));
  datasets.push(line(
      markov ? "expected frequency" : `expected share ${expected[last][0].toFixed(6)}`, checkpoints,
      checkpoints.map((m) => expected[m][0]), "#000", 8,
      {borderWidth: 3, borderDash: markov ? [8, 5] : [], pointRadius: 0}));
  if (!markov) {
    datasets.push(line(
        "π/4 = 0.785398, the quarter disc", checkpoints, checkpoints.map(() => PI_4), "#555", 9,
        {borderDash: [2, 3], pointRadius: 0}));
  }
  output.estimates.forEach((values, r) => {
    datasets.push(line(
        `${markov ? "experiment" : "simulation"} ${r + 1}`, checkpoints, values, COLOURS[r], r));
  });
  if (markov) {
    datasets.push(line(
        "mean of the 8", checkpoints, output.mean, "#000", 1, {borderWidth: 3, pointRadius: 5}));
  }
  return {
    type: "line",
    data: {datasets},
    options: {
      animation: false,
      maintainAspectRatio: false,
      parsing: false,
      plugins: {
        title: {display: true, text: title},
        legend: {
          position: matchMedia("(max-width: 40rem)").matches ? "bottom" : "right",
          labels: {usePointStyle: true, filter: (item) => !item.text.endsWith("(low)")},
        },
        tooltip: {enabled: false},
      },
      scales: {
        x: {
          type: "logarithmic",
          min: 80,
          max: last * 1.25,
          title: {display: true, text: `number of ${markov ? "steps" : "points"} (log scale)`},
          afterBuildTicks: (axis) => {
            axis.ticks = checkpoints.map((value) => ({value}));
          },
          ticks: {callback: (value) => String(value)},
        },
        y: {
          ...yRange(expected, checkpoints),
          ticks: {stepSize: 0.05, callback: (value) => value.toFixed(2)},
          title: {
            display: true,
            text: markov ? "share of steps ending in state 0" : "share of points with x² + y² < 1"
          },
        },
      },
    },
  };
}

// One run.

let shown = null;  // {program, second, bytes}

function showRun(program, second, result) {
  const text = latin1(result.stdout);
  shown = {program, second, bytes: result.stdout};
  $("output").textContent = text;
  $("output").dataset.second = String(second);
  $("seed-second").textContent = String(second);
  $("seed-date").textContent = utcDate(second);
  $("seed-program").textContent = program;
  const link = `?program=${program}&second=${second}`;
  $("run-link").href = link;
  $("save").textContent = `Save the output (${program}-${second}.txt)`;
  $("result").hidden = false;
  if (result.status !== 0) {
    $("run-status").textContent =
        `${program} ended with status ${result.status}: ` + latin1(result.stderr);
  }
  $("run-caption").textContent = program === "markov_exp" ?
      "Grey bands: one standard deviation either side of the expected frequency, for one " +
          "experiment and (darker) for the mean of 8; the dashed line: the expected frequency, " +
          "from gridmc-accuracy." :
      "Grey band: one standard deviation of one simulation's share either side of the expected " +
          "share, the black line, from gridmc-accuracy; the dotted line: π/4, which the grid's " +
          "share falls short of.";
  const title = `${program}, seed (clock second) ${second} = ${utcDate(second)}`;
  draw("run-chart", runChart(readOutput(program, text), title));
  $("run-chart")
      .setAttribute(
          "aria-label",
          `A picture of this run: ${title}. ` +
              (program === "markov_exp" ?
                   "Each experiment's frequency of state 0 after 100 to 1000 steps, " +
                       "their mean, the expected frequency and its bands." :
                   "Each simulation's share of hits after 100 to 1000 points, the expected share, " +
                       "its band and π/4."));
}

async function runOnce(program, second) {
  $("run-status").textContent = `Running ${program} at second ${second} ...`;
  let result;
  await runPrograms(program, second, 1, (results) => {
    [result] = results;
  });
  $("run-status").textContent = `${program} ran at second ${second}.`;
  showRun(program, second, result);
  document.body.dataset.run = "done";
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

$("save").addEventListener("click", () => {
  save(`${shown.program}-${shown.second}.txt`, shown.bytes, "application/octet-stream");
});

$("second").addEventListener("input", () => {
  $("when-second").checked = true;
});

$("run-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const program = $("program").value;
  let second;
  try {
    second =
        $("when-second").checked ? parseSecond($("second").value) : Math.floor(Date.now() / 1000);
  } catch (error) {
    $("run-status").textContent = error.message;
    $("second").focus();
    return;
  }
  document.body.dataset.run = "running";
  runOnce(program, second).catch((error) => {
    $("run-status").textContent = error.message;
  });
});

// Repetitions.

const FIGURE_NAMES = {
  frequency: "frequency of state 0, one experiment",
  mean: "mean of 8 (Mittelwert)",
  deviation: "standard deviation of 8 (Standartabweichung)",
  ratio: "share of hits, one simulation",
};

let summaryRows = [];

function summarise(program, first, runs, collected) {
  summaryRows = repetition.summaryRows(collected, EXPECTATIONS[program]);
  // One group of rows a figure, headed by its name: narrow screens keep
  // the six columns of numbers.
  const table = $("summary-table");
  for (const body of [...table.tBodies]) body.remove();
  let body = null;
  for (const row of summaryRows) {
    if (!body || body.dataset.figure !== row.figure) {
      body = table.createTBody();
      body.dataset.figure = row.figure;
      const heading = document.createElement("th");
      heading.colSpan = 5;
      heading.scope = "rowgroup";
      heading.textContent = `${FIGURE_NAMES[row.figure]}: ${row.n} values`;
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
    cell(row.expected.toFixed(5), row.expected, "expected");
    cell(row.mean.toFixed(5), row.mean, "mean");
    cell(row.expectedSd.toFixed(5), row.expectedSd, "expectedSd");
    cell(Number.isNaN(row.sd) ? "–" : row.sd.toFixed(5), row.sd, "sd");
  }
  $("summary-caption").textContent = `${program} at ${runs} clock seconds, ${first} to ` +
      `${first + runs - 1}: what it printed against what gridmc-accuracy expects.`;
  const shown = repetition.histogramAt(program, collected, EXPECTATIONS[program], 1000);
  draw("histogram", histogram(program, shown));
  $("histogram")
      .setAttribute(
          "aria-label",
          `Histogram of the ${shown.values.length} estimates after ${shown.m}, over the ` +
              "expected distribution.");
  $("summary").hidden = false;
}

function histogram(program, {m, expected, sd, bins, curve}) {
  const {low, width, counts, outside} = bins;
  const centre = (b) => low + (b + 0.5) * width;
  const unit = program === "markov_exp" ? `one experiment's frequency after ${m} steps` :
                                          `one simulation's share after ${m} points`;
  return {
    data: {
      datasets: [
        {
          type: "bar",
          label: `runs, by bins of ${width.toFixed(3)}` + (outside ? ` (${outside} outside)` : ""),
          data: counts.map((count, b) => ({x: centre(b), y: count})),
          backgroundColor: "rgba(31,119,180,0.55)",
          borderColor: "#1f77b4",
          borderWidth: 1,
          barPercentage: 1,
          categoryPercentage: 1
        },
        {
          type: "line",
          label: `expected: normal, mean ${expected.toFixed(4)}, sd ${sd.toFixed(4)}`,
          data: curve,
          borderColor: "#000",
          borderWidth: 2,
          pointRadius: 0,
          borderDash: [6, 4]
        },
      ],
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      parsing: false,
      plugins: {title: {display: true, text: `How ${unit} falls`}, tooltip: {enabled: false}},
      scales: {
        x: {
          type: "linear",
          min: low,
          max: low + counts.length * width,
          offset: false,
          title: {display: true, text: unit},
          ticks: {callback: (v) => Number(v).toFixed(3)}
        },
        y: {beginAtZero: true, title: {display: true, text: "number of estimates"}},
      },
    },
  };
}

$("save-csv").addEventListener("click", () => {
  const table = $("summary-table").dataset;
  save(
      `${table.program}-${table.first}-${table.runs}.csv`,
      new TextEncoder().encode(repetition.csv(table.program, summaryRows)), "text/csv");
});

let repeating = false;

async function repeat(program, first, runs) {
  repeating = true;
  $("repeat-stop").disabled = false;
  $("repeat-start").disabled = true;
  $("summary").hidden = true;
  document.body.dataset.repeat = "running";
  const progress = $("repeat-progress");
  progress.max = runs;
  progress.value = 0;
  const collected = {};
  const started = performance.now();
  try {
    await runPrograms(program, first, runs, (results, done) => {
      for (const result of results) {
        repetition.collect(collected, figuresOf(readOutput(program, latin1(result.stdout))));
      }
      progress.value = done;
      $("repeat-status").textContent = `${done} of ${runs} runs`;
    });
  } catch (error) {
    if (!repeating) return;  // stopped
    throw error;
  } finally {
    $("repeat-stop").disabled = true;
    $("repeat-start").disabled = false;
  }
  const seconds = (performance.now() - started) / 1000;
  $("repeat-status").textContent = `${runs} runs in ${seconds.toFixed(1)} s`;
  Object.assign($("summary-table").dataset, {program, first: String(first), runs: String(runs)});
  summarise(program, first, runs, collected);
  repeating = false;
  document.body.dataset.repeat = "done";
  document.body.dataset.repeatSeconds = seconds.toFixed(3);
}

$("repeat-form").addEventListener("submit", (event) => {
  event.preventDefault();
  let first;
  const runs = Number($("repeat-count").value);
  try {
    first = $("repeat-first").value.trim() === "" ? Math.floor(Date.now() / 1000) :
                                                    parseSecond($("repeat-first").value);
    if (!Number.isInteger(runs) || runs < 2 || runs > 100000) {
      throw new Error("Repeat from 2 to 100000 times.");
    }
    if (first + runs - 1 > LAST_SECOND)
      throw new Error("The last second lies beyond the clock's end.");
  } catch (error) {
    $("repeat-status").textContent = error.message;
    return;
  }
  repeat($("repeat-program").value, first, runs).catch((error) => {
    $("repeat-status").textContent = error.message;
  });
});

$("repeat-stop").addEventListener("click", () => {
  repeating = false;
  stopWorker();
  $("repeat-stop").disabled = true;
  $("repeat-start").disabled = false;
  $("repeat-status").textContent += ": stopped";
  document.body.dataset.repeat = "stopped";
});

// A link reproduces a run: ?program=NAME&second=N.
const query = new URLSearchParams(location.search);
if (query.has("program") || query.has("second")) {
  const program = query.get("program");
  if (PROGRAMS.includes(program)) $("program").value = program;
  if (query.has("second")) {
    $("second").value = query.get("second");
    $("when-second").checked = true;
  }
  $("run-form").requestSubmit();
}
