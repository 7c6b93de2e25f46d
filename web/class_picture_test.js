"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {createUi} = require("./ui.js");
const {readTheory} = require("./theory.js");
const {readSetup} = require("./setup.js");
const {createBoardState} = require("./board_state.js");
const {classPictureOf} = require("./class_picture.js");

const ui = createUi({en: require("./messages/en.json"), de: require("./messages/de.json")}, null);

// gridmc-accuracy's answer for disc_table at 100 points, cut to that
// checkpoint: one simulation's share is 0.75 or 0.83, even odds, so 0.79
// with a standard deviation of 0.04.
const THEORY = "program\tfigure\tcheckpoint\texpected\tsd\n" +
    "disc_table\tratio\t100\t0.79\t0.04\n\n" +
    "program\tfigure\tcheckpoint\tvalue\tprobability\n" +
    "disc_table\tratio\t100\t0.75\t0.5\n" +
    "disc_table\tratio\t100\t0.83\t0.5\n\n" +
    "program\tquantity\tvalue\n" +
    "disc_table\trand_values\t2147483648\n" +
    "disc_table\tgrid_points\t1000000\n" +
    "disc_table\thit_points\t790000\n" +
    "disc_table\thit_probability\t0.79\n";
const SETUP = readSetup("disc_table", {points: "100", simulations: "2"});
// The workers, which know the theory of this setup alone, as a worker
// fails for any other.
const workers = {
  theoryOf: async (setup) => {
    if (setup.args.join(" ") !== SETUP.args.join(" ")) throw new Error(setup.args.join(" "));
    return readTheory(THEORY);
  },
};

// A board where Anna and Ben sent a run of two simulations each, found
// genuine, and Cem one found forged: Anna's shares 0.75 and 0.79, Ben's
// 0.83 twice.
function board() {
  const state = createBoardState();
  const student = (id, nickname) => ({id, nickname, joined: 1765000000 + id});
  const run = (id, who) => ({id, student: who, state: "current", second: 1765000000 + id});
  state.apply({
    class: {code: "ABC234", version: 1},
    students: [student(1, "Anna"), student(2, "Ben"), student(3, "Cem")],
    runs: [run(10, 1), run(11, 2), run(12, 3)],
  });
  const output = (shares) => ({checkpoints: [100], estimates: shares.map((s) => [s]), mean: null});
  const [anna, ben, cem] = state.runs();
  Object.assign(anna, {check: "genuine", output: output([0.75, 0.79])});
  Object.assign(ben, {check: "genuine", output: output([0.83, 0.83])});
  Object.assign(cem, {check: "forged"});
  return state;
}

// Every text the picture shows or says: its datasets' names, its title and
// axis, what it says for those who do not see it, and the pooled estimate.
const textsOf = ({config, description, pooled}) =>
    [...config.data.datasets.map((d) => d.label), config.options.plugins.title.text,
     config.options.scales.x.title.text, description, pooled];

test("the board's picture while names are hidden: numbers, no nickname in any text", async () => {
  // Each genuine run by its student, at 4 × its mean share: 3.08 and 3.32.
  const cases = [
    ["en", "No. 1 3.0800, No. 2 3.3200", "Anna 3.0800, Ben 3.3200"],
    ["de", "Nr. 1 3,0800, Nr. 2 3,3200", "Anna 3,0800, Ben 3,3200"],
  ];
  for (const [language, hiddenList, shownList] of cases) {
    ui.setLanguage(language);
    const numbered = (n) => ui.t("board.numbered", {n});
    const hidden = await classPictureOf(ui, workers, board().marks(false, numbered), SETUP);
    const texts = textsOf(hidden).join(" | ");
    assert.ok(!/Anna|Ben|Cem/.test(texts), texts);
    assert.ok(hidden.description.includes(hiddenList), hidden.description);
    const shown = await classPictureOf(ui, workers, board().marks(true, numbered), SETUP);
    assert.ok(shown.description.includes(shownList), shown.description);
  }
});

test("the class's π: 4 × the pooled share, ± 4 × its standard deviation", async () => {
  // The four shares pool to 3.2 / 4 = 0.8, with a standard deviation of
  // 0.04 / √4 = 0.02: π of the class 3.2 ± 0.08, its band 3.12 to 3.28.
  ui.setLanguage("en");
  const {config, pooled} =
      await classPictureOf(ui, workers, board().marks(false, (n) => `No. ${n}`), SETUP);
  const byLabel = Object.fromEntries(config.data.datasets.map((d) => [d.label, d.data]));
  assert.deepEqual(byLabel["π of the class: 3.2000 ± 0.0800"].map((p) => p.x), [3.2, 3.2]);
  assert.deepEqual(byLabel["-"].map((p) => Number(p.x.toFixed(12))), [3.12, 3.28]);
  assert.equal(
      pooled,
      "π of the class, 4 × the share of hits of all 4 simulations of 2 runs after 100 points: " +
          "3.2000 ± 0.0800 (one standard deviation, exact). The grid's value, which it " +
          "estimates: 3.1600; π ≈ 3.1416.");
});
