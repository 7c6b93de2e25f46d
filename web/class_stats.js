// A class's runs of one experiment taken together: each run's estimate at
// its last checkpoint (the mean of its experiments' or simulations'
// estimates there), where it lies in the exact distribution of such a
// mean, and the class's pooled estimate with its exact standard deviation.
"use strict";

const {summary} = require("./statistics.js");

// The largest count n·m of the lattice k/(n·m) on which the mean's exact
// distribution is worked out; beyond it the normal one stands in.
const MOST_POINTS = 1e6;
// Chances below this are left out: they change no percentile shown.
const NEGLIGIBLE = 1e-18;

// A run's estimate at its last checkpoint: markov_exp's printed mean, the
// disc programs' mean share; and how many estimates it is the mean of.
function runEstimate(output) {
  const c = output.checkpoints.length - 1;
  const value = output.mean ? output.mean[c] : summary(output.estimates.map((row) => row[c])).mean;
  return {value, n: output.estimates.length, m: output.checkpoints[c]};
}

// A distribution of counts: the chance of each count from `low` on.
const counts = (low, chances) => ({low, chances});

// The sum of two independent counts, its chances below NEGLIGIBLE left out
// at either end, so that the work grows with the spread, not the range.
function convolve(a, b) {
  const sum = new Float64Array(a.chances.length + b.chances.length - 1);
  a.chances.forEach((x, i) => {
    for (let j = 0; j < b.chances.length; j++) sum[i + j] += x * b.chances[j];
  });
  let first = 0, last = sum.length - 1;
  while (first < last && sum[first] < NEGLIGIBLE) first++;
  while (last > first && sum[last] < NEGLIGIBLE) last--;
  return counts(a.low + b.low + first, sum.slice(first, last + 1));
}

// The exact distribution of the mean of n independent estimates, each
// distributed as `one` ([{value, probability}], the shares k/m of
// gridmc-accuracy's distribution at checkpoint m): the chance of each sum
// of their counts, {low, chances}, by convolution (n-fold, by squaring);
// null where n·m is beyond MOST_POINTS.
function meanDistribution(one, m, n) {
  if (n * m > MOST_POINTS) return null;
  const ks = one.map(({value}) => Math.round(value * m));
  const low = Math.min(...ks);
  const chances = new Float64Array(Math.max(...ks) - low + 1);
  one.forEach(({probability}, i) => (chances[ks[i] - low] += probability));
  let power = counts(low, chances), sum = null;
  for (let left = n; left > 0; left >>= 1) {
    if (left & 1) sum = sum ? convolve(sum, power) : power;
    if (left > 1) power = convolve(power, power);
  }
  return sum;
}

// The same distribution as values and their chances: [{value,
// probability}], the mean (low + j) / (n·m) for each sum of counts.
function meanPoints(sums, m, n) {
  return [...sums.chances].map(
      (probability, j) => ({value: (sums.low + j) / (n * m), probability}));
}

// Where a run's estimate lies: its percentile in the mean's exact
// distribution (`sums`, as meanDistribution gives it), the chance of a
// smaller mean and half that of the same, times 100; else, where there is
// none, in the normal distribution of the mean, from one estimate's
// expected value and standard deviation.
function percentileOf(estimate, sums, expected, sd) {
  const {value, n, m} = estimate;
  if (sums) {
    const k = Math.round(value * n * m) - sums.low;
    let below = 0;
    for (let j = 0; j < k && j < sums.chances.length; j++) below += sums.chances[j];
    return 100 * (below + (sums.chances[k] || 0) / 2);
  }
  const z = (value - expected) / (sd / Math.sqrt(n));
  return 100 * normalBelow(z);
}

// The standard normal distribution function (Abramowitz and Stegun
// 26.2.17: within 7.5·10⁻⁸).
function normalBelow(z) {
  const t = 1 / (1 + 0.2316419 * Math.abs(z));
  const poly = t *
      (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  const upper = Math.exp(-z * z / 2) / Math.sqrt(2 * Math.PI) * poly;
  return z >= 0 ? 1 - upper : upper;
}

// The class's pooled estimate: the mean of every experiment's or
// simulation's estimate of every run (each run's estimate weighted by its
// count), and its exact standard deviation, that of one estimate (`sd`)
// over the square root of their number; `expected` is one estimate's
// expected value, which the pooled one shares.
function pooled(estimates, expected, sd) {
  let count = 0, sum = 0;
  for (const {value, n} of estimates) {
    count += n;
    sum += value * n;
  }
  return {value: sum / count, count, expected, sd: sd / Math.sqrt(count)};
}

module.exports = {
  MOST_POINTS,
  runEstimate,
  meanDistribution,
  meanPoints,
  percentileOf,
  normalBelow,
  pooled
};
