// What gridmc-accuracy says of a setup: every printed figure's expected
// value and standard deviation, and the exact distribution of one
// experiment's frequency or one simulation's share at each checkpoint, and
// what a reader asks of them: where a value lies among them, and how many of
// n estimates a histogram's bins hold.
"use strict";

// The tool's output with --distributions: a table, an empty line, the
// distributions. Returns {expectations: {figure: {m: [expected, sd]}},
// distributions: {m: [{value, text, probability}]}}.
function readTheory(text) {
  const [table, distributions = ""] = text.split("\n\n");
  const expectations = {};
  for (const row of table.trim().split("\n").slice(1)) {
    const [, figure, m, expected, sd] = row.split("\t");
    (expectations[figure] = expectations[figure] || {})[m] = [Number(expected), Number(sd)];
  }
  const byCheckpoint = {};
  for (const row of distributions.trim().split("\n").slice(1)) {
    if (!row) continue;
    const [, , m, value, probability] = row.split("\t");
    (byCheckpoint[m] = byCheckpoint[m] || [])
        .push({value: Number(value), text: value, probability: Number(probability)});
  }
  return {expectations, distributions: byCheckpoint};
}

// The account the tool gives on standard error: for the chain, the chance
// of leaving each state ({leave0, leave1}) and the long-run share of state
// 0 (longRun); for the disc, how many of the grid's points are hits
// ({hits, points}). Exact fractions where the account gives them.
function readAccount(text) {
  const account = {};
  for (const line of text.split("\n")) {
    let match;
    if ((match = /switches from state ([01]) with probability (\d+)\/(\d+)/.exec(line))) {
      account[`leave${match[1]}`] = Number(match[2]) / Number(match[3]);
    } else if ((match = /long-run share of state 0 .* = ([0-9.]+)/.exec(line))) {
      account.longRun = Number(match[1]);
    } else if ((match = /(\d+) of the (\d+) grid points are hits/.exec(line))) {
      account.hits = Number(match[1]);
      account.points = Number(match[2]);
    }
  }
  return account;
}

// The expectations with a row for the mean of a run's `runs` estimates
// where the tool gives none (the disc programs print no mean): one
// estimate's expected value, its standard deviation over √runs.
function withMean(expectations, runs) {
  if (expectations.mean || !expectations.ratio) return expectations;
  const mean = {};
  for (const [m, [expected, sd]] of Object.entries(expectations.ratio))
    mean[m] = [expected, sd / Math.sqrt(runs)];
  return {...expectations, mean};
}

// Where `value` lies in a distribution, as a percentile: the chance of a
// smaller value and half that of the same, times 100.
function percentile(distribution, value) {
  let below = 0, same = 0;
  for (const point of distribution) {
    if (point.value < value) below += point.probability;
    if (point.value === value) same += point.probability;
  }
  return 100 * (below + same / 2);
}

// How many of n estimates the distribution expects in each bin of a
// histogram ({low, width, counts}), by the rule the histogram counts by.
function expectedCounts(distribution, bins, n, binOf) {
  const counts = new Array(bins.counts.length).fill(0);
  for (const point of distribution) {
    const bin = binOf(bins, point.value);
    if (bin >= 0 && bin < counts.length) counts[bin] += n * point.probability;
  }
  return counts;
}

module.exports = {
  readTheory,
  readAccount,
  withMean,
  percentile,
  expectedCounts
};
