// The page's two languages: which one a reader gets, its texts from the
// catalogue of that language (web/messages/LANG.json), and its numbers.
"use strict";

const LANGUAGES = ["en", "de"];

// The language of a link's `lang=`, else the first of the browser's
// preferred languages the page has, else English.
function languageFor(asked, preferred = []) {
  if (LANGUAGES.includes(asked)) return asked;
  for (const tag of preferred) {
    const language = String(tag).toLowerCase().split("-")[0];
    if (LANGUAGES.includes(language)) return language;
  }
  return "en";
}

// The function that gives a text of `catalogue`: translate(key, values)
// puts each {name} of the text in by values[name]. A key the catalogue
// lacks, or a name it is not given, is an error: a test finds both.
function translator(catalogue) {
  return (key, values = {}) => {
    const text = catalogue[key];
    if (typeof text !== "string") throw new Error(`no text "${key}"`);
    return text.replace(/\{(\w+)\}/g, (_, name) => {
      if (!(name in values)) throw new Error(`text "${key}" wants {${name}}`);
      return String(values[name]);
    });
  };
}

// The names a text puts in, in order.
const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((match) => match[1]).sort();

// A number with `digits` digits after the decimal point, as the language
// writes it: 0.784 in English, 0,784 in German; no grouping of thousands.
function decimal(language, value, digits) {
  return new Intl
      .NumberFormat(language, {
        minimumFractionDigits: digits,
        maximumFractionDigits: digits,
        useGrouping: false,
      })
      .format(value);
}

// How the language groups the digits of a whole number: English from four
// digits on (1,000), German, as its school books do, from five (1000 and
// 10.000), so that a count reads as the checkpoints n1000 do. Options for
// Intl.NumberFormat.
const grouping = (language) => (language === "de" ? {useGrouping: "min2"} : {});

// A count as the language writes it: 1,909 and 10,000 in English, 1909 and
// 10.000 in German.
function count(language, value) {
  return new Intl.NumberFormat(language, {maximumFractionDigits: 0, ...grouping(language)})
      .format(value);
}

// A number in a decimal's own digits, as the language writes the point.
function written(language, text) {
  return language === "de" ? String(text).replace(".", ",") : String(text);
}

// A whole number as an ordinal: 1st, 2nd, 3rd, 11th, 74th; German 74.
function ordinal(language, n) {
  if (language === "de") return `${n}.`;
  const suffix = {one: "st", two: "nd", few: "rd", other: "th"};
  return n + suffix[new Intl.PluralRules("en", {type: "ordinal"}).select(n)];
}

// A clock second as the reader's clock shows it, to the second: in
// German 18.12.2026, 02:16:05, in English 18/12/2026, 02:16:05 (day
// first, as both do in school); `timeZone` for a test, else the reader's.
function clockTime(language, second, timeZone = undefined) {
  return new Intl
      .DateTimeFormat(language === "de" ? "de-DE" : "en-GB", {
        day: "2-digit",
        month: "2-digit",
        year: "numeric",
        hour: "2-digit",
        minute: "2-digit",
        second: "2-digit",
        timeZone,
      })
      .format(new Date(second * 1000));
}

module.exports = {
  LANGUAGES,
  clockTime,
  languageFor,
  translator,
  placeholders,
  decimal,
  grouping,
  count,
  written,
  ordinal
};
