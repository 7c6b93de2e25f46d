// The teacher's board of a live class: a class opened with the form's
// setup, its code and QR code for the students, each run as it arrives,
// run again here from its second and marked where its bytes differ (such a
// run is not counted, nor one the server flagged), the class's picture
// over the exact distribution, how many have joined, sent and are still to
// send; names hidden until the teacher shows them; a run or a student
// removed, the class closed, saved as CSV, deleted; the boards signed in,
// and the others signed out. A reload resumes from the server's store, and
// a stream the server ended or lost is opened again.
"use strict";

const setups = require("./setup.js");
const {latin1, readOutput} = require("./output.js");
const {utcDate} = require("./seconds.js");
const {runEstimate} = require("./class_stats.js");
const {createBoardState} = require("./board_state.js");
const {createClassPicture} = require("./class_picture.js");
const {$, save, mark} = require("./dom.js");

const SVG = "http://www.w3.org/2000/svg";

// `api` is the server's routes, `EventSource` the browser's.
function createBoardView(ui, workers, form, api, EventSource) {
  const {t} = ui;
  const picture = createClassPicture(ui, workers, "board-chart", "board-pooled");
  let board = null, setup = null, events = null, names = false;
  let fetching = null, again = false, checking = null, reconnect = null;

  const numbered = (n) => t("board.numbered", {n});
  const said = (error) => {
    if (error.status === 403) return t("board.no_key");
    return error.passing ? t("live.server_unreachable") :
                           t("live.refused_other", {reason: error.message});
  };
  const fail = (error) => ui.say("board-status", () => said(error));

  // The class's address as a QR code: a square a dark module, in a quiet
  // zone of four, drawn as it is, never as markup.
  function drawQr(rows, address) {
    const size = rows.length + 8;
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("viewBox", `0 0 ${size} ${size}`);
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", t("board.qr", {address}));
    svg.setAttribute("shape-rendering", "crispEdges");
    const background = document.createElementNS(SVG, "rect");
    background.setAttribute("width", String(size));
    background.setAttribute("height", String(size));
    background.setAttribute("fill", "#fff");
    const modules = document.createElementNS(SVG, "path");
    let d = "";
    rows.forEach((row, y) => {
      for (let x = 0; x < row.length; x++)
        if (row[x] === "1") d += `M${x + 4} ${y + 4}h1v1h-1z`;
    });
    modules.setAttribute("d", d);
    modules.setAttribute("fill", "#000");
    svg.append(background, modules);
    $("board-qr").replaceChildren(svg);
  }

  function drawClass() {
    const klass = board.class;
    $("board-code").textContent = klass.code;
    $("board-address").textContent = klass.address;
    drawQr(klass.qr, klass.address);
    $("board-setup").textContent = ["gridmc-lab", ...setup.args].join(" ");
    ui.say(
        "live-class",
        () => t(klass.open ? "board.open_class" : "board.closed_class", {code: klass.code}));
    $("board-close").disabled = !klass.open;
    const {joined, sent, waiting} = board.counts();
    ui.say("board-counts", () => t("board.counts", {joined, sent, waiting}));
  }

  // What the page found of a run; a genuine run the server flagged says
  // why it is not counted.
  const checkText = (run) =>
      t(run.check === "genuine" && run.flag ?
            {time: "board.flag_time", copy: "board.flag_copy"}[run.flag] :
            {
              checking: "board.check_checking",
              genuine: "board.check_genuine",
              forged: "board.check_forged"
            }[run.check]);

  // A button of a row that asks `api` to remove something, once the
  // teacher confirmed.
  function removing(text, label, confirmation, remove) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "secondary remove";
    button.textContent = text;
    button.setAttribute("aria-label", label);
    button.addEventListener("click", () => {
      if (confirm(confirmation)) remove().catch(fail);
    });
    return button;
  }

  // The table and the picture of the runs: each run that counts a mark.
  async function drawRuns() {
    const runs = board.runs();
    const like = board.marks(names, numbered);
    $("board-picture").hidden = like.length === 0;
    if (like.length) {
      await picture.show(like, setup);
      for (const drawn of like) drawn.run.percentile = drawn.percentile;
    }
    const body = $("board-table").tBodies[0];
    body.replaceChildren(...runs.map((run) => {
      const tr = document.createElement("tr");
      tr.dataset.check = run.check;
      tr.dataset.second = String(run.second);
      tr.dataset.flag = run.flag ?? "";
      const th = document.createElement("th");
      th.scope = "row";
      const student = board.label(run, names, numbered);
      th.textContent = student;
      const code = board.class.code;
      th.append(
          " ",
          removing(
              t("board.remove_student_short"), t("board.remove_student", {student}),
              t("board.remove_student_confirm", {student}),
              () => api.removeStudent(code, run.student)));
      tr.append(th);
      const time = tr.insertCell();
      time.textContent = ui.time(run.second);
      time.title = String(run.second);
      tr.insertCell().textContent = run.estimate ? ui.decimal(run.estimate.value, 4) : "";
      const percentile = tr.insertCell();
      if (run.check === "genuine" && run.percentile !== null) {
        percentile.textContent = ui.ordinal(Math.round(run.percentile));
        percentile.dataset.value = String(run.percentile);
      }
      tr.insertCell().append(
          checkText(run), " ",
          removing(
              "×", t("board.remove", {run: student}), t("board.remove_confirm", {run: student}),
              () => api.removeRun(code, run.id)));
      return tr;
    }));
    $("board-runs").hidden = runs.length === 0;
    document.body.dataset.boardRuns = String(runs.length);
    document.body.dataset.boardChecked =
        String(runs.filter((run) => run.check !== "checking").length);
  }

  // Each run that arrived, run again here from its second with the class's
  // setup, on every core: genuine where the bytes are the same. The runs go
  // as many at a time as there are cores, in the board's order, so that no
  // student's runs keep another's waiting. The verdict goes to the server,
  // which shows the students the genuine runs' figures.
  async function checkAll() {
    for (;;) {
      const batch = [];
      for (let run; batch.length < workers.CORES && (run = board.nextCheck());) batch.push(run);
      if (!batch.length) return;
      const tasks = batch.map(
          (run) => ({type: "run", args: setup.args, traceArgs: null, second: run.second}));
      await workers.checks(tasks, (task, {stdout}) => {
        const run = batch[tasks.indexOf(task)];
        const genuine = latin1(stdout) === run.bytes;
        run.check = genuine ? "genuine" : "forged";
        if (genuine) {
          run.output = readOutput(setup.program, run.bytes);
          run.estimate = runEstimate(run.output);
        }
      });
      await drawRuns();
      tell();
    }
  }

  function check() {
    checking ??= checkAll().finally(() => (checking = null));
    return checking;
  }

  // The server learns what the page found of each run (the students see
  // the genuine runs' figures); where it did not take it (a break in the
  // network, a restart), it is told again at the board's next look.
  function tell() {
    for (const run of board.runs()) {
      if (run.check === "checking" || run.verdict === run.check || run.telling) continue;
      run.telling = true;
      const genuine = run.check === "genuine";
      api.judge(board.class.code, run.id, genuine, genuine ? run.estimate.value : null)
          .then((judged) => (run.verdict = judged.verdict), () => {})
          .finally(() => (run.telling = false));
    }
  }

  // What changed since the board last looked, one request at a time (again
  // when a change was told meanwhile).
  function refresh() {
    if (fetching) {
      again = true;
      return fetching;
    }
    fetching = (async () => {
                 do {
                   again = false;
                   const answer = await api.board(board.class?.code ?? board.code, board.version);
                   ui.say("board-status", "");
                   setup = setups.readSetup(answer.class.setup.program, answer.class.setup.values);
                   board.apply(answer);
                   drawClass();
                   await drawRuns();
                   tell();
                   check().catch(fail);
                 } while (again);
               })().finally(() => {
      fetching = null;
      mark("board", "drawn");
    });
    return fetching;
  }

  // The server tells each change; after a break the stream connects again
  // by itself, or, where it was refused (the server stopping, say), the
  // board opens it again after a pause, longer each time up to 30 s; its
  // first word is the version, from which the board catches up.
  function listen(code, pause = 1000) {
    events?.close();
    clearTimeout(reconnect);
    const stream = new EventSource(api.events(code));
    events = stream;
    let lost = false;
    stream.addEventListener("version", (event) => {
      pause = 1000;
      ui.say("live-server", () => t("live.server_reachable"));
      mark("stream", "open");
      // After a break the board looks again, whatever the version: what it
      // told the server in the break may be lost.
      if (Number(event.data) > board.version || lost) refresh().catch(fail);
      lost = false;
    });
    stream.addEventListener("deleted", () => {
      stream.close();
      ui.say("board-status", () => t("board.deleted", {code}));
    });
    stream.addEventListener("error", () => {
      lost = true;
      ui.say("live-server", () => t("live.server_unreachable"));
      mark("stream", "lost");
      if (stream.readyState === EventSource.CLOSED && events === stream) {
        reconnect = setTimeout(() => listen(code, Math.min(2 * pause, 30000)), pause);
      }
    });
  }

  // The boards signed in, this one among them, and a button that signs
  // the others out.
  async function drawBoards() {
    const {boards} = await api.boards();
    $("board-boards-list").replaceChildren(...boards.map((signed) => {
      const item = document.createElement("li");
      item.textContent = t(signed.this ? "board.signed_in_this" : "board.signed_in", {
        date: ui.time(signed.made),
        seen: signed.seen ? ui.time(signed.seen) : t("board.not_seen")
      });
      return item;
    }));
    $("board-sign-out").disabled = boards.length < 2;
  }

  async function showClass(code) {
    clearTimeout(reconnect);
    board = createBoardState();
    board.code = code;
    history.replaceState(null, "", `?board=${code}&lang=${ui.language}`);
    $("lab-section").hidden = true;
    $("board-start").hidden = true;
    $("board-class").hidden = false;
    await refresh();
    listen(code);
  }

  // The classes kept, newest first, each to be shown; and a new one.
  async function listClasses() {
    events?.close();
    clearTimeout(reconnect);
    board = null;
    $("lab-section").hidden = false;
    $("board-start").hidden = false;
    $("board-class").hidden = true;
    ui.say("live-class", () => t("board.start"));
    const {classes} = await api.classes();
    const list = $("board-list");
    list.replaceChildren(...classes.map((klass) => {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "secondary";
      button.textContent = t("board.show", {code: klass.code});
      button.addEventListener("click", () => showClass(klass.code).catch(fail));
      item.append(button, " ", t(klass.open ? "board.listed_open" : "board.listed_closed", {
                    program: klass.setup.program,
                    date: utcDate(klass.opened),
                  }));
      return item;
    }));
    $("board-earlier").hidden = classes.length === 0;
    mark("board", "listed");
  }

  async function openClass() {
    const chosen = form.setup();
    if (chosen.problem) {
      ui.say("board-status", chosen.problem);
      return;
    }
    const opened = await api.open(chosen);
    await showClass(opened.code);
  }

  function saveCsv() {
    const format = $("board-csv-format").value;
    const header = [
      "board.csv_name", "board.csv_second", "board.csv_date", "board.csv_check",
      "board.csv_estimate", "board.csv_percentile"
    ].map((key) => t(key));
    const words = (run) => ({date: utcDate(run.second), check: checkText(run)});
    save(`class-${board.class.code}.csv`, board.csvFile(format, header, words), "text/csv");
  }

  $("board-open").addEventListener("click", () => openClass().catch(fail));
  $("board-names").addEventListener("click", () => {
    names = !names;
    $("board-names").setAttribute("aria-pressed", String(names));
    drawRuns();
  });
  $("board-close").addEventListener("click", () => api.close(board.class.code).catch(fail));
  $("board-csv").addEventListener("click", saveCsv);
  $("board-delete").addEventListener("click", () => {
    if (!confirm(t("board.delete_confirm", {code: board.class.code}))) return;
    api.remove(board.class.code).then(listClasses).catch(fail);
  });
  $("board-new").addEventListener("click", () => listClasses().catch(fail));
  $("board-sign-out").addEventListener("click", () => {
    if (!confirm(t("board.sign_out_confirm"))) return;
    api.signOutOthers().then(drawBoards).catch(fail);
  });
  ui.onLanguage(() => {
    if (board?.class) {
      drawClass();
      drawRuns();
    }
    if (!$("board-view").hidden) drawBoards().catch(fail);
  });

  return {
    // The board of class `code`, or the list of classes where none.
    start(code) {
      $("board-view").hidden = false;
      (code ? showClass(code) : listClasses()).catch(fail);
      drawBoards().catch(fail);
    },
  };
}

module.exports = {createBoardView};
