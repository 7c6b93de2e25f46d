// A run's worksheet and its answer key: the questions on what the run
// printed, with the figures each needs beside the output, and each answer
// worked out from the run's own numbers and the exact theory. Texts in the
// reader's language (`ui`: t, decimal, count, written).
"use strict";

const {printed} = require("./output.js");
const statistics = require("./statistics.js");

// The number of digits after the point that shows `value` with `figures`
// significant figures.
function digitsFor(value, figures) {
  const magnitude =
      value === 0 || !Number.isFinite(value) ? 0 : Math.floor(Math.log10(Math.abs(value)));
  return Math.max(0, figures - 1 - magnitude);
}

// Two standard deviations: beyond them a normal estimate lies by chance in
// fewer than one run in twenty.
const FAR = 2;

function numbers(ui) {
  return {
    // A value of the output, as the program printed it.
    shown: (value) => ui.written(printed(value)),
    significant: (value, figures) => ui.decimal(value, digitsFor(value, figures)),
    fixed: (value, digits) => ui.decimal(value, digits),
    list: (items) =>
        new Intl.ListFormat(ui.language, {type: "conjunction"}).format(items.map(String)),
  };
}

// One question: its text, the figures given with it, and its answer.
const question = (text, given, answer) => ({question: text, given, answer});

function markovSheet({output, theory}, ui) {
  const {t} = ui;
  const {shown, significant, fixed, list} = numbers(ui);
  const {checkpoints, estimates} = output;
  const c = checkpoints.length - 1, m = checkpoints[c], count = estimates.length;
  const column = estimates.map((row) => row[c]);
  const low = Math.min(...column), high = Math.max(...column);
  const which = (value) => list(column.flatMap((v, e) => (v === value ? [e + 1] : [])));
  const sheet = [question(t("worksheet.markov1", {m}), [], [
    t("key.markov1", {low: shown(low), lowAt: which(low), high: shown(high), highAt: which(high)})
  ])];

  const [expected, sd] = [theory.expectations.frequency[m][0], theory.expectations.mean[m][1]];
  const gap = Math.abs(output.mean[c] - expected);
  sheet.push(question(
      t("worksheet.markov2", {m, count}),
      [
        t("given.expected_frequency", {m, value: significant(expected, 4)}),
        t("given.sd_mean", {count, value: significant(sd, 4)}),
      ],
      [
        t("key.markov2", {
          m,
          mean: shown(output.mean[c]),
          expected: significant(expected, 4),
          gap: significant(gap, 2),
          sd: significant(sd, 4),
          z: fixed(gap / sd, 2),
        }),
        t(gap / sd > FAR ? "key.far" : "key.near"),
      ]));

  if (c > 0) {
    const sdAt = (m) => theory.expectations.frequency[m][1];
    sheet.push(question(t("worksheet.markov3", {m}), [], [t("key.markov3", {
                          m,
                          factor: fixed(Math.sqrt(m / 100), 2),
                          first: shown(output.deviation[0]),
                          last: shown(output.deviation[c]),
                          ratio: fixed(output.deviation[0] / output.deviation[c], 2),
                          exact: fixed(sdAt(100) / sdAt(m), 2),
                        })]));
  }

  const {leave0: a, leave1: b} = theory.account;
  const answer = [];
  if (a + b === 0) {
    answer.push(t("key.markov4_stuck"));
  } else {
    answer.push(
        t("key.markov4", {a: fixed(a, 4), b: fixed(b, 4), share: fixed(b / (a + b), 4)}),
        t(a > b     ? "key.markov4_less" :
              a < b ? "key.markov4_more" :
                      "key.markov4_equal"));
  }
  sheet.push(question(
      t("worksheet.markov4"), [t("given.leave", {a: fixed(a, 4), b: fixed(b, 4)})], answer));
  return sheet;
}

function discSheet({output, theory}, ui) {
  const {t} = ui;
  const {shown, significant, fixed} = numbers(ui);
  const {checkpoints, estimates} = output;
  const c = checkpoints.length - 1, m = checkpoints[c], count = estimates.length;
  const exactSd = (m) => theory.expectations.ratio[m][1];
  const spread = (c) => statistics.summary(estimates.map((row) => row[c]));

  const first = estimates[0][c];
  const sheet = [question(
      t("worksheet.disc1", {m}), [t("given.pi", {value: fixed(Math.PI, 6)})], [t("key.disc1", {
        m,
        share: shown(first),
        four: fixed(4 * first, 4),
        gap: fixed(Math.abs(4 * first - Math.PI), 4),
      })])];

  if (count > 1) {
    const last = spread(c);
    sheet.push(question(t("worksheet.disc2", {m, count}), [], [t("key.disc2", {
                          mean: significant(last.mean, 4),
                          sd: significant(last.sd, 3),
                          less: count - 1,
                          exact: significant(exactSd(m), 3),
                        })]));
    if (c > 0) {
      const start = spread(0);
      sheet.push(question(t("worksheet.disc3", {m}), [], [t("key.disc3", {
                            m,
                            factor: fixed(Math.sqrt(m / 100), 2),
                            first: significant(start.sd, 3),
                            last: significant(last.sd, 3),
                            ratio: fixed(start.sd / last.sd, 2),
                            exact: fixed(exactSd(100) / exactSd(m), 2),
                          })]));
    }
  }

  const {hits, points} = theory.account;
  const share = hits / points, quarter = Math.PI / 4;
  const sd = exactSd(m) / Math.sqrt(count);
  const diff = Math.abs(share - quarter);
  sheet.push(question(
      t("worksheet.disc4"),
      [
        t("given.grid", {hits: ui.count(hits), points: ui.count(points)}),
        t("given.quarter", {value: fixed(quarter, 6)}),
        t("given.sd_mean_share", {count, m, value: significant(sd, 3)}),
      ],
      [
        t("key.disc4", {
          hits: ui.count(hits),
          points: ui.count(points),
          share: fixed(share, 6),
          diff: significant(diff, 2),
          sd: significant(sd, 3),
          z: fixed(diff / sd, 2),
        }),
        t(diff / sd > FAR ? "key.grid_shows" : "key.grid_hidden"),
      ]));
  return sheet;
}

// The questions on a run ({output, theory: {expectations, account}}):
// [{question, given: [text], answer: [text]}]. A question on the spread
// needs two estimates, one on its shrinking a second checkpoint; the sheet
// leaves out those the run cannot answer.
function sheet(run, ui) {
  return run.output.program === "markov_exp" ? markovSheet(run, ui) : discSheet(run, ui);
}

module.exports = {
  digitsFor,
  sheet
};
