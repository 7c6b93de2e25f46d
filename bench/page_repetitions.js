// How long the page in headless Chromium takes to repeat each program:
//     node page_repetitions.js PAGE_DIR RUNS
// prints {"markov_exp": seconds, ...} as the page reports them.
"use strict";

const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {launch, open} = require("../tests/web/browser.js");

async function main() {
  const [folder, runs] = process.argv.slice(2);
  const browser = await launch();
  const page =
      await open(browser, pathToFileURL(path.join(folder, "index.html")).href, [1280, 800]);
  const seconds = {};
  for (const program of ["markov_exp", "disc_report", "disc_table"]) {
    await page.evaluate((program, runs) => {
      document.body.dataset.repeat = "";
      document.getElementById("repeat-program").value = program;
      document.getElementById("repeat-first").value = "1765000000";
      document.getElementById("repeat-count").value = runs;
      document.getElementById("repeat-start").click();
    }, program, runs);
    await page.waitForFunction("document.body.dataset.repeat === 'done'", {timeout: 600000});
    seconds[program] = Number(await page.evaluate(() => document.body.dataset.repeatSeconds));
  }
  await browser.close();
  process.stdout.write(JSON.stringify(seconds) + "\n");
}

main();
