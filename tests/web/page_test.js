// The page of the WebAssembly build, in headless Chromium: opened from
// file:// and from a server on 127.0.0.1, it runs each program at the
// seconds a link or the form gives and shows and saves the model's bytes,
// repeats a program and sums up what the model's runs give, and never logs
// an error or asks another host for anything. Screenshots of each view at
// 1280 and at 375 pixels go to SCREENSHOTS.
//
// Environment: PAGE_DIR, the built page's folder; BUILD_DIR, the build
// tree, whose package holds the page; SCREENSHOTS, where the pictures go.
"use strict";

const assert = require("node:assert/strict");
const {after, afterEach, before, test} = require("node:test");
const {execFileSync, spawnSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {launch, open, downloaded, serve, temporaryFolder} = require("./browser.js");

const SOURCE_DIR = path.resolve(__dirname, "../..");
const {PAGE_DIR, BUILD_DIR, SCREENSHOTS} = process.env;
const PROGRAMS = ["markov_exp", "disc_report", "disc_table"];
const WIDE = [1280, 800], NARROW = [375, 812];

// What the model and the tests' own reading say (tests/web/expected.py).
function expected(...args) {
  const result = spawnSync(
      "python3", [path.join(__dirname, "expected.py"), ...args.map(String)], {maxBuffer: 1 << 28});
  assert.equal(result.status, 0, result.stderr.toString());
  return JSON.parse(result.stdout.toString());
}
const outputs = new Map();
function modelOutput(program, second) {
  const key = `${program} ${second}`;
  if (!outputs.has(key))
    outputs.set(key, Buffer.from(expected("outputs", program, second, 1)[0], "latin1"));
  return outputs.get(key);
}

let browser, server, downloads;
const origins = {
  file: pathToFileURL(PAGE_DIR).href + "/"
};
let pages = [];

before(async () => {
  browser = await launch();
  server = await serve(PAGE_DIR);
  origins.http = server.url;
});

after(async () => {
  await browser.close();
  await server.close();
});

// Every page a test opened: no error logged, no request beyond the page
// and its own blob: worker.
afterEach(async () => {
  for (const [page, allowed] of pages) {
    await page.close();
    assert.deepEqual(page.errors, []);
    assert.deepEqual(
        page.requests.filter((url) => !url.startsWith(allowed) && !/^(blob|data):/.test(url)), []);
  }
  pages = [];
});

async function openPage(origin, query = "", size = WIDE) {
  downloads = downloads || temporaryFolder();
  const page = await open(browser, origins[origin] + "index.html" + query, size, downloads);
  pages.push([page, origins[origin]]);
  return page;
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);

async function shownRun(page) {
  await page.waitForFunction("document.body.dataset.run === 'done'", {timeout: 60000});
  return {
    output: Buffer.from(await text(page, "#output"), "latin1"),
    second: Number(await text(page, "#seed-second")),
    date: await text(page, "#seed-date")
  };
}

const utc = (second) =>
    new Date(second * 1000).toISOString().replace("T", " ").replace(".000Z", " UTC");

test("a link runs a program at its second", async () => {
  // Each program at a recent second from file://, one from a server; one
  // past 2038 and one past 2106 (beyond 32 bits): the clock is the
  // programs' one path.
  const runs = [
    ...PROGRAMS.map((program) => ["file", program, 1765000015]),
    ["http", "disc_report", 1765000015], ["file", "markov_exp", 2208988800],
    ["file", "disc_table", 4294967296 + 77]
  ];
  for (const [origin, program, second] of runs) {
    const page = await openPage(origin, `?program=${program}&second=${second}`);
    const shown = await shownRun(page);
    assert.deepEqual(shown.output, modelOutput(program, second), `${program} ${second}`);
    assert.equal(shown.second, second);
    assert.equal(shown.date, utc(second));
    assert.ok((await page.$eval("#run-link", (a) => a.href))
                  .endsWith(`?program=${program}&second=${second}`));
  }
});

test("the form runs a program at a date typed by keyboard", async () => {
  const page = await openPage("http");
  await page.focus("#program");
  await page.keyboard.press("ArrowDown");  // markov_exp to disc_report
  await page.focus("#second");
  await page.keyboard.type("2025-12-06 05:46:55");
  await page.keyboard.press("Enter");
  const shown = await shownRun(page);
  assert.equal(shown.second, 1765000015);
  assert.deepEqual(shown.output, modelOutput("disc_report", 1765000015));
});

test("now runs at the clock second", async () => {
  const page = await openPage("file");
  const before = Math.floor(Date.now() / 1000);
  await page.$eval("#run-form", (form) => form.requestSubmit());
  const shown = await shownRun(page);
  assert.ok(shown.second >= before && shown.second <= Math.floor(Date.now() / 1000));
  assert.deepEqual(shown.output, modelOutput("markov_exp", shown.second));
});

test("a second that is no second runs nothing", async () => {
  const page = await openPage("file");
  for (const typed of ["yesterday", "2025-02-30 10:00:00", "-5", "18446744074"]) {
    await page.$eval("#second", (input) => (input.value = ""));
    await page.focus("#second");
    await page.keyboard.type(typed);
    await page.keyboard.press("Enter");
    assert.match(
        await text(page, "#run-status"), /^(Give a number|There is no such|A second from)/, typed);
    assert.ok(await page.$eval("#result", (result) => result.hidden), typed);
  }
});

test("saves the output as a console does, which gridmc-plot reads", async () => {
  for (const program of PROGRAMS) {
    const page = await openPage("file", `?program=${program}&second=1765000015`);
    await shownRun(page);
    await page.focus("#save");
    await page.keyboard.press("Enter");
    assert.deepEqual(
        await downloaded(downloads, `${program}-1765000015.txt`), modelOutput(program, 1765000015));
  }
  const picture = path.join(downloads, "run.png");
  execFileSync("python3", [
    path.join(SOURCE_DIR, "tools/plot"), "markov_exp", picture, "--input",
    path.join(downloads, "markov_exp-1765000015.txt")
  ]);
  assert.deepEqual(
      fs.readFileSync(picture).subarray(0, 8),
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
});

async function repeat(page, program, first, runs) {
  await page.evaluate((program, first, runs) => {
    document.getElementById("repeat-program").value = program;
    document.getElementById("repeat-first").value = String(first);
    document.getElementById("repeat-count").value = String(runs);
    document.getElementById("repeat-start").click();
  }, program, first, runs);
}

test("a repetition sums up what the model prints at those seconds", async () => {
  const page = await openPage("http");
  const kept = expected("kept", "-", 0, 0);
  for (const program of ["markov_exp", "disc_table"]) {
    await repeat(page, program, 1765000000, 100);
    await page.waitForFunction("document.body.dataset.repeat === 'done'", {timeout: 120000});
    const shown = await page.$$eval(
        "#summary-table tr[data-figure]",
        (rows) => rows.map((tr) => ({
                             figure: tr.dataset.figure,
                             m: Number(tr.dataset.checkpoint),
                             n: Number(tr.dataset.n),
                             ...Object.fromEntries([...tr.querySelectorAll("td[data-key]")].map(
                                 (td) => [td.dataset.key, Number(td.dataset.value)])),
                           })));
    const rows = expected("summary", program, 1765000000, 100);
    assert.equal(shown.length, rows.length, program);
    for (const [figure, m, n, mean, sd] of rows) {
      const row = shown.find((row) => row.figure === figure && row.m === m);
      assert.equal(row.n, n, `${figure} ${m}`);
      assert.ok(Math.abs(row.mean - mean) <= 1e-12, `${figure} ${m} mean`);
      assert.ok(Math.abs(row.sd - sd) <= 1e-12, `${figure} ${m} sd`);
      // The expectations are the kept table's, for glibc's range.
      assert.deepEqual([row.expected, row.expectedSd], kept[`${program} ${figure} ${m}`]);
    }
    // The table saved as CSV holds the same.
    await page.click("#save-csv");
    const csv = (await downloaded(downloads, `${program}-1765000000-100.csv`))
                    .toString()
                    .trim()
                    .split("\n")
                    .map((line) => line.split(","));
    const column = (name) => csv[0].indexOf(name);
    assert.deepEqual(
        csv.slice(1).map(
            (row) =>
                [row[column("figure")], Number(row[column("checkpoint")]),
                 Number(row[column("observed_mean")])]),
        shown.map((row) => [row.figure, row.m, row.mean]));
    await page.evaluate(() => (document.body.dataset.repeat = ""));
  }
});

test("stop ends a repetition, and the page runs on", async () => {
  const page = await openPage("file");
  await repeat(page, "disc_table", 1765000000, 100000);
  await page.waitForFunction("document.getElementById('repeat-progress').value > 0");
  await page.click("#repeat-stop");
  await page.waitForFunction("document.body.dataset.repeat === 'stopped'");
  assert.ok(await page.$eval("#repeat-progress", (progress) => progress.value) < 100000);
  assert.ok(await page.$eval("#summary", (summary) => summary.hidden));
  await page.goto(origins.file + "index.html?program=disc_table&second=1765000015");
  assert.deepEqual((await shownRun(page)).output, modelOutput("disc_table", 1765000015));
});

test("each view at both widths, for a person to look at; none wider than a phone", async () => {
  fs.mkdirSync(SCREENSHOTS, {recursive: true});
  for (const [name, size] of [["wide", WIDE], ["narrow", NARROW]]) {
    let page;
    for (const program of PROGRAMS) {
      page = await openPage("file", `?program=${program}&second=1765000015`, size);
      await shownRun(page);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= size[0]);
      await page.screenshot(
          {path: path.join(SCREENSHOTS, `run-${program}-${name}.png`), fullPage: true});
    }
    await repeat(page, "markov_exp", 1765000000, 200);
    await page.waitForFunction("document.body.dataset.repeat === 'done'", {timeout: 120000});
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= size[0]);
    await page.screenshot(
        {path: path.join(SCREENSHOTS, `repeat-markov_exp-${name}.png`), fullPage: true});
  }
});

test("the unzipped package opens from file://", async () => {
  const folder = temporaryFolder();
  execFileSync(
      "cpack", ["-G", "ZIP", "-B", folder, "--config", path.join(BUILD_DIR, "CPackConfig.cmake")]);
  const [zip] = fs.readdirSync(folder).filter((file) => file.endsWith(".zip"));
  const name = zip.replace(/\.zip$/, "");
  execFileSync("python3", ["-m", "zipfile", "-e", path.join(folder, zip), folder]);
  const listed =
      execFileSync("find", [name, "-type", "f"], {cwd: folder}).toString().trim().split("\n");
  assert.deepEqual(listed.sort(), [
    "index.html", "LICENSE", "third_party/chart.js-LICENSE.md",
    "third_party/kurkle-color-LICENSE.md"
  ].map((file) => `${name}/${file}`).sort());
  origins.unzipped = pathToFileURL(path.join(folder, name)).href + "/";
  const page = await openPage("unzipped", "?program=disc_table&second=1765000015");
  assert.deepEqual((await shownRun(page)).output, modelOutput("disc_table", 1765000015));
});
