"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const {LAST_SECOND, parseSecond, utcDate} = require("./seconds.js");

// The reader's time zone must not matter: each case is read in UTC and in
// zones east and west of it, one of them a half hour off.
const ZONES = ["UTC", "Asia/Kolkata", "America/New_York", "Pacific/Auckland"];
function inEveryZone(check) {
  const zone = process.env.TZ;
  try {
    for (const tz of ZONES) {
      process.env.TZ = tz;
      check(tz);
    }
  } finally {
    if (zone === undefined)
      delete process.env.TZ;
    else
      process.env.TZ = zone;
  }
}

test("a second is read from seconds or from a UTC date and time", () => {
  // The seconds were counted from the dates with Python's calendar.timegm.
  const cases = [
    ["1765000015", 1765000015],
    ["  0 ", 0],
    [String(LAST_SECOND), LAST_SECOND],
    ["2025-12-06 05:46:55", 1765000015],
    ["2025-12-06T05:46:55Z", 1765000015],
    ["2025-12-06 05:46:55 utc", 1765000015],
    ["2025-12-06 05:46", 1764999960],
    ["1970-01-01 00:00:00", 0],
    ["2024-02-29 12:00:00", 1709208000],
    ["2554-07-21 23:34:33", LAST_SECOND],
    ["06.12.2025 05:46:55", 1765000015],
    ["6.12.2025 5:46", 1764999960],
    ["06.12.2025, 05:46:55 UTC", 1765000015],
    ["29.02.2024 12:00", 1709208000],
  ];
  inEveryZone((tz) => {
    for (const [text, second] of cases) assert.equal(parseSecond(text), second, `${text} ${tz}`);
  });
});

test("what is no second is refused with its reason", () => {
  const cases = [
    ["yesterday", "form"],
    ["", "form"],
    ["-5", "form"],
    ["1e3", "form"],
    ["0x10", "form"],
    ["12.5", "form"],
    ["2025-12-06", "form"],
    ["2025-02-30 10:00:00", "date"],
    ["2023-02-29 10:00:00", "date"],
    ["2025-12-06 24:00:00", "date"],
    ["2025-12-06 05:60", "date"],
    ["2025-12-06 05:46:60", "date"],
    ["2025-13-01 00:00", "date"],
    ["31.02.2025 10:00", "date"],
    ["06.12.25 05:46", "form"],
    ["12/06/2025 05:46", "form"],
    ["18446744074", "range"],
    ["99999999999999999999", "range"],
    ["2554-07-21 23:34:34", "range"],
    ["1969-12-31 23:59:59", "range"],
    // The years 0 to 99 are years of the first century, not 1900 to 1999.
    ["0070-01-01 00:00:00", "range"],
    ["0099-12-31 23:59:59", "range"],
  ];
  inEveryZone((tz) => {
    for (const [text, reason] of cases) {
      assert.throws(() => parseSecond(text), (error) => error.reason === reason, `${text} ${tz}`);
    }
  });
});

test("a second is shown as its UTC date", () => {
  inEveryZone(() => {
    assert.equal(utcDate(0), "1970-01-01 00:00:00 UTC");
    assert.equal(utcDate(1765000015), "2025-12-06 05:46:55 UTC");
    assert.equal(utcDate(LAST_SECOND), "2554-07-21 23:34:33 UTC");
  });
});

test(
    "the last second, the lab's, is the WASI host's: the last whose nanoseconds fit 64 bits",
    () => {
      assert.equal(LAST_SECOND, require("./wasi.js").LAST_SECOND);
      assert.ok(BigInt(LAST_SECOND) * 10n ** 9n < 2n ** 64n);
      assert.ok(BigInt(LAST_SECOND + 1) * 10n ** 9n >= 2n ** 64n);
    });
