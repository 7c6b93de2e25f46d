// The page's theory section in headless Chromium: for a link's parameters
// it shows the chain's matrix, stationary share and expected frequencies
// (worked out here by hand, and gridmc-accuracy's from the WebAssembly tool
// run as a console program), or the grid points on the circle, and what a
// run on Windows expects, in English and in German; it follows the form as
// it is typed, to the chains that never move. Screenshots of the section go
// to SCREENSHOTS.
//
// Environment: PAGE_DIR, the built page's folder; BUILD_DIR, the build
// tree (bin/ holds gridmc-accuracy.wasm); SCREENSHOTS, where the pictures go.
"use strict";

const assert = require("node:assert/strict");
const {after, test} = require("node:test");
const {execFileSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {PICTURES, grouped, launch, open, until} = require("./browser.js");

const SOURCE_DIR = path.resolve(__dirname, "../..");
const {PAGE_DIR, BUILD_DIR, SCREENSHOTS} = process.env;
const SECOND = 1765000015;
const browsers = {};

after(async () => {
  for (const browser of Object.values(browsers)) await browser.close();
});

// gridmc-accuracy's table for `args`, run as a console program:
// {figure: {m: [expected, sd]}}.
function theory(...args) {
  const table = execFileSync(
                    process.execPath,
                    [
                      path.join(SOURCE_DIR, "web/run.js"),
                      path.join(BUILD_DIR, "bin/gridmc-accuracy.wasm"), ...args
                    ],
                    {stdio: ["ignore", "pipe", "ignore"]})
                    .toString();
  const figures = {};
  for (const [, figure, m, expected, sd] of table.trim().split("\n").slice(1).map(
           (row) => row.split("\t"))) {
    (figures[figure] = figures[figure] || {})[m] = [Number(expected), Number(sd)];
  }
  return figures;
}

// The page at a query, for a reader of `language`, once its theory is shown.
async function openLesson(query, language, size = [1280, 800]) {
  browsers[language] =
      browsers[language] || (await launch(language === "de" ? "de-DE,de" : "en-US,en"));
  const page =
      await open(browsers[language], pathToFileURL(PAGE_DIR).href + "/index.html" + query, size);
  await shown(page);
  return page;
}

// Waits for the section to show the theory of `args`, or to refuse.
async function shown(page, args = null, state = "done") {
  await until(
      page,
      page.waitForFunction(
          (args, state) => document.body.dataset.lesson === state &&
              (args === null || document.body.dataset.lessonArgs === args),
          {timeout: 60000}, args, state));
}

const sectionText = (page) => page.$eval("#lesson-body", (body) => body.textContent);
const tables = (page) => page.$$eval(
    "#lesson-body table",
    (found) => found.map(
        (table) => [...table.querySelectorAll("tbody tr")].map(
            (tr) => [...tr.children].map((cell) => cell.textContent))));

// A number as the language writes it, with `digits` decimals.
const written = (language, value, digits) =>
    language === "de" ? value.toFixed(digits).replace(".", ",") : value.toFixed(digits);

async function noBrokenNumbers(page, what) {
  const text = await sectionText(page);
  assert.ok(!/NaN|Infinity|undefined|∞/.test(text), `${what}: ${text}`);
}

async function checkAxe(page, what) {
  await page.evaluate(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf-8"));
  const {violations} = await page.evaluate(() => axe.run("#lesson-section", {
    runOnly: {type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]},
  }));
  assert.deepEqual(violations.map((v) => v.id), [], what);
}

async function screenshot(page, name) {
  if (!PICTURES) return;
  fs.mkdirSync(SCREENSHOTS, {recursive: true});
  const section = await page.$("#lesson-section");
  await section.screenshot({path: path.join(SCREENSHOTS, `lesson-${name}.png`)});
}

test(
    "a link's chain: its matrix, stationary share and expected frequencies, in both languages",
    async () => {
      // p01 0.3 and p10 0.2 switch on 30 and 20 of the 100 grid values:
      // pi0 = 20/50 = 2/5, below one half as a > b, lambda = 0.5, and from
      // start state 1 E(h_n) = 0.4 - 0.4 * (0.5 / 0.5) * (1 - 0.5^n) / n =
      // 0.4 - 0.4/n.
      const options = ["--p01", "0.3", "--p10", "0.2", "--start-state", "1", "--steps", "200"];
      const here = theory("markov_exp", ...options);
      const windows = theory("markov_exp", ...options, "--rand-max", "32767");
      for (const language of ["en", "de"]) {
        const page = await openLesson(
            `?program=markov_exp&second=${SECOND}&p01=0.3&p10=0.2&start_state=1&steps=200&lang=${
                language}`,
            language);
        const w = (value, digits) => written(language, value, digits);
        const cells = await page.$$eval(
            "#lesson-body .matrix", (found) => found.map((m) => m.textContent.trim()));
        assert.deepEqual(cells, [
          "1 − aab1 − b",
          [0.7, 0.3, 0.2, 0.8].map((value) => w(value, 2)).join(""),
        ]);
        const text = await sectionText(page);
        const expect = (part) => assert.ok(text.includes(part), `${language}: no "${part}"`);
        expect(`π0 = b/(a + b) = ${w(0.2, 2)}/(${w(0.3, 2)} + ${w(0.2, 2)}) = 2/5 ≈ ${w(0.4, 4)}`);
        expect(`λ = 1 − ${w(0.3, 2)} − ${w(0.2, 2)} = ${w(0.5, 2)}`);
        expect(`E(hn) = ${w(0.4, 4)} − ${w(0.4, 4)} · ${w(1, 4)} · (1 − ${w(0.5, 2)}n)/n`);
        expect(
            language === "de" ?
                "(a > b), bleibt also im Mittel kürzer im Zustand 0, und π0 " +
                    "liegt unter der Hälfte." :
                "(a > b), stays there for shorter times, and π0 lies below one half.");
        // 1/a and 1/b, the mean times in each state.
        expect(`1/a ≈ ${w(10 / 3, 2)}`);
        expect(`1/b ≈ ${w(5, 2)}`);
        expect(`x0 = 0`);
        const [frequencies, deviations] = await tables(page);
        assert.deepEqual(frequencies, [
          ["100", w(0.396, 6), w(here.frequency[100][0], 6)],
          ["200", w(0.398, 6), w(here.frequency[200][0], 6)],
        ]);
        assert.deepEqual(
            deviations,
            [100, 200].map(
                (m) =>
                    [String(m),
                     w(here.frequency[m][1], 6),
                     w(here.deviation[m][0], 6),
                     w(here.deviation[m][0] / here.frequency[m][1], 4),
        ]));
        assert.ok(here.deviation[200][0] < here.frequency[200][1]);
        // Windows: 32768 = 327 * 100 + 68, so each of the 30 and 20 grid
        // values takes 328 of rand()'s values.
        expect(`a = ${w(30 * 328 / 32768, 6)}`);
        expect(`b = ${w(20 * 328 / 32768, 6)}`);
        expect(w(windows.frequency[200][0], 6));
        await noBrokenNumbers(page, language);
        await checkAxe(page, `markov_exp ${language}`);
        await screenshot(page, `markov_exp-${language}`);
        await page.close();
      }
    });

test("a chain whose share lies above one half, swinging about it, in both languages", async () => {
  // p01 0.5 and p10 0.75, exact in binary, switch on 50 and 75 of the grid
  // values: pi0 = 75/125 = 3/5, above one half as b > a; lambda = 1 - 1.25
  // = -0.25, lambda / (1 - lambda) = -0.2, and from start state 0
  // E(h_n) = 0.6 + 0.4 * (-0.2) * (1 - (-0.25)^n) / n.
  for (const language of ["en", "de"]) {
    const page = await openLesson(
        `?program=markov_exp&second=${SECOND}&p01=0.5&p10=0.75&start_state=0&lang=${language}`,
        language);
    const w = (value, digits) => written(language, value, digits).replace("-", "−");
    const text = await sectionText(page);
    const expect = (part) => assert.ok(text.includes(part), `${language}: no "${part}"`);
    expect(`π0 = b/(a + b) = ${w(0.75, 2)}/(${w(0.5, 2)} + ${w(0.75, 2)}) = 3/5 ≈ ${w(0.6, 4)}`);
    expect(`λ = 1 − ${w(0.5, 2)} − ${w(0.75, 2)} = ${w(-0.25, 2)}`);
    expect(`E(hn) = ${w(0.6, 4)} + ${w(0.4, 4)} · (${w(-0.2, 4)}) · (1 − (${w(-0.25, 2)})n)/n`);
    expect(
        language === "de" ?
            "(b > a), bleibt also im Mittel länger im Zustand 0, und π0 liegt über der Hälfte." :
            "(b > a), stays in state 0 for longer times, and π0 lies above one half.");
    expect(language === "de" ? "Hier ist λ < 0" : "Here λ < 0");
    await noBrokenNumbers(page, language);
    await page.close();
  }
});

test(
    "a link's grid: the points on the circle the floats make hits, in both languages", async () => {
      const here = theory("disc_table", "--resolution", "50");
      const windows = theory("disc_table", "--resolution", "50", "--rand-max", "32767");
      for (const language of ["en", "de"]) {
        const page = await openLesson(
            `?program=disc_table&second=${SECOND}&resolution=50&points=1000&lang=${language}`,
            language);
        const w = (value, digits) => written(language, value, digits);
        const count = (value) => grouped(language, value);
        const point = (x, y) =>
            (language === "de" ? `(${x} | ${y})`.replace(/\./g, ",") : `(${x}, ${y})`);
        const text = await sectionText(page);
        const expect = (part) => assert.ok(text.includes(part), `${language}: no "${part}"`);
        // R = 50: i^2 + j^2 < 2500 for 1907 points, counted out in
        // tests/model/model.py, which makes (14, 48) and (48, 14) hits too.
        expect(count(2500));
        expect(count(1907));
        expect(count(1909));
        expect(w(1909 / 2500, 6));
        expect(w(4 * 1909 / 2500, 6));
        const items = await page.$$eval(
            "#lesson-body .grid-points li", (found) => found.map((li) => li.textContent));
        assert.equal(items.length, 4, items.join(" | "));
        // The floats nearest 0.28 and 0.96, as the model rounds them: x a
        // little up, y further down, and their squares' sum to 1 - 2^-24.
        for (const part
                 of [point(0.28, 0.96), w(0.2800000011920929, 10), w(0.9599999785423279, 10),
                     w(1 - 2 ** -24, 8)]) {
          assert.ok(items[0].includes(part), `${items[0]}: no ${part}`);
        }
        assert.ok(items[1].includes(point(0.6, 0.8)), items[1]);
        assert.match(items[1], /x² \+ y² = 1, (a miss|kein Treffer)$/);
        // Windows: 32768 = 655 * 50 + 18: the grid values up to 18/50 take 656.
        expect(
            language === "de" ? `bis ${w(0.36, 2)} erhalten je ${count(656)}` :
                                `up to ${w(0.36, 2)} take ${count(656)}`);
        expect(w(windows.ratio[1000][0], 6));
        expect(w(here.ratio[1000][0], 6));
        await noBrokenNumbers(page, language);
        await checkAxe(page, `disc_table ${language}`);
        await screenshot(page, `disc_table-${language}`);
        await page.close();
      }
    });

// Types `typed` into the field `id` as a reader would.
async function type(page, id, typed) {
  await page.$eval(`#${id}`, (input) => (input.value = ""));
  await page.focus(`#${id}`);
  await page.keyboard.type(typed);
}

test("the section follows the form as it is typed, to chains that never move", async () => {
  const page =
      await openLesson(`?program=disc_table&second=${SECOND}&resolution=50`, "en", [375, 812]);
  // R = 7: no i^2 + j^2 = 49 with i, j >= 1; i^2 + j^2 < 49 for
  // 6 + 6 + 6 + 5 + 4 + 3 = 30 points.
  await type(page, "resolution", "7");
  await shown(page, "disc_table --resolution 7");
  let text = await sectionText(page);
  assert.match(text, /At R = 7 no grid point lies exactly on the circle/);
  assert.match(text, /So the programs count 30 hits .* gives 30:/);

  // The programs' constants: a = 0.50, b = 0.33, pi0 = 33/83, lambda =
  // 0.17, E(h_100) = 33/83 + (50/83) (0.17/0.83) (1 - 0.17^100)/100.
  await page.select("#program", "markov_exp");
  await shown(page, "markov_exp");
  text = await sectionText(page);
  assert.ok(text.includes("π0 = b/(a + b) = 0.33/(0.50 + 0.33) = 33/83 ≈ 0.3976"), text);
  assert.ok(text.includes("1/a ≈ 2.00") && text.includes("1/b ≈ 3.03"), text);
  assert.deepEqual((await tables(page))[0][0].slice(0, 2), ["100", "0.398824"]);
  await type(page, "p01", "0");
  await type(page, "p10", "0");
  await shown(page, "markov_exp --p01 0 --p10 0");
  text = await sectionText(page);
  assert.match(text, /a = b = 0: the chain never switches/);
  assert.match(text, /every experiment takes the same path/);
  assert.deepEqual((await tables(page))[0][0], ["100", "1.000000", "1.000000"]);
  await noBrokenNumbers(page, "never moves");

  // 0.004 lies below the grid's 0.01: state 0 is never left.
  await type(page, "p01", "0,004");
  await type(page, "p10", "0.4");
  await shown(page, "markov_exp --p01 0.004 --p10 0.4");
  assert.match(await sectionText(page), /never leaves state 0 once it is there.*π0 = 1\./);
  await noBrokenNumbers(page, "absorbed");

  await type(page, "p10", "x");
  await shown(page, null, "refused");
  assert.equal(
      await sectionText(page),
      "The theory follows as soon as the form holds parameters the programs take.");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 375);
  await page.close();
});
