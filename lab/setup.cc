#include "lab/setup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/checkpoints.h"
#include "lab/translation.h"

namespace lab {
namespace {

// A whole number from `low` to `high`, written in decimal digits alone.
bool whole(std::string_view text, long long low, long long high, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && value >= low &&
         value <= high;
}

bool whole(std::string_view text, long long low, long long high, int& value) {
  long long read = 0;
  if (!whole(text, low, high, read)) return false;
  value = static_cast<int>(read);
  return true;
}

// A threshold: a decimal number from 0 to 1, such as 0.5 or .25, rounded to
// the nearest float as randmarkov's thresholds are.
bool threshold(std::string_view text, float& value) {
  const std::size_t point = text.find('.');
  const std::string digits =
      std::string(text.substr(0, point)) +
      std::string(point == std::string_view::npos ? "" : text.substr(point + 1));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string written(text);
  value = std::strtof(written.c_str(), nullptr);  // the programs never change the "C" locale
  return value >= 0 && value <= 1;
}

// A step or point count of the series from 100 to 10000.
bool count(std::string_view text, int& value) {
  return whole(text, 100, 10000, value) && !checkpoints_up_to(value).empty();
}

enum Applies { markov, disc, any };

struct Option {
  std::string_view name;
  Applies program;
  Tool tool;  // the tool it belongs to; lab options with `any` program are the lab's own
  bool both_tools;
  const char* takes;  // what its value must be, for the message; empty for a flag
  bool (*read)(std::string_view value, Setup& setup);
};

const Option options[] = {
    {"--p01", markov, Tool::lab, true, marked("a threshold from 0 to 1, such as 0.5"),
     [](std::string_view v, Setup& s) { return threshold(v, s.p01); }},
    {"--p10", markov, Tool::lab, true, marked("a threshold from 0 to 1, such as 0.333"),
     [](std::string_view v, Setup& s) { return threshold(v, s.p10); }},
    {"--start-state", markov, Tool::lab, true, marked("0 or 1"),
     [](std::string_view v, Setup& s) { return whole(v, 0, 1, s.start_state); }},
    {"--experiments", markov, Tool::lab, true, marked("a whole number from 2 to 10000"),
     [](std::string_view v, Setup& s) { return whole(v, 2, 10000, s.experiments); }},
    {"--steps", markov, Tool::lab, true, marked("100, 200, 500, 1000, 2000, 5000 or 10000"),
     [](std::string_view v, Setup& s) { return count(v, s.steps); }},
    {"--resolution", disc, Tool::lab, true, marked("a whole number from 2 to 10000"),
     [](std::string_view v, Setup& s) { return whole(v, 2, 10000, s.resolution); }},
    {"--points", disc, Tool::lab, true, marked("100, 200, 500, 1000, 2000, 5000 or 10000"),
     [](std::string_view v, Setup& s) { return count(v, s.points); }},
    {"--simulations", disc, Tool::lab, true, marked("a whole number from 1 to 10000"),
     [](std::string_view v, Setup& s) { return whole(v, 1, 10000, s.simulations); }},
    {"--second", any, Tool::lab, false, marked("a clock second from 0 to 18446744073"),
     [](std::string_view v, Setup& s) {
       return s.has_second = whole(v, 0, last_second, s.second);
     }},
    {"--runs", any, Tool::lab, false, marked("a whole number from 1 to 100000"),
     [](std::string_view v, Setup& s) { return s.separate_runs = whole(v, 1, 100000, s.runs); }},
    {"--trace", any, Tool::lab, false, "",
     [](std::string_view, Setup& s) { return s.trace = true; }},
    {"--rand-max", any, Tool::accuracy, false, marked("a whole number from 999 to 2147483647"),
     [](std::string_view v, Setup& s) { return whole(v, 999, 2147483647, s.rand_max); }},
    {"--distributions", any, Tool::accuracy, false, "",
     [](std::string_view, Setup& s) { return s.distributions = true; }},
};

bool belongs(const Option& option, Tool tool, const Setup& setup, bool program_named) {
  if (!option.both_tools && option.tool != tool) return false;
  if (option.program == any) return true;
  if (!program_named) return false;
  return (option.program == markov) == (setup.program == Program::markov_exp);
}

std::string option_list(Tool tool, const Setup& setup, bool program_named) {
  std::string list;
  for (const Option& option : options) {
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
  static constexpr char32_t hidden[][2] = {
      {0x0, 0x1F},        {0x7F, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},
      {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},      {0x890, 0x891},
      {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},    {0x3000, 0x3000},
      {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& range : hidden)
    if (c >= range[0] && c <= range[1]) return false;
  return true;
}

// The length of the UTF-8 sequence at `at`, its character in `c`; 0 where
// the bytes there are no character of UTF-8.
std::size_t decoded(std::string_view text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  c = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i) & 0x3FU);
  }
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// An argument in a message, in quotes, as one line that writes nothing but
// itself on a terminal: what it cannot show, escaped as gridmc-plot
// escapes it (\n, \t, \r, \x1b, \u202e), and a byte that is no part of
// UTF-8 as \xNN.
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

}  // namespace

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
    std::string_view argument = argv[next];
    std::string_view value;
    bool has_value = false;
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
      has_value = true;
    }
    if (argument == "--help" || argument == "-h") {
      setup.help = true;
      return true;
    }
    const Option* found = nullptr;
    for (const Option& option : options)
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
    if (*found->takes != '\0' && !has_value) {
      if (next + 1 >= argc) {
        error = filled(translated("{1} takes {2}; none was given"),
                       {found->name, translated(found->takes)});
        return false;
      }
      value = argv[++next];
      has_value = true;
    }
    if ((*found->takes == '\0' && has_value) || !found->read(value, setup)) {
      error = *found->takes == '\0'
                  ? filled(translated("{1} takes no value"), {found->name})
                  : filled(translated("{1} takes {2}, not {3}"),
                           {found->name, translated(found->takes), quoted(value)});
      return false;
    }
  }
  if (setup.has_second && setup.second + setup.runs - 1 > last_second) {
    error =
        translated("--runs: the last run's second would lie beyond 18446744073, the clock's last");
    return false;
  }
  if (setup.trace && setup.runs > 1) {
    error = filled(translated("--trace goes with a single run, not --runs {1}"),
                   {std::to_string(setup.runs)});
    return false;
  }
  return true;
}

}  // namespace lab
