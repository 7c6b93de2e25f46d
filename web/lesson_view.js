// The theory section: for the parameters in the form, as they are typed,
// the chain's transition matrix, its stationary distribution, the expected
// frequency of state 0 in closed form beside gridmc-accuracy's, and why the
// printed standard deviation runs small; or the quarter circle, the grid
// points on it and what the programs' floats make of them; and what a run
// on Windows expects. Texts write a subscript as _[...] and a superscript
// as ^[...].
"use strict";

const lesson = require("./lesson.js");
const setups = require("./setup.js");
const {$, mark} = require("./dom.js");

// The points listed at most, on or across the circle.
const LISTED = 12;
const WINDOWS_VALUES = lesson.WINDOWS_RAND_MAX + 1;

// An element with attributes and children (nodes or texts).
function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

// A text's nodes, its _[...] and ^[...] as subscripts and superscripts.
function formatted(text) {
  const parts = text.split(/([_^])\[([^\]]*)\]/);
  const nodes = [];
  for (let k = 0; k < parts.length; k += 3) {
    if (parts[k]) nodes.push(parts[k]);
    if (k + 1 < parts.length)
      nodes.push(element(parts[k + 1] === "_" ? "sub" : "sup", {}, parts[k + 2]));
  }
  return nodes;
}

