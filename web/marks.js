// The runs a repetition's histogram marks: the run shown and the class's
// runs of the same setup, each at the value it printed for the figure and
// checkpoint the histogram shows, and where that value lies: its
// percentile in the exact distribution where there is one, else among the
// repetition's values.
"use strict";

const theory = require("./theory.js");
const statistics = require("./statistics.js");

// The value a run printed for a figure at checkpoint index c: markov_exp's
// mean or deviation, or the estimate of experiment or simulation `chosen`
// (the last, where the run has fewer).
function valueOf(output, figure, c, chosen = 0) {
  if (figure === "mean") return output.mean[c];
  if (figure === "deviation") return output.deviation[c];
  return output.estimates[Math.min(chosen, output.estimates.length - 1)][c];
}

// Whether a run is one of a setup's shape ({runs, checkpoints}): the same
// program, as many experiments or simulations, the same checkpoints.
function ofShape(output, program, {runs, checkpoints}) {
  return output.program === program && output.estimates.length === runs &&
      output.checkpoints.join() === checkpoints.join();
}

// The marks of the first `most` candidates ([{who, output, chosen}]) on
// the histogram of `figure` at checkpoint m, whose values are `values` and
// whose exact distribution, where known, `exact`: [{who, value,
// percentile}], the percentile a whole number.
function marksFor(candidates, figure, m, {exact, values}, most = 10) {
  return candidates.slice(0, most).map(({who, output, chosen}) => {
    const value = valueOf(output, figure, output.checkpoints.indexOf(m), chosen);
    const where = exact ? theory.percentile(exact, value) : statistics.rank(values, value);
    return {who, value, percentile: Math.round(where)};
  });
}

module.exports = {
  valueOf,
  ofShape,
  marksFor
};
