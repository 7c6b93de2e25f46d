// The statistics of a repetition: the mean and spread of what the runs
// printed, a histogram, and the curve of the distribution it is expected
// to follow.
"use strict";

// The number of values, their mean and their sample standard deviation
// (divisor n - 1; NaN for fewer than two values).
function summary(values) {
  const n = values.length;
  const mean = values.reduce((a, b) => a + b, 0) / n;
  const sd = n > 1 ? Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / (n - 1)) : NaN;
  return {n, mean, sd};
}

// A histogram of values expected around `expected` with standard deviation
// `sd`: bins half a standard deviation wide (to 0.001, at least 0.001) from
// 4.5 standard deviations below to as far above. Bin b holds the values v
// with low + b * width <= v < low + (b + 1) * width; a value within 10^-9
// of an edge counts as on it, since the printed shares are decimals and the
// edges binary sums. What falls beyond the bins is counted as outside.
function histogram(values, expected, sd) {
  const width = Math.max(0.001, Math.round(sd / 2 * 1000) / 1000);
  const low = Math.floor((expected - 4.5 * sd) / width) * width;
  const counts = new Array(Math.ceil(9 * sd / width) + 1).fill(0);
  let outside = 0;
  for (const value of values) {
    const bin = Math.floor((value - low) / width + 1e-9);
    if (bin >= 0 && bin < counts.length) {
      counts[bin]++;
    } else {
      outside++;
    }
  }
  return {low, width, counts, outside};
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

module.exports = {
  summary,
  histogram,
  normalCurve
};
