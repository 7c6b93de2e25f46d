// The page's pictures as Chart.js draws them: each function gives a chart's
// configuration from what a run printed or traced and what the theory
// expects, in the reader's language (`ui`: t, the catalogue's texts, and
// decimal, the language's numbers). Chart.js draws the first dataset on
// top, so what must stay visible comes first.
"use strict";

const {grouping} = require("./i18n.js");

// Ten lines at most in a picture of a run; ten colours and point shapes
// that tell them apart in grey as well.
const SHOWN = 10;
const COLOURS = [
  "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f00", "#17becf",
  "#0b2a8f"
];
const SHAPES = [
  "circle", "rect", "triangle", "rectRot", "cross", "crossRot", "star", "rectRounded", "line",
  "dash"
];
const HIT = "#1f5fa8", MISS = "#c0392b";

const isMarkov = (program) => program === "markov_exp";

// Four standard deviations either side of every expectation, to 0.05,
// within 0 and 1.
function yRange(rows) {
  return {
    min: Math.max(0, Math.floor(Math.min(...rows.map(([e, sd]) => e - 4 * sd)) * 20) / 20),
    max: Math.min(1, Math.ceil(Math.max(...rows.map(([e, sd]) => e + 4 * sd)) * 20) / 20),
  };
}

// A title as lines of at most `width` characters, broken between words:
// Chart.js draws a title on one line, however narrow the screen.
function titleLines(title, width) {
  const lines = [];
  for (const word of title.split(" ")) {
    const last = lines.length - 1;
    if (last >= 0 && lines[last].length + 1 + word.length <= width) {
      lines[last] += ` ${word}`;
    } else {
      lines.push(word);
    }
  }
  return lines;
}

// Characters a line of a title holds on a phone's screen.
const NARROW_TITLE = 36;
// ... and over the points' square, as wide as the square alone (the
// padding that squares the plot narrows the title's box too), on a phone
// and elsewhere, on paper as well.
const SQUARE_TITLE = {
  narrow: 28,
  wide: 40
};

function base(title, ui, extra = {}) {
  return {
    // Numbers Chart.js formats itself, as the reader's language writes them.
    locale: ui.language,
    animation: false,
    maintainAspectRatio: false,
    parsing: false,
    normalized: true,
    plugins: {
      title: {
        display: true,
        text: ui.narrow && !Array.isArray(title) ? titleLines(title, NARROW_TITLE) : title
      },
      legend: {
        position: "bottom",
        labels: {usePointStyle: true, filter: (item) => !item.text.startsWith("-")},
      },
      tooltip: {enabled: false},
    },
    ...extra,
  };
}

// Lines against the checkpoints on a log scale, the share axis fitted to
// the expected rows ([mean, sd] at each checkpoint).
function checkpointChart(title, ui, datasets, markov, checkpoints, rows, yTitle) {
  return {
    type: "line",
    data: {datasets},
    options: base(title, ui, {
      scales: {
        x: logAxis(checkpoints, ui.t(markov ? "chart.steps_axis" : "chart.points_axis")),
        y: shareAxis(ui, rows, yTitle),
      },
    }),
  };
}

// A band one standard deviation either side of the expectations: its lower
// edge is unnamed ("-"), which the legend leaves out.
function band(table, checkpoints, label, shade) {
  const edge = {type: "line", borderWidth: 0, pointRadius: 0, backgroundColor: shade};
  return [
    {...edge, label: "-", data: checkpoints.map((m) => ({x: m, y: table[m][0] - table[m][1]}))},
    {
      ...edge,
      label,
      fill: "-1",
      data: checkpoints.map((m) => ({x: m, y: table[m][0] + table[m][1]}))
    },
  ];
}

function line(label, points, colour, index, extra = {}) {
  return {
    type: "line",
    label,
    borderColor: colour,
    backgroundColor: colour,
    borderWidth: 1.5,
    pointStyle: SHAPES[index % SHAPES.length],
    pointRadius: 3.5,
    data: points,
    ...extra,
  };
}

const logAxis = (checkpoints, title) => ({
  type: "logarithmic",
  min: checkpoints[0] * 0.8,
  max: checkpoints[checkpoints.length - 1] * 1.25,
  title: {display: true, text: title},
  afterBuildTicks: (axis) => {
    axis.ticks = checkpoints.map((value) => ({value}));
  },
  ticks: {callback: (value) => String(value)},
});

const shareAxis = (ui, rows, title) => ({
  ...yRange(rows),
  ticks: {stepSize: 0.05, callback: (value) => ui.decimal(value, 2)},
  title: {display: true, text: title},
});

