// What gridmc-accuracy says of a setup: every printed figure's expected
// value and standard deviation, and the exact distribution of one
// experiment's frequency or one simulation's share at each checkpoint, and
// what a reader asks of them: where a value lies among them, and how many of
// n estimates a histogram's bins hold.
"use strict";

// The tool's output with --distributions and --account: a table, and after
// an empty line each, the distributions and the account, each known by its
// header. Returns {expectations: {figure: {m: [expected, sd]}},
// distributions: {m: [{value, text, probability}]}, account} (account as
// readAccount gives it, null without one).
function readTheory(text) {
  const expectations = {};
  const byCheckpoint = {};
  let account = null;
  for (const section of text.split("\n\n")) {
    const [header, ...rows] = section.trim().split("\n");
    if (header === "program\tquantity\tvalue") {
      account = readAccount(rows);
    } else if (header === "program\tfigure\tcheckpoint\tvalue\tprobability") {
      for (const row of rows) {
        const [, , m, value, probability] = row.split("\t");
        (byCheckpoint[m] = byCheckpoint[m] || [])
            .push({value: Number(value), text: value, probability: Number(probability)});
      }
    } else {
      for (const row of rows) {
        const [, figure, m, expected, sd] = row.split("\t");
        (expectations[figure] = expectations[figure] || {})[m] = [Number(expected), Number(sd)];
      }
    }
  }
  return {expectations, distributions: byCheckpoint, account};
}

// The account's rows, program, quantity, value: for the chain, the chance
// of leaving each state ({leave0, leave1}) and the long-run share of state
// 0 (longRun, null where the chain never leaves its start state); for the
// disc, how many of the grid's points are hits ({hits, points}) and the
// chance of a hit (hitProbability).
function readAccount(rows) {
  const said = {};
  for (const row of rows) {
    const [, quantity, value] = row.split("\t");
    const fraction = /^(\d+)\/(\d+)$/.exec(value);
    said[quantity] = value === "none" ? null :
        fraction                      ? Number(fraction[1]) / Number(fraction[2]) :
                                        Number(value);
  }
  if ("leave_0" in said) {
    return {
      leave0: said.leave_0 / said.rand_values,
      leave1: said.leave_1 / said.rand_values,
      longRun: said.long_run,
    };
  }
  return {hits: said.hit_points, points: said.grid_points, hitProbability: said.hit_probability};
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
  withMean,
  percentile,
  expectedCounts
};
