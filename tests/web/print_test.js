// The page on paper, as a reader holds it: a run printed whole, as a
// student's worksheet and as the teacher's answer key, on A4 and on Letter,
// from a wide and a narrower window, in both languages. In the print
// layout at the paper's width no picture, table, caption or heading lies
// over anything else, and each chart is drawn again for the paper; in the
// PDF (its text read with pdftotext) a heading is on the page of what it
// heads, a picture is not split, the output is whole, the worksheet holds
// every question with the figures it needs and no line meant for a
// programmer, and the answer key every answer, worked out here from the
// model's output and gridmc-accuracy's numbers. Each page goes to
// SCREENSHOTS as a picture, for a person to look at.
//
// Environment: PAGE_DIR, the built page's folder; BUILD_DIR, the build
// tree (bin/ holds its programs); SCREENSHOTS, where the pictures go.
"use strict";

const assert = require("node:assert/strict");
const {after, test} = require("node:test");
const {execFileSync, spawnSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {PICTURES, grouped: groupedIn, launch, open, until, temporaryFolder} =
    require("./browser.js");

const SOURCE_DIR = path.resolve(__dirname, "../..");
const {PAGE_DIR, BUILD_DIR, SCREENSHOTS} = process.env;
const SECOND = 1765000015;
const CATALOGUES = {
  en: require("../../web/messages/en.json"),
  de: require("../../web/messages/de.json"),
};

// The papers with 15 mm margins (style.css's @page): their text's width
// in CSS pixels, 96 to the inch.
const MM = 96 / 25.4;
const PAPERS = [
  {format: "A4", width: Math.floor((210 - 30) * MM)},
  {format: "Letter", width: Math.floor((215.9 - 30) * MM)},
];

// Each family in each language, from either window, each paper from
// either window; the lab's parameters in two, where the questions and the
// grid's verdict differ; and in two every view, a repetition's and the
// class's runs too.
const [A4, LETTER] = PAPERS;
const CASES = [
  {
    program: "markov_exp",
    language: "de",
    window: 1280,
    paper: LETTER,
    options: [],
    everyView: true
  },
  {
    program: "markov_exp",
    language: "en",
    window: 800,
    paper: A4,
    options: ["--p01", "0.3", "--p10", "0.2", "--experiments", "20", "--steps", "5000"],
  },
  {program: "disc_table", language: "en", window: 1280, paper: A4, options: [], everyView: true},
  {
    program: "disc_report",
    language: "de",
    window: 800,
    paper: LETTER,
    options: ["--resolution", "10", "--points", "200", "--simulations", "3"],
  },
];

let browser;
after(async () => {
  if (browser) await browser.close();
});

// The model's output at SECOND (tests/web/expected.py), as text.
function modelOutput(program, options) {
  const result = spawnSync(
      "python3", [path.join(__dirname, "expected.py"), "outputs", program, SECOND, 1, ...options],
      {maxBuffer: 1 << 28});
  assert.equal(result.status, 0, result.stderr.toString());
  return JSON.parse(result.stdout.toString())[0];
}

// What an output printed, read here: its checkpoints, each experiment's or
// simulation's values as written, and markov_exp's mean and deviation.
function readPrinted(program, text) {
  const lines = text.split("\n");
  if (program === "markov_exp") {
    const fields = (label) => lines.find((line) => line.startsWith(label)).split("\t").slice(1, -1);
    return {
      checkpoints: fields("Experiment:").map((field) => Number(field.slice(1, -1))),
      rows: lines.filter((line) => /^\t\d+\t/.test(line))
                .map((line) => line.split("\t").slice(2, -1)),
      mean: fields("Mittelwert:"),
      deviation: fields("Standartabweichung:"),
    };
  }
  const rows = [], checkpoints = [];
  let simulation = 0;
  for (const line of lines) {
    const header = /^Simulation: (\d+)$/.exec(line);
    if (header) simulation = Number(header[1]);
    const value = /^(\d+)\t(\d+)\t(\S+)$/.exec(line) || /^m = (\d+) {2}Sm = (\S+)$/.exec(line);
    if (!value) continue;
    const [s, m, share] = value.length === 4 ? value.slice(1) : [simulation, ...value.slice(1)];
    (rows[s - 1] = rows[s - 1] || []).push(share);
    if (Number(s) === 1) checkpoints.push(Number(m));
  }
  return {checkpoints, rows};
}

// gridmc-accuracy as a console runs it: {figure: {m: [expected, sd]}} and
// its account, the chain's chances of leaving each state as the fractions
// it gives and the grid's hits.
function theoryOf(program, options) {
  const result = spawnSync(
      process.execPath,
      [
        path.join(SOURCE_DIR, "web/run.js"), path.join(BUILD_DIR, "bin/gridmc-accuracy.wasm"),
        program, ...options
      ],
      {encoding: "latin1"});
  assert.equal(result.status, 0, result.stderr);
  const theory = {account: {}};
  for (const row of result.stdout.trim().split("\n").slice(1)) {
    const [, figure, m, expected, sd] = row.split("\t");
    (theory[figure] = theory[figure] || {})[m] = [Number(expected), Number(sd)];
  }
  for (const [, state, p, q] of result.stderr.matchAll(
           /from state ([01]) with probability (\d+)\/(\d+)/g)) {
    theory.account[`leave${state}`] = Number(p) / Number(q);
  }
  const grid = /(\d+) of the (\d+) grid points are hits/.exec(result.stderr);
  if (grid) [theory.account.hits, theory.account.points] = grid.slice(1).map(Number);
  return theory;
}

function sample(values) {
  const mean = values.reduce((sum, v) => sum + v, 0) / values.length;
  const squares = values.reduce((sum, v) => sum + (v - mean) ** 2, 0);
  return {mean, sd: Math.sqrt(squares / (values.length - 1))};
}

// The questions the run's sheet asks, in the reader's language; the
// figures given with them; and the answers: texts the key holds as written
// (`texts`) and values it shows rounded (`values`).
function sheetOf(program, printed, theory, language) {
  const texts = CATALOGUES[language];
  const fill = (key, values = {}) =>
      texts[key].replace(/\{(\w+)\}/g, (_, name) => String(values[name]));
  const written = (text) => (language === "de" ? text.replace(".", ",") : text);
  const grouped = (n) => groupedIn(language, n);
  const c = printed.checkpoints.length - 1, m = printed.checkpoints[c];
  const count = printed.rows.length;
  const column = (c) => printed.rows.map((row) => Number(row[c]));
  const questions = [], given = [], answers = {texts: [], values: []};
  if (program === "markov_exp") {
    const last = column(c);
    questions.push(
        fill("worksheet.markov1", {m}), fill("worksheet.markov2", {m, count}),
        ...(c > 0 ? [fill("worksheet.markov3", {m})] : []), fill("worksheet.markov4"));
    const [expected] = theory.frequency[m], sdMean = theory.mean[m][1];
    const {leave0: a, leave1: b} = theory.account;
    given.push(expected, sdMean, a, b);
    const gap = Math.abs(Number(printed.mean[c]) - expected);
    answers.texts.push(
        ...[Math.min(...last), Math.max(...last)].map(
            (value) => written(printed.rows[last.indexOf(value)][c])),
        written(printed.mean[c]));
    answers.values.push(gap, gap / sdMean, b / (a + b));
    if (c > 0) {
      answers.values.push(
          Math.sqrt(m / 100), Number(printed.deviation[0]) / Number(printed.deviation[c]),
          theory.frequency[100][1] / theory.frequency[m][1]);
    }
  } else {
    questions.push(
        fill("worksheet.disc1", {m}), ...(count > 1 ? [fill("worksheet.disc2", {m, count})] : []),
        ...(count > 1 && c > 0 ? [fill("worksheet.disc3", {m})] : []), fill("worksheet.disc4"));
    const share = printed.rows[0][c];
    const {hits, points} = theory.account;
    const sdMean = theory.ratio[m][1] / Math.sqrt(count);
    given.push(Math.PI, Math.PI / 4, sdMean);
    answers.texts.push(written(share), grouped(hits), grouped(points));
    const diff = Math.abs(hits / points - Math.PI / 4);
    answers.values.push(
        4 * Number(share), Math.abs(4 * Number(share) - Math.PI), hits / points, diff,
        diff / sdMean);
    if (count > 1) {
      const end = sample(column(c)), start = sample(column(0));
      answers.values.push(end.mean, end.sd, theory.ratio[m][1]);
      if (c > 0) {
        answers.values.push(
            Math.sqrt(m / 100), start.sd, start.sd / end.sd,
            theory.ratio[100][1] / theory.ratio[m][1]);
      }
    }
  }
  return {questions, given, answers};
}

// A text without its spaces, line ends and hyphens, so that a line or a
// word broken anywhere still reads the same; pages stay apart at "\f".
const squeezed = (text) => text.replace(/[^\S\f]+|[-\u00ad]/g, "");

// Whether `text` shows `value` rounded to the digits it shows it with: a
// decimal with at least two digits after its point (or comma).
function showsValue(text, value, language) {
  const decimals = language === "de" ? /\d+,\d{2,}/g : /\d+\.\d{2,}/g;
  return (text.match(decimals) || []).some((token) => {
    const digits = token.length - token.search(/[.,]/) - 1;
    return Math.abs(Number(token.replace(",", ".")) - value) <= 0.5 * 10 ** -digits + 1e-12;
  });
}

// Whether the written number `token` stands in `text` on its own.
const showsText = (text, token) =>
    new RegExp(`(^|[^\\d.,])${token.replace(/[.]/g, "\\.")}($|[^\\d]|[.,](?!\\d))`).test(text);

// The text of a PDF as pdftotext reads it in the order it was written,
// pages apart at "\f".
function pdfText(file) {
  return execFileSync("pdftotext", ["-raw", file, "-"]).toString();
}

// The print layout at the paper's width: every picture, table, caption,
// heading and block of text against every other that does not hold it;
// each chart drawn again for its box on paper (twice its pixels); and the
// page no wider than the paper. Then, for the PDF: each visible heading
// with the first words of what it heads, each chart's title with its
// caption, the repetition's caption with its table, and each question
// with its last line.
async function printLayout(page, paper, view) {
  await page.setViewport({width: paper.width, height: 1000});
  await page.emulateMediaType("print");
  await until(
      page,
      page.waitForFunction(
          () => [...document.querySelectorAll("canvas")]
                    .filter((canvas) => Chart.getChart(canvas) && canvas.clientWidth > 0)
                    .every((canvas) => Math.abs(canvas.width - 2 * canvas.clientWidth) <= 2),
          {timeout: 30000}))
      .catch((error) => {
        if (error.name !== "TimeoutError") throw error;
        assert.fail(`${view}: the charts are not drawn again for the paper`);
      });
  return page.evaluate(() => {
    const visible = (element) => element.getClientRects().length > 0 &&
        element.getBoundingClientRect().width > 0 && element.getBoundingClientRect().height > 0;
    const name = (element) => element.id ?
        `#${element.id}` :
        `${element.tagName.toLowerCase()} in #${element.closest("[id]").id}`;
    const boxes = [
      ...document.querySelectorAll(
          "h1, h2, h3, p, pre, figure, figcaption, .chart, canvas, svg, table, " +
          "caption, ul, ol, li")
    ].filter(visible);
    const overlaps = [];
    boxes.forEach((a, i) => boxes.slice(i + 1).forEach((b) => {
      if (a.contains(b) || b.contains(a)) return;
      const r = a.getBoundingClientRect(), s = b.getBoundingClientRect();
      const width = Math.min(r.right, s.right) - Math.max(r.left, s.left);
      const height = Math.min(r.bottom, s.bottom) - Math.max(r.top, s.top);
      if (width > 1 && height > 1) overlaps.push(`${name(a)} over ${name(b)}`);
    }));
    const words = (text, from) => {
      const all = text.trim().split(/\s+/);
      return (from === "end" ? all.slice(-5) : all.slice(0, 5)).join(" ");
    };
    // The first text after `element` that the page shows.
    const after = (element) => {
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      walker.currentNode = element;
      while (walker.nextNode()) {
        const node = walker.currentNode;
        const block = node.parentElement.closest("p, li, figcaption, pre, th, td, h1, h2, h3");
        if (!element.contains(node) && node.textContent.trim() && block && visible(block)) {
          return words(block.textContent);
        }
      }
      return null;
    };
    // In the order of the document, as the PDF's text has them.
    const together = [];
    for (const element of document.querySelectorAll(
             "h1, h2, h3, #summary-caption, canvas, #question-list > li")) {
      if (!visible(element)) continue;
      if (element.tagName === "CANVAS") {
        const title = Chart.getChart(element).options.plugins.title.text;
        const caption = element.closest("figure").querySelector("figcaption");
        together.push([[].concat(title).join(" "), words(caption.textContent)]);
      } else if (element.id === "summary-caption") {
        const first = document.querySelector("#summary-table tbody th");
        together.push([words(element.textContent), words(first.textContent)]);
      } else if (element.tagName === "LI") {
        together.push([words(element.firstChild.textContent), words(element.textContent, "end")]);
      } else {
        together.push([element.textContent, after(element)]);
      }
    }
    // A report's "Simulation:" lines in the column of the line after them.
    const cut = [];
    const output = document.getElementById("output");
    const text = output.firstChild;
    if (visible(output) && text) {
      const left = (from, to) => {
        const range = document.createRange();
        range.setStart(text, from);
        range.setEnd(text, to);
        return range.getClientRects()[0]?.left;
      };
      for (const line of text.data.matchAll(/^Simulation: \d+\n/gm)) {
        const next = line.index + line[0].length;
        if (next < text.data.length &&
            Math.abs(left(line.index, next - 1) - left(next, next + 1)) > 1)
          cut.push(line[0].trim());
      }
    }
    return {overlaps, together, cut, wide: document.documentElement.scrollWidth > innerWidth};
  });
}

// A repetition of 20 seconds from SECOND, and two of them as the class's.
async function repeatAndLoad(page) {
  const done = (key) => until(
      page,
      page.waitForFunction((key) => document.body.dataset[key] === "done", {timeout: 120000}, key));
  await page.evaluate((second) => {
    document.getElementById("repeat-first").value = String(second);
    document.getElementById("repeat-count").value = "20";
    document.getElementById("class-seconds").value = `${second}, ${second + 1}`;
    document.getElementById("repeat-start").click();
  }, SECOND);
  await done("repeat");
  await page.click("#class-add");
  await done("class");
}

// Each pair [first, then] on one page of the PDF's text, the pairs in
// the order of the pages. (A chart's text comes after the page's other
// text, so within a page the order is not the document's.)
function samePage(text, pairs) {
  const pages = text.split("\f").map(squeezed);
  let page = 0;
  const apart = [];
  for (const [first, then] of pairs) {
    const at = pages.findIndex((text, p) => p >= page && text.includes(squeezed(first)));
    if (at < 0) {
      apart.push(`not found: ${first}`);
    } else if (!pages[at].includes(squeezed(then))) {
      apart.push(`${first} / ${then}`);
    } else {
      page = at;
    }
  }
  return apart;
}

test(
    "printed whole, as a worksheet and as its answer key: nothing overlaps, nothing is cut, " +
        "every question and answer",
    async () => {
      if (PICTURES) fs.mkdirSync(SCREENSHOTS, {recursive: true});
      browser = await launch("en-US,en");
      const folder = temporaryFolder();
      const url = pathToFileURL(PAGE_DIR).href + "/index.html";
      for (const {program, language, window, paper, options, everyView} of CASES) {
        const text = modelOutput(program, options);
        const printed = readPrinted(program, text);
        const {questions, given, answers} =
            sheetOf(program, printed, theoryOf(program, options), language);
        const query = new URLSearchParams({program, second: SECOND, lang: language});
        for (let i = 0; i < options.length; i += 2) query.set(options[i].slice(2), options[i + 1]);
        const page = await open(browser, `${url}?${query}`, [window, 900]);
        await until(
            page,
            page.waitForFunction(() => document.body.dataset.run === "done", {timeout: 120000}));
        assert.equal(
            await page.$eval("#output", (pre) => pre.textContent), text, `${program} output`);
        if (everyView) await repeatAndLoad(page);
        const t = CATALOGUES[language];
        for (const sheet of ["whole", "worksheet", "answer-key"]) {
          if (sheet !== "whole") await page.click(`#${sheet}`);
          const view = `${program} ${language} ${window} ${sheet} ${paper.format}`;
          const layout = await printLayout(page, paper, view);
          assert.deepEqual(layout.overlaps, [], `${view}: overlaps`);
          assert.deepEqual(layout.cut, [], `${view}: a simulation's lines in two columns`);
          assert.ok(!layout.wide, `${view}: wider than the paper`);
          await page.emulateMediaType(null);
          await page.setViewport({width: window, height: 900});

          const file = path.join(folder, "page.pdf");
          fs.writeFileSync(file, await page.pdf({format: paper.format, printBackground: true}));
          if (PICTURES) {
            const pages = path.join(
                SCREENSHOTS, `paper-${program}-${language}-${window}-${sheet}-${paper.format}`);
            execFileSync("pdftoppm", ["-png", "-r", "60", file, pages]);
          }
          const pdf = pdfText(file);
          assert.deepEqual(samePage(pdf, layout.together), [], `${view}: parted`);
          // Every line of the output, its fields as the PDF spaces them.
          const flat = pdf.replace(/[^\S\f]+/g, " ");
          const rows = text.split("\n")
                           .filter((line) => line.trim())
                           .map((line) => line.trim().split(/\s+/).join(" "));
          assert.deepEqual(rows.filter((row) => !flat.includes(row)), [], `${view}: rows`);
          assert.ok(!pdf.includes(t["run.table_view"]), `${view}: controls printed`);
          if (sheet === "whole") {
            assert.ok(!pdf.includes(t["worksheet.heading"]), view);
            continue;
          }
          // A sheet: no line for a programmer, no other section.
          for (const line of ["gridmc-lab", t["run.link"], t["repeat.heading"]]) {
            assert.ok(!pdf.includes(line), `${view}: ${line}`);
          }
          const heading = t[sheet === "worksheet" ? "worksheet.heading" : "worksheet.key_heading"];
          const at = pdf.lastIndexOf(heading);
          assert.ok(at >= 0, `${view}: ${heading}`);
          const questionsText = pdf.slice(at);
          assert.deepEqual(
              questions.filter((q) => !squeezed(questionsText).includes(squeezed(q))), [],
              `${view}: questions`);
          assert.deepEqual(
              given.filter((value) => !showsValue(questionsText, value, language)), [],
              `${view}: figures given`);
          const verdicts = ["key.near", "key.far", "key.grid_hidden", "key.grid_shows"];
          if (sheet === "worksheet") {
            assert.ok(pdf.includes(t["worksheet.name"].slice(0, 5)), view);
            assert.ok(
                verdicts.every((key) => !squeezed(pdf).includes(squeezed(t[key]))),
                `${view}: an answer on the worksheet`);
            continue;
          }
          assert.deepEqual(
              answers.texts.filter((token) => !showsText(questionsText, token)), [],
              `${view}: answers as printed`);
          assert.deepEqual(
              answers.values.filter((value) => !showsValue(questionsText, value, language)), [],
              `${view}: answers worked out`);
          assert.ok(
              verdicts.some((key) => squeezed(questionsText).includes(squeezed(t[key]))),
              `${view}: a verdict`);
        }
        assert.deepEqual(page.errors, [], program);
        assert.deepEqual(page.requests.filter((r) => !/^(file|blob|data):/.test(r)), []);
        await page.close();
      }
    });
