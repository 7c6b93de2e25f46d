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
// Environment: SERVER, gridmc-class; PAGE_DIR, the WebAssembly build's page
// folder (live.html); SCREENSHOTS.
"use strict";

const assert = require("node:assert/strict");
const {after, test} = require("node:test");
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
const SECOND = 1765000015;

// gridmc-class on 127.0.0.1 (`port` 0: a free one), its data in `data`:
// {url, link, port, process}, once it printed the teacher's link.
function startServer(data, port = 0) {
  const server = spawn(
      SERVER,
      ["--address", "127.0.0.1", "--port", String(port), "--data", data, "--page", PAGE_DIR],
      {stdio: ["ignore", "pipe", "inherit"], env: {...process.env, LC_ALL: "C.UTF-8"}});
  return new Promise((resolve, reject) => {
    let printed = "";
    server.stdout.on("data", (chunk) => {
      printed += chunk;
      const link =
          /\n {4}(http:\/\/127\.0\.0\.1:(\d+)\/)teacher\?key=([0-9a-f]{64})\n/.exec(printed);
      if (link)
        resolve({url: link[1], port: Number(link[2]), link: link[0].trim(), process: server});
    });
    server.on("exit", (status) => reject(new Error(`gridmc-class ended: ${status}`)));
  });
}

const running = [];
const browsers = [];
after(async () => {
  for (const browser of browsers) await browser.close();
  for (const server of running) server.process.kill("SIGKILL");
});

// Waits until the page's body says `key` is one of `states`.
async function settled(page, key, states, timeout = 60000) {
  await page.waitForFunction(
      (key, states) => states.includes(document.body.dataset[key]), {timeout}, key, states);
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);

// What the model's disc_table prints at `second`: the mean of its ten
// shares after 1000 points.
function meanShare(second) {
  const [output] = JSON.parse(
      execFileSync("python3", [EXPECTED, "outputs", "disc_table", String(second), "1"]).toString());
  const shares = output.trim()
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
  const context = await browser.createBrowserContext();
  return open(context, address, PHONE, null, (page) => page.evaluateOnNewDocument((second) => {
    Date.now = () => second * 1000;
  }, second));
}

async function join(page, nickname) {
  await page.waitForSelector("#join-name", {visible: true});
  await page.type("#join-name", nickname);
  await page.click("#join");
  await page.waitForSelector("#student-class", {visible: true});
}

// Presses Run and waits until the run is shown and its sending ended in
// one of `states`.
async function runAndSend(page, states = ["stored"]) {
  await page.evaluate(() => (document.body.dataset.sending = ""));
  await page.click("#run");
  await settled(page, "run", ["done"]);
  await settled(page, "sending", states);
}

// The board's rows once `count` runs are on it, each checked.
async function boardRows(board, count) {
  await board.waitForFunction(
      (count) => document.body.dataset.boardRuns === String(count) &&
          document.body.dataset.boardChecked === String(count),
      {timeout: 60000}, count);
  return board.$$eval(
      "#board-table tbody tr",
      (rows) => rows.map(
          (tr) => ({
            name: tr.querySelector("th").firstChild.textContent,
            second: Number(tr.dataset.second),
            check: tr.dataset.check,
            estimate: tr.cells[2].textContent,
            percentile: tr.cells[3].dataset.value === undefined ? null :
                                                                  Number(tr.cells[3].dataset.value),
          })));
}

test(
    "a board and three phones: runs checked and drawn, a forgery marked, a kill survived",
    async () => {
      if (PICTURES) fs.mkdirSync(SCREENSHOTS, {recursive: true});
      const shot = async (page, name) => {
        if (PICTURES)
          await page.screenshot({path: path.join(SCREENSHOTS, `${name}.png`), fullPage: true});
      };
      const data = path.join(temporaryFolder(), "classes.sqlite");
      const server = await startServer(data);
      running.push(server);
      const german = await launch("de-DE,de");
      const english = await launch("en-US,en");
      browsers.push(german, english);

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
      const again = await startServer(data, server.port);
      running.push(again);

      // The third student joins, and loses the network (its requests to the
      // server fail, the page itself loads): the run is not sent, and stays.
      const cem = await phone(english, address, SECOND + 2);
      phones.push(cem);
      await join(cem, "Cem");
      let offline = true;
      await cem.setRequestInterception(true);
      cem.on("request", (request) => {
        if (offline && new URL(request.url()).pathname.startsWith("/api/")) {
          request.abort("internetdisconnected");
        } else {
          request.continue();
        }
      });
      await runAndSend(cem, ["failed"]);
      assert.match(await text(cem, "#student-run"), /^Not sent: try again\./);
      const cemsOutput = await cem.$eval("#output", (pre) => pre.textContent);
      await cem.reload({waitUntil: "load"});
      await settled(cem, "run", ["done"]);
      assert.equal(await cem.$eval("#output", (pre) => pre.textContent), cemsOutput);
      await settled(cem, "sending", ["failed"]);
      await shot(cem, "student-en-phone-not-sent");
      // Online again: the next request the phone makes sends the kept run.
      offline = false;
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
      const marks = await board.evaluate(() => {
        const chart = Chart.getChart(document.getElementById("board-chart"));
        return chart.data.datasets.find((d) => d.label.startsWith("Läufe der Klasse"))
            .data.map((p) => p.x);
      });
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
      const cut = /^console: Failed to load resource: net::ERR_[A-Z_]+$/;
      for (const page of [board, ...phones]) {
        // Nothing asked of any other host.
        assert.deepEqual(
            page.requests.filter(
                (url) => !url.startsWith(server.url) && !/^(blob|data):/.test(url)),
            []);
        assert.deepEqual(page.errors.filter((error) => !cut.test(error)), []);
      }
    });
