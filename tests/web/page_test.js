// The page of the WebAssembly build, in headless Chromium, opened from
// file:// and from a server on 127.0.0.1: it runs each program and each
// setup of the laboratory that a link or the form gives and shows and saves
// the model's bytes; it refuses what it cannot run and clears the old run;
// it repeats an experiment on every core and sums up what the model's runs
// give, against the exact theory; it checks a class's saved runs; it
// speaks German to a reader who prefers it; axe-core finds nothing to
// fault; and it never logs an error or asks another host for anything.
// Screenshots of each view go to SCREENSHOTS (tests/web/print_test.js
// prints it).
//
// Environment: PAGE_DIR, the built page's folder; BUILD_DIR, the build
// tree (its package holds the page, bin/ its programs); SCREENSHOTS, where
// the pictures go.
"use strict";

const assert = require("node:assert/strict");
const {after, afterEach, before, test} = require("node:test");
const {execFileSync, spawnSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {PICTURES, launch, open, until, downloaded, serve, temporaryFolder} = require("./browser.js");
const {normalPercentile} = require("./normal.js");

const SOURCE_DIR = path.resolve(__dirname, "../..");
const {PAGE_DIR, BUILD_DIR, SCREENSHOTS} = process.env;
const PROGRAMS = ["markov_exp", "disc_report", "disc_table"];
const WIDE = [1280, 800], NARROW = [375, 812];
const SECOND = 1765000015;
const LAST_SECOND = 18446744073;
const CATALOGUES = {
  en: require("../../web/messages/en.json"),
  de: require("../../web/messages/de.json"),
};

// What the model and the tests' own reading say (tests/web/expected.py).
function expected(...args) {
  const result = spawnSync(
      "python3", [path.join(__dirname, "expected.py"), ...args.map(String)], {maxBuffer: 1 << 28});
  assert.equal(result.status, 0, result.stderr.toString());
  return JSON.parse(result.stdout.toString());
}
const outputs = new Map();
function modelOutput(program, second, ...options) {
  const key = [program, second, ...options].join(" ");
  if (!outputs.has(key)) {
    outputs.set(key, Buffer.from(expected("outputs", program, second, 1, ...options)[0], "latin1"));
  }
  return outputs.get(key);
}

// A browser for a reader who prefers English, one for German, each
// started when a test first asks for it.
const PREFERENCES = {
  en: "en-US,en",
  de: "de-DE,de"
};
const browsers = {};
let server, downloads;
const origins = {
  file: pathToFileURL(PAGE_DIR).href + "/"
};
let pages = [];

before(async () => {
  server = await serve(PAGE_DIR);
  origins.http = server.url;
});

after(async () => {
  for (const browser of Object.values(browsers)) await browser.close();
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

async function openPage(origin, query = "", {size = WIDE, language = "en", before} = {}) {
  downloads = downloads || temporaryFolder();
  browsers[language] = browsers[language] || (await launch(PREFERENCES[language]));
  const page = await open(
      browsers[language], origins[origin] + "index.html" + query, size, downloads, before);
  pages.push([page, origins[origin]]);
  return page;
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
const hidden = (page, selector) => page.$eval(selector, (element) => element.hidden);

async function settled(page, key, states = ["done"], timeout = 120000) {
  await until(
      page,
      page.waitForFunction(
          (key, states) => states.includes(document.body.dataset[key]), {timeout}, key, states));
  return page.evaluate((key) => document.body.dataset[key], key);
}

async function shownRun(page) {
  await settled(page, "run", ["done"], 60000);
  return {
    output: Buffer.from(await text(page, "#output"), "latin1"),
    second: Number(await page.$eval("#output", (pre) => pre.dataset.second)),
    link: await page.$eval("#run-link", (a) => a.href),
  };
}

// What a chart shows: its datasets' labels and data, its title and axes.
const chartOf = (page, id) => page.evaluate((id) => {
  const chart = Chart.getChart(document.getElementById(id));
  return {
    title: chart.options.plugins.title.text,
    axes: Object.values(chart.options.scales).map((scale) => scale.title.text),
    datasets: chart.data.datasets.map((d) => ({label: d.label, data: d.data})),
  };
}, id);

async function type(page, selector, typed) {
  await page.$eval(selector, (input) => (input.value = ""));
  await page.focus(selector);
  await page.keyboard.type(typed);
}

test("a link runs a program at its second", async () => {
  // Each program at a recent second from file://, one from a server; one
  // past 2038 and one past 2106 (beyond 32 bits): the clock is the
  // programs' one path.
  const runs = [
    ...PROGRAMS.map((program) => ["file", program, SECOND]), ["http", "disc_report", SECOND],
    ["file", "markov_exp", 2208988800], ["file", "disc_table", 4294967296 + 77]
  ];
  for (const [origin, program, second] of runs) {
    const page = await openPage(origin, `?program=${program}&second=${second}`);
    const shown = await shownRun(page);
    assert.deepEqual(shown.output, modelOutput(program, second), `${program} ${second}`);
    assert.equal(shown.second, second);
    assert.ok(shown.link.endsWith(`?program=${program}&second=${second}&lang=en`), shown.link);
  }
});

test("a link with the lab's parameters runs that experiment, its points or its path", async () => {
  const markov = ["--p01", "0.3", "--p10", "0.2", "--experiments", "20", "--steps", "5000"];
  let page = await openPage(
      "file", `?program=markov_exp&second=${SECOND}&p01=0.3&p10=0.2&experiments=20&steps=5000`);
  assert.deepEqual((await shownRun(page)).output, modelOutput("markov_exp", SECOND, ...markov));
  // The path of experiment 1, at each checkpoint what the output printed.
  const path1 = await chartOf(page, "path-chart");
  const printedRow = (await text(page, "#output")).split("\n")[6].split("\t").slice(2, -1);
  const diamonds = path1.datasets.find((d) => d.label === "printed").data.map((p) => p.x);
  const running = path1.datasets.find((d) => d.label === "share so far").data;
  assert.deepEqual(diamonds, [100, 200, 500, 1000, 2000, 5000]);
  diamonds.forEach(
      (m, c) => assert.equal(Math.fround(running[m - 1].y), Math.fround(Number(printedRow[c]))));
  // Every one of the 20 experiments is offered; the 17th, beyond the ten
  // traced at first, shows its own path and its line in the run's picture.
  assert.equal(await page.$$eval("#path-experiment option", (o) => o.length), 20);
  await page.select("#path-experiment", "16");
  await until(
      page,
      page.waitForFunction(
          () => document.getElementById("path-caption").textContent.startsWith("Experiment 17")));
  const row17 = (await text(page, "#output")).split("\n")[22].split("\t").slice(2, -1);
  const path17 =
      (await chartOf(page, "path-chart")).datasets.find((d) => d.label === "share so far").data;
  diamonds.forEach(
      (m, c) => assert.equal(Math.fround(path17[m - 1].y), Math.fround(Number(row17[c]))));
  assert.ok((await chartOf(page, "run-chart")).datasets.some((d) => d.label === "experiment 17"));
  // The chain's diagram: 0.3 and 0.2 switch on 30 and 20 of the 100 grid values.
  assert.deepEqual([await text(page, "#leave-0"), await text(page, "#leave-1")], ["0.30", "0.20"]);
  // In the long run the chain is in state 0 for a share 0.2 / (0.3 + 0.2).
  const longRun = path1.datasets.find((d) => d.label.startsWith("long-run share"));
  assert.deepEqual(longRun.data.map((p) => p.y), [0.4, 0.4]);
  // Thresholds below the grid's 0.01: the chain never leaves its start
  // state, and has no long-run share to show or draw.
  const still = ["--p01", "0", "--p10", "0.005", "--experiments", "2", "--steps", "100"];
  page = await openPage(
      "file", `?program=markov_exp&second=${SECOND}&p01=0&p10=0.005&experiments=2&steps=100`);
  assert.deepEqual((await shownRun(page)).output, modelOutput("markov_exp", SECOND, ...still));
  const none = " The chain never leaves its start state: there is no long-run share.";
  assert.ok((await text(page, "#state-diagram-text")).endsWith(none));
  assert.ok((await text(page, "#path-caption")).endsWith(none));
  assert.deepEqual(
      (await chartOf(page, "path-chart")).datasets.map((d) => d.label),
      ["printed", "share so far"]);

  const disc = ["--resolution", "10", "--points", "200", "--simulations", "3"];
  page = await openPage(
      "file", `?program=disc_report&second=${SECOND}&resolution=10&points=200&simulations=3`);
  const output = (await shownRun(page)).output;
  assert.deepEqual(output, modelOutput("disc_report", SECOND, ...disc));
  // Simulation 1's points: as many hits among the first 200 as its share says.
  const share = Number(/m = 200 {2}Sm = (\S+)/.exec(output.toString("latin1"))[1]);
  const points = await chartOf(page, "points-chart");
  assert.deepEqual(
      points.datasets.slice(1).map((d) => d.data.length), [share * 200, 200 - share * 200]);
  // On a grid of 10, 67 of the 100 points are hits: 4 x 0.67 = 2.68 shows.
  assert.match(await text(page, "#pi-grid"), /^2\.680000 \(67 of 100 grid points are hits\)$/);
  assert.match(await text(page, "#pi-gap"), /^Here the grid shows/);
});

test("the form runs a setup typed by keyboard", async () => {
  const page = await openPage("http");
  await page.focus("#program");
  await page.keyboard.press("ArrowDown");  // markov_exp to disc_report
  await type(page, "#resolution", "10");
  await page.focus("#points");
  await page.keyboard.press("ArrowUp");  // 1000, the program's, to 500
  await type(page, "#second", "2025-12-06 05:46:55");
  await page.keyboard.press("Enter");
  const shown = await shownRun(page);
  assert.equal(shown.second, SECOND);
  assert.deepEqual(
      shown.output, modelOutput("disc_report", SECOND, "--resolution", "10", "--points", "500"));
  assert.ok(shown.link.endsWith(
      `?program=disc_report&second=${SECOND}&resolution=10&points=500&lang=en`));
});

test("what the page refuses runs nothing and clears the run it showed", async () => {
  const page = await openPage("file", `?program=disc_table&second=${SECOND}`);
  await shownRun(page);
  const refused = async (what, message) => {
    assert.equal(await settled(page, "run", ["refused", "done"]), "refused", what);
    assert.match(await text(page, "#run-status"), message, what);
    assert.ok(await hidden(page, "#result"), what);
  };
  const typed = [
    ["yesterday", /^Give a number of seconds/],
    ["2025-02-30 10:00:00", /^There is no such date and time/],
    // A year before 1970 is before the clock, not 1999.
    ["0099-01-01 00:00:00", /^A second from 0 \(1970-01-01\) to 18446744073/],
    ["18446744074", /^A second from 0/],
  ];
  for (const [second, message] of typed) {
    await page.evaluate(() => (document.body.dataset.run = ""));
    await type(page, "#second", second);
    await page.keyboard.press("Enter");
    await refused(second, message);
  }
  await type(page, "#second", String(SECOND));
  await type(page, "#simulations", "0");
  await page.keyboard.press("Enter");
  await refused(
      "0 simulations", /^Simulations takes a whole number from 1 to 10000, not “0”\.$/);

  const links = [
    [
      "?program=markov_exp&steps=300&second=5",
      /^Steps takes 100, 200, 500, 1000, 2000, 5000 or 10000, not “300”\.$/
    ],
    [
      "?program=disc_tabel&second=5",
      /^There is no program “disc_tabel” here: the page runs markov_exp, disc_report, disc_table\.$/
    ],
    [
      "?program=disc_table&p01=0.3",
      /^The link gives “p01”, which is no parameter of disc_table\.$/
    ],
  ];
  for (const [query, message] of links) {
    const other = await openPage("file", query);
    assert.equal(await settled(other, "run", ["refused", "done"]), "refused", query);
    assert.match(await text(other, "#run-status"), message, query);
  }
  // A computer's clock past the programs' last second: "now" is refused,
  // where it would give another second's run.
  const late = await openPage("file", "", {
    before: (page) => page.evaluateOnNewDocument(
        (last) => {
          Date.now = () => (last + 1) * 1000;
        },
        LAST_SECOND)
  });
  await late.click("#run");
  assert.equal(await settled(late, "run", ["refused", "done"]), "refused");
  assert.match(await text(late, "#run-status"), /clock reads past the last second/);
});

test("saves the output as a console does, which gridmc-plot reads", async () => {
  for (const program of PROGRAMS) {
    const page = await openPage("file", `?program=${program}&second=${SECOND}`);
    await shownRun(page);
    await page.focus("#save");
    await page.keyboard.press("Enter");
    assert.deepEqual(
        await downloaded(downloads, `${program}-${SECOND}.txt`), modelOutput(program, SECOND));
  }
  for (const program of ["markov_exp", "disc_report"]) {
    const picture = path.join(downloads, `${program}.png`);
    execFileSync("python3", [
      path.join(SOURCE_DIR, "tools/plot"), program, picture, "--input",
      path.join(downloads, `${program}-${SECOND}.txt`)
    ]);
    assert.deepEqual(
        fs.readFileSync(picture).subarray(0, 8),
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  }
});

// Repeats `runs` runs from `first`, the form sent `times` times at once:
// a double click, were Repeat not disabled at the first.
async function repeat(page, first, runs, times = 1) {
  await page.evaluate((first, runs, times) => {
    document.body.dataset.repeat = "";
    document.getElementById("repeat-first").value = String(first);
    document.getElementById("repeat-count").value = String(runs);
    for (let i = 0; i < times; i++) document.getElementById("repeat-form").requestSubmit();
  }, first, runs, times);
}

const summaryShown = (page) => page.$$eval(
    "#summary-table tr[data-figure]",
    (rows) => rows.map((tr) => ({
                         figure: tr.dataset.figure,
                         m: Number(tr.dataset.checkpoint),
                         n: Number(tr.dataset.n),
                         ...Object.fromEntries([...tr.querySelectorAll("td[data-key]")].map(
                             (td) => [td.dataset.key, Number(td.dataset.value)])),
                       })));

// CSV text as rows of fields: a field in quotes may hold the separator,
// and "" stands for a quote.
function csvRows(bytes, separator) {
  const field = new RegExp(`("(?:[^"]|"")*"|[^${separator}"]*)(${separator}|$)`, "g");
  return bytes.toString("utf-8").replace(/^\ufeff/, "").trim().split("\r\n").map((line) => {
    const fields = [];
    for (const [, text, end] of line.matchAll(field)) {
      fields.push(text.startsWith("\"") ? text.slice(1, -1).replace(/""/g, "\"") : text);
      if (end === "") break;
    }
    return fields;
  });
}

// The exact distribution of one simulation's share, from gridmc-accuracy
// run as a console program: [value, probability] pairs.
function distribution(program, m) {
  const table = execFileSync(
                    process.execPath,
                    [
                      path.join(SOURCE_DIR, "web/run.js"),
                      path.join(BUILD_DIR, "bin/gridmc-accuracy.wasm"), program, "--distributions"
                    ],
                    {stdio: ["ignore", "pipe", "ignore"]})
                    .toString();
  const rows = table.split("\n\n")[1].trim().split("\n").slice(1).map((row) => row.split("\t"));
  return rows.filter((row) => row[2] === String(m)).map((row) => [Number(row[3]), Number(row[4])]);
}

test(
    "a repetition sums up what the model prints at those seconds, against the exact theory",
    async () => {
      const kept = expected("kept", "-", 0, 0);
      for (const program of ["markov_exp", "disc_table"]) {
        const page = await openPage("http", `?program=${program}&second=${SECOND}`);
        await shownRun(page);
        await repeat(page, SECOND, 100);
        await settled(page, "repeat");
        const shown = await summaryShown(page);
        const rows = expected("summary", program, SECOND, 100);
        // The disc's runs add the mean of their ten simulations: as many
        // as runs, their mean the shares', its expected spread √10 smaller.
        const means = program === "disc_table" ? rows.map(([, m]) => m) : [];
        assert.equal(shown.length, rows.length + means.length, program);
        for (const m of means) {
          const ratio = shown.find((row) => row.figure === "ratio" && row.m === m);
          const mean = shown.find((row) => row.figure === "mean" && row.m === m);
          assert.equal(mean.n, 100);
          assert.ok(Math.abs(mean.mean - ratio.mean) <= 1e-12, `mean ${m}`);
          assert.equal(mean.expected, ratio.expected);
          assert.ok(Math.abs(mean.expectedSd - ratio.expectedSd / Math.sqrt(10)) <= 1e-15);
        }
        for (const [figure, m, n, mean, sd] of rows) {
          const row = shown.find((row) => row.figure === figure && row.m === m);
          assert.equal(row.n, n, `${figure} ${m}`);
          assert.ok(Math.abs(row.mean - mean) <= 1e-12, `${figure} ${m} mean`);
          assert.ok(Math.abs(row.sd - sd) <= 1e-12, `${figure} ${m} sd`);
          // The theory at the programs' parameters is the kept table's.
          const [keptMean, keptSd] = kept[`${program} ${figure} ${m}`];
          assert.ok(
              Math.abs(row.expected - keptMean) <= 1e-11 &&
                  Math.abs(row.expectedSd - keptSd) <= 1e-11,
              `${figure} ${m}: ${row.expected} ${row.expectedSd} against ${keptMean} ${keptSd}`);
        }
        // The table as plain CSV holds the same, from its header on.
        await page.select("#csv-format", "plain");
        await page.click("#save-csv");
        const plain = await downloaded(downloads, `${program}-${SECOND}-100.csv`);
        assert.equal(plain.toString("utf-8").split(",")[0], "program");
        const csv = csvRows(plain, ",");
        assert.deepEqual(
            csv.slice(1).map((row) => [Number(row[2]), Number(row[5])]),
            shown.map((row) => [row.m, Number(row.mean.toPrecision(10))]));
        // Every estimate, a line a second in order, each as the program printed it.
        await page.click("#save-estimates");
        const estimates =
            csvRows(await downloaded(downloads, `${program}-${SECOND}-100-estimates.csv`), ",");
        const models = expected("outputs", program, SECOND, 100);
        assert.deepEqual(
            estimates.slice(1).map((row) => Number(row[0])), models.map((_, r) => SECOND + r));
        if (program === "disc_table") {
          estimates.slice(1).forEach((row, r) => {
            const printed = Object.fromEntries(models[r].trim().split("\n").map((line) => {
              const [s, m, share] = line.split("\t");
              return [`${m} ${s}`, share];
            }));
            estimates[0].slice(1).forEach((header, c) => {
              const [, m, i] = /after (\d+) #(\d+)$/.exec(header);
              assert.equal(row[c + 1], printed[`${m} ${i}`], `${SECOND + r}: ${header}`);
            });
          });
          // The histogram at 1000 points, over the exact distribution, and the
          // run shown, the first second's simulation 1, at its percentile there.
          const chart = await chartOf(page, "histogram");
          // Its bars count the shares the runs printed after 1000 points.
          const shares = models.flatMap(
              (model) => model.trim()
                             .split("\n")
                             .map((line) => line.split("\t"))
                             .filter(([, m]) => m === "1000")
                             .map(([, , share]) => Number(share)));
          const bars = chart.datasets.find((d) => d.label.startsWith("estimates")).data;
          const width = bars[1].x - bars[0].x;
          assert.deepEqual(
              bars.map((bar) => bar.y),
              bars.map((bar) => shares.filter((v) => Math.abs(v - bar.x) < width / 2).length));
          assert.equal(bars.reduce((sum, bar) => sum + bar.y, 0), shares.length);
          const exact = chart.datasets.find((d) => d.label === "exact distribution").data;
          const total = exact.reduce((sum, point) => sum + point.y, 0);
          assert.ok(Math.abs(total - 1000) < 10, `the exact counts sum to ${total}`);
          const share = Number(models[0].split("\n")[3].split("\t")[2]);
          const below = distribution("disc_table", 1000)
                            .reduce(
                                (sum, [value, p]) => sum +
                                    (value < share       ? p :
                                         value === share ? p / 2 :
                                                           0),
                                0);
          const percentile = Math.round(100 * below);
          assert.match(
              await text(page, "#percentiles"),
              new RegExp(`^your run: ${share} after 1000 points lies at the ${
                  percentile}(st|nd|rd|th) percentile of the exact distribution\\.$`));
        }
      }
    });

test(
    "stop keeps what is done; a single run does not wait for a repetition on every core",
    async () => {
      const page = await openPage("file");
      await page.select("#program", "disc_table");
      // Sent twice: the second Repeat is refused and leaves the first
      // running, stoppable.
      await repeat(page, SECOND, 100000, 2);
      await until(
          page,
          page.waitForFunction(
              "document.getElementById('repeat-progress').value > 0", {timeout: 60000}));
      assert.ok(!(await page.$eval("#repeat-stop", (button) => button.disabled)));
      // One worker a core for the repetition, one for single runs.
      const cores = await page.evaluate(() => navigator.hardwareConcurrency);
      assert.equal(page.workers().length, cores + 1);
      await type(page, "#second", String(SECOND));
      await page.click("#run");
      const shown = await shownRun(page);
      assert.deepEqual(shown.output, modelOutput("disc_table", SECOND));
      assert.equal(await page.evaluate(() => document.body.dataset.repeat), "running");
      await page.click("#repeat-stop");
      assert.equal(await settled(page, "repeat", ["stopped"]), "stopped");
      assert.ok(!(await hidden(page, "#summary")));
      const [first] = await summaryShown(page);
      assert.ok(first.n > 0 && first.n < 1000000 && first.n % 10 === 0, String(first.n));
      assert.match(await text(page, "#summary-caption"), /those done before the stop/);
      assert.match(await text(page, "#repeat-status"), /^Stopped after \d+ of 100000 runs/);
    });

// A run as a console on another computer saves it: the WebAssembly program
// under run.js, the clock at `second`.
function consoleRun(program, second) {
  return execFileSync(
      process.execPath,
      [path.join(SOURCE_DIR, "web/run.js"), path.join(BUILD_DIR, "bin", `${program}.wasm`)],
      {env: {...process.env, FIXED_TIME: String(second)}});
}

test(
    "a class's saved runs are drawn together and checked: found, forged, from Windows",
    async () => {
      const folder = temporaryFolder();
      const saved = (name, bytes, second) => {
        const file = path.join(folder, name);
        fs.writeFileSync(file, bytes);
        fs.utimesSync(file, second, second);
        return file;
      };
      const anna = consoleRun("disc_report", SECOND);
      const forged = Buffer.from(
          anna.toString("latin1").replace(
              /Sm = 0\.(\d)(\d)\n/, (_, a, b) => `Sm = 0.${a}${(Number(b) + 1) % 10}\n`),
          "latin1");
      assert.notDeepEqual(forged, anna);
      const windows = Buffer.from(
          consoleRun("disc_report", SECOND + 1).toString("latin1").replace(/\n/g, "\r\n"),
          "latin1");
      // An output to 20,000 points, more than the lab runs: taken, but not
      // searched, and the search goes on after it.
      const far = Buffer.from(
          "Tobias W\xf6hrle\t\t0245817\nTheresa P\xf6llauer\t0246952\n\n\nSimulation: 1\n" +
              [100, 200, 500, 1000, 2000, 5000, 10000, 20000]
                  .map((m) => `m = ${m}  Sm = 0.8\n`)
                  .join(""),
          "latin1");
      // Larger than any output, and first: refused unread, the others taken.
      const huge = Buffer.alloc(7000000, "0.5\t");
      const page = await openPage("file", "?lang=en");
      await page.select("#program", "disc_report");
      const input = await page.$("#class-files");
      await input.uploadFile(
          saved("huge.txt", huge, SECOND), saved("anna.txt", anna, SECOND + 30),
          saved("ben.txt", forged, SECOND + 30), saved("cem.txt", windows, SECOND + 30),
          saved("dan.txt", far, SECOND + 30));
      await settled(page, "class");
      assert.equal(
          await text(page, "#class-status"),
          "huge.txt is larger than any program's output (7,000,000 bytes): not read.");
      await page.evaluate(() => (document.body.dataset.class = ""));
      await type(page, "#class-seconds", String(SECOND + 100));
      await page.click("#class-add");
      await settled(page, "class");
      await type(page, "#search-minutes", "1");
      await page.click("#search-start");
      assert.equal(await settled(page, "search", ["done", "failed"]), "done");
      const rows = await page.$$eval(
          "#class-table tbody tr",
          (trs) => trs.map(
              (tr) =>
                  [tr.querySelector("th").firstChild.textContent, tr.dataset.verdict,
                   tr.dataset.second || ""]));
      assert.deepEqual(rows, [
        ["anna.txt", "found", String(SECOND)],
        ["ben.txt", "none", ""],
        ["cem.txt", "windows", ""],
        ["dan.txt", "refused", ""],
        [`second ${SECOND + 100}`, "genuine", String(SECOND + 100)],
      ]);
      const cells = await page.$$eval(
          "#class-table tbody td:nth-child(4)", (tds) => tds.map((td) => td.textContent));
      assert.match(
          cells[1],
          new RegExp(`^no second from ${SECOND - 30} to ${SECOND + 90} .*cannot be checked here$`));
      assert.match(cells[2], /^saved on Windows/);
      assert.equal(
          cells[3],
          "not checked: this page cannot run it. Points takes 100, 200, 500, 1000, 2000, 5000 " +
              "or 10000, not “20000”.");
      // The picture: a mark a run at 4 × its mean share after 1000 points,
      // Windows' apart; the class's π pools the other three's simulations.
      const sharesOf =
          (bytes) => [...bytes.toString("latin1").matchAll(/m = 1000 {2}Sm = (\S+)/g)].map(
              (m) => Number(m[1]));
      const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
      const ours = [anna, forged, modelOutput("disc_report", SECOND + 100)].map(sharesOf);
      const chart = await chartOf(page, "class-chart");
      const marks = (label) => chart.datasets.find((d) => d.label === label).data.map((p) => p.x);
      assert.deepEqual(marks("runs of the class (3)"), ours.map((shares) => 4 * mean(shares)));
      assert.deepEqual(marks("saved on Windows (1)"), [4 * mean(sharesOf(windows))]);
      assert.match(
          await text(page, "#class-pooled"),
          new RegExp(`^π of the class, .* all 30 simulations of 3 runs after 1000 points: ${
              (4 * mean(ours.flat())).toFixed(4)} ± `));
      // Anna's percentile, near where the normal distribution of a mean of
      // ten shares puts it (Abramowitz and Stegun 7.1.26 for erf).
      const kept = expected("kept", "-", 0, 0);
      const [share, sd] = kept["disc_report ratio 1000"];
      const normal = normalPercentile(mean(ours[0]), share, sd / Math.sqrt(10));
      const percentile = await page.$eval(
          "#class-table tbody tr:first-child td:nth-child(3)", (td) => Number(td.dataset.value));
      assert.ok(Math.abs(percentile - normal) < 2, `${percentile} against ${normal}`);
    });

// Files that no second of their window prints are searched through, an
// hour either side, on as many workers as the page starts for a processor
// of 32 cores: each worker runs the lab thousands of times, and the
// workers must not run out of WebAssembly memory between them.
test(
    "a class's files that no second prints, searched an hour either side on 32 workers",
    async () => {
      const folder = temporaryFolder();
      const genuine = consoleRun("disc_table", SECOND).toString("latin1");
      const files = ["1", "2", "3"].map((digit) => {
        const file = path.join(folder, `forged${digit}.txt`);
        const forged = genuine.replace(/^(1\t1000\t0\.\d\d)\d*$/m, `$1${digit}`);
        assert.notEqual(forged, genuine);
        fs.writeFileSync(file, forged, "latin1");
        fs.utimesSync(file, SECOND + 30, SECOND + 30);
        return file;
      });
      const cores = (page) => page.evaluateOnNewDocument(
          () => Object.defineProperty(navigator, "hardwareConcurrency", {get: () => 32}));
      const page = await openPage("file", "?lang=en", {before: cores});
      await (await page.$("#class-files")).uploadFile(...files);
      await settled(page, "class");
      await page.click("#search-start");
      assert.equal(
          await settled(page, "search", ["done", "failed"]), "done",
          await text(page, "#search-status"));
      assert.deepEqual(
          await page.$$eval("#class-table tbody tr", (trs) => trs.map((tr) => tr.dataset.verdict)),
          ["none", "none", "none"]);
      assert.match(
          await text(page, "#class-table tbody td:nth-child(4)"),
          new RegExp(`^no second from ${SECOND + 30 - 3600} to ${SECOND + 30 + 3600} `));
    });

// The words of the English texts that no German text has: one of them on
// the German page is a text left untranslated.
function englishWords() {
  const words = (texts) => new Set(
      texts.flatMap((t) => t.replace(/\{\w+\}/g, "").toLowerCase().match(/[a-z]{4,}/g) || []));
  const german = words(Object.values(CATALOGUES.de));
  return new Set([...words(Object.values(CATALOGUES.en))].filter((word) => !german.has(word)));
}

// The texts a reader meets: the page's text (not the programs' output,
// which is theirs), its labels for assistive technology and its pictures'.
async function textsOf(page) {
  return page.evaluate(() => {
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const node = walker.currentNode;
      if (node.parentElement.closest("script, style, pre, [translate=no], [hidden]")) continue;
      texts.push(node.textContent);
    }
    for (const element of document.querySelectorAll("[aria-label], [placeholder], [title]")) {
      for (const name of ["aria-label", "placeholder", "title"]) {
        if (element.hasAttribute(name)) texts.push(element.getAttribute(name));
      }
    }
    texts.push(document.title);
    for (const canvas of document.querySelectorAll("canvas")) {
      const chart = Chart.getChart(canvas);
      if (!chart) continue;
      texts.push(
          ...[].concat(chart.options.plugins.title.text),
          ...chart.data.datasets.map((d) => d.label),
          ...Object.values(chart.options.scales).map((s) => s.title.text));
    }
    return texts.filter((text) => typeof text === "string");
  });
}

// A page with every view: a run (its table view open), a repetition and
// the class's runs.
async function everyView(page, runs = 50) {
  await shownRun(page);
  await page.click("#table-view");
  await repeat(page, SECOND, runs);
  await settled(page, "repeat");
  await type(page, "#class-seconds", `${SECOND}, ${SECOND + 1}`);
  await page.click("#class-add");
  await settled(page, "class");
}

// Every view (a run with its table view open, a repetition, the class's
// runs) in each language at each width, and each program in each language
// and at each width (the four pairings cover every two of the three): in
// German no English word left, axe-core without a violation of WCAG 2.1 A
// and AA or of its best practices, every picture described with its
// figures, nothing wider than the screen; and a screenshot of each, printed
// too where wide, for a person to look at.
// Every text the charts draw: titles, legends, axes' titles and ticks.
const chartTexts = (page) => page.evaluate(() => {
  const texts = [];
  for (const canvas of document.querySelectorAll("canvas")) {
    const chart = Chart.getChart(canvas);
    if (!chart) continue;
    texts.push(...[].concat(chart.options.plugins.title.text));
    texts.push(...chart.data.datasets.map((d) => d.label).filter((label) => label !== "-"));
    for (const scale of Object.values(chart.scales)) {
      if (scale.options.title.display) texts.push(scale.options.title.text);
      if (scale.options.display !== false)
        texts.push(...scale.ticks.flatMap((tick) => [].concat(tick.label)));
    }
  }
  return texts.filter((text) => typeof text === "string" && text !== "");
});

// The numbers in `texts` not written as `language` writes them: German
// with a decimal comma and a point between thousands from five digits on
// (0,785, 4500, 45.000), English with a point and commas (0.785, 4,500);
// whole numbers without separators (seconds, years) in either.
function numbersNotIn(language, texts) {
  const form = language === "de" ? /^(\d{2,3}(\.\d{3})+|\d(\.\d{3}){2,}|\d+)(,\d+)?$/ :
                                   /^(\d{1,3}(,\d{3})*|\d+)(\.\d+)?$/;
  return texts.flatMap(
      (text) => (text.match(/\d[\d.,]*\d|\d/g) || [])
                    .filter((n) => !form.test(n))
                    .map((n) => `${n} in "${text}"`));
}

const VIEWS = [
  ["de", "wide", "markov_exp"],
  ["de", "narrow", "disc_table"],
  ["en", "wide", "disc_table"],
  ["en", "narrow", "markov_exp"],
];
test(
    "every view in either language at either width: axe-core, the German, a screenshot",
    async () => {
      if (PICTURES) fs.mkdirSync(SCREENSHOTS, {recursive: true});
      const axe = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf-8");
      const english = englishWords();
      const sizes = {wide: WIDE, narrow: NARROW};
      for (const [language, name, program] of VIEWS) {
        const size = sizes[name];
        const view = `${program} ${language} ${name}`;
        // German as the browser prefers it; English by the link.
        const page = await openPage(
            "file", `?program=${program}&second=${SECOND}` + (language === "en" ? "&lang=en" : ""),
            {size, language: "de"});
        await everyView(page, 100);
        assert.equal(await page.evaluate(() => document.documentElement.lang), language);
        assert.deepEqual(numbersNotIn(language, await chartTexts(page)), [], `${view}: numbers`);
        if (program !== "markov_exp") {
          // The unit square is square, its circle round, and its title's
          // lines fit the title's box (narrowed with the square), where
          // Chart.js would squeeze them.
          const [width, height, squeezed] = await page.evaluate(() => {
            const {chartArea, titleBlock, ctx} =
                Chart.getChart(document.getElementById("points-chart"));
            ctx.save();
            ctx.font = Chart.helpers.toFont(titleBlock.options.font).string;
            const wide = [].concat(titleBlock.options.text)
                             .filter((line) => ctx.measureText(line).width > titleBlock.width);
            ctx.restore();
            return [chartArea.width, chartArea.height, wide];
          });
          assert.ok(
              Math.abs(width - height) < 2, `${view}: the points' plot is ${width} × ${height}`);
          assert.deepEqual(squeezed, [], `${view}: the points' title squeezed`);
        }
        assert.equal(await text(page, "#lab-heading"), CATALOGUES[language]["lab.heading"]);
        // The form's fields in one font, the drop-downs of the counts too.
        const fonts = await page.$$eval(
            "#run-form select, #run-form input[type=text]",
            (fields) => [...new Set(
                fields.filter((field) => field.getClientRects().length).map((field) => {
                  const style = getComputedStyle(field);
                  return `${style.fontSize} ${style.fontWeight}`;
                }))]);
        assert.equal(fonts.length, 1, `${view}: the form's fonts ${fonts.join(", ")}`);
        // The console's command breaks between its words only.
        const broken = await page.evaluate(() => {
          const found = [];
          const walker =
              document.createTreeWalker(document.getElementById("run-line"), NodeFilter.SHOW_TEXT);
          for (let node; (node = walker.nextNode());) {
            for (const word of node.data.matchAll(/\S+/g)) {
              const range = document.createRange();
              range.setStart(node, word.index);
              range.setEnd(node, word.index + word[0].length);
              if (range.getClientRects().length > 1) found.push(word[0]);
            }
          }
          return found;
        });
        assert.deepEqual(broken, [], `${view}: the command broken within a word`);
        if (language === "de") {
          const left = (await textsOf(page))
                           .flatMap((t) => t.toLowerCase().match(/[a-z]{4,}/g) || [])
                           .filter((word) => english.has(word));
          assert.deepEqual([...new Set(left)], [], `${view}: English words`);
        }
        await page.evaluate(axe);
        const {violations} = await page.evaluate(() => axe.run(document, {
          runOnly:
              {type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]},
        }));
        assert.deepEqual(
            violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`),
            [], view);
        const labels = await page.$$eval(
            "canvas",
            (canvases) =>
                canvases.filter((c) => Chart.getChart(c)).map((c) => c.getAttribute("aria-label")));
        assert.ok(
            labels.length >= 4 && labels.every((label) => /\d/.test(label)), labels.join(" | "));
        assert.ok(
            await page.evaluate(() => document.documentElement.scrollWidth) <= size[0],
            `${view}: wider than the screen`);
        // Every choice shows its chosen text whole: its width, measured in
        // its font, and room for the arrow.
        const cut = await page.$$eval("select", (selects) => {
          const context = document.createElement("canvas").getContext("2d");
          return selects.filter((select) => select.offsetParent !== null).flatMap((select) => {
            context.font = getComputedStyle(select).font;
            const text = select.options[select.selectedIndex]?.text ?? "";
            return context.measureText(text).width + 32 > select.clientWidth ?
                [`${select.id}: ${text}`] :
                [];
          });
        });
        assert.deepEqual(cut, [], `${view}: choices cut`);
        // The tables show every column without scrolling: the run's table
        // view, the repetition's summary, the class's runs.
        for (const table of ["#output-table", "#summary .table", "#class-runs .table"]) {
          assert.ok(
              await page.$eval(table, (div) => div.scrollWidth <= div.clientWidth),
              `${view}: ${table} is cut`);
        }
        if (!PICTURES) continue;
        const shot = (kind) => path.join(SCREENSHOTS, `${kind}-${program}-${language}-${name}.png`);
        await page.screenshot({path: shot("page"), fullPage: true});
        if (name === "wide") {
          await page.emulateMediaType("print");
          await page.screenshot({path: shot("print"), fullPage: true});
          await page.$eval("#worksheet", (button) => button.click());
          await page.screenshot({path: shot("worksheet"), fullPage: true});
        }
      }
    });

test(
    "German preferred: numbers with a decimal comma, the CSV a German spreadsheet reads, a switch",
    async () => {
      const page = await openPage("file", `?program=disc_table&second=${SECOND}`, {language: "de"});
      await shownRun(page);
      // A file that is no output is refused in German, for its reason.
      const note = path.join(temporaryFolder(), "notiz.txt");
      fs.writeFileSync(note, "Hallo\n");
      await (await page.$("#class-files")).uploadFile(note);
      await settled(page, "class");
      assert.equal(
          await text(page, "#class-status"),
          "notiz.txt ist keine Ausgabe eines Programms: Zeile 1 lautet „Hallo“; erwartet sind " +
              "Simulation, Anzahl und relative Häufigkeit.");
      await repeat(page, SECOND, 50);
      await settled(page, "repeat");
      assert.match(
          await page.$eval("#summary-table td[data-key=mean]", (td) => td.textContent),
          /^0,\d{5}$/);
      // Every estimate, headed in German.
      await page.click("#save-estimates");
      const estimates =
          csvRows(await downloaded(downloads, `disc_table-${SECOND}-50-estimates.csv`), ";");
      assert.deepEqual(
          estimates[0].slice(0, 2), ["Sekunde", `${CATALOGUES.de["figure.ratio"]} nach 100 Nr. 1`]);
      // Semicolons, decimal commas, UTF-8 by its mark.
      await page.click("#save-csv");
      const bytes = await downloaded(downloads, `disc_table-${SECOND}-50.csv`);
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const rows = csvRows(bytes, ";");
      assert.equal(rows[0][0], "Programm");
      assert.ok(
          rows.slice(1).every((row) => row.length === 8 && /^0,\d+$/.test(row[5])),
          rows[1].join(";"));
      // The switch: English at once, in what the page said, the pictures
      // and the link.
      await page.click("button[data-lang=en]");
      assert.equal(await text(page, "#lab-heading"), CATALOGUES.en["lab.heading"]);
      assert.equal(await text(page, "#run-status"), `disc_table ran at the second ${SECOND}.`);
      assert.match(await text(page, "#repeat-status"), /^Saved disc_table-\d+-50\.csv\.$/);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
      assert.ok((await page.$eval("#run-link", (a) => a.href)).endsWith("&lang=en"));
      assert.match((await chartOf(page, "run-chart")).title, /seed \(clock second\)/);
      assert.match(
          await page.$eval("#summary-table td[data-key=mean]", (td) => td.textContent),
          /^0\.\d{5}$/);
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
  const page = await openPage("unzipped", `?program=disc_table&second=${SECOND}`);
  assert.deepEqual((await shownRun(page)).output, modelOutput("disc_table", SECOND));
});
