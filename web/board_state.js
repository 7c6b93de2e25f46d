// The teacher's board of one class as the page holds it: the class, its
// students and their current runs, merged from the server's answers (each
// what changed since the version the board saw), what the page found when
// it ran each run again, and what the board shows of them: counts, labels
// with names shown or hidden (two students of one name told apart), which
// run to check next, and the class as CSV. A student the teacher removed
// is not shown, nor counted.
"use strict";

const {csvNumber, csvStart, csvText, separatorOf} = require("./repetition.js");

// The form in which two names are one: as the server folds them, but for
// case folding beyond small letters.
const nameKey = (nickname) => nickname.normalize("NFKC").toLowerCase();

function createBoardState() {
  let classInfo = null, version = 0;
  const students = new Map();  // id: {id, nickname, joined, removed, number}
  const runs = new Map();      // id: the server's run and the page's {check, estimate, percentile}
  const checked = new Map();   // student: how many of their runs the page checked
  const present = () => [...students.values()].filter((student) => !student.removed);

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
        students.set(student.id, {
          ...student,
          removed: Boolean(student.removed),
          number: known?.number ?? students.size + 1
        });
      }
      const arrived = [];
      for (const run of answer.runs) {
        if (run.state !== "current") {
          runs.delete(run.id);
          continue;
        }
        const known = runs.get(run.id);
        if (known) {
          Object.assign(known, {verdict: run.verdict, value: run.value, flag: run.flag ?? null});
        } else {
          const fresh =
              {...run, flag: run.flag ?? null, check: "checking", estimate: null, percentile: null};
          runs.set(run.id, fresh);
          arrived.push(fresh);
        }
      }
      return arrived;
    },

    // The current runs, a student's each, in the order the students joined.
    runs:
        () => [...runs.values()]
                  .filter((run) => !students.get(run.student).removed)
                  .sort((a, b) => students.get(a.student).number - students.get(b.student).number),

    // The students present, in the order they joined.
    students: () => present().sort((a, b) => a.number - b.number),

    counts() {
      const sent = new Set(this.runs().map((run) => run.student)).size;
      const joined = present().length;
      return {joined, sent, waiting: joined - sent};
    },

    // A student as the board shows them: the nickname, a second one of a
    // name "Anna (2)", or while names are hidden their number
    // (`numbered(n)` in the page's words).
    name(id, names, numbered) {
      const student = students.get(id);
      if (!names) return numbered(student.number);
      const key = nameKey(student.nickname);
      const before = present().filter(
          (other) => other.number < student.number && nameKey(other.nickname) === key);
      return before.length ? `${student.nickname} (${before.length + 1})` : student.nickname;
    },

    label(run, names, numbered) {
      return this.name(run.student, names, numbered);
    },

    // Whether a run counts in the class's figures: found genuine, and of
    // the class's time and no other student's second (the server's flag).
    counted: (run) => run.check === "genuine" && !run.flag,

    // The runs that count as the class's picture draws them, in the order
    // of runs(): each {run, label, output}, its student as label() gives
    // it, so that while names are hidden no nickname reaches the chart or
    // what it says for those who do not see it.
    marks(names, numbered) {
      return this.runs()
          .filter(this.counted)
          .map((run) => ({run, label: this.label(run, names, numbered), output: run.output}));
    },

    // The run to check next: of the students whose runs the page checked
    // least often, the one that came first, so that one student's many
    // runs keep no other student's waiting; and it is counted as checked.
    nextCheck() {
      const waiting = this.runs().filter((run) => run.check === "checking" && !run.taken);
      if (!waiting.length) return null;
      const done = (run) => checked.get(run.student) ?? 0;
      const next = waiting.reduce(
          (best, run) => done(run) < done(best) || (done(run) === done(best) && run.id < best.id) ?
              run :
              best);
      next.taken = true;
      checked.set(next.student, done(next) + 1);
      return next;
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
          csvText(this.name(run.student, true, null), separator), run.second,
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
