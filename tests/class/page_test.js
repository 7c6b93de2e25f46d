// A live class in headless Chromium against the real gridmc-class on
// 127.0.0.1: the teacher opens the one-time link and a class on a board in
// German; its QR code reads (zbarimg) as the address the students open;
// three students on phone-sized pages join and run; the board shows each
// run, run again and found genuine, with its estimate and percentile, and
// marks a forged run, which is not counted; the server is killed (SIGKILL)
// and started again, and the board and the phones go on by themselves; a
// phone that loses the network sees "not sent", keeps its run across a
// reload, and sends it when the server answers again. Screenshots of the
// board and the phones go to SCREENSHOTS, for a person to look at.
//
// Then, on one server and class after class: a phone joins with a code in
// small letters, sends a failed run with Send again, and a reload brings
// back its stored run and the run still to send; the board removes a run
// and a student, hides the names in its picture, saves its two CSV files,
// closes the class and deletes it; runs the server flagged (a second
// outside the class's time, another's second) are checked but not
// counted; a stream the server refused is opened again; a second board
// signs the first out. And a class of markov_exp, whose banner's ö is
// stored as the byte the program prints.
//
// Environment: SERVER, gridmc-class; PAGE_DIR, the WebAssembly build's page
// folder (live.html); SCREENSHOTS.
"use strict";

