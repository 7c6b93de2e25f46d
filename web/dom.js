// What every view does with the document: finding its elements, filling a
// choice, saving a file, drawing a chart.
"use strict";

const $ = (id) => document.getElementById(id);

// A select's options from [value, label] pairs, `chosen` selected.
function options(select, entries, chosen) {
  select.replaceChildren(...entries.map(([value, label]) => new Option(label, value)));
  if (chosen !== undefined) select.value = String(chosen);
}

// Offers `parts` (strings or bytes) as a file to save.
function save(name, parts, type) {
  const url = URL.createObjectURL(new Blob(parts, {type}));
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = name;
  document.body.append(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The charts drawn, by their canvas's id.
const charts = {};

// Draws a chart on the canvas `id`, in place of the one it showed, with
// `description` for those who do not see it.
function draw(id, config, description) {
  if (charts[id]) charts[id].destroy();
  charts[id] = new Chart($(id), config);
  $(id).setAttribute("aria-label", description);
}

// Chart.js's fonts ([text, title] in pixels): large enough to read on a
// projector, smaller on a phone's screen, and on paper as small as the
// captions beside them.
const FONTS = {
  wide: [16, 18],
  narrow: [13, 15],
  paper: [11, 12]
};
let screenFonts = FONTS.wide;

function useFonts([size, title]) {
  Chart.defaults.font.size = size;
  Chart.defaults.plugins.title.font = {size: title, weight: "bold"};
}

function setFonts(narrow) {
  screenFonts = narrow ? FONTS.narrow : FONTS.wide;
  useFonts(screenFonts);
  Chart.defaults.color = "#1a1a1a";
}

// Every chart drawn again at the size of its box: on paper (`paper`) the
// boxes have their own sizes, the fonts are smaller, and twice the pixels
// print sharp.
function resizeCharts(paper = false) {
  useFonts(paper ? FONTS.paper : screenFonts);
  for (const chart of Object.values(charts)) {
    chart.options.devicePixelRatio = paper ? 2 : undefined;
    chart.resize();
    chart.update();
  }
}

// The state the page is in, for its tests: body's data-KEY.
function mark(key, value) {
  document.body.dataset[key] = value;
}

module.exports = {
  $,
  options,
  save,
  draw,
  resizeCharts,
  setFonts,
  mark
};
