// A student's page in a live class: joining under a nickname, the class's
// experiment fixed in the form, each run sent as it is shown (and kept
// until the server has it), whether it is stored and the server reachable,
// and the class's picture with the student's own mark, the others without
// names.
"use strict";

const setups = require("./setup.js");
const {createSender, createMemory} = require("./sending.js");
const {newId} = require("./live_api.js");
const {createClassPicture} = require("./class_picture.js");
const {$, mark} = require("./dom.js");

// How often the phone asks for the class's picture: a short request, which
// also tells whether the server answers.
const ASKING = 5000;

// What the phone says of each refusal a student may meet, by the server's
// word; any other is said with the server's own line.
const REFUSALS = {
  class: "live.refused_class",
  guesses: "live.refused_guesses",
  closed: "live.refused_closed",
  full: "live.refused_full",
  nickname: "live.refused_nickname",
  runs: "live.refused_runs",
  student: "live.refused_student",
  removed: "live.refused_removed",
  joins: "live.refused_joins",
  renames: "live.refused_renames",
  student_bytes: "live.refused_bytes",
  class_bytes: "live.refused_bytes",
  connections: "live.refused_busy",
};

// `run` is the run view: its shown run and submit(); `api` the server's
// routes; `storage` the browser's localStorage, or null.
function createStudentView(ui, workers, form, run, api, storage) {
  const {t} = ui;
  const memory = createMemory(storage);
  const picture = createClassPicture(ui, workers, "student-chart", "student-pooled");
  let code = "", sender = null, setup = null, latest = null, asking = null;

  const entry = () => memory.entry(code);
  const refusal = (error) => REFUSALS[error.code] ?
      t(REFUSALS[error.code]) :
      t("live.refused_other", {reason: error.message});

  // What the phone says of its run: stored, on its way, not sent, refused;
  // and what the teacher's page found.
  function runStatus() {
    if (!sender) return "";
    const own = latest?.own;
    if (sender.state === "stored" && own?.state === "removed") return t("live.run_removed");
    const said = {
      none: () => t("live.run_none"),
      sending: () => t("live.run_sending"),
      stored: () => t("live.run_stored"),
      failed: () =>
          sender.refusal?.code === "disk_full" ? t("live.run_disk_full") : t("live.run_failed"),
      refused: () => refusal(sender.refusal),
    }[sender.state]();
    const checked = sender.state === "stored" && own?.verdict ?
        " " + t(own.verdict === "genuine" ? "live.run_genuine" : "live.run_forged") :
        "";
    const flagged = sender.state === "stored" && own?.flag ?
        " " + t({time: "live.run_time", copy: "live.run_copy"}[own.flag]) :
        "";
    return said + checked + flagged;
  }

  function serverStatus() {
    if (sender?.reachable === false) return t("live.server_unreachable");
    if (sender?.reachable) return t("live.server_reachable");
    return "";
  }

  function showStatus() {
    ui.say("student-run", runStatus);
    ui.say("live-server", serverStatus);
    $("student-retry").hidden = sender?.state !== "failed";
    if (!memory.kept && entry()) ui.say("student-kept", () => t("live.not_kept"));
    mark("sending", sender ? sender.state : "");
  }

  // The class's picture: the others' runs the teacher's page found genuine,
  // and the run shown here, the student's own mark.
  async function drawPicture() {
    if (!latest || !setup) return;
    const {runs, checkpoints} = setups.shape(setup);
    const m = checkpoints[checkpoints.length - 1];
    const like = latest.marks.map((value) => ({
                                    label: t("live.classmate"),
                                    estimate: {value, n: runs, m},
                                  }));
    const shown = run.shown;
    if (shown && shown.setup.args.join(" ") === setup.args.join(" ")) {
      like.push({label: entry().nickname, output: shown.output, own: true});
    }
    $("student-picture").hidden = like.length === 0;
    if (like.length) await picture.show(like, setup);
    $("student-caption").textContent =
        t("live.picture_caption", {joined: latest.joined, sent: latest.sent});
    mark("picture", "done");
  }

  // Asks for the class's picture, now and every few seconds.
  async function ask() {
    clearTimeout(asking);
    try {
      latest = await api.picture(code, entry().student);
      if (!latest.open) ui.say("live-class", () => t("live.closed", {code}));
      await sender.heard(true);
      await drawPicture();
    } catch (error) {
      if (error.passing) {
        await sender.heard(false);
      } else {
        // The class is gone, or knows this phone no more.
        ui.say("live-class", () => refusal(error));
      }
    }
    showStatus();
    asking = setTimeout(ask, ASKING);
  }

  // In the class: the form set to its setup and fixed, the run the phone
  // kept shown again (its second runs again to the same bytes).
  function enter() {
    const {nickname, setup: classSetup, pending, stored} = entry();
    setup = setups.readSetup(classSetup.program, classSetup.values);
    form.set(classSetup.program, classSetup.values, null);
    form.fix(true);
    $("join-form").hidden = true;
    $("student-class").hidden = false;
    $("student-run").hidden = false;
    ui.say("live-class", () => t("live.joined", {code, nickname}));
    sender = createSender(api, memory, code, () => newId(crypto), showStatus);
    showStatus();
    const kept = pending ?? stored;
    if (kept) {
      form.set(classSetup.program, classSetup.values, kept.second);
      run.submit();
    }
    form.useNow();
    ask();
  }

  async function join(event) {
    event.preventDefault();
    code = $("join-code").value.trim().toUpperCase();
    const nickname = $("join-name").value;
    const student = entry()?.student ?? newId(crypto);
    $("join").disabled = true;
    try {
      const joined = await api.join(code, student, nickname);
      memory.set(code, {
        student,
        nickname: joined.nickname,
        setup: joined.setup,
        pending: entry()?.pending ?? null,
        stored: entry()?.stored ?? null
      });
      history.replaceState(null, "", `?class=${code}&lang=${ui.language}`);
      enter();
    } catch (error) {
      ui.say("join-status", () => error.passing ? t("live.server_unreachable") : refusal(error));
      mark("join", "refused");
    } finally {
      $("join").disabled = false;
    }
  }

  $("join-form").addEventListener("submit", join);
  $("student-retry").addEventListener("click", () => sender.retry());
  ui.onLanguage(() => {
    if (latest) drawPicture();
  });

  return {
    // Opens the class `requested` (a code from the link, or ""): at once
    // where the phone has joined it, else the form to join.
    start(requested) {
      code = requested.toUpperCase();
      $("student-view").hidden = false;
      $("join-code").value = code;
      if (entry()) {
        enter();
      } else {
        $("join-form").hidden = false;
        ui.say("live-class", () => code ? t("live.join_code", {code}) : t("live.join_any"));
      }
    },
    // A run was shown: it goes to the class.
    shown() {
      if (!sender || !run.shown) return;
      sender.ran({second: run.shown.second, bytes: run.shown.text});
      drawPicture();
    },
  };
}

module.exports = {createStudentView};
