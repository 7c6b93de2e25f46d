// The runs a repetition's histogram marks: the run shown and the class's
// runs of the same setup, each at the value it gives for the figure and
// checkpoint the histogram shows, and where that value lies.
"use strict";

const {summary} = require("./statistics.js");

// The value a run gives for a figure at checkpoint index c: markov_exp's
// mean or deviation, the mean of the disc's simulations, or the estimate of
// experiment or simulation `chosen` (the last, where the run has fewer).
function valueOf(output, figure, c, chosen = 0) {
  if (figure === "mean") {
    return output.mean ? output.mean[c] : summary(output.estimates.map((row) => row[c])).mean;
  }
  if (figure === "deviation") return output.deviation[c];
  return output.estimates[Math.min(chosen, output.estimates.length - 1)][c];
}

// Whether a run is one of a setup's shape ({runs, checkpoints}): the same
// experiment (disc_report and disc_table are one), as many experiments or
// simulations, the same checkpoints.
function ofShape(output, program, {runs, checkpoints}) {
  const family = (name) => name === "markov_exp" ? "markov" : "disc";
  return family(output.program) === family(program) && output.estimates.length === runs &&
      output.checkpoints.join() === checkpoints.join();
}

// The marks of the first `most` candidates ([{who, output, chosen}]) on
// the histogram of `figure` at checkpoint m: [{who, value, percentile}],
// the percentile, where(value), a whole number.
function marksFor(candidates, figure, m, where, most = 10) {
  return candidates.slice(0, most).map(({who, output, chosen}) => {
    const value = valueOf(output, figure, output.checkpoints.indexOf(m), chosen);
    return {who, value, percentile: Math.round(where(value))};
  });
}

module.exports = {
  valueOf,
  ofShape,
  marksFor
};
