// How long the page in headless Chromium takes to check a class's saved
// files: FILES genuine outputs of PROGRAM, each saved half a minute after
// its second, searched for within MINUTES either side of its time of
// saving, on every core:
//     node page_search.js PAGE_DIR [PROGRAM] [FILES] [MINUTES]
// prints {"program": ..., "files": ..., "seconds": ..., "perFile": ...}; the
// seconds are from Search to the last verdict, every file found.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {pathToFileURL} = require("node:url");
const {runAt} = require("../web/wasi.js");
const {launch, open, until} = require("../tests/web/browser.js");

async function main() {
  const [folder, program = "disc_table", files = "5", minutes = "60"] = process.argv.slice(2);
  const lab =
      new WebAssembly.Module(fs.readFileSync(path.join(folder, "..", "bin", "gridmc-lab.wasm")));
  const saved = fs.mkdtempSync(path.join(os.tmpdir(), "gridmc-search-"));
  const names = [];
  for (let i = 0; i < Number(files); i++) {
    const second = 1765000000 + 10000 * i;
    const name = path.join(saved, `run${i}.txt`);
    fs.writeFileSync(
        name, runAt(lab, "gridmc-lab", second, [program, "--second", String(second)]).stdout);
    fs.utimesSync(name, second + 30, second + 30);
    names.push(name);
  }
  const browser = await launch();
  const page =
      await open(browser, pathToFileURL(path.join(folder, "index.html")).href, [1280, 800]);
  await page.select("#program", program);
  await (await page.$("#class-files")).uploadFile(...names);
  await until(page, page.waitForFunction("document.body.dataset.class === 'done'", {timeout: 0}));
  await page.$eval("#search-minutes", (input, minutes) => (input.value = minutes), minutes);
  const started = Date.now();
  await page.click("#search-start");
  await until(page, page.waitForFunction("document.body.dataset.search === 'done'", {timeout: 0}));
  const seconds = (Date.now() - started) / 1000;
  const verdicts =
      await page.$$eval("#class-table tbody tr", (trs) => trs.map((tr) => tr.dataset.verdict));
  await browser.close();
  fs.rmSync(saved, {recursive: true});
  if (verdicts.some((verdict) => verdict !== "found"))
    throw new Error(`not all found: ${verdicts}`);
  process.stdout.write(JSON.stringify({
    program,
    files: names.length,
    minutes: Number(minutes),
    seconds,
    perFile: seconds / names.length
  }) + "\n");
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
