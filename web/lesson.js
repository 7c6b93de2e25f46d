// The arithmetic behind the page's theory section, which derives what the
// programs print for a student: the two-state chain's stationary share and
// the expected frequency of state 0 in closed form, and the grid points
// that the programs' floats count otherwise than whole numbers do.
"use strict";

// The chain that leaves state 0 with probability a and state 1 with b,
// started in `start` (0 or 1): x0, the chance of state 0 at the start;
// lambda = 1 - a - b, by which the distance from the stationary share
// shrinks each step; stationary, the share pi0 = b / (a + b), or null
// where a = b = 0 and the chain never moves.
function chainOf(a, b, start) {
  const x0 = start === 0 ? 1 : 0;
  return {a, b, x0, lambda: 1 - a - b, stationary: a + b > 0 ? b / (a + b) : null};
}

// The probability of state 0 after t steps: pi0 + (x0 - pi0) lambda^t.
function stateProbability(chain, t) {
  const {x0, lambda, stationary} = chain;
  return stationary === null ? x0 : stationary + (x0 - stationary) * lambda ** t;
}

// What the start adds to the expected frequency of state 0 in the first n
// steps beyond pi0: the mean over t = 1 .. n of (x0 - pi0) lambda^t, a
// geometric sum, (x0 - pi0) lambda (1 - lambda^n) / (n (1 - lambda)).
function startPart(chain, n) {
  const {a, b, x0, lambda, stationary} = chain;
  if (stationary === null) return 0;
  return (x0 - stationary) * lambda * (1 - lambda ** n) / (n * (a + b));
}

// The expected frequency of state 0 in the first n steps; x0 where the
// chain never moves.
function expectedFrequency(chain, n) {
  return chain.stationary === null ? chain.x0 : chain.stationary + startPart(chain, n);
}

// The greatest common divisor of two whole numbers.
const gcd = (x, y) => (y === 0 ? x : gcd(y, x % y));

// The stationary share as a fraction of grid counts: a chain that switches
// on k0 and k1 of the 100 grid values stays in state 0 for a share
// k1 / (k0 + k1), in lowest terms [numerator, denominator]; null for none.
function stationaryFraction(k0, k1) {
  if (k0 + k1 === 0) return null;
  const common = gcd(k1, k0 + k1);
  return [k1 / common, (k0 + k1) / common];
}

const bitLength = (n) => n.toString(2).length;

// The float nearest num / den (positive BigInts, a quotient below 2^100),
// ties to even, as [significand, shift]: the float is significand / 2^shift.
function floatParts(num, den) {
  let shift = 23 - (bitLength(num) - bitLength(den));
  const scaled = (s) => (s >= 0 ? [num << BigInt(s), den] : [num, den << BigInt(-s)]);
  let [n, d] = scaled(shift);
  if (n < d << 23n) [n, d] = scaled(++shift);  // now 2^23 <= n / d < 2^24
  let q = n / d;
  const twice = 2n * (n % d);
  if (twice > d || (twice === d && q % 2n === 1n)) q += 1n;
  return [q, shift];
}

const valueOf = ([q, shift]) => Number(q) * 2 ** -shift;

// The grid of resolution R as the programs compute on it: each coordinate
// k/R rounded to a float, and x^2 + y^2, exact for two floats, stored as a
// float; a point is a hit when that float is below 1.
function floatGrid(resolution) {
  const coordinates = new Map();
  const coordinate = (k) => {
    if (!coordinates.has(k)) coordinates.set(k, floatParts(BigInt(k), BigInt(resolution)));
    return coordinates.get(k);
  };
  // The float x^2 + y^2 of the point (i/R, j/R) is stored as.
  function stored(i, j) {
    const [qx, sx] = coordinate(i), [qy, sy] = coordinate(j);
    const shift = Math.max(sx, sy);
    const num = (qx * qx << BigInt(2 * (shift - sx))) + (qy * qy << BigInt(2 * (shift - sy)));
    return valueOf(floatParts(num, 1n << BigInt(2 * shift)));
  }
  return {stored, hit: (i, j) => stored(i, j) < 1, coordinate: (k) => valueOf(coordinate(k))};
}

// The largest whole number whose square is at most n >= 0.
function isqrt(n) {
  let root = Math.floor(Math.sqrt(n));
  while (root * root > n) root--;
  while ((root + 1) * (root + 1) <= n) root++;
  return root;
}

// The grid points (i/R, j/R), i, j = 1 .. R, inside the quarter circle:
// {whole, hits, onCircle, across}. whole counts those with i^2 + j^2 < R^2,
// hits those the programs count; onCircle lists the points with
// i^2 + j^2 = R^2, across the others the programs count otherwise than
// whole numbers do, each {i, j, away: i^2 + j^2 - R^2, x, y: the floats
// i/R and j/R are rounded to, stored, hit}.
function quarterCircle(resolution) {
  const grid = floatGrid(resolution);
  const square = resolution * resolution;
  let whole = 0, hits = 0;
  const onCircle = [], across = [];
  const point = (i, j, hit) => ({
    i,
    j,
    away: i * i + j * j - square,
    x: grid.coordinate(i),
    y: grid.coordinate(j),
    stored: grid.stored(i, j),
    hit,
  });
  for (let i = 1; i <= resolution; i++) {
    const room = square - i * i;  // i^2 + j^2 < R^2 while j^2 < room
    const inside = room > 0 ? Math.min(resolution, isqrt(room - 1)) : 0;
    // A stored square grows with j: the hits are j = 1 .. counted.
    let counted = inside;
    while (counted < resolution && grid.hit(i, counted + 1)) counted++;
    while (counted > 0 && !grid.hit(i, counted)) counted--;
    whole += inside;
    hits += counted;
    for (let j = Math.min(inside, counted) + 1; j <= Math.max(inside, counted); j++) {
      if (j * j !== room) across.push(point(i, j, j <= counted));
    }
    const edge = isqrt(room);
    if (room > 0 && edge * edge === room) onCircle.push(point(i, edge, edge <= counted));
  }
  return {whole, hits, onCircle, across};
}

// The Windows C library's rand(): values 0 .. 32767.
const WINDOWS_RAND_MAX = 32767;

// A setup's theory as the Windows C library's rand() makes it: the same
// setup with gridmc-accuracy's --rand-max.
const onWindows = (setup) =>
    ({...setup, args: [...setup.args, "--rand-max", String(WINDOWS_RAND_MAX)]});

// How the `values` values of rand() fall on `span` grid values by its
// modulo: each takes `each` of them, and the `heavier` smallest one more.
const spreadOf = (values, span) => ({each: Math.floor(values / span), heavier: values % span});

module.exports = {
  chainOf,
  stateProbability,
  startPart,
  expectedFrequency,
  stationaryFraction,
  floatParts,
  quarterCircle,
  WINDOWS_RAND_MAX,
  onWindows,
  spreadOf
};
