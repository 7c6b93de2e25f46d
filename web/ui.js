// The reader's language: the page's texts and numbers in it, and what the
// page says and shows in it, which a change of language says and draws
// again.
"use strict";

const i18n = require("./i18n.js");
const {LAST_SECOND, SecondError, utcDate} = require("./seconds.js");

// `catalogues` maps a language to its texts; `document` is where the
// status lines are; `narrow`, whether the screen is a phone's.
function createUi(catalogues, document, narrow) {
  let translate = null;
  const said = new Map();  // a status line's id: what it says, a function of the language
  const listeners = [];

  const ui = {
    language: "en",
    narrow,
    t: (key, values) => translate(key, values),
    decimal: (value, digits) => i18n.decimal(ui.language, value, digits),
    count: (value) => i18n.count(ui.language, value),
    written: (text) => i18n.written(ui.language, text),
    ordinal: (n) => i18n.ordinal(ui.language, n),
    time: (second) => i18n.clockTime(ui.language, second),

    // Says `message` (a text, or a function of the language that gives
    // one) in the status line `id`, and again after a change of language.
    say(id, message) {
      const text = typeof message === "function" ? message : () => message;
      said.set(id, text);
      document.getElementById(id).textContent = text();
    },

    // What an error says to the reader: a second refused, a text of the
    // catalogue (an error with a key), or the error's own message.
    messageOf(error) {
      if (error instanceof SecondError) return secondMessage(error);
      if (error.key) return ui.t(error.key, error.values);
      return error.message;
    },

    // listener() runs after each change of language.
    onLanguage(listener) {
      listeners.push(listener);
    },

    setLanguage(language) {
      ui.language = language;
      translate = i18n.translator(catalogues[language]);
      for (const [id, text] of said) document.getElementById(id).textContent = text();
      for (const listener of listeners) listener();
    },
  };

  function secondMessage(error) {
    if (error.reason === "form") return ui.t("error.second_form");
    if (error.reason === "date") return ui.t("error.second_date", {text: error.text});
    if (error.reason === "clock") return ui.t("error.clock", {date: utcDate(LAST_SECOND)});
    return ui.t("error.second_range", {last: LAST_SECOND, date: utcDate(LAST_SECOND)});
  }

  return ui;
}

module.exports = {createUi};
