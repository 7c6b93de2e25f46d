// The class's picture: a mark for each run over the exact distribution of
// one run's estimate (for the disc in units of π, 4 × the share), the
// expected value, and the class's pooled estimate with its exact spread.
// The page's saved runs, the teacher's board and a student's phone draw it.
"use strict";

const pictures = require("./pictures.js");
const {runEstimate, meanDistribution, percentileOf, pooled} = require("./class_stats.js");
const {$, draw} = require("./dom.js");

// A normal distribution's density at `points` + 1 points across 4.5
// standard deviations either side, for a mean whose exact distribution is
// not worked out.
function normalPoints(expected, sd, points) {
  const steps = Math.min(points, 400);
  return Array.from({length: steps + 1}, (_, i) => {
    const x = expected + (i / steps - 0.5) * 9 * sd;
    return {x, y: Math.exp(-0.5 * ((x - expected) / sd) ** 2)};
  });
}

// The theory a run is set against: the page's generator's, or the
// Windows C library's (its largest rand(), 32767) for a run saved there.
const WINDOWS_RAND_MAX = ["--rand-max", "32767"];
function theoryFor(workers, setup, windows) {
  return workers.theoryOf(windows ? {...setup, args: [...setup.args, ...WINDOWS_RAND_MAX]} : setup);
}

// The runs drawn together, all of `setup`'s experiment (the two disc
// programs are one) and last checkpoint: each with its estimate (from its
// output, or as given) and where it lies.
async function judge(workers, like, setup) {
  const markov = setup.program === "markov_exp";
  const figure = markov ? "frequency" : "ratio";
  const known = {
    page: await workers.theoryOf(setup),
    windows: like.some((run) => run.windows) ? await theoryFor(workers, setup, true) : null,
  };
  const distributions = new Map();
  const distributionOf = (theory, which, n, m) => {
    const key = `${which} ${n}`;
    if (!distributions.has(key))
      distributions.set(key, meanDistribution(theory.distributions[m], m, n));
    return distributions.get(key);
  };
  for (const run of like) {
    const which = run.windows ? "windows" : "page";
    const theory = known[which];
    if (run.output) run.estimate = runEstimate(run.output);
    const {n, m} = run.estimate;
    const [expected, sd] = theory.expectations[figure][m];
    run.percentile = percentileOf(run.estimate, distributionOf(theory, which, n, m), expected, sd);
  }
  return {setup, markov, figure, known, distributionOf};
}

// The picture: a mark a run over the exact distribution of one run's
// estimate, for the disc in units of π (4 × the share).
function pictureOf(ui, like, {setup, markov, figure, known, distributionOf}) {
  const {t} = ui;
  const scale = markov ? 1 : 4;
  const ours = like.filter((run) => !run.windows);
  const {m} = like[0].estimate;
  const [expected, sd] = known.page.expectations[figure][m];
  // The curve: the distribution of the estimate of a run of the most
  // common size among the class's.
  const sizes = ours.length ? ours : like;
  const n = sizes.map((run) => run.estimate.n)
                .sort(
                    (a, b) => sizes.filter((r) => r.estimate.n === b).length -
                        sizes.filter((r) => r.estimate.n === a).length)[0];
  const spread = sd / Math.sqrt(n);
  const values = like.map((run) => run.estimate.value);
  // The axis ends on a round tick.
  const tick = 10 ** Math.floor(Math.log10(scale * spread));
  const range = {
    min: tick *
        Math.floor(
            scale * Math.min(expected - 4.5 * spread, ...values.map((v) => v - spread / 2)) / tick),
    max: tick *
        Math.ceil(
            scale * Math.max(expected + 4.5 * spread, ...values.map((v) => v + spread / 2)) / tick),
  };
  const sums = distributionOf(known.page, "page", n, m);
  const curve = sums ?
      [...sums.chances].map((p, j) => ({x: scale * (sums.low + j) / (n * m), y: p})) :
      normalPoints(expected, spread, n * m).map(({x, y}) => ({x: scale * x, y}));
  const highest = Math.max(...curve.map((p) => p.y));
  const shown = curve.filter((p) => p.x >= range.min && p.x <= range.max)
                    .map((p) => ({x: p.x, y: p.y / highest}));
  const digits = scale * spread < 0.01 ? 4 : 3;
  const class_ = ours.length ? pooled(ours.map((run) => run.estimate), expected, sd) : null;
  const lines = [{
    value: scale * expected,
    label:
        t(markov ? "class.line_expected_markov" : "class.line_expected_disc",
          {value: ui.decimal(scale * expected, 4)}),
  }];
  const {longRun} = known.page.account;
  if (!markov) {
    lines.push({value: Math.PI, label: t("class.line_pi", {value: ui.decimal(Math.PI, 4)})});
  } else if (longRun !== null) {
    lines.push({value: longRun, label: t("chart.long_run", {value: ui.decimal(longRun, 4)})});
  }
  const pooledLabel =
      class_ && t(markov ? "class.pooled_label_markov" : "class.pooled_label_disc", {
        value: ui.decimal(scale * class_.value, 4),
        sd: ui.decimal(scale * class_.sd, 4),
      });
  const title = t("chart.class_title", {program: setup.program, n: like.length});
  const axis = t(markov ? "class.axis_markov" : "class.axis_disc", {m});
  const config = pictures.classPicture(
      {
        curve: shown,
        marks: like.map(
            (run) => ({value: scale * run.estimate.value, windows: run.windows, own: run.own})),
        pooled: class_ && {value: scale * class_.value, sd: scale * class_.sd, label: pooledLabel},
        lines,
        range,
        digits,
      },
      title, axis, ui);
  const description = t("class.describe_marks", {
    n: like.length,
    m,
    list: like.map((run) => `${run.label} ${ui.decimal(scale * run.estimate.value, 4)}`).join(", "),
  });
  const pooledSentence = class_ ? t(markov ? "class.pooled_markov" : "class.pooled_disc", {
    value: ui.decimal(scale * class_.value, 4),
    sd: ui.decimal(scale * class_.sd, 4),
    count: ui.count(class_.count),
    m,
    runs: ours.length,
    expected: ui.decimal(scale * expected, 4),
    pi: ui.decimal(Math.PI, 4),
  }) :
                                  "";
  return {config, description, pooled: pooledSentence};
}


// The class's picture of the runs `like` ({label, output or estimate,
// windows, own}) of the readSetup result `setup`, each given its estimate
// and percentile, with the theory `workers` give: {judged, config, the
// chart's configuration, description, what it says for those who do not
// see it, pooled, the sentence on the pooled estimate, "" without one}.
async function classPictureOf(ui, workers, like, setup) {
  const judged = await judge(workers, like, setup);
  return {judged, ...pictureOf(ui, like, judged)};
}

// `chart` is the canvas's id, `pooledText` the element that says the
// pooled estimate.
function createClassPicture(ui, workers, chart, pooledText) {
  return {
    // Draws the runs ({label, output or estimate, windows, own}) of the
    // readSetup result `setup`, each given its estimate and percentile.
    async show(like, setup) {
      const {judged, config, description, pooled} = await classPictureOf(ui, workers, like, setup);
      draw(chart, config, description);
      $(pooledText).textContent = pooled;
      return judged;
    },
  };
}

module.exports = {
  classPictureOf,
  createClassPicture
};
