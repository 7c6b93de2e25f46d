// gridmc-lab: the programs' experiments with their parameters opened. With
// no option but --second it prints what the program prints at that second.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>

#include "common/banner.h"
#include "common/checkpoints.h"
#include "common/output_status.h"
#include "common/seed.h"
#include "disc/forms.h"
#include "lab/describe.h"
#include "lab/setup.h"
#include "markov/experiment.h"

namespace {

// A failed write ends the lab at once, with status 1 and the line that
// names why: of standard output as output_status names it, of the trace by
// the errno of the write that failed. What would follow is lost.
[[noreturn]] void end_by_trace_error(int reason) { std::exit(write_error("gridmc-lab", reason)); }

void end_if_the_output_failed() {
  if (std::cout.fail() || std::ferror(stdout)) std::exit(output_status("gridmc-lab"));
}

void end_if_the_trace_failed() {
  if (std::ferror(stderr)) end_by_trace_error(errno);
}

// The trace, on standard error: a line an experiment, its states after
// each step; a line a point, its simulation, coordinates and whether it hit.
// Only experiment or simulation `traced` where it is not 0.
int traced = 0;
bool traced_a_step = false;

void trace_step(int experiment, int step, int state) {
  if (traced != 0 && experiment != traced) return;
  if (step == 1) std::fprintf(stderr, traced_a_step ? "\n%d\t" : "%d\t", experiment);
  traced_a_step = true;
  std::fputc('0' + state, stderr);
  end_if_the_trace_failed();
}

void trace_point(int simulation, float x, float y, float squared_radius) {
  if (traced != 0 && simulation != traced) return;
  std::fprintf(stderr, "%d\t%g\t%g\t%d\n", simulation, x, y, squared_radius < 1 ? 1 : 0);
  end_if_the_trace_failed();
}

// The disc program's form of output, each step followed by the check of
// what it wrote.
disc::OutputSteps form;

void checked_start(int simulation) {
  form.simulation_start(simulation);
  end_if_the_output_failed();
}

void checked_result(int simulation, int checkpoint, float ratio) {
  form.checkpoint_result(simulation, checkpoint, ratio);
  end_if_the_output_failed();
}

// One run of the setup's program, seeded with `seed`, as the program writes
// it. The chain's experiments stop by themselves when std::cout fails.
void run(const lab::Setup& setup, unsigned seed) {
  switch (setup.program) {
    case lab::Program::markov_exp:
      std::cout << banner << markov::after_banner;
      markov::run_experiments(setup.p01, setup.p10, setup.start_state, setup.experiments,
                              checkpoints_up_to(setup.steps), seed,
                              setup.trace ? trace_step : nullptr);
      if (setup.trace) std::fputc('\n', stderr);
      break;
    case lab::Program::disc_report:
    case lab::Program::disc_table: {
      const bool report = setup.program == lab::Program::disc_report;
      form = report ? disc::report_form : disc::table_form;
      disc::OutputSteps checked = {checked_start, checked_result};
      if (setup.trace) checked.point = trace_point;
      if (report) std::cout << banner << disc::report_after_banner;
      disc::simulate(0, 1, setup.resolution, setup.points, setup.simulations,
                     checkpoints_up_to(setup.points), seed, checked);
      break;
    }
  }
  end_if_the_output_failed();
  if (setup.trace) end_if_the_trace_failed();
}

}  // namespace

int main(int argc, char** argv) {
  // The option table for the builds: the man page's lists, the page's form.
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode == "--options-json" || mode == "--options-roff") {
    std::cout << (mode == "--options-json" ? lab::options_json() : lab::options_roff());
    return output_status("gridmc-lab");
  }
  lab::Setup setup;
  std::string error;
  if (!lab::read_setup(lab::Tool::lab, argc, argv, setup, error)) {
    std::fprintf(stderr, "gridmc-lab: %s (--help shows the usage)\n", error.c_str());
    return 2;
  }
  if (setup.help) {
    std::cout << lab::usage();
    return output_status("gridmc-lab");
  }
  // A trace is long: written a buffer of 64 KiB at a time.
  if (setup.trace) std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
  traced = setup.traced;
  const long long first = setup.has_second ? setup.second : std::time(nullptr);
  for (int r = 0; r < setup.runs; ++r) {
    run(setup, seed_of(static_cast<std::time_t>(first + r)));
    if (setup.separate_runs) std::cout << "\f";
  }
  if (setup.trace && std::fflush(stderr) != 0) end_by_trace_error(errno);
  return output_status("gridmc-lab");
}
