// gridmc-accuracy: what each printed figure estimates, and how far it
// strays: its expected value and standard deviation, at the programs'
// constants or at the parameters gridmc-lab takes, and on request the exact
// distribution of one experiment's frequency or one simulation's share.
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_status.h"
#include "lab/setup.h"
#include "lab/translation.h"
#include "theory/theory.h"

namespace {

const char* const usage = lab::marked(
    "usage: gridmc-accuracy [--rand-max N] [--account]\n"
    "       gridmc-accuracy PROGRAM [PARAMETERS] [--rand-max N] [--distributions]\n"
    "                       [--account]\n"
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
    "  --account          then, after an empty line, what the figures rest on, a row\n"
    "                     each: program, quantity, value (gridmc-accuracy(1) names them)\n"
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

// A chance as its fraction in lowest terms, such as 33/83.
std::string lowest(theory::Fraction chance) {
  const long long common = std::gcd(chance.count, chance.total);
  return std::to_string(chance.count / common) + "/" + std::to_string(chance.total / common);
}

void note(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The account for people, on standard error, in the locale's language.
void write_notes(bool markov, const theory::Account& account) {
  char number[32];
  if (markov) {
    for (int state : {0, 1}) {
      std::snprintf(number, sizeof number, " = %.10f", account.leave[state].value());
      note(lab::filled(lab::translated("markov_exp: switches from state {1} with probability {2}"),
                       {std::to_string(state), lowest(account.leave[state]) + number}));
    }
    if (account.long_run) {
      std::snprintf(number, sizeof number, "%.10f", account.long_run->value());
      note(lab::filled(lab::translated("markov_exp: long-run share of state 0 b/(a+b) = {1}"),
                       {number}));
    } else {
      note(lab::translated(
          "markov_exp: the chain never leaves its start state: it has no long-run share"));
    }
    return;
  }
  note(lab::filled(lab::translated("disc: {1} of the {2} grid points are hits"),
                   {std::to_string(account.hits.count), std::to_string(account.hits.total)}));
  std::snprintf(number, sizeof number, "%.12f", account.hit_probability);
  note(lab::filled(
      lab::translated("disc: a point is a hit with probability {1} (pi/4 = 0.785398163397)"),
      {number}));
}

// The account for programs, a row each after the header "program, quantity,
// value": how many values rand() takes, how many of them leave each state,
// the long-run share as a fraction in lowest terms or "none"; the grid's
// points and hits, the chance that a drawn point hits.
void write_account(const std::vector<std::string_view>& programs, bool markov,
                   const theory::Account& account) {
  char probability[32];
  std::snprintf(probability, sizeof probability, "%.12g", account.hit_probability);
  for (std::string_view program : programs) {
    const auto row = [program](const char* quantity, const std::string& value) {
      std::printf("%.*s\t%s\t%s\n", static_cast<int>(program.size()), program.data(), quantity,
                  value.c_str());
    };
    row("rand_values", std::to_string(account.rand_values));
    if (markov) {
      row("leave_0", std::to_string(account.leave[0].count));
      row("leave_1", std::to_string(account.leave[1].count));
      row("long_run", account.long_run ? lowest(*account.long_run) : "none");
    } else {
      row("grid_points", std::to_string(account.hits.total));
      row("hit_points", std::to_string(account.hits.count));
      row("hit_probability", probability);
    }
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
  // Each program's summary, with the names it is written under: the report
  // and the table print the same ratios.
  struct Part {
    bool markov;
    std::vector<std::string_view> names;
    theory::Summary summary;
  };
  std::vector<Part> parts;
  for (lab::Program program : {lab::Program::markov_exp, lab::Program::disc_report}) {
    const bool markov = program == lab::Program::markov_exp;
    if (setup.has_program && markov != (setup.program == lab::Program::markov_exp)) continue;
    lab::Setup asked = setup;
    asked.program = program;
    std::vector<std::string_view> names = {lab::name_of(setup.program)};
    if (!setup.has_program)
      names = markov ? std::vector<std::string_view>{"markov_exp"}
                     : std::vector<std::string_view>{"disc_report", "disc_table"};
    parts.push_back({markov, names, theory::summarise(asked)});
  }
  for (const Part& part : parts) write_rows(part.names, part.summary);
  if (setup.distributions)
    write_distributions(std::string(lab::name_of(setup.program)).c_str(),
                        parts[0].markov ? "frequency" : "ratio", parts[0].summary);
  if (setup.account) {
    std::printf("\nprogram\tquantity\tvalue\n");
    for (const Part& part : parts) write_account(part.names, part.markov, part.summary.account);
  }
  for (const Part& part : parts) write_notes(part.markov, part.summary.account);
  return output_status("gridmc-accuracy");
}