// A run over its expectations: each of the first ten experiments or
// simulations, markov_exp's mean, the expected value and its bands, and
// for the disc π/4 above the grid's expected share.
function runChart(output, expectations, title, ui, chosen = 0) {
  const {program, checkpoints} = output;
  const markov = isMarkov(program);
  const expected = expectations[markov ? "frequency" : "ratio"];
  const at = (values) => checkpoints.map((m, c) => ({x: m, y: values[c]}));
  const datasets = [];
  if (markov) {
    datasets.push(line(
        ui.t("chart.mean", {n: output.estimates.length}), at(output.mean), "#000", 1,
        {borderWidth: 3, pointRadius: 5}));
  }
  // The first ten, and the one chosen where it is not among them.
  const drawn = [...output.estimates.keys()].filter((r) => r < SHOWN || r === chosen);
  drawn.forEach((r) => {
    const values = output.estimates[r];
    const name = ui.t(markov ? "chart.experiment" : "chart.simulation", {n: r + 1});
    datasets.push(
        line(name, at(values), COLOURS[r % COLOURS.length], r, r < SHOWN ? {} : {borderWidth: 3}));
  });
  if (!markov) {
    datasets.push(line(
        ui.t("chart.quarter_disc", {value: ui.decimal(Math.PI / 4, 6)}),
        at(checkpoints.map(() => Math.PI / 4)), "#b03060", 9,
        {borderWidth: 2.5, borderDash: [3, 3], pointRadius: 0}));
  }
  const last = checkpoints[checkpoints.length - 1];
  datasets.push(line(
      markov ? ui.t("chart.expected_frequency") :
               ui.t("chart.expected_share", {value: ui.decimal(expected[last][0], 6)}),
      at(checkpoints.map((m) => expected[m][0])), "#000", 8,
      {borderWidth: 2, borderDash: markov ? [8, 5] : [], pointRadius: 0}));
  if (markov) {
    datasets.push(...band(
        expectations.mean, checkpoints, ui.t("chart.band_mean", {n: output.estimates.length}),
        "rgba(0,0,0,0.22)"));
  }
  datasets.push(...band(
      expected, checkpoints, ui.t(markov ? "chart.band_experiment" : "chart.band_simulation"),
      "rgba(0,0,0,0.12)"));
  return checkpointChart(
      title, ui, datasets, markov, checkpoints, checkpoints.map((m) => expected[m]),
      ui.t(markov ? "chart.frequency_axis" : "chart.share_axis"));
}

// The points of a trace (lines "simulation x y hit"), by simulation.
function tracedPoints(trace) {
  const bySimulation = [];
  for (const row of trace.split("\n")) {
    if (!row) continue;
    const [s, x, y, hit] = row.split("\t");
    (bySimulation[s - 1] = bySimulation[s - 1] || [])
        .push({x: Number(x), y: Number(y), hit: hit === "1"});
  }
  return bySimulation;
}

// The states of a trace (lines "experiment states"), by experiment.
function tracedStates(trace) {
  return trace.split("\n").filter(Boolean).map((row) => row.split("\t")[1]);
}

// Chart.js fits the plot to its box, whatever its shape: this plugin pads
// the box on the sides of its longer dimension until the plot is square,
// so that the unit square is square and the circle round at any width.
// Padding takes nothing from the axes, so one pass after each drawing
// finds the padding that squares it.
const squarePlot = {
  id: "squarePlot",
  afterRender(chart) {
    const {width, height} = chart.chartArea;
    const p = {left: 0, right: 0, top: 0, bottom: 0, ...chart.options.layout.padding};
    const excess = (width + p.left + p.right) - (height + p.top + p.bottom);
    const padding = excess > 0 ? {left: excess / 2, right: excess / 2, top: 0, bottom: 0} :
                                 {left: 0, right: 0, top: -excess / 2, bottom: -excess / 2};
    if (Math.abs(width - height) < 1) return;
    chart.options.layout.padding = padding;
    chart.update("none");
  },
};

