// gridmc-accuracy: what each printed figure estimates, and how far it
// strays: its expected value and standard deviation, at the programs'
// constants or at the parameters gridmc-lab takes, and on request the exact
// distribution of one experiment's frequency or one simulation's share.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_status.h"
#include "lab/setup.h"
#include "lab/translation.h"
#include "theory/theory.h"

namespace {

const char* const usage = lab::marked(
    "usage: gridmc-accuracy [--rand-max N]\n"
    "       gridmc-accuracy PROGRAM [PARAMETERS] [--rand-max N] [--distributions]\n"
    "Writes the expected value and standard deviation of every figure that markov_exp,\n"
    "disc_report and disc_table print, one tab-separated row each after a header:\n"
    "program, figure, checkpoint, expected value, standard deviation. With a PROGRAM,\n"
    "that program's at the PARAMETERS that gridmc-lab takes for it (gridmc-lab --help).\n"
    "  --rand-max N       the largest value of rand(): 2147483647 with the GNU C library\n"
    "                     (the default), 32767 with the Windows C runtime\n"
    "  --distributions    then, after an empty line, the exact distribution of one\n"
    "                     experiment's frequency or one simulation's share at each\n"
    "                     checkpoint: program, figure, checkpoint, the value as printed and\n"
    "                     its probability, where it is 10^-15 or more\n"
    "A short account of the probabilities goes to standard error.\n");

// The rows, each for every program named: the report and the table print
// the same ratios.
void write_rows(const std::vector<std::string_view>& programs, const theory::Summary& summary) {
  for (const theory::Row& row : summary.rows)
    for (std::string_view program : programs) {
      // The printed deviation is integrated numerically: 8 digits.
      const int digits = row.figure == "deviation" ? 8 : 12;
      std::printf("%.*s\t%s\t%d\t%.*g\t%.*g\n", static_cast<int>(program.size()), program.data(),
                  row.figure.c_str(), row.checkpoint, digits, row.expected, digits, row.sd);
    }
}

void write_distributions(const char* program, const char* figure, const theory::Summary& summary) {
  std::printf("\nprogram\tfigure\tcheckpoint\tvalue\tprobability\n");
  for (const theory::Distribution& counted : summary.distributions)
    for (int k = 0; k <= counted.checkpoint; ++k) {
      const double probability = counted.probabilities[static_cast<std::size_t>(k)];
      if (probability >= 1e-15)
        std::printf("%s\t%s\t%d\t%g\t%.12g\n", program, figure, counted.checkpoint,
                    static_cast<double>(theory::printed(k, counted.checkpoint)), probability);
    }
}

}  // namespace

int main(int argc, char** argv) {
  lab::use_locale_messages();
  lab::Setup setup;
  std::string error;
  if (!lab::read_setup(lab::Tool::accuracy, argc, argv, setup, error)) {
    std::fprintf(stderr, "gridmc-accuracy: %s %s\n", error.c_str(),
                 lab::translated("(--help shows the usage)"));
    return 2;
  }
  if (setup.help) {
    std::fputs(lab::translated(usage), stdout);
    return output_status("gridmc-accuracy");
  }
  if (setup.distributions && !setup.has_program) {
    std::fprintf(stderr, "gridmc-accuracy: %s %s\n",
                 lab::translated("--distributions needs a program"),
                 lab::translated("(--help shows the usage)"));
    return 2;
  }
  // Written first, so that an output that takes nothing fails at once.
  std::printf("program\tfigure\tcheckpoint\texpected\tsd\n");
  std::fflush(stdout);
  const lab::Program programs[] = {lab::Program::markov_exp, lab::Program::disc_report};
  for (lab::Program program : programs) {
    const bool markov = program == lab::Program::markov_exp;
    if (setup.has_program && markov != (setup.program == lab::Program::markov_exp)) continue;
    lab::Setup asked = setup;
    asked.program = program;
    const theory::Summary summary = theory::summarise(asked);
    if (setup.has_program)
      write_rows({lab::name_of(setup.program)}, summary);
    else
      write_rows(markov ? std::vector<std::string_view>{"markov_exp"}
                        : std::vector<std::string_view>{"disc_report", "disc_table"},
                 summary);
    if (setup.distributions)
      write_distributions(std::string(lab::name_of(setup.program)).c_str(),
                          markov ? "frequency" : "ratio", summary);
    for (const std::string& note : summary.notes) std::fprintf(stderr, "%s\n", note.c_str());
  }
  return output_status("gridmc-accuracy");
}