const assert = require("node:assert/strict");
const {after, afterEach, test} = require("node:test");
const {spawn, spawnSync, execFileSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {PICTURES, launch, open, temporaryFolder} = require("../web/browser.js");
const {normalPercentile} = require("../web/normal.js");
const {skip} = require("../support/checks.js");

const {SERVER, PAGE_DIR, SCREENSHOTS} = process.env;
if (!fs.existsSync(path.join(PAGE_DIR, "live.html"))) {
  skip(`${PAGE_DIR} has no live.html: cmake --workflow --preset wasm`);
}
if (spawnSync("zbarimg", ["--version"]).error) {
  skip("zbarimg is missing (Debian: apt-get install zbar-tools)");
}
const EXPECTED = path.resolve(__dirname, "../web/expected.py");
const WIDE = [1280, 900], PHONE = [375, 812];
// The phones' clocks: a second of the class's time, as the server's clock
// reads it.
const SECOND = Math.floor(Date.now() / 1000);

const LINK = /\n {4}(http:\/\/127\.0\.0\.1:\d+\/teacher\?key=[0-9a-f]{64})\n/;

// gridmc-class on 127.0.0.1 (`port` and `boardPort` 0: free ones), its data
// in `data`, no browser opened: {url, boardUrl, port, boardPort, link,
// process, nextLink}, once Enter on its terminal printed a link to the
// board; nextLink() resolves to another, Enter pressed again.
function startServer(data, port = 0, boardPort = 0) {
  const server = spawn(
      SERVER,
      [
        "--address", "127.0.0.1", "--port", String(port), "--board-port", String(boardPort),
        "--data", data, "--page", PAGE_DIR, "--no-browser"
      ],
      {stdio: ["pipe", "pipe", "inherit"], env: {...process.env, LC_ALL: "C.UTF-8"}});
  return new Promise((resolve, reject) => {
    let printed = "", asked = false;
    server.stdout.on("data", (chunk) => {
      printed += chunk;
      const url = /\n {4}(http:\/\/127\.0\.0\.1:(\d+)\/)\n/.exec(printed);
      const board = /on this computer alone, at (http:\/\/127\.0\.0\.1:(\d+)\/)\n/.exec(printed);
      if (!asked && /\nEnter prints a link/.test(printed)) {
        asked = true;
        server.stdin.write("\n");
      }
      const link = LINK.exec(printed);
      if (url && board && link) {
        resolve({
          url: url[1],
          port: Number(url[2]),
          boardUrl: board[1],
          boardPort: Number(board[2]),
          link: link[1],
          process: server,
          nextLink
        });
      }
    });
    const nextLink = () => new Promise((resolve) => {
      const from = printed.length;
      const look = () => {
        const link = LINK.exec(printed.slice(from));
        if (!link) return;
        server.stdout.off("data", look);
        resolve(link[1]);
      };
      server.stdout.on("data", look);
      server.stdin.write("\n");
    });
    server.on("exit", (status) => reject(new Error(`gridmc-class ended: ${status}`)));
  });
}

const running = [];
const browsers = [];
// The contexts a test opened (a phone's, a board's), closed after it.
let contexts = [];
afterEach(async () => {
  for (const context of contexts) await context.close();
  contexts = [];
});
after(async () => {
  for (const browser of browsers) await browser.close();
  for (const server of running) server.process.kill("SIGKILL");
});

// The browsers every test shares, launched once: {german, english}.
let launched = null;
function readers() {
  launched ??= Promise.all([launch("de-DE,de"), launch("en-US,en")]).then(([german, english]) => {
    browsers.push(german, english);
    return {german, english};
  });
  return launched;
}

// The server the tests after the first share, started once, each test
// with a class of its own.
let sharedServer = null;
function liveServer() {
  sharedServer ??= startServer(path.join(temporaryFolder(), "classes.sqlite")).then((started) => {
    running.push(started);
    return started;
  });
  return sharedServer;
}

// A context of its own in `browser`: its own storage and cookies.
async function newContext(browser) {
  const made = await browser.createBrowserContext();
  contexts.push(made);
  return made;
}

// Waits until the page's body says `key` is one of `states`.
async function settled(page, key, states, timeout = 60000) {
  await page.waitForFunction(
      (key, states) => states.includes(document.body.dataset[key]), {timeout}, key, states);
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);

// What the model's `program` prints at `second`, a character a byte.
function modelOutput(program, second) {
  const [output] = JSON.parse(
      execFileSync("python3", [EXPECTED, "outputs", program, String(second), "1"]).toString());
  return output;
}

// What the model's disc_table prints at `second`: the mean of its ten
// shares after 1000 points.
function meanShare(second) {
  const shares = modelOutput("disc_table", second)
                     .trim()
                     .split("\n")
                     .map((line) => line.split("\t"))
                     .filter(([, m]) => m === "1000")
                     .map(([, , share]) => Number(share));
  assert.equal(shares.length, 10);
  return shares.reduce((a, b) => a + b, 0) / shares.length;
}

// The percentile of a mean of ten shares in the normal distribution of such
// a mean, from the kept table.
function meanPercentile(mean) {
  const kept = JSON.parse(execFileSync("python3", [EXPECTED, "kept", "-", "0", "0"]).toString());
  const [share, sd] = kept["disc_table ratio 1000"];
  return normalPercentile(mean, share, sd / Math.sqrt(10));
}

// A student's phone: a page of its own (its own storage) whose clock reads
// `second`, at `address`.
async function phone(browser, address, second) {
  return open(
      await newContext(browser), address, PHONE, null,
      (page) => page.evaluateOnNewDocument((second) => {
        Date.now = () => second * 1000;
      }, second));
}

// Sets the clock of a phone's page that is open to `second`.
const setClock = (page, second) => page.evaluate((second) => {
  Date.now = () => second * 1000;
}, second);

// Joins the class the page shows as `nickname`; fails where it is refused.
async function join(page, nickname) {
  await page.waitForSelector("#join-name", {visible: true});
  await page.type("#join-name", nickname);
  await page.click("#join");
  await page.waitForFunction(
      () => document.body.dataset.join === "refused" ||
          !document.getElementById("student-class").hidden);
  assert.equal(
      await page.evaluate(() => document.body.dataset.join), undefined,
      await text(page, "#join-status"));
}

// Cuts a phone off the network: its requests to the server's routes fail
// while `off`, but those whose path starts with one of `through`; the page
// itself loads. Returns {off, through}, to be changed.
async function cutOff(page) {
  const network = {off: true, through: []};
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const {pathname} = new URL(request.url());
    if (network.off && pathname.startsWith("/api/") &&
        !network.through.some((route) => pathname.startsWith(route))) {
      request.abort("internetdisconnected");
    } else {
      request.continue();
    }
  });
  return network;
}

// Presses Run and waits until the run is shown and its sending ended in
// one of `states`.
async function runAndSend(page, states = ["stored"]) {
  await page.evaluate(() => (document.body.dataset.sending = ""));
  await page.click("#run");
  await settled(page, "run", ["done"]);
  await settled(page, "sending", states);
}

// The rows the board shows: each run's student, second, what the page
// found (and the server's flag), as the last cell says it, estimate and
// percentile.
const rowsOf = (board) => board.$$eval(
    "#board-table tbody tr",
    (rows) => rows.map(
        (tr) => ({
          name: tr.querySelector("th").firstChild.textContent,
          second: Number(tr.dataset.second),
          check: tr.dataset.check,
          flag: tr.dataset.flag,
          said: tr.cells[4].firstChild.textContent,
          estimate: tr.cells[2].textContent,
          percentile: tr.cells[3].dataset.value === undefined ? null :
                                                                Number(tr.cells[3].dataset.value),
        })));

