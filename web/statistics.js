// The statistics of a repetition: the mean and spread of what the runs
// printed, a histogram, and the curve of the distribution it is expected
// to follow where no exact one is known.
"use strict";

// The number of values, their mean and their sample standard deviation
// (divisor n - 1; NaN for fewer than two values).
function summary(values) {
  const n = values.length;
  let sum = 0;
  for (const value of values) sum += value;
  const mean = sum / n;
  let squares = 0;
  for (const value of values) squares += (value - mean) ** 2;
  return {n, mean, sd: n > 1 ? Math.sqrt(squares / (n - 1)) : NaN};
}

// The bins of a histogram of values expected around `expected` with
// standard deviation `sd`, from 4.5 standard deviations below to as far
// above. On a lattice of spacing `lattice` (the shares k/m: 1/m), each bin
// holds a whole number of its points, a point in the middle of a bin;
// otherwise bins are half a standard deviation wide, to 0.001, at least
// 0.001.
function binsFor(expected, sd, lattice = 0) {
  if (lattice > 0) {
    const points = Math.max(1, Math.round(sd / 2 / lattice));
    const width = points * lattice;
    const first = Math.floor((expected - 4.5 * sd) / lattice) - 0.5;
    const low = first * lattice;
    return {low, width, count: Math.ceil((9 * sd + lattice) / width) + 1};
  }
  const width = Math.max(0.001, Math.round(sd / 2 * 1000) / 1000);
  const low = Math.floor((expected - 4.5 * sd) / width) * width;
  return {low, width, count: Math.ceil(9 * sd / width) + 1};
}

// The bin of a value: bin b holds low + b width <= v < low + (b + 1)
// width, a value within 10^-9 of an edge counting as on it, since the
// printed values are decimals and the edges binary sums.
function binOf(bins, value) {
  return Math.floor((value - bins.low) / bins.width + 1e-9);
}

// The histogram of values in the bins for (expected, sd, lattice): the
// bins, the count in each, and how many fell outside.
function histogram(values, expected, sd, lattice = 0) {
  const bins = binsFor(expected, sd, lattice);
  const counts = new Array(bins.count).fill(0);
  let outside = 0;
  for (const value of values) {
    const bin = binOf(bins, value);
    if (bin >= 0 && bin < counts.length) {
      counts[bin]++;
    } else {
      outside++;
    }
  }
  return {low: bins.low, width: bins.width, counts, outside};
}

// How many of n values a normal distribution with this mean and standard
// deviation puts into a bin of the histogram around x, at `steps` + 1
// points across it: n times the bin's width times the density.
function normalCurve(bins, n, expected, sd, steps = 200) {
  const span = bins.counts.length * bins.width;
  const curve = [];
  for (let i = 0; i <= steps; i++) {
    const x = bins.low + (i / steps) * span;
    const density = Math.exp(-0.5 * ((x - expected) / sd) ** 2) / (sd * Math.sqrt(2 * Math.PI));
    curve.push({x, y: n * bins.width * density});
  }
  return curve;
}

// Where a value lies among values, as a percentile: the share below it
// and half the share equal to it, times 100.
function rank(values, value) {
  let below = 0, same = 0;
  for (const v of values) {
    if (v < value) below++;
    if (v === value) same++;
  }
  return 100 * (below + same / 2) / values.length;
}

module.exports = {
  summary,
  binsFor,
  binOf,
  histogram,
  normalCurve,
  rank
};
