/*
 * Reads gridmc-class's command line into Options by matching each argument against a table of the
 * options it takes, each with the kind of value it wants and a reader that stores and checks that
 * value. read_options walks the arguments once and takes a value from the same argument after '='
 * or from the next argument. Every error is one translated line naming the option.
 * default_data_file chooses the data file's path from the environment's data folder or the home
 * folder.
 */
#include "class/options.h"

#include <charconv>
#include <string_view>

#include "lab/setup.h"
#include "lab/translation.h"

namespace classroom {
namespace {

// Reads all of `text` as a decimal int in [low, high] and leaves `value` unchanged on any failure.
// The empty check comes first so that text[0] is never read. A sign is refused outright, so "-0"
// is not taken as 0. "80x" fails because `end` stops at the x, and too many digits fail through
// from_chars' out-of-range error.
bool whole(std::string_view text, int low, int high, int& value) {
  int read = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (text.empty() || text[0] == '+' || text[0] == '-' || failure != std::errc() ||
      end != text.data() + text.size() || read < low || read > high)
    return false;
  value = read;
  return true;
}

// An option that takes no value (`takes` null) is read with an empty one.
struct Option {
  std::string_view name;
  // What the value must be, as untranslated text that read_options translates into its error
  // messages; null for an option that takes no value.
  const char* takes;
  // Stores the value in `options` and returns false for a value it refuses; read_options then
  // reports the option, `takes` and the value.
  bool (*read)(std::string_view value, Options& options);
};

// The options read_options searches by exact name. A name missing here is refused with a message
// that lists the options in its own text, so that list changes only by hand.
const Option options_taken[] = {
    {"--address", lab::marked("an address of this machine, such as 0.0.0.0 or 192.168.1.20"),
     [](std::string_view v, Options& o) {
       // The value is stored before the empty check, so after a false return `options` may already
       // hold it.
       o.address = v;
       return !v.empty();
     }},
    {"--port", lab::marked("a port from 0 to 65535"),
     [](std::string_view v, Options& o) { return whole(v, 0, 65535, o.port); }},
    {"--data", lab::marked("a file's name"),
     [](std::string_view v, Options& o) {
       o.data = v;
       return !v.empty();
     }},
    {"--keep", lab::marked("a number of days from 1 to 365"),
     [](std::string_view v, Options& o) { return whole(v, 1, 365, o.keep_days); }},
    {"--page", lab::marked("a folder's name"),
     [](std::string_view v, Options& o) {
       o.page = v;
       return !v.empty();
     }},
    {"--board-port", lab::marked("a port from 0 to 65535"),
     [](std::string_view v, Options& o) { return whole(v, 0, 65535, o.board_port); }},
    {"--no-browser", nullptr,
     [](std::string_view, Options& o) {
       o.browser = false;
       return true;
     }},
};

}  // namespace

// "--help" or "-h" returns at once with `help` set, and the arguments after it are never read. An
// option given twice keeps its last value.
bool read_options(int argc, const char* const* argv, Options& options, std::string& error) {
  for (int next = 1; next < argc; ++next) {
    const std::string_view given = argv[next];
    if (given == "--help" || given == "-h") {
      options.help = true;
      return true;
    }
    // "--data=" yields an empty value with has_value set, so it fails in the reader ("takes a
    // file's name"), not as a missing value.
    auto [argument, value, has_value] = lab::split_argument(given);
    const Option* found = nullptr;
    for (const Option& option : options_taken)
      if (option.name == argument) found = &option;
    if (found == nullptr) {
      // quoted() shows the argument escaped, so a control character such as ESC reaches the
      // terminal as text, as the tests' "--po\x1b[Art" case expects.
      error = lab::filled(lab::translated("{1} is no option of gridmc-class; its options: "
                                          "--address, --port, --data, --keep, --page, "
                                          "--board-port, --no-browser"),
                          {lab::quoted(argument)});
      return false;
    }
    if (found->takes == nullptr) {
      if (has_value) {
        error = lab::filled(lab::translated("{1} takes no value"), {found->name});
        return false;
      }
    } else if (!has_value) {
      if (next + 1 >= argc) {
        error = lab::filled(lab::translated("{1} takes {2}; none was given"),
                            {found->name, lab::translated(found->takes)});
        return false;
      }
      // The next argument is taken whatever it looks like: "--data --port" sets data to "--port".
      // The index skips the argument it takes.
      value = argv[++next];
    }
    // An option without a value is read with an empty one, which its reader ignores.
    if (!found->read(value, options)) {
      error = lab::filled(lab::translated("{1} takes {2}, not {3}"),
                          {found->name, lab::translated(found->takes), lab::quoted(value)});
      return false;
    }
  }
  return true;
}

std::string default_data_file(const char* xdg_data_home, const char* home) {
  // The XDG base directories take only an absolute path.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/')
    return std::string(xdg_data_home) + "/gridmc/classes.sqlite";
  // A relative XDG path such as "relative" falls through to here. With no home, the path starts at
  // the root: "/.local/share/gridmc/classes.sqlite".
  return std::string(home != nullptr ? home : "") + "/.local/share/gridmc/classes.sqlite";
}

}  // namespace classroom