// One simulation's first `m` points on the unit square: hits as filled
// circles, misses as crosses, and the quarter circle.
function pointsChart(points, m, title, ui) {
  const shown = points.slice(0, m);
  const hits = shown.filter((p) => p.hit), misses = shown.filter((p) => !p.hit);
  const radius = m > 2000 ? 1.5 : m > 500 ? 2.5 : 4;
  const arc = [];
  for (let i = 0; i <= 90; i++)
    arc.push({x: Math.cos(i * Math.PI / 180), y: Math.sin(i * Math.PI / 180)});
  return {
    type: "scatter",
    data: {
      datasets: [
        {
          type: "line",
          label: ui.t("chart.circle"),
          data: arc,
          borderColor: "#000",
          borderWidth: 2,
          pointRadius: 0,
          pointStyle: "line"
        },
        {
          label: ui.t("chart.hits", {n: hits.length}),
          data: hits,
          pointStyle: "circle",
          backgroundColor: HIT,
          borderColor: HIT,
          pointRadius: radius,
          clip: false
        },
        {
          label: ui.t("chart.misses", {n: misses.length}),
          data: misses,
          pointStyle: "crossRot",
          borderColor: MISS,
          backgroundColor: MISS,
          pointRadius: radius + 1,
          borderWidth: 1.5,
          clip: false
        },
      ],
    },
    plugins: [squarePlot],
    options: base(titleLines(title, SQUARE_TITLE[ui.narrow ? "narrow" : "wide"]), ui, {
      layout: {padding: {}},
      scales: {
        x: {type: "linear", min: 0, max: 1, title: {display: true, text: "x"}},
        y: {type: "linear", min: 0, max: 1, title: {display: true, text: "y"}},
      },
    }),
  };
}

// The running frequency of state 0 in one experiment's states, at every
// step; at the checkpoints it is what the program printed.
function runningFrequency(states) {
  const points = [];
  let zeros = 0;
  for (let n = 1; n <= states.length; n++) {
    if (states[n - 1] === "0") zeros++;
    points.push({x: n, y: zeros / n});
  }
  return points;
}

function pathChart(states, checkpoints, printedRow, longRun, title, ui) {
  const running = runningFrequency(states);
  return {
    type: "line",
    data: {
      datasets: [
        line(
            ui.t("chart.printed"), checkpoints.map((m, c) => ({x: m, y: printedRow[c]})), "#000", 0,
            // The last checkpoint lies on the axis's end: drawn whole.
            {
              showLine: false,
              pointRadius: 6,
              pointStyle: "rectRot",
              backgroundColor: "#fff",
              clip: false
            }),
        line(ui.t("chart.running"), running, COLOURS[0], 0, {pointRadius: 0, borderWidth: 1.5}),
        // A chain that never leaves its start state has no long run to draw.
        ...(longRun === null ? [] : [line(
                                        ui.t("chart.long_run", {value: ui.decimal(longRun, 4)}),
                                        [{x: 1, y: longRun}, {x: states.length, y: longRun}],
                                        "#555", 9, {pointRadius: 0, borderDash: [6, 4]})]),
      ],
    },
    options: base(title, ui, {
      scales: {
        x: {
          type: "logarithmic",
          min: 1,
          max: states.length,
          title: {display: true, text: ui.t("chart.steps_axis")},
          ticks: {callback: (value) => (/^[125]0*$/.test(String(value)) ? String(value) : "")}
        },
        y: {
          min: 0,
          max: 1,
          title: {display: true, text: ui.t("chart.frequency_axis")},
          ticks: {callback: (value) => ui.decimal(value, 1)}
        },
      },
    }),
  };
}

// A histogram of estimates (histogram: {low, width, counts, outside})
// with what the theory expects in each bin (`expected`: counts, or
// `curve`: points of a normal curve) and a mark for each of `marks`
// ({label, value}).
function histogramChart(histogram, {expected, curve}, marks, title, axis, ui) {
  const {low, width, counts, outside} = histogram;
  const centre = (b) => low + (b + 0.5) * width;
  const top = Math.max(...counts, ...(expected || []), ...(curve || []).map((p) => p.y), 1);
  const datasets = marks.map(
      (mark, i) => line(
          mark.label, [{x: mark.value, y: 0}, {x: mark.value, y: top * 1.05}],
          COLOURS[(i + 3) % 10], i, {borderWidth: 2.5, pointRadius: [0, 6]}));
  if (expected) {
    datasets.push(line(
        ui.t("chart.exact"), expected.map((y, b) => ({x: centre(b), y})), "#000", 3,
        {borderWidth: 2, pointRadius: 3}));
  } else {
    datasets.push(line(
        ui.t("chart.normal"), curve, "#000", 3,
        {borderWidth: 2, pointRadius: 0, borderDash: [6, 4]}));
  }
  datasets.push({
    type: "bar",
    label: ui.t(
        outside ? "chart.estimates_outside" : "chart.estimates",
        {width: ui.decimal(width, width < 0.001 ? 5 : 3), outside}),
    data: counts.map((count, b) => ({x: centre(b), y: count})),
    backgroundColor: "rgba(31,119,180,0.45)",
    borderColor: "#1f77b4",
    borderWidth: 1,
    barPercentage: 1,
    categoryPercentage: 1,
  });
  return {
    data: {datasets},
    options: base(title, ui, {
      scales: {
        x: {
          type: "linear",
          min: low,
          max: low + counts.length * width,
          offset: false,
          title: {display: true, text: axis},
          ticks: {callback: (v) => ui.decimal(v, 3)}
        },
        y: {
          beginAtZero: true,
          title: {display: true, text: ui.t("chart.count_axis")},
          ticks: {format: grouping(ui.language)},
        },
      },
    }),
  };
}