// The board's rows once `count` runs are on it, each checked.
async function boardRows(board, count) {
  await board.waitForFunction(
      (count) => document.body.dataset.boardRuns === String(count) &&
          document.body.dataset.boardChecked === String(count),
      {timeout: 60000}, count);
  return rowsOf(board);
}

// The board's rows once they are the runs of `seconds`, in that order,
// each checked.
async function boardRowsOf(board, seconds) {
  await board.waitForFunction((seconds) => {
    const rows = [...document.querySelectorAll("#board-table tbody tr")];
    return rows.map((tr) => tr.dataset.second).join() === seconds.join() &&
        rows.every((tr) => tr.dataset.check !== "checking");
  }, {timeout: 60000}, seconds);
  return rowsOf(board);
}

// A teacher's board in a context of its own (its own key), signed in by a
// new one-time link of the server `live`, with a class of `program` open:
// {board, code, address}; before(page), when given, runs before it loads.
async function openBoard(live, browser, program, before) {
  const board = await open(await newContext(browser), await live.nextLink(), WIDE, null, before);
  await settled(board, "board", ["listed"]);
  await board.select("#program", program);
  await board.click("#board-open");
  await settled(board, "board", ["drawn"]);
  return {
    board,
    code: await text(board, "#board-code"),
    address: await text(board, "#board-address")
  };
}

// The board's picture: what it says for those who do not see it, its
// datasets' labels and title, and where it marks the class's runs.
const boardPicture = (board) => board.evaluate(() => {
  const canvas = document.getElementById("board-chart");
  const chart = Chart.getChart(canvas);
  return {
    said: canvas.getAttribute("aria-label"),
    labels: chart.data.datasets.map((dataset) => dataset.label),
    title: chart.options.plugins.title.text,
    marks: chart.data.datasets.find((dataset) => dataset.label.startsWith("Läufe der Klasse"))
               .data.map((point) => point.x),
  };
});

// Clicks `selector` and answers the confirm() it asks with `yes`:
// resolves to its question; fails where none is asked within 10 s.
async function confirmed(page, selector, yes) {
  let answer;
  const asked = new Promise((resolve, reject) => {
    const none = setTimeout(() => reject(new Error(`${selector} asked no question`)), 10000);
    answer = (dialog) => {
      clearTimeout(none);
      resolve(dialog.message());
      return yes ? dialog.accept() : dialog.dismiss();
    };
    page.once("dialog", answer);
  });
  await page.click(selector);
  try {
    return await asked;
  } finally {
    page.off("dialog", answer);
  }
}

// What the server tells a board (its key, its page) of the class `code`
// since it opened: {class, students, runs}; and the classes it keeps.
const told = (board, code) => board.evaluate(
    (code) => fetch(`/api/classes/${code}?since=0`).then((answer) => answer.json()), code);
const classesKept = (board) =>
    board.evaluate(() => fetch("/api/classes").then((answer) => answer.json()))
        .then(({classes}) => classes);

// Waits until the element `selector` says `expected`.
async function saying(page, selector, expected) {
  try {
    await page.waitForFunction(
        (selector, expected) => document.querySelector(selector).textContent === expected,
        {timeout: 30000}, selector, expected);
  } catch (error) {
    assert.equal(await text(page, selector), expected);
    throw error;
  }
}

const visible = (page, selector) => page.$eval(selector, (element) => !element.hidden);

// The files the page saves from now on, caught as it makes them (no file
// is written): saved(page, count) resolves to the first `count`, each
// {name, bytes}.
async function catchSaving(page) {
  await page.evaluate(() => {
    const blobs = new Map();
    const make = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = make(blob);
      blobs.set(url, blob);
      return url;
    };
    window.savedFiles = [];
    HTMLAnchorElement.prototype.click = function() {
      const name = this.download;
      blobs.get(this.href).arrayBuffer().then(
          (bytes) => window.savedFiles.push({name, bytes: [...new Uint8Array(bytes)]}));
    };
  });
}
async function saved(page, count) {
  await page.waitForFunction((count) => window.savedFiles.length === count, {}, count);
  return (await page.evaluate(() => window.savedFiles))
      .map(({name, bytes}) => ({name, bytes: Buffer.from(bytes)}));
}

// Fails where a page asked anything of another origin than `origin`, or
// logged an error that none of `expected` matches.
function clean(page, origin, expected) {
  assert.deepEqual(
      page.requests.filter((url) => !url.startsWith(origin) && !/^(blob|data):/.test(url)), []);
  assert.deepEqual(
      page.errors.filter((error) => !expected.some((pattern) => pattern.test(error))), []);
}