function createLessonView(ui, workers, form) {
  const {t} = ui;
  let asked = null;   // the arguments of the setup last asked for
  let shown = null;   // {setup, known, windows}, "refused" for a form refused, or null
  let circle = null;  // the last grid looked at: {resolution, found}

  // A number with `digits` decimals, a minus sign for a negative one and
  // none for one that rounds to 0.
  function number(value, digits) {
    const rounded = Math.abs(value) < 0.5 * 10 ** -digits ? 0 : value;
    return ui.decimal(rounded, digits).replace("-", "−");
  }
  // A negative number in parentheses, as a factor or a power's base.
  const factor = (value, digits) =>
      (value < 0 ? `(${number(value, digits)})` : number(value, digits));
  const signed = (value, digits) => (value > 0 ? "+" : "") + number(value, digits);
  const pair = (x, y) => t("lesson.pair", {x, y});
  // A grid coordinate k/R in at most six decimals, marked where rounded.
  function coordinate(k, resolution) {
    const value = k / resolution, rounded = Number(value.toFixed(6));
    return (rounded === value ? "" : "≈ ") + ui.written(String(rounded));
  }
  const text = (key, values) => element("p", {}, ...formatted(t(key, values)));
  const formula = (...parts) => element(
      "p", {class: "formula"},
      ...parts.flatMap((part) => (typeof part === "string" ? formatted(part) : [part])));

  function table(caption, headings, rows) {
    return element(
        "div", {class: "table"},
        element(
            "table", {}, element("caption", {}, caption),
            element(
                "thead", {},
                element(
                    "tr", {},
                    ...headings.map((h) => element("th", {scope: "col"}, ...formatted(h))))),
            element(
                "tbody", {},
                ...rows.map(
                    ([first, ...cells]) => element(
                        "tr", {}, element("th", {scope: "row"}, first),
                        ...cells.map((cell) => element("td", {}, cell)))))));
  }

  // A 2 x 2 matrix between brackets, read out by its rows.
  function matrix(cells) {
    return element(
        "span", {
          class: "matrix",
          role: "img",
          "aria-label":
              t("lesson.matrix_label",
                {first: pair(cells[0], cells[1]), second: pair(cells[2], cells[3])}),
        },
        ...cells.map((cell) => element("span", {}, cell)));
  }

  function chain(setup, known) {
    const {leave0: a, leave1: b} = known.account;
    const start = Number(setup.values.start_state ?? 0);
    const {runs: experiments, checkpoints} = setups.shape(setup);
    const last = checkpoints[checkpoints.length - 1];
    const model = lesson.chainOf(a, b, start);
    const {stationary, lambda, x0} = model;
    // The grid values on which the chain switches: the hundredths a and b
    // are, but for rand()'s modulo.
    const k0 = Math.round(100 * a), k1 = Math.round(100 * b);
    const a2 = number(a, 2), b2 = number(b, 2);
    const parts = [
      element("h3", {}, t("lesson.matrix_heading")),
      text("lesson.matrix", {a: number(a, 10), b: number(b, 10)}),
      formula(
          "P = ", matrix(["1 − a", "a", "b", "1 − b"]), " = ",
          matrix([number(1 - a, 2), a2, b2, number(1 - b, 2)])),
      element("h3", {}, t("lesson.stationary_heading")),
    ];
    if (stationary === null) {
      parts.push(text("lesson.frozen"));
    } else {
      const [numerator, denominator] = lesson.stationaryFraction(k0, k1);
      const fraction = denominator > 1 ? ` = ${numerator}/${denominator}` : "";
      parts.push(
          text("lesson.balance"), formula("π_[0] · a = π_[1] · b,  π_[0] + π_[1] = 1"),
          formula(
              `π_[0] = b/(a + b) = ${b2}/(${a2} + ${b2})${fraction} ≈ ${number(stationary, 4)}`));
      const stays = {stay0: number(1 / a, 2), stay1: number(1 / b, 2)};
      if (k0 === 0 || k1 === 0)
        parts.push(
            text("lesson.why_stuck", {state: k0 === 0 ? 0 : 1, share: number(stationary, 0)}));
      else if (k0 === k1)
        parts.push(text("lesson.why_half", stays));
      else
        parts.push(text(a > b ? "lesson.why_below" : "lesson.why_above", stays));
    }
    parts.push(element("h3", {}, t("lesson.start_heading")));
    if (stationary === null) {
      parts.push(text("lesson.start_frozen", {x0}));
    } else {
      const lambdaTerm = factor(lambda, 2);
      parts.push(
          text("lesson.start", {x0}),
          formula(`p_[t] = π_[0] + (x_[0] − π_[0]) · λ^[t],  λ = 1 − ${a2} − ${b2} = ${
              number(lambda, 2)}`));
      // Where the grid's hundredths put lambda: a, b and their sum.
      if (k0 === 100 && k1 === 100)
        parts.push(text("lesson.lambda_alternating"));
      else if (k0 + k1 === 100)
        parts.push(text("lesson.lambda_zero"));
      else if (k0 + k1 > 100)
        parts.push(text("lesson.lambda_negative"));
      const away = x0 - stationary;
      parts.push(
          text("lesson.start_sum"),
          formula("E(h_[n]) = π_[0] + (x_[0] − π_[0]) · λ(1 − λ^[n]) / (n(1 − λ))"),
          formula(
              `E(h_[n]) = ${number(stationary, 4)} ${away < 0 ? "−" : "+"} ${
                  number(Math.abs(away), 4)} · ` +
              `${factor(lambda / (1 - lambda), 4)} · (1 − ${lambdaTerm}^[n])/n`),
          text(
              "lesson.start_fades",
              {m: ui.count(last), part: signed(lesson.startPart(model, last), 6)}));
    }
    const frequency = known.expectations.frequency;
    parts.push(table(
        t("lesson.frequency_caption"), [t("lesson.after"), t("lesson.formula"), "gridmc-accuracy"],
        checkpoints.map(
            (m) =>
                [ui.count(m), number(lesson.expectedFrequency(model, m), 6),
                 number(frequency[m][0], 6)])));
    parts.push(
        element("h3", {}, t("lesson.deviation_heading")),
        text("lesson.deviation", {experiments: ui.count(experiments)}),
        formula("s = √( ((h_[1] − h̄)² + … + (h_[N] − h̄)²) / (N − 1) )"), text("lesson.jensen"));
    const deviation = known.expectations.deviation;
    if (checkpoints.every((m) => frequency[m][1] === 0)) {
      parts.push(text("lesson.deviation_none"));
    } else {
      parts.push(table(
          t("lesson.deviation_caption", {experiments: ui.count(experiments)}),
          [t("lesson.after"), t("lesson.sigma"), t("lesson.expected_s"), "E(s)/σ"],
          checkpoints.map((m) => {
            const sigma = frequency[m][1], expected = deviation[m][0];
            return [
              ui.count(m), number(sigma, 6), number(expected, 6),
              sigma > 0 ? number(expected / sigma, 4) : "–"
            ];
          })));
    }
    return parts;
  }

  // A list of grid points, at most LISTED of them, each in the text `hit`
  // or `miss` of {i, j, point, away, x, y, stored}.
  function points(list, resolution, hit, miss) {
    const items = list.slice(0, LISTED).map(
        (p) => element("li", {}, ...formatted(t(p.hit ? hit : miss, {
                         i: p.i,
                         j: p.j,
                         point: pair(coordinate(p.i, resolution), coordinate(p.j, resolution)),
                         away: signed(p.away, 0),
                         x: number(p.x, 10),
                         y: number(p.y, 10),
                         stored: p.stored === 1 ? "1" : number(p.stored, 8),
                       }))));
    if (list.length > LISTED)
      items.push(element("li", {}, t("lesson.more", {count: list.length - LISTED})));
    return element("ul", {class: "grid-points"}, ...items);
  }

  function disc(setup, known) {
    const resolution = Number(setup.values.resolution ?? 1000);
    if (!circle || circle.resolution !== resolution)
      circle = {resolution, found: lesson.quarterCircle(resolution)};
    const {found} = circle;
    const {hits, points: all} = known.account;
    const parts = [
      element("h3", {}, t("lesson.disc_heading")),
      text("lesson.disc"),
      text("lesson.grid", {
        resolution,
        points: ui.count(all),
        whole: ui.count(found.whole),
        share: number(found.whole / all, 6),
      }),
    ];
    if (found.onCircle.length) {
      parts.push(
          text("lesson.on_circle", {count: found.onCircle.length}),
          points(found.onCircle, resolution, "lesson.point_hit", "lesson.point_miss"));
    } else {
      parts.push(text("lesson.no_circle", {resolution}));
    }
    if (found.across.length)
      parts.push(
          text("lesson.across"),
          points(found.across, resolution, "lesson.across_hit", "lesson.across_miss"));
    parts.push(text("lesson.hits", {
      hits: ui.count(hits),
      whole: ui.count(found.whole),
      share: number(hits / all, 6),
      pi: number(4 * hits / all, 6),
    }));
    return parts;
  }

  function windows(setup, known, there) {
    const markov = setup.program === "markov_exp";
    const span = markov ? 100 : Number(setup.values.resolution ?? 1000);
    const {each, heavier} = lesson.spreadOf(WINDOWS_VALUES, span);
    const {checkpoints} = setups.shape(setup);
    const m = checkpoints[checkpoints.length - 1];
    const figure = markov ? "frequency" : "ratio";
    const here = known.expectations[figure][m][0], windows = there.expectations[figure][m][0];
    const parts = [
      element("h3", {}, t("lesson.windows_heading")),
      heavier ? text("lesson.windows_uneven", {
        span: ui.count(span),
        last: coordinate(heavier, span),
        more: ui.count(each + 1),
        each: ui.count(each),
      }) :
                text("lesson.windows_even", {span: ui.count(span), each: ui.count(each)}),
    ];
    const compared = {m: ui.count(m), here: number(here, 6), windows: number(windows, 6)};
    if (markov) {
      parts.push(text("lesson.windows_markov", {
        ...compared,
        a: number(there.account.leave0, 6),
        b: number(there.account.leave1, 6),
      }));
    } else {
      parts.push(text(
          "lesson.windows_disc",
          {...compared, piHere: number(4 * here, 6), piWindows: number(4 * windows, 6)}));
    }
    return parts;
  }

  function render() {
    const body = $("lesson-body");
    if (shown === null) return;
    if (shown === "refused") {
      body.replaceChildren(text("lesson.refused"));
      return;
    }
    const {setup, known, windows: there} = shown;
    body.replaceChildren(
        ...(setup.program === "markov_exp" ? chain(setup, known) : disc(setup, known)),
        ...windows(setup, known, there));
  }

  // Asks the theory of the form's setup, here and on Windows, and shows it
  // unless the form has changed since.
  function update() {
    const setup = form.setup();
    if (setup.problems.length) {
      asked = null;
      shown = "refused";
      render();
      mark("lesson", "refused");
      return;
    }
    const key = setup.args.join(" ");
    if (key === asked) return;
    asked = key;
    mark("lesson", "asking");
    Promise.all([workers.theoryOf(setup), workers.theoryOf(lesson.onWindows(setup))])
        .then(
            ([known, there]) => {
              if (asked !== key) return;
              shown = {setup, known, windows: there};
              render();
              mark("lessonArgs", key);
              mark("lesson", "done");
            },
            () => {
              if (asked === key) asked = null;
              mark("lesson", "failed");
            });
  }

  for (const type of ["input", "change"]) $("run-form").addEventListener(type, update);
  $("own").addEventListener("click", update);
  ui.onLanguage(render);

  return {update};
}

module.exports = {createLessonView};
