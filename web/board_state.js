// The teacher's board of one class as the page holds it: the class, its
// students and their current runs, merged from the server's answers (each
// what changed since the version the board saw), what the page found when
// it ran each run again, and what the board shows of them: counts, labels
// with names shown or hidden, and the class as CSV.
"use strict";

const {csvNumber, csvStart, csvText, separatorOf} = require("./repetition.js");

function createBoardState() {
  let classInfo = null, version = 0;
  const students = new Map();  // id: {id, nickname, joined, number}
  const runs = new Map();      // id: the server's run and the page's {check, estimate, percentile}

  return {
    get class() {
      return classInfo;
    },
    get version() {
      return version;
    },

    // Takes an answer of the board route: returns the runs new to the
    // board (the page checks them).
    apply(answer) {
      classInfo = answer.class;
      version = Math.max(version, answer.class.version);
      for (const student of answer.students) {
        const known = students.get(student.id);
        students.set(student.id, {...student, number: known?.number ?? students.size + 1});
      }
      const arrived = [];
      for (const run of answer.runs) {
        if (run.state !== "current") {
          runs.delete(run.id);
          continue;
        }
        const known = runs.get(run.id);
        if (known) {
          Object.assign(known, {verdict: run.verdict, value: run.value});
        } else {
          const fresh = {...run, check: "checking", estimate: null, percentile: null};
          runs.set(run.id, fresh);
          arrived.push(fresh);
        }
      }
      return arrived;
    },

    // The current runs, a student's each, in the order the students joined.
    runs: () => [...runs.values()].sort(
        (a, b) => students.get(a.student).number - students.get(b.student).number),

    counts() {
      const sent = new Set([...runs.values()].map((run) => run.student)).size;
      return {joined: students.size, sent, waiting: students.size - sent};
    },

    // A run's student as the board shows it: the nickname, or while names
    // are hidden the student's number (`numbered(n)` in the page's words).
    label(run, names, numbered) {
      const student = students.get(run.student);
      return names ? student.nickname : numbered(student.number);
    },

    // The genuine runs as the class's picture draws them, in the order of
    // runs(): each {run, label, output}, its student as label() gives it,
    // so that while names are hidden no nickname reaches the chart or what
    // it says for those who do not see it.
    marks(names, numbered) {
      return this.runs()
          .filter((run) => run.check === "genuine")
          .map((run) => ({run, label: this.label(run, names, numbered), output: run.output}));
    },

    // The class's runs as CSV in `format` ("de": semicolons and decimal
    // commas, else commas and points): `header`, then a line a run, its
    // student's nickname, second, date, check, estimate and percentile;
    // words(run) gives the date and the check in the file's language.
    csv(format, header, words) {
      const separator = separatorOf(format);
      const lines = [header.map((text) => csvText(text, separator)).join(separator)];
      for (const run of this.runs()) {
        const {date, check} = words(run);
        lines.push([
          csvText(students.get(run.student).nickname, separator), run.second,
          csvText(date, separator), csvText(check, separator),
          run.estimate ? csvNumber(run.estimate.value, format) : "",
          run.percentile === null ? "" : csvNumber(run.percentile, format, 4)
        ].join(separator));
      }
      return lines.join("\r\n") + "\r\n";
    },

    // The CSV file as it is saved, its parts: what a file of `format`
    // starts with (the German one's byte order mark), then csv()'s text.
    csvFile(format, header, words) {
      return [csvStart(format), this.csv(format, header, words)];
    },
  };
}

module.exports = {createBoardState};
