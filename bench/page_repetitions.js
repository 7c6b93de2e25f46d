// How long the page in headless Chromium takes to repeat each program, and
// the page's JavaScript heap after it (garbage collected first):
//     node page_repetitions.js PAGE_DIR RUNS [PROGRAM...]
// prints {"disc_table": {"seconds": ..., "heapMB": ...}, ...}; the seconds
// are the page's own count, from Repeat to the table.
"use strict";

const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {launch, open} = require("../tests/web/browser.js");

async function main() {
  const [folder, runs, ...asked] = process.argv.slice(2);
  const programs = asked.length ? asked : ["markov_exp", "disc_report", "disc_table"];
  const browser = await launch();
  const page =
      await open(browser, pathToFileURL(path.join(folder, "index.html")).href, [1280, 800]);
  page.on("error", (error) => process.stderr.write(`page crashed: ${error.message}\n`));
  page.on("pageerror", (error) => process.stderr.write(`page error: ${error.message}\n`));
  const session = await page.createCDPSession();
  const results = {};
  for (const program of programs) {
    await page.select("#program", program);
    await page.evaluate((runs) => {
      document.body.dataset.repeat = "";
      document.getElementById("repeat-first").value = "1765000000";
      document.getElementById("repeat-count").value = runs;
      document.getElementById("repeat-start").click();
    }, runs);
    await page.waitForFunction("document.body.dataset.repeat === 'done'", {timeout: 0});
    await session.send("HeapProfiler.collectGarbage");
    const {JSHeapUsedSize} = await page.metrics();
    results[program] = {
      seconds: Number(await page.evaluate(() => document.body.dataset.repeatSeconds)),
      heapMB: Math.round(JSHeapUsedSize / 1e5) / 10,
    };
  }
  await browser.close();
  process.stdout.write(JSON.stringify(results) + "\n");
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
