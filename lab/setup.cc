/*
 * Reads the command lines of gridmc-lab and gridmc-accuracy into a Setup, driven by one table of
 * options. read_setup takes the program's name first, then looks each argument up in the table
 * through belongs, which admits a tool's own options and the named program's parameters.
 * read_value turns the text into the option's field by its kind, with whole, threshold or count,
 * and writes it through the member pointer. Each refusal becomes one message made by translated
 * and filled, with the offending text passed through quoted; options, takes_values and takes_text
 * hand the same table to the descriptions.
 */
#include "lab/setup.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "common/checkpoints.h"
#include "lab/translation.h"

namespace lab {
namespace {

// A whole number from `low` to `high`, written in decimal digits alone.
bool whole(std::string_view text, long long low, long long high, long long& value) {
  // Plain digits alone pass, so "-1", which from_chars would read, and "+100" are refused alike.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // A number too large for long long makes from_chars report result_out_of_range, so it is refused
  // rather than kept cut; end must reach the text's end too.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && value >= low &&
         value <= high;
}

// For int fields: each int option's high is at most 100000, so the cast after the range check
// keeps the value.
bool whole(std::string_view text, long long low, long long high, int& value) {
  long long read = 0;
  if (!whole(text, low, high, read)) return false;
  value = static_cast<int>(read);
  return true;
}

// A threshold: a decimal number such as 0.5 or .25, rounded to the nearest
// float as randmarkov's thresholds are, from `low` to `high`.
bool threshold(std::string_view text, long long low, long long high, float& value) {
  // The text is checked with its first point taken out, so "0.5", ".25", "1" and "5." pass while
  // "-0.1" and "1e-1" fail, and so does "1.2.3", whose second point stays among the digits; "" and
  // "." leave no digits.
  const std::size_t point = text.find('.');
  const std::string digits =
      std::string(text.substr(0, point)) +
      std::string(point == std::string_view::npos ? "" : text.substr(point + 1));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string written(text);
  // strtof rounds to the nearest float, so "0.33333334" lands on 1.0F / 3.0F; the range is then
  // checked on that float, and "1.5" is refused.
  value = std::strtof(written.c_str(), nullptr);  // the programs never change the "C" locale
  return value >= static_cast<float>(low) && value <= static_cast<float>(high);
}

// A step or point count of the checkpoints' series, from `low` to `high`.
bool count(std::string_view text, long long low, long long high, int& value) {
  // Beyond the range, the tests expect 300 refused, which rests on checkpoints_up_to giving
  // nothing for a number off the series.
  return whole(text, low, high, value) && !checkpoints_up_to(value).empty();
}

// The table of options. A parameter's `own` is the program's constant
// (Setup's default), as the usage and the page show it.
const Option table[] = {
    {.name = "--p01",
     .family = Family::markov,
     .kind = Kind::threshold,
     .low = 0,
     .high = 1,
     .value = "X",
     .own = "0.5",
     .about = "the threshold for leaving state 0",
     .takes = marked("a decimal number from {1} to {2}"),
     .field = &Setup::p01},
    {.name = "--p10",
     .family = Family::markov,
     .kind = Kind::threshold,
     .low = 0,
     .high = 1,
     .value = "X",
     .own = "1/3",
     .about = "the threshold for leaving state 1",
     .takes = marked("a decimal number from {1} to {2}"),
     .field = &Setup::p10},
    {.name = "--start-state",
     .family = Family::markov,
     .kind = Kind::whole,
     .low = 0,
     .high = 1,
     .value = "0|1",
     .own = "0",
     .about = "the state every experiment starts in",
     .takes = marked("{1} or {2}"),
     .field = &Setup::start_state},
    {.name = "--experiments",
     .family = Family::markov,
     .kind = Kind::whole,
     .low = 2,
     .high = 10000,
     .value = "N",
     .own = "8",
     .about = "the number of experiments",
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::experiments},
    {.name = "--steps",
     .family = Family::markov,
     .kind = Kind::count,
     .low = 100,
     .high = 10000,
     .value = "M",
     .own = "1000",
     .about = "the steps of each experiment",
     .takes = marked("{1} or {2}"),
     .field = &Setup::steps},
    {.name = "--resolution",
     .family = Family::disc,
     .kind = Kind::whole,
     .low = 2,
     .high = 10000,
     .value = "R",
     .own = "1000",
     .about = "the grid's steps per unit",
     .more = "The coordinates are the grid's values 1/r, 2/r, ..., 1.",
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::resolution},
    {.name = "--points",
     .family = Family::disc,
     .kind = Kind::count,
     .low = 100,
     .high = 10000,
     .value = "M",
     .own = "1000",
     .about = "the points of each simulation",
     .takes = marked("{1} or {2}"),
     .field = &Setup::points},
    {.name = "--simulations",
     .family = Family::disc,
     .kind = Kind::whole,
     .low = 1,
     .high = 10000,
     .value = "N",
     .own = "10",
     .about = "the number of simulations",
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::simulations},
    {.name = "--second",
     .family = Family::any,
     .tool = Tool::lab,
     .kind = Kind::whole,
     .low = 0,
     .high = last_second,
     .value = "S",
     .own = "now",
     .about = "seed as a run started in this second of the clock does",
     .more = "The last is the second in which the clock of the WebAssembly build ends, on "
             "2554-07-21.",
     .takes = marked("a clock second from {1} to {2}"),
     .field = &Setup::second,
     .given = &Setup::has_second},
    {.name = "--runs",
     .family = Family::any,
     .tool = Tool::lab,
     .kind = Kind::whole,
     .low = 1,
     .high = 100000,
     .value = "R",
     .about = "this many runs a second apart, the first at --second, each ended by a form "
              "feed",
     .more = "As if the program were started once a second; a form feed is byte 12, which "
             "no output holds otherwise.",
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::runs,
     .given = &Setup::separate_runs},
    {.name = "--trace",
     .family = Family::any,
     .tool = Tool::lab,
     .about = "write every step's state or every point to standard error",
     .more = "For markov_exp, a line for each experiment: its number, a tab and its state "
             "after each step; for the disc programs, a line for each point: the "
             "simulation's number, the coordinates and 1 for a hit or 0, separated by "
             "tabs. The results go to standard output as ever.",
     .field = &Setup::trace},
    {.name = "--trace-only",
     .family = Family::any,
     .tool = Tool::lab,
     .kind = Kind::whole,
     .low = 1,
     .high = 10000,
     .value = "N",
     .about = "trace experiment or simulation N alone",
     .more = "As --trace, for the one experiment or simulation: a run of many traces one "
             "of them in little room.",
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::traced,
     .given = &Setup::trace},
    {.name = "--rand-max",
     .family = Family::any,
     .tool = Tool::accuracy,
     .kind = Kind::whole,
     .low = 999,
     .high = 2147483647,
     .takes = marked("a whole number from {1} to {2}"),
     .field = &Setup::rand_max},
    {.name = "--distributions",
     .family = Family::any,
     .tool = Tool::accuracy,
     .field = &Setup::distributions},
    {.name = "--account", .family = Family::any, .tool = Tool::accuracy, .field = &Setup::account},
};

// Reads `text` into the option's field of `setup`: false where it is no
// value the option takes.
bool read_value(const Option& option, std::string_view text, Setup& setup) {
  // A flag reads as true; read_setup refuses a flag given a value before calling this.
  bool read = false;
  // For a whole number the field's type decides, since --second and --rand-max keep long long and
  // the other whole options int. Each std::get relies on the table pairing a flag with bool, a
  // threshold with float and a count with int; any other pairing throws bad_variant_access.
  if (option.kind == Kind::flag)
    read = setup.*std::get<bool Setup::*>(option.field) = true;
  else if (option.kind == Kind::threshold)
    read = threshold(text, option.low, option.high, setup.*std::get<float Setup::*>(option.field));
  else if (option.kind == Kind::count)
    read = count(text, option.low, option.high, setup.*std::get<int Setup::*>(option.field));
  else if (const auto* field = std::get_if<int Setup::*>(&option.field))
    read = whole(text, option.low, option.high, setup.**field);
  else
    read = whole(text, option.low, option.high, setup.*std::get<long long Setup::*>(option.field));
  // given is set only on success: --runs sets separate_runs even for --runs 1, and --trace-only
  // sets trace, so that option alone turns the trace on.
  if (read && option.given != nullptr) setup.*option.given = true;
  return read;
}

// Markov parameters go with markov_exp alone and disc parameters with both disc programs; without
// a named program only the tool's own options belong.
bool belongs(const Option& option, Tool tool, const Setup& setup, bool program_named) {
  if (!takes_option(option, tool)) return false;
  if (option.family == Family::any) return true;
  if (!program_named) return false;
  return (option.family == Family::markov) == (setup.program == Program::markov_exp);
}

// In table order, for the message on an unknown option; the tests compare this list word for word.
std::string option_list(Tool tool, const Setup& setup, bool program_named) {
  std::string list;
  for (const Option& option : table) {
    if (!belongs(option, tool, setup, program_named)) continue;
    if (!list.empty()) list += ", ";
    list += option.name;
  }
  return list;
}

// The characters a terminal does not show as themselves: controls,
// formats (the direction overrides among them), separators other than the
// space, and private use; Python's str.isprintable() refuses them too.
bool printable(char32_t c) {
  // Each pair is an inclusive range of code points; a character in any of them is escaped by
  // quoted.
  static constexpr char32_t hidden[][2] = {
      {0x0, 0x1F},        {0x7F, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},
      {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},      {0x890, 0x891},
      {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},    {0x3000, 0x3000},
      {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // WebAssembly's libc++ has no std::ranges::none_of.
  return std::none_of(std::begin(hidden), std::end(hidden),
                      [c](const auto& range) { return c >= range[0] && c <= range[1]; });
}

// The length of the UTF-8 sequence at `at`, its character in `c`; 0 where
// the bytes there are no character of UTF-8.
std::size_t decoded(std::string_view text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  // Continuation bytes, and leads that can only begin an overlong or out-of-range sequence, give
  // 0.
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // A sequence cut by the text's end is refused before any byte past it is read.
  if (length == 0 || at + length > text.size()) return 0;
  // The lead keeps its payload bits: 0x7F >> length is 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  c = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation adds six bits below: lead 0xC3 gives 0x03, and a following 0xA9 makes 0x03
    // << 6 | 0x29 = 0xE9.
    c = c << 6 | (byte(i) & 0x3FU);
  }
  // least[length] is the smallest code point needing that length, so an overlong form falls below
  // it; the checks also refuse values above 0x10FFFF, which lead 0xF4 can reach, and the
  // surrogates.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

// A byte that starts no valid sequence is escaped alone and reading resumes at the next byte, so a
// cut sequence shows as one \xNN per byte and what follows still decodes. Quotes and backslashes
// are copied unchanged.
std::string quoted(std::string_view text) {
  std::string quoted(1, '"');
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = decoded(text, at, c);
    if (length != 0 && printable(c)) {
      quoted.append(text.substr(at, length));
      at += length;
      continue;
    }
    if (length == 0) c = static_cast<unsigned char>(text[at]);
    at += length == 0 ? 1 : length;
    char escape[12];
    // Tab, newline and carriage return get short escapes; any other refused character gets two,
    // four or eight hex digits by its size. The longest, a backslash, U and eight digits, fits the
    // 12 bytes with its terminator.
    if (c == '\t' || c == '\n' || c == '\r')
      std::snprintf(escape, sizeof escape, "\\%c", c == '\t' ? 't' : c == '\n' ? 'n' : 'r');
    else
      std::snprintf(escape, sizeof escape,
                    c < 0x100     ? "\\x%02x"
                    : c < 0x10000 ? "\\u%04x"
                                  : "\\U%08x",
                    static_cast<unsigned>(c));
    quoted += escape;
  }
  quoted += '"';
  return quoted;
}

// Split at the first '=', so "--a=b=c" has the value "b=c"; "--p01=" has an empty value with
// has_value set, which the readers refuse.
Argument split_argument(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {argument, {}, false};
  return {argument.substr(0, equals), argument.substr(equals + 1), true};
}

std::span<const Option> options() { return table; }

bool takes_option(const Option& option, Tool tool) {
  return option.family != Family::any || option.tool == tool;
}

// For a count, the series from low up to but not including high, then high: with 100 and 10000 the
// tests show "100, 200, 500, 1000, 2000, 5000" and "10000", which "{1} or {2}" joins. A flag gives
// an empty vector.
std::vector<std::string> takes_values(const Option& option) {
  if (option.kind == Kind::flag) return {};
  if (option.kind != Kind::count) return {std::to_string(option.low), std::to_string(option.high)};
  std::string series;
  for (int m : checkpoints_up_to(static_cast<int>(option.high)))
    if (m >= option.low && m < option.high) {
      if (!series.empty()) series += ", ";
      series += std::to_string(m);
    }
  return {series, std::to_string(option.high)};
}

std::string takes_text(const Option& option) {
  const std::vector<std::string> values = takes_values(option);
  const std::vector<std::string_view> shown(values.begin(), values.end());
  return filled(translated(option.takes), shown);
}

std::string_view name_of(Program program) {
  switch (program) {
    case Program::markov_exp:
      return "markov_exp";
    case Program::disc_report:
      return "disc_report";
    case Program::disc_table:
      return "disc_table";
  }
  return "";
}

// Stops at the first wrong argument, leaving setup partly filled; --help, first or later, returns
// true at once. setup is not reset, so fields no option names keep what the caller left.
bool read_setup(Tool tool, int argc, const char* const* argv, Setup& setup, std::string& error) {
  int next = 1;
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    setup.help = true;
    return true;
  }
  for (Program program : {Program::markov_exp, Program::disc_report, Program::disc_table}) {
    if (first == name_of(program)) {
      setup.program = program;
      setup.has_program = true;
      next = 2;
    }
  }
  // gridmc-lab always needs the program; gridmc-accuracy refuses only a first argument that is no
  // program and does not start with '-', so it may begin with its own options.
  if (!setup.has_program && (tool == Tool::lab || (!first.empty() && first[0] != '-'))) {
    error = argc > 1 ? filled(translated("the first argument names the program, markov_exp, "
                                         "disc_report or disc_table, not {1}"),
                              {quoted(first)})
                     : translated(
                           "the first argument names the program, markov_exp, "
                           "disc_report or disc_table");
    return false;
  }
  for (; next < argc; ++next) {
    auto [argument, value, has_value] = split_argument(argv[next]);
    if (argument == "--help" || argument == "-h") {
      setup.help = true;
      return true;
    }
    const Option* found = nullptr;
    // The table's names differ, so at most one matches; an option that exists but does not belong
    // counts as unknown, as --p01 for disc_table.
    for (const Option& option : table)
      if (option.name == argument && belongs(option, tool, setup, setup.has_program))
        found = &option;
    if (found == nullptr) {
      error = filled(translated("{1} is no option of {2}; its options: {3}"),
                     {quoted(argument),
                      setup.has_program ? name_of(setup.program)
                                        : (tool == Tool::lab ? "gridmc-lab" : "gridmc-accuracy"),
                      option_list(tool, setup, setup.has_program)});
      return false;
    }
    const bool flag = found->kind == Kind::flag;
    // Without '=', the next argument is the value whatever it holds: "--p01 --p10" reads "--p10"
    // as the value and refuses it.
    if (!flag && !has_value) {
      if (next + 1 >= argc) {
        error =
            filled(translated("{1} takes {2}; none was given"), {found->name, takes_text(*found)});
        return false;
      }
      value = argv[++next];
      has_value = true;
    }
    if ((flag && has_value) || !read_value(*found, value, setup)) {
      error = flag ? filled(translated("{1} takes no value"), {found->name})
                   : filled(translated("{1} takes {2}, not {3}"),
                            {found->name, takes_text(*found), quoted(value)});
      return false;
    }
  }
  // The cross-checks follow all arguments, as options come in any order. With --second 18446744073
  // and --runs 2 the last run's second is 18446744074, one past last_second.
  if (setup.has_second && setup.second + setup.runs - 1 > last_second) {
    error =
        filled(translated("--runs: the last run's second would lie beyond {1}, the clock's last"),
               {std::to_string(last_second)});
    return false;
  }
  const int count = setup.program == Program::markov_exp ? setup.experiments : setup.simulations;
  if (setup.traced > count) {
    error =
        filled(translated("--trace-only {1} lies beyond the run's {2} experiments or simulations"),
               {std::to_string(setup.traced), std::to_string(count)});
    return false;
  }
  // --trace-only sets trace too, so it is refused with more than one run as well.
  if (setup.trace && setup.runs > 1) {
    error = filled(translated("--trace goes with a single run, not --runs {1}"),
                   {std::to_string(setup.runs)});
    return false;
  }
  return true;
}

}  // namespace lab
