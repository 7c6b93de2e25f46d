// The page: the laboratory's form, a run and its pictures, a repetition
// over many clock seconds set against the exact theory, and the class's
// runs, in the reader's language; served by gridmc-class (live.html), a
// student's phone in a live class or the teacher's board. Each view is a
// module of its own; this wires them to each other, to the language and to
// a link.
"use strict";

const {PROGRAMS} = require("./output.js");
const setups = require("./setup.js");
const i18n = require("./i18n.js");
const {createUi} = require("./ui.js");
const {createWorkers} = require("./workers.js");
const {createForm} = require("./form_view.js");
const {createRunView} = require("./run_view.js");
const {createRepeatView} = require("./repeat_view.js");
const {createClassView} = require("./class_view.js");
const {createLessonView} = require("./lesson_view.js");
const {createApi} = require("./live_api.js");
const {createStudentView} = require("./student_view.js");
const {createBoardView} = require("./board_view.js");
const {$, resizeCharts, setFonts} = require("./dom.js");

const VERSION = $("version").textContent;
const ui = createUi(
    JSON.parse($("catalogues").textContent), document, matchMedia("(max-width: 40rem)").matches);
const {t} = ui;
const workers = createWorkers();
const form = createForm(ui, workers);
// The histogram marks the run shown and the class's runs.
const candidates = () =>
    [...(runView.shown ? [{who: t("mark.shown"), ...runView.shown}] : []),
     // A run saved on Windows has another generator than the repetition's.
     ...classView.runs.filter((run) => !run.windows)
         .map((run) => ({who: run.label, output: run.output})),
];
const runView = createRunView(ui, workers, form, () => {
  repeatView.redrawHistogram();
  studentView?.shown();
});
const repeatView = createRepeatView(ui, workers, form, candidates);
const classView = createClassView(ui, workers, form, () => repeatView.redrawHistogram());
const lessonView = createLessonView(ui, workers, form);
// Served by gridmc-class: a student's page (?class=CODE) or the teacher's
// board (?board, ?board=CODE).
const live = document.querySelector("meta[name=gridmc-live]").content === "yes";
let studentView = null;

// The browser's storage, where it gives one (a private window may not).
function storage() {
  try {
    localStorage.getItem("gridmc-class");
    return localStorage;
  } catch {
    return null;
  }
}

function startLive(query) {
  document.body.classList.add("live");
  for (const id
           of ["sections", "lesson-section", "repeat-section", "class-section",
               "explain-section"]) {
    $(id).hidden = true;
  }
  $("live-section").hidden = false;
  const api = createApi((...request) => fetch(...request));
  if (query.has("board")) {
    createBoardView(ui, workers, form, api, EventSource).start(query.get("board"));
  } else {
    studentView = createStudentView(ui, workers, form, runView, api, storage());
    studentView.start(query.get("class") ?? "");
  }
}

// The catalogue's texts in the document, and the language in the address.
ui.onLanguage(() => {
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
  $("quarter-circle-text").textContent = t("describe.quarter_circle");
  const query = new URLSearchParams(location.search);
  query.set("lang", ui.language);
  history.replaceState(null, "", "?" + query.toString());
});

$("run-form").addEventListener("submit", (event) => {
  event.preventDefault();
  runView.submit();
});
for (const button of document.querySelectorAll(".language")) {
  button.addEventListener("click", () => ui.setLanguage(button.dataset.lang));
}
setFonts(ui.narrow);
// Charts drawn for the screen are drawn again for the paper once its
// layout holds (before that, "beforeprint" sees the screen's), and back.
matchMedia("print").addEventListener("change", (print) => resizeCharts(print.matches));

// A link sets the form, and with a program or a second runs it:
// ?program=NAME&second=N&PARAMETER=VALUE...&lang=de|en.
function start() {
  const query = new URLSearchParams(location.search);
  // A live class's page asks the teacher's computer: it says so.
  if (live) $("intro").dataset.i18n = "live.intro";
  // Set before the texts are first drawn, so that they are drawn once.
  ui.setLanguage(i18n.languageFor(query.get("lang"), navigator.languages));
  form.showFamily();
  form.describeFormChain();
  if (live) {
    startLive(query);
    return;
  }
  if (!query.has("program") && !query.has("second")) return;
  const program = query.get("program") ?? "markov_exp";
  if (!PROGRAMS.includes(program)) {
    runView.refuse(() => t("error.program", {program, programs: PROGRAMS.join(", ")}));
    return;
  }
  const known = ["program", "second", "lang", ...setups.parametersOf(program).map((p) => p.name)];
  const unknown = [...query.keys()].filter((name) => !known.includes(name));
  if (unknown.length) {
    form.set(program, {}, null);
    runView.refuse(() => t("error.unknown_parameter", {name: unknown[0], program}));
    return;
  }
  const setup = setups.readSetup(program, Object.fromEntries(query));
  if (setup.problems.length) {
    form.set(program, {}, null);
    runView.refuse(() => form.refusals(setup.problems));
    return;
  }
  form.set(program, setup.values, query.has("second") ? query.get("second") : null);
  runView.submit();
}

start();
// The theory of the form as the link or the page's start left it.
if (!live) lessonView.update();