// The heights at which marks on an axis stand, so that marks closer than
// `apart` stack instead of hiding each other: a level for each, from 1.
function stackLevels(values, apart) {
  const order = values.map((value, i) => [value, i]).sort((a, b) => a[0] - b[0]);
  const levels = new Array(values.length);
  const tops = [];  // for each level, the last value that stands on it
  for (const [value, i] of order) {
    let level = tops.findIndex((top) => value - top >= apart);
    if (level < 0) level = tops.length;
    tops[level] = value;
    levels[i] = level + 1;
  }
  return levels;
}

// The class's runs on the axis of their estimates, one mark each, over the
// exact distribution of one run's estimate (`curve`, points {x, y}, its
// height 1 at the top); the class's pooled estimate with a band of one
// standard deviation (`pooled`: {value, sd, label}); and vertical lines
// (`lines`: {value, label}, the expected value first). `marks`: {value,
// label, windows}, a run from Windows drawn apart; `range`: {min, max};
// `digits`, the axis's decimals.
function classPicture({curve, marks, pooled, lines, range, digits}, title, axis, ui) {
  const step = 0.09;
  const levels = stackLevels(marks.map((mark) => mark.value), (range.max - range.min) / 70);
  const top = Math.max(1.1, step * (Math.max(0, ...levels) + 1));
  const vertical = (value) => [{x: value, y: 0}, {x: value, y: top}];
  const markSet = (windows, label, colour, shape) => ({
    type: "scatter",
    label,
    data: marks.map((mark, i) => ({mark, y: levels[i] * step}))
              .filter(({mark}) => Boolean(mark.windows) === windows && !mark.own)
              .map(({mark, y}) => ({x: mark.value, y})),
    backgroundColor: colour,
    borderColor: "#000",
    borderWidth: 1,
    pointStyle: shape,
    pointRadius: ui.narrow ? 5 : 7,
  });
  const datasets = [markSet(
      false, ui.t("chart.class_runs", {n: marks.filter((m) => !m.windows && !m.own).length}),
      COLOURS[0], "circle")];
  const windows = marks.filter((mark) => mark.windows).length;
  if (windows)
    datasets.push(markSet(true, ui.t("chart.class_windows", {n: windows}), COLOURS[1], "triangle"));
  // A student's own run, among the class's.
  if (marks.some((mark) => mark.own)) {
    datasets.unshift({
      ...markSet(false, ui.t("chart.class_own"), COLOURS[2], "rect"),
      data: marks.map((mark, i) => ({mark, y: levels[i] * step}))
                .filter(({mark}) => mark.own)
                .map(({mark, y}) => ({x: mark.value, y})),
      pointRadius: ui.narrow ? 8 : 10,
    });
  }
  const styles = [[8, 5], [2, 3]];
  lines.forEach(
      ({value, label}, i) => datasets.push(line(
          label, vertical(value), i ? "#b03060" : "#000", 8 + i,
          {borderWidth: 2, borderDash: styles[i % 2], pointRadius: 0})));
  if (pooled) {
    datasets.push(line(
        pooled.label, vertical(pooled.value), COLOURS[3], 3, {borderWidth: 3, pointRadius: 0}));
    // One standard deviation either side: a shaded box, unnamed in the legend.
    datasets.push({
      type: "line",
      label: "-",
      data: [{x: pooled.value - pooled.sd, y: top}, {x: pooled.value + pooled.sd, y: top}],
      borderWidth: 0,
      pointRadius: 0,
      fill: "origin",
      backgroundColor: "rgba(214,39,40,0.15)",
    });
  }
  datasets.push(line(
      ui.t("chart.class_distribution"), curve, "#777", 0,
      {borderWidth: 1.5, pointRadius: 0, fill: "origin", backgroundColor: "rgba(0,0,0,0.08)"}));
  return {
    type: "scatter",
    data: {datasets},
    options: base(title, ui, {
      scales: {
        x: {
          type: "linear",
          min: range.min,
          max: range.max,
          title: {display: true, text: axis},
          ticks: {callback: (v) => ui.decimal(v, digits)}
        },
        y: {min: 0, max: top, display: false},
      },
    }),
  };
}

module.exports = {
  SHOWN,
  titleLines,
  runChart,
  tracedPoints,
  tracedStates,
  pointsChart,
  runningFrequency,
  pathChart,
  histogramChart,
  stackLevels,
  classPicture,
  squarePlot
};
