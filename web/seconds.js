// Clock seconds, the programs' seeds, as a reader types them and as the
// page shows them.
"use strict";

// The last second the programs' clock holds (in July 2554), as the lab
// says: WASI's clock counts nanoseconds in 64 bits.
const {last_second: LAST_SECOND} = require("./lab_options.json");

// Why a text is no second: "form" (neither a number nor a date and time),
// "date" (no such date or time), "range" (outside 0 .. LAST_SECOND), and
// for the page's own clock "clock" (past LAST_SECOND); the
// page says each in the reader's language.
class SecondError extends Error {
  constructor(reason, text) {
    super(`${reason}: ${text}`);
    this.reason = reason;
    this.text = text;
  }
}

// "2025-12-06 05:46:55 UTC" for a second from 0 to LAST_SECOND.
function utcDate(second) {
  return new Date(second * 1000).toISOString().replace("T", " ").replace(".000Z", " UTC");
}

// A second from what a reader typed: seconds since 1970-01-01 00:00:00 UTC,
// or a UTC date and time, "2025-12-06 05:46:55" (the seconds, a T for the
// space, and a closing UTC or Z may be left out or added) or as German
// writes it, "06.12.2025 05:46:55" (the seconds and a closing UTC may be
// left out or added). Throws a SecondError for anything else.
function parseSecond(text) {
  text = text.trim();
  let second;
  if (/^\d+$/.test(text)) {
    second = Number(text);
  } else {
    const iso = /^(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d)(?::(\d\d))?(?: ?(?:UTC|Z))?$/i.exec(text);
    const german = /^(\d\d?)\.(\d\d?)\.(\d{4}),? (\d\d?):(\d\d)(?::(\d\d))?(?: ?UTC)?$/i.exec(text);
    if (!iso && !german) throw new SecondError("form", text);
    const [year, month, day, hour, minute, sec] =
        (iso ? iso.slice(1) : [
          german[3], german[2], german[1], ...german.slice(4)
        ]).map((part) => Number(part || 0));
    // Date.UTC would read the years 0 to 99 as 1900 to 1999.
    const date = new Date(0);
    date.setUTCFullYear(year, month - 1, day);
    date.setUTCHours(hour, minute, sec);
    if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 ||
        date.getUTCDate() !== day || hour > 23 || minute > 59 || sec > 59) {
      throw new SecondError("date", text);
    }
    second = date.getTime() / 1000;
  }
  if (!Number.isSafeInteger(second) || second < 0 || second > LAST_SECOND) {
    throw new SecondError("range", text);
  }
  return second;
}

// The second the computer's clock reads now, which the programs' clock
// must be able to hold.
function nowSecond(milliseconds = Date.now()) {
  const second = Math.floor(milliseconds / 1000);
  if (!(second >= 0 && second <= LAST_SECOND)) throw new SecondError("clock", String(second));
  return second;
}

module.exports = {
  LAST_SECOND,
  SecondError,
  utcDate,
  parseSecond,
  nowSecond
};
