// Small outputs of the three programs, written out by hand: the page's
// logic tests read them. The markov_exp means and standard deviations are
// Python's statistics.fmean and stdev of the rows, printed with %.6g.
"use strict";

const BANNER = "Tobias W\xF6hrle\t\t0245817\nTheresa P\xF6llauer\t0246952\n";
const MARKOV = BANNER + "\n\nExperiment: \tn100:\tn200:\t\n\n\t1\t0.4\t0.395\t\n\t2\t0.37\t0.42\t" +
    "\n\t3\t0.41\t0.4\t\n\nMittelwert: \t0.393333\t0.405\t\n\nStandartabweichung: \t" +
    "0.0208167\t0.0132288\t";
const TABLE = "1\t100\t0.79\n1\t200\t0.775\n2\t100\t0.81\n2\t200\t0.8\n";
const REPORT = BANNER + "\n\nSimulation: 1\nm = 100  Sm = 0.79\nm = 200  Sm = 0.775\n\n" +
    "Simulation: 2\nm = 100  Sm = 0.81\nm = 200  Sm = 0.8\n";

module.exports = {
  MARKOV,
  TABLE,
  REPORT
};
