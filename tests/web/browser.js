// Debian's Chromium for the page's tests, headless, driven by
// puppeteer-core: a page that records what it logs as an error, its
// uncaught exceptions and every request it makes, and a server on
// 127.0.0.1 for a folder. Where puppeteer-core (npm ci) or Chromium is
// missing, the test file is skipped at once (tests/support/checks.js).
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const {skip} = require("../support/checks.js");

const CHROMIUM = ["/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"];

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch {
  skip("puppeteer-core is missing: npm ci in the source folder");
}
const executablePath = CHROMIUM.find((file) => fs.existsSync(file)) ||
    skip("chromium is missing (Debian: apt-get install chromium)");

// As the machine's tests start it: no sandbox (root), and nothing that
// would reach for the network.
const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-default-apps",
  "--disable-extensions",
  "--mute-audio",
];

// A browser whose reader prefers `languages` (as its settings would say:
// navigator.languages and the Accept-Language of its requests).
async function launch(languages = "en-US,en") {
  return puppeteer.launch(
      {executablePath, headless: true, args: [...FLAGS, `--accept-lang=${languages}`], pipe: true});
}

// A page of `size` ([width, height]; under 600 pixels wide, a phone's)
// that keeps its errors and requests, and saves downloads into `downloads`;
// before(page), when given, runs before the page loads.
async function open(browser, url, size, downloads, before) {
  const page = await browser.newPage();
  page.errors = [];
  page.requests = [];
  // Rejects at the page's first error, so that a test waiting for the page
  // fails then, not at its time-out: see until().
  let failed;
  page.failed = new Promise((_, reject) => (failed = reject));
  page.failed.catch(() => {});
  const error = (text) => {
    page.errors.push(text);
    failed(new Error(`the page failed: ${text}`));
  };
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "assert") {
      error(`console: ${message.text()}`);
    }
  });
  page.on("pageerror", (exception) => error(`exception: ${exception.message}`));
  page.on("request", (request) => page.requests.push(request.url()));
  await page.setViewport(
      {width: size[0], height: size[1], deviceScaleFactor: 1, isMobile: size[0] < 600});
  if (downloads) {
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  }
  if (before) await before(page);
  await page.goto(url, {waitUntil: "load"});
  return page;
}

// What `waiting` resolves to, unless the page fails first.
const until = (page, waiting) => Promise.race([waiting, page.failed]);

// The file `name` in `folder` once it has arrived whole.
async function downloaded(folder, name) {
  const file = path.join(folder, name);
  const deadline = Date.now() + 60000;
  while (!fs.existsSync(file) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return fs.readFileSync(file);
}

// Serves `folder` on 127.0.0.1; resolves to {url, close}.
function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(folder, path.normalize(name).replace(/^([/\\])+/, ""));
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(
          200, {"content-type": file.endsWith(".html") ? "text/html" : "text/plain"});
      response.end(data);
    });
  });
  return new Promise(
      (resolve) =>
          server.listen(0, "127.0.0.1", () => resolve({
                                          url: `http://127.0.0.1:${server.address().port}/`,
                                          close: () => new Promise((done) => server.close(done)),
                                        })));
}

const temporaryFolder = () => fs.mkdtempSync(path.join(os.tmpdir(), "gridmc-page-"));

// Whether a test takes pictures for a person to look at: where SCREENSHOTS
// names a folder, unless GRIDMC_NO_PICTURES is set (CI looks at none).
const PICTURES = Boolean(process.env.SCREENSHOTS) && !process.env.GRIDMC_NO_PICTURES;

// A whole number as the page should write it, by the school books' rule
// rather than the browser's: German groups its digits by points from five
// digits on (1909, 10.000), English by commas from four (1,909).
function grouped(language, n) {
  if (language === "de" && n < 10000) return String(n);
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, language === "de" ? "." : ",");
}

module.exports = {
  PICTURES,
  grouped,
  launch,
  open,
  until,
  downloaded,
  serve,
  temporaryFolder
};
