"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const {
  LANGUAGES,
  languageFor,
  translator,
  placeholders,
  decimal,
  count,
  written,
  ordinal,
  clockTime
} = require("./i18n.js");

const catalogue = (language) =>
    JSON.parse(fs.readFileSync(path.join(__dirname, "messages", `${language}.json`), "utf-8"));
const {MESSAGES} = require("./output.js");
const CATALOGUES = Object.fromEntries(LANGUAGES.map((language) => [language, catalogue(language)]));

test("the language is the link's, else the first the browser prefers that the page has", () => {
  const cases = [
    ["de", ["en-US"], "de"],
    ["en", ["de-DE"], "en"],
    [null, ["de-AT", "en"], "de"],
    [null, ["fr-FR", "de-CH"], "de"],
    ["fr", ["fr"], "en"],
    [null, [], "en"],
  ];
  for (const [asked, preferred, language] of cases) {
    assert.equal(languageFor(asked, preferred), language, `${asked} ${preferred}`);
  }
});

test("a text puts in its values, and a missing text or value is an error", () => {
  const t = translator({"run.done": "{program} ran at {second}.", plain: "Stop"});
  assert.equal(t("run.done", {program: "disc_table", second: 5}), "disc_table ran at 5.");
  assert.equal(t("plain"), "Stop");
  assert.throws(() => t("run.gone"), /no text "run.gone"/);
  assert.throws(() => t("run.done", {program: "x"}), /wants \{second\}/);
});

test("numbers as each language writes them", () => {
  const cases = [
    [decimal("de", 0.7843, 3), "0,784"],
    [decimal("en", 0.7843, 3), "0.784"],
    [decimal("de", 1765000015.5, 1), "1765000015,5"],
    [count("de", 784383), "784.383"],
    [count("en", 784383), "784,383"],
    [count("de", 10000), "10.000"],
    [count("de", 1909), "1909"],
    [count("en", 1909), "1,909"],
    [count("de", 999), "999"],
    [written("de", "0.785398"), "0,785398"],
    [written("en", "0.785398"), "0.785398"],
    [clockTime("de", 1797560165, "Europe/Berlin"), "18.12.2026, 03:16:05"],
    [clockTime("en", 1797560165, "UTC"), "18/12/2026, 02:16:05"],
    [clockTime("de", 1782000000, "Europe/Berlin"), "21.06.2026, 02:00:00"],
    [ordinal("en", 1), "1st"],
    [ordinal("en", 2), "2nd"],
    [ordinal("en", 3), "3rd"],
    [ordinal("en", 11), "11th"],
    [ordinal("en", 74), "74th"],
    [ordinal("en", 22), "22nd"],
    [ordinal("de", 74), "74."],
  ];
  for (const [found, expected] of cases) assert.equal(found, expected);
});

// Every key the page asks for: the HTML's data-i18n attributes and the
// string literals of the scripts that look like a key (word.word).
function keysUsed() {
  const html = fs.readFileSync(path.join(__dirname, "index.html"), "utf-8");
  const keys = new Set([...html.matchAll(/data-i18n(?:-[a-z-]+)?="([^"]+)"/g)].map((m) => m[1]));
  const scripts =
      fs.readdirSync(__dirname).filter((f) => f.endsWith(".js") && !f.endsWith("_test.js"));
  for (const file of scripts) {
    const script = fs.readFileSync(path.join(__dirname, file), "utf-8");
    for (const [, key] of script.matchAll(/"([a-z]+(?:\.[a-z0-9_]+)+)"/g)) {
      if (!/\.(js|json)$/.test(key)) keys.add(key);
    }
  }
  // A refusal of a saved file is said by its reason.
  for (const reason of Object.keys(MESSAGES)) keys.add(`refusal.${reason}`);
  return keys;
}

test("each language has every text the page uses, with the same values put in", () => {
  const used = keysUsed();
  for (const language of LANGUAGES) {
    const missing = [...used].filter((key) => !(key in CATALOGUES[language]));
    assert.deepEqual(missing, [], `missing from ${language}.json`);
  }
  const [first, ...others] = LANGUAGES;
  for (const other of others) {
    assert.deepEqual(Object.keys(CATALOGUES[other]).sort(), Object.keys(CATALOGUES[first]).sort());
    for (const [key, text] of Object.entries(CATALOGUES[first])) {
      assert.deepEqual(placeholders(CATALOGUES[other][key]), placeholders(text), key);
    }
  }
  const unused = Object.keys(CATALOGUES.en).filter((key) => !used.has(key));
  assert.deepEqual(unused, [], "texts no part of the page uses");
});

test("the German texts are translated: only names and formulas read the same", () => {
  const same =
      Object.keys(CATALOGUES.en).filter((key) => CATALOGUES.en[key] === CATALOGUES.de[key]);
  // "Experiment" and "Simulation" are German words too.
  assert.deepEqual(same.sort(), [
    "chart.circle", "class.line_pi", "class.shape", "path.experiment", "pi.exact",
    "points.simulation"
  ]);
});

test("a refusal's English is the reader's own message", () => {
  for (const [reason, text] of Object.entries(MESSAGES))
    assert.equal(CATALOGUES.en[`refusal.${reason}`], text, reason);
});

// The glossary's forms that no German text uses, each with the example it
// must catch, the one it must spare and the term that replaces it.
function forbiddenForms() {
  const glossary = fs.readFileSync(path.join(__dirname, "messages", "GLOSSARY.de.md"), "utf-8");
  return [
    ...glossary.matchAll(/^- `([^`]+)` catches `([^`]+)`(?:, spares `([^`]+)`)?; instead: (.+)$/gm)
  ].map(([, form, caught, spared, instead]) => ({form: new RegExp(form), caught, spared, instead}));
}

test("the German texts keep to the glossary: none uses a form it replaces", () => {
  const forms = forbiddenForms();
  assert.notDeepEqual(forms, [], "GLOSSARY.de.md lists no forms");
  for (const {form, caught, spared} of forms) {
    assert.match(caught, form);
    if (spared) assert.doesNotMatch(spared, form);
  }
  const found = [];
  for (const [key, text] of Object.entries(CATALOGUES.de)) {
    for (const {form, instead} of forms) {
      const match = text.match(form);
      if (match) found.push(`${key}: ${match[0]} (instead: ${instead})`);
    }
  }
  assert.deepEqual(found, []);
});
