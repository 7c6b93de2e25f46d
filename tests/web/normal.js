// The percentile of a value in a normal distribution, for the page's tests
// to set the class's percentiles against: Abramowitz and Stegun 7.1.26 for
// erf (within 1.5·10⁻⁷), written apart from the page's own code.
"use strict";

function normalPercentile(value, mean, sd) {
  const z = (value - mean) / sd / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * Math.abs(z));
  const erf = 1 -
      t *
          (0.254829592 +
           t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
          Math.exp(-z * z);
  return 50 * (1 + Math.sign(z) * erf);
}

module.exports = {normalPercentile};
