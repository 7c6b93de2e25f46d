// What the page's workers do, given the compiled lab and theory
// (modules.lab, modules.accuracy): each task takes its message and gives
// its result, or throws.
//   run     {args, traceArgs, second}: the lab's output at that second, and
//           the trace of a run with traceArgs (none if null)
//   trace   {args, second}: the lab's trace of a run with args (which ask
//           for one) at that second
//   theory  {args}: gridmc-accuracy's output: its table, the distributions
//           and its account of the probabilities
//   repeat  {args, program, first, count}: the figures of each run at the
//           seconds first, first + 1, ..., as a chunk
//   search  {args, first, count, target, stages}: the seconds whose run
//           prints exactly the target (one character a byte), each second
//           first held to the stages' quicker looks ({args, rows, columns,
//           fields}: the fields the run of those arguments must print)
"use strict";

const {runAt} = require("./wasi.js");
const {latin1, readOutput, figuresOf, printedFields} = require("./output.js");
const {chunkOf} = require("./repetition.js");

function lab(modules, args, second) {
  const result = runAt(modules.lab, "gridmc-lab", second, [...args, "--second", String(second)]);
  if (result.status !== 0) throw new Error(latin1(result.stderr).trim());
  return result;
}

// Each run's output of `count` runs from `first`, as text.
function runsOf(modules, args, first, count) {
  const text = latin1(lab(modules, [...args, "--runs", String(count)], first).stdout);
  return text.split("\f").slice(0, count);
}

const TASKS = {
  run(modules, {args, traceArgs, second}) {
    const {stdout} = lab(modules, args, second);
    const trace = traceArgs ? latin1(lab(modules, [...traceArgs, "--trace"], second).stderr) : "";
    return {stdout, trace};
  },
  trace(modules, {args, second}) {
    return {trace: latin1(lab(modules, args, second).stderr)};
  },
  theory(modules, {args}) {
    const result =
        runAt(modules.accuracy, "gridmc-accuracy", 0, [...args, "--distributions", "--account"]);
    if (result.status !== 0) throw new Error(latin1(result.stderr).trim());
    return {output: latin1(result.stdout)};
  },
  repeat(modules, {args, program, first, count}) {
    const runs = runsOf(modules, args, first, count);
    return {chunk: chunkOf(first, runs.map((text) => figuresOf(readOutput(program, text))))};
  },
  search(modules, {args, first, count, target, stages = []}) {
    const program = args[0];
    const looks = (stage, text) =>
        printedFields(program, text, stage.rows, stage.columns).join("\t") ===
        stage.fields.join("\t");
    // The first stage runs every second of the chunk in one run of the lab;
    // the few seconds left each run on their own.
    let seconds = [...Array(count).keys()].map((r) => first + r);
    stages.forEach((stage, i) => {
      seconds = i === 0 ?
          runsOf(modules, stage.args, first, count)
              .flatMap((text, r) => looks(stage, text) ? [first + r] : []) :
          seconds.filter((second) => looks(stage, latin1(lab(modules, stage.args, second).stdout)));
    });
    return {
      matches: seconds.filter((second) => latin1(lab(modules, args, second).stdout) === target)
    };
  },
};

// The answer to a task message: its id and result, or its error.
function answer(modules, task) {
  try {
    return {id: task.id, ...TASKS[task.type](modules, task)};
  } catch (error) {
    return {id: task.id, error: error.message};
  }
}

module.exports = {answer};