// The requests that found the server refusing (`status`) or gone: the
// errors a page logs for them.
const refused = (status) => new RegExp(
    `^console: Failed to load resource: the server responded with a status of ${status}`);
const CUT = /^console: Failed to load resource: net::ERR_[A-Z_]+$/;
const now = () => Math.floor(Date.now() / 1000);
// Each test's bound: a fault that leaves a page waiting ends it then.
const BOUND = {
  timeout: 180000
};

test(
    "a board and three phones: runs checked and drawn, a forgery marked, a kill survived", BOUND,
    async () => {
      if (PICTURES) fs.mkdirSync(SCREENSHOTS, {recursive: true});
      const shot = async (page, name) => {
        if (PICTURES)
          await page.screenshot({path: path.join(SCREENSHOTS, `${name}.png`), fullPage: true});
      };
      const data = path.join(temporaryFolder(), "classes.sqlite");
      const server = await startServer(data);
      running.push(server);
      const {german, english} = await readers();

      // The teacher: the link becomes a cookie, the key leaves the address.
      const board = await open(german, server.link, WIDE);
      assert.equal(new URL(board.url()).search, "?board=&lang=de");
      await settled(board, "board", ["listed"]);
      await board.select("#program", "disc_table");
      await board.click("#board-open");
      await settled(board, "board", ["drawn"]);
      const code = await text(board, "#board-code");
      const address = await text(board, "#board-address");
      assert.equal(address, `${server.url}?class=${code}`);
      assert.match(await text(board, "#live-class"), new RegExp(`^Die Klasse ${code} ist offen`));
      // The QR code, as a phone's camera reads it.
      const picture = path.join(temporaryFolder(), "qr.png");
      await (await board.$("#board-qr")).screenshot({path: picture});
      assert.equal(execFileSync("zbarimg", ["--raw", "-q", picture]).toString().trim(), address);

      // Three students, each at a second of its own.
      const students =
          [["Anna", english, SECOND], ["Ben", german, SECOND + 1], ["Cem", english, SECOND + 2]];
      const phones = [];
      // Two at once, as a class arrives.
      phones.push(...await Promise.all(students.slice(0, 2).map(async ([name, browser, second]) => {
        const page = await phone(browser, address, second);
        await join(page, name);
        await runAndSend(page);
        return page;
      })));
      assert.match(
          await text(phones[0], "#student-run"), /^Your run is stored on the teacher's computer\./);
      assert.match(await text(phones[1], "#student-run"), /^Ihr Lauf ist .*gespeichert/);

      // A forger: Anna's bytes with a share changed, at Anna's second.
      const annas = await phones[0].$eval("#output", (pre) => pre.textContent);
      const forged = annas.replace(/\t0\.(\d)(\d)/, (_, a, b) => `\t0.${a}${(Number(b) + 1) % 10}`);
      assert.notEqual(forged, annas);
      const post = (route, body) => fetch(server.url + route.slice(1), {
        method: "POST",
        headers: {"Content-Type": "application/json"},
        body: JSON.stringify(body)
      });
      const eve = "e".repeat(32);
      assert.equal((await post("/api/join", {code, student: eve, nickname: "Eve"})).status, 200);
      const setup = {program: "disc_table", values: {}};
      assert.equal(
          (await post(
               "/api/runs",
               {code, student: eve, sending: "f".repeat(32), setup, second: SECOND, bytes: forged}))
              .status,
          201);

      // The server killed and started again, on its port and data file.
      server.process.kill("SIGKILL");
      await new Promise((resolve) => server.process.once("exit", resolve));
      const again = await startServer(data, server.port, server.boardPort);
      running.push(again);

      // The third student joins, and loses the network (its requests to the
      // server fail, the page itself loads): the run is not sent, and stays.
      const cem = await phone(english, address, SECOND + 2);
      phones.push(cem);
      await join(cem, "Cem");
      const network = await cutOff(cem);
      await runAndSend(cem, ["failed"]);
      assert.match(await text(cem, "#student-run"), /^Not sent: try again\./);
      const cemsOutput = await cem.$eval("#output", (pre) => pre.textContent);
      await cem.reload({waitUntil: "load"});
      await settled(cem, "run", ["done"]);
      assert.equal(await cem.$eval("#output", (pre) => pre.textContent), cemsOutput);
      await settled(cem, "sending", ["failed"]);
      await shot(cem, "student-en-phone-not-sent");
      // Online again: the next request the phone makes sends the kept run.
      network.off = false;
      await settled(cem, "sending", ["stored"]);

      const rows = await boardRows(board, 4);
      assert.deepEqual(
          rows.map((row) => [row.name, row.check]),
          [["Nr. 1", "genuine"], ["Nr. 2", "genuine"], ["Nr. 3", "forged"], ["Nr. 4", "genuine"]]);
      for (const row of rows.filter((row) => row.check === "genuine")) {
        const mean = meanShare(row.second);
        assert.equal(row.estimate, mean.toFixed(4).replace(".", ","), `${row.second}`);
        assert.ok(
            Math.abs(row.percentile - meanPercentile(mean)) < 2,
            `${row.second}: ${row.percentile}`);
      }
      assert.equal(rows[2].percentile, null);
      assert.match(
          await text(board, "#board-counts"),
          /^Beigetreten: 4, davon mit gesendetem Lauf: 4, noch ohne: 0\.$/);
      // The picture counts the three genuine runs, in units of π.
      const {marks} = await boardPicture(board);
      assert.deepEqual(
          marks.sort(),
          [SECOND, SECOND + 1, SECOND + 2].map((second) => 4 * meanShare(second)).sort());
      // Names are hidden until the teacher shows them, as text.
      // (Anna and Ben joined at once, in either order.)
      const pressed = () => board.$eval("#board-names", (b) => getComputedStyle(b).backgroundColor);
      const off = await pressed();
      await shot(board, "board-de-names-hidden");
      await board.click("#board-names");
      assert.notEqual(await pressed(), off, "the names button looks the same shown as hidden");
      const names = await board.$$eval(
          "#board-table tbody th", (ths) => ths.map((th) => th.firstChild.textContent));
      assert.deepEqual(
          [...names.slice(0, 2).sort(), ...names.slice(2)], ["Anna", "Ben", "Eve", "Cem"]);
      await shot(board, "board-de-wide");

      // A student's picture: the others' genuine runs and the own mark, once
      // the board's verdicts reached the server and the phone asked again.
      const drawn = (page, others) => page.waitForFunction((others) => {
        const chart = Chart.getChart(document.getElementById("student-chart"));
        return chart && chart.data.datasets[0].data.length === 1 &&
            chart.data.datasets[1].data.length === others;
      }, {timeout: 60000}, others);
      await Promise.all(phones.map((page) => drawn(page, 2)));
      const own = await phones[0].evaluate(() => {
        const chart = Chart.getChart(document.getElementById("student-chart"));
        return chart.data.datasets.map((d) => d.label);
      });
      assert.deepEqual(own.slice(0, 2), ["your run", "runs of the class (2)"]);
      await shot(phones[0], "student-en-phone");
      await shot(phones[1], "student-de-phone");
      await shot(cem, "student-en-phone-after-restart");

      // The requests that the kill cut, that found the server dead, or that
      // failed offline: the only errors. (A status of the server's would be
      // another error.)
      for (const page of [board, ...phones]) {
        clean(page, page === board ? server.boardUrl : server.url, [CUT]);
      }
    });

test(
    "a phone: a code in small letters, Send again, a reload with a run stored and one to send",
    BOUND, async () => {
      const live = await liveServer();
      const {german, english} = await readers();
      const {board, code} = await openBoard(live, german, "disc_table");
      const second = now();
      // The code typed as a student may type it, on the server's address.
      const page = await phone(english, live.url, second);
      await page.type("#join-code", code.toLowerCase());
      await join(page, "Dora");
      assert.equal(await text(page, "#live-class"), `You are in class ${code} as Dora.`);
      assert.equal(new URL(page.url()).searchParams.get("class"), code);
      await runAndSend(page);
      const entry = () =>
          page.evaluate((code) => JSON.parse(localStorage.getItem("gridmc-class"))[code], code);
      const {stored} = await entry();
      assert.equal(stored.second, second);

      // Off the network, a run of a later second is not sent, and waits.
      const network = await cutOff(page);
      await setClock(page, second + 7);
      await runAndSend(page, ["failed"]);
      assert.ok(await visible(page, "#student-retry"));
      const waiting = await entry();
      assert.deepEqual(waiting.stored, stored);
      assert.equal(waiting.pending.second, second + 7);

      // Reloaded, still off: the run waiting is shown again and still to
      // send, under its id; the run stored stays as it was.
      await page.reload({waitUntil: "load"});
      await settled(page, "run", ["done"]);
      await settled(page, "sending", ["failed"]);
      assert.equal(await page.$eval("#output", (pre) => pre.dataset.second), String(second + 7));
      assert.deepEqual(await entry(), waiting);

      // Send again, the sending's route back and the picture's still cut
      // (its answer would send the run by itself): stored, once.
      network.through = ["/api/runs"];
      await page.click("#student-retry");
      await settled(page, "sending", ["stored"], 20000);
      assert.ok(!await visible(page, "#student-retry"));
      assert.deepEqual(await entry(), {...waiting, stored: waiting.pending, pending: null});
      const [row] = await boardRowsOf(board, [second + 7]);
      assert.equal(row.check, "genuine");
      assert.deepEqual(
          (await told(board, code)).runs.map((run) => [run.second, run.state]),
          [[second, "replaced"], [second + 7, "current"]]);
      clean(page, live.url, [CUT]);
      clean(board, live.boardUrl, []);
    });

test(
    "the board: names hidden in its picture, its CSV files, a run and a student removed, " +
        "the class closed and deleted",
    BOUND, async () => {
      const live = await liveServer();
      const {german, english} = await readers();
      const {board, code, address} = await openBoard(live, german, "disc_table");
      const second = now();
      const [anna, ben] =
          await Promise.all([phone(english, address, second), phone(german, address, second + 1)]);
      await join(anna, "Anna");
      await runAndSend(anna);
      await join(ben, "Ben");
      await runAndSend(ben);
      // Anna sends again: her newer run is the one shown.
      await setClock(anna, second + 2);
      await runAndSend(anna);
      const rows = await boardRowsOf(board, [second + 2, second + 1]);
      assert.deepEqual(
          rows.map((row) => [row.name, row.check]), [["Nr. 1", "genuine"], ["Nr. 2", "genuine"]]);

      // While names are hidden, the picture, and what it says for those who
      // do not see it, holds the numbers alone; shown, the names.
      const hidden = await boardPicture(board);
      assert.match(
          hidden.said, /^Die Läufe der Klasse nach 1000: Nr\. 1 \d,\d{4}, Nr\. 2 \d,\d{4}\.$/);
      assert.doesNotMatch(JSON.stringify(hidden), /Anna|Ben/);
      for (const said
               of [/ Anna \d,\d{4}, Ben \d,\d{4}\.$/, / Nr\. 1 \d,\d{4}, Nr\. 2 \d,\d{4}\.$/]) {
        await board.click("#board-names");
        await board.waitForFunction(
            (said) => new RegExp(said).test(
                document.getElementById("board-chart").getAttribute("aria-label")),
            {}, said.source);
      }

      // The CSV files, with the names: German (a byte order mark,
      // semicolons, decimal commas) and plain (neither).
      await catchSaving(board);
      await board.select("#board-csv-format", "de");
      await board.click("#board-csv");
      await saved(board, 1);
      await board.select("#board-csv-format", "plain");
      await board.click("#board-csv");
      const [germanFile, plainFile] = await saved(board, 2);
      assert.deepEqual(
          [germanFile.name, plainFile.name], [`class-${code}.csv`, `class-${code}.csv`]);
      assert.deepEqual([...germanFile.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const header = ["Name", "Sekunde", "Datum (UTC)", "Prüfung", "Schätzwert", "Perzentil"];
      for (const [bytes, separator, point] of [
               [germanFile.bytes.subarray(3), ";", ","], [plainFile.bytes, ",", "."]]) {
        const lines = bytes.toString("utf8").split("\r\n");
        assert.equal(lines.pop(), "");
        assert.equal(lines.shift(), header.join(separator));
        assert.deepEqual(
            lines.map((line) => line.split(separator).slice(0, 2)),
            [["Anna", String(second + 2)], ["Ben", String(second + 1)]]);
        for (const line of lines) {
          const [, at, , check, estimate] = line.split(separator);
          assert.equal(check, "hier nachgerechnet: dieselben Bytes");
          assert.ok(estimate.includes(point), estimate);
          assert.ok(Math.abs(Number(estimate.replace(",", ".")) - meanShare(Number(at))) < 1e-9);
        }
      }

      // Anna's run removed (× at its row's end), once the teacher confirms:
      // her row goes, and she is counted among those still to send.
      const current = async () => (await told(board, code))
                                      .runs.filter((run) => run.state === "current")
                                      .map((run) => run.second);
      const annas = `tr[data-second="${second + 2}"] td:last-child button`;
      const removeRun = "Den Lauf von Nr. 1 entfernen? Die Person kann einen neuen senden.";
      assert.equal(await confirmed(board, annas, false), removeRun);
      assert.deepEqual(await current(), [second + 1, second + 2]);
      assert.equal(await confirmed(board, annas, true), removeRun);
      await boardRowsOf(board, [second + 1]);
      await saying(
          board, "#board-counts", "Beigetreten: 2, davon mit gesendetem Lauf: 1, noch ohne: 1.");
      // Ben removed ("entfernen" beside his name): his row goes, and he is
      // no longer counted.
      assert.equal(
          await confirmed(board, `tr[data-second="${second + 1}"] th button`, true),
          "Nr. 2 mit allen Läufen aus der Klasse entfernen? " +
              "Dieses Handy kann der Klasse nicht wieder beitreten.");
      await boardRowsOf(board, []);
      await saying(
          board, "#board-counts", "Beigetreten: 1, davon mit gesendetem Lauf: 0, noch ohne: 1.");
      // The class closed.
      await board.click("#board-close");
      await saying(
          board, "#live-class",
          `Die Klasse ${code} ist geschlossen und nimmt keine Läufe mehr an.`);
      assert.ok(await board.$eval("#board-close", (button) => button.disabled));
      // The phones hear each at their next look.
      await Promise.all([
        saying(anna, "#student-run", "The teacher removed your run; a new one takes its place."),
        saying(anna, "#live-class", `Class ${code} is closed: it takes no more runs.`),
        saying(ben, "#live-class", "Die Lehrkraft hat dieses Handy aus der Klasse entfernt."),
      ]);

      // Deleted once the teacher confirms, not before.
      const question = `Die Klasse ${
          code} mit allen ihren Läufen löschen? Das lässt sich nicht rückgängig machen.`;
      assert.equal(await confirmed(board, "#board-delete", false), question);
      assert.ok((await classesKept(board)).some((klass) => klass.code === code));
      assert.ok(await visible(board, "#board-class"));
      assert.equal(await confirmed(board, "#board-delete", true), question);
      await settled(board, "board", ["listed"]);
      assert.ok(!(await classesKept(board)).some((klass) => klass.code === code));
      assert.ok(!(await board.$$eval(
                      "#board-list button", (buttons) => buttons.map((b) => b.textContent)))
                     .includes(`Klasse ${code}`));
      clean(board, live.boardUrl, []);
      clean(anna, live.url, []);
      clean(ben, live.url, [refused(403)]);
    });

test(
    "runs the server flagged: checked on the board but not counted, and the phones say why", BOUND,
    async () => {
      const live = await liveServer();
      const {german, english} = await readers();
      const {board, code, address} = await openBoard(live, german, "disc_table");
      const {opened} = (await told(board, code)).class;
      const second = now();
      // Finn's run counts; Gina's phone sends Finn's second after him; Hugo's
      // clock is an hour behind the class's.
      const students = [["Finn", second], ["Gina", second], ["Hugo", opened - 3600]];
      const phones = await Promise.all(students.map(([, at]) => phone(english, address, at)));
      for (const [i, [name]] of students.entries()) {
        await join(phones[i], name);
        await runAndSend(phones[i]);
      }
      const rows = await boardRows(board, 3);
      const same = "hier nachgerechnet: dieselben Bytes";
      assert.deepEqual(rows.map((row) => [row.name, row.check, row.flag, row.said]), [
        ["Nr. 1", "genuine", "", same],
        [
          "Nr. 2", "genuine", "copy",
          `${same}, aber eine andere Person hat diese Sekunde zuerst gesendet: zählt nicht`
        ],
        [
          "Nr. 3", "genuine", "time",
          `${same}, aber die Sekunde liegt außerhalb der Zeit der Klasse: zählt nicht`
        ],
      ]);
      assert.deepEqual(rows.map((row) => row.percentile !== null), [true, false, false]);
      // The picture: Finn's run alone.
      const picture = await boardPicture(board);
      assert.deepEqual(picture.marks, [4 * meanShare(second)]);
      assert.match(picture.said, /^Die Läufe der Klasse nach 1000: Nr\. 1 \d,\d{4}\.$/);
      const stored = "Your run is stored on the teacher's computer. " +
          "The teacher's page ran it again: the same bytes.";
      await Promise.all([
        saying(phones[0], "#student-run", stored),
        saying(
            phones[1], "#student-run",
            `${stored} Another student sent a run of this second first, so it is not counted.`),
        saying(
            phones[2], "#student-run",
            `${stored} Its second lies outside the class's time, so it is not counted.`),
      ]);
      clean(board, live.boardUrl, []);
      for (const page of phones) clean(page, live.url, []);
    });

test(
    "the board's stream refused once: opened again, and the board hears the class", BOUND,
    async () => {
      const live = await liveServer();
      const {german, english} = await readers();
      // The board's stream: the first answered 503, as a server with no
      // stream to spare answers.
      const streams = [];
      const {board, address} = await openBoard(live, german, "disc_table", async (page) => {
        await page.setRequestInterception(true);
        page.on("request", (request) => {
          if (!new URL(request.url()).pathname.endsWith("/events")) {
            request.continue();
          } else if (streams.push(request.url()) === 1) {
            request.respond({
              status: 503,
              contentType: "application/json",
              body: JSON.stringify(
                  {error: "as many boards as the server takes", code: "connections"}),
            });
          } else {
            request.continue();
          }
        });
      });
      await settled(board, "stream", ["open"]);
      assert.equal(streams.length, 2);
      const second = now();
      const page = await phone(english, address, second);
      await join(page, "Ines");
      await runAndSend(page);
      const [row] = await boardRows(board, 1);
      assert.deepEqual([row.second, row.check], [second, "genuine"]);
      clean(board, live.boardUrl, [refused(503), /EventSource's response has a status 503/]);
      clean(page, live.url, []);
    });

test(
    "two boards: the second signs the first out, whose next step says it holds no key", BOUND,
    async () => {
      const live = await liveServer();
      const {german} = await readers();
      const {board: first, code} = await openBoard(live, german, "disc_table");
      const second = await open(await newContext(german), await live.nextLink(), WIDE);
      await settled(second, "board", ["listed"]);
      // The boards signed in: this one, the first and those of the tests
      // before on this server.
      const boards = (page) =>
          page.$$eval("#board-boards-list li", (items) => items.map((item) => item.textContent));
      await second.waitForFunction(
          () => document.querySelectorAll("#board-boards-list li").length >= 2 &&
              !document.getElementById("board-sign-out").disabled);
      assert.equal(
          (await boards(second)).filter((item) => item.startsWith("diese Tafel")).length, 1);
      assert.match(
          await confirmed(second, "#board-sign-out", true), /^Alle anderen Tafeln abmelden\?/);
      await second.waitForFunction(
          () => document.querySelectorAll("#board-boards-list li").length === 1 &&
              document.getElementById("board-sign-out").disabled);
      assert.match((await boards(second))[0], /^diese Tafel/);

      // The first board's next step, and the class stays open.
      await first.click("#board-close");
      await saying(
          first, "#board-status",
          "Dieser Browser hat den Schlüssel einer Tafel nicht: Öffnen Sie die Tafel aus " +
              "gridmc-class auf diesem Rechner (Enter in seinem Terminal).");
      assert.ok((await classesKept(second)).find((klass) => klass.code === code).open);
      clean(first, live.boardUrl, [refused(403)]);
      clean(second, live.boardUrl, []);
    });

test(
    "a class of markov_exp: a phone's run found genuine, its banner's ö stored as printed", BOUND,
    async () => {
      const data = path.join(temporaryFolder(), "classes.sqlite");
      const own = await startServer(data);
      running.push(own);
      const {german, english} = await readers();
      const {board, address} = await openBoard(own, german, "markov_exp");
      const second = now();
      const page = await phone(english, address, second);
      await join(page, "Jule");
      await runAndSend(page);
      const printed = modelOutput("markov_exp", second);
      assert.equal(await page.$eval("#output", (pre) => pre.textContent), printed);
      const [row] = await boardRows(board, 1);
      assert.deepEqual([row.second, row.check], [second, "genuine"]);
      clean(board, own.boardUrl, []);
      clean(page, own.url, []);

      // The store, read once the server has stopped: the program's bytes,
      // its banner's ö the one byte ISO 8859-1 gives it.
      own.process.kill("SIGTERM");
      await new Promise((resolve) => own.process.once("exit", resolve));
      const stored = execFileSync("python3", [
        "-c",
        "import sqlite3, sys\n" +
            "rows = sqlite3.connect(sys.argv[1]).execute('SELECT bytes FROM runs').fetchall()\n" +
            "sys.stdout.buffer.write(b''.join(row[0] for row in rows))",
        data
      ]);
      assert.ok(stored.includes(Buffer.from([0xf6])));
      assert.deepEqual(stored, Buffer.from(printed, "latin1"));
    });
