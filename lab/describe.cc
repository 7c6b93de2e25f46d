/*
 * Turns the option table of setup.h into three texts for the lab tool: a usage message, the
 * synopsis and OPTIONS part of a roff manual page, and a JSON description. Each walks options() in
 * order and keeps only what takes_option allows for Tool::lab, and the synopses also group by
 * family through shown_for. description joins an option's about, takes_text and own parts and
 * feeds both the usage and the manual. wrapped lays out usage lines, while roff, lowered and
 * json_string adapt pieces to their formats.
 */
#include "lab/describe.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "lab/setup.h"

namespace lab {
namespace {

// The lab's own options and the parameters of a family's programs.
bool shown_for(const Option& option, Family family) {
  // An option of Family::any shows under every family's synopsis.
  return takes_option(option, Tool::lab) &&
         (option.family == family || option.family == Family::any);
}

// What an option says of itself: what it sets, what it takes and the
// program's value.
std::string description(const Option& option) {
  std::string text(option.about);
  // A flag takes no value, so only the other kinds get ": " and what they take.
  if (option.kind != Kind::flag) {
    text += ": ";
    text += takes_text(option);
  }
  if (!option.own.empty()) {
    text += " (";
    text += option.own;
    text += ")";
  }
  return text;
}

// The words of `text`, split at its spaces.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  // Running to at == size makes empty text or a trailing space yield a last empty word. For
  // example, "a b" gives "a" then "b", and "" gives one empty word.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// `words` after `first`, in lines of at most 79 characters but where a
// word is longer, each later line indented by `indent` spaces.
std::string wrapped(std::string first, const std::vector<std::string>& words, std::size_t indent) {
  std::string text;
  std::string line = std::move(first);
  bool fresh = true;  // no word on the line yet
  for (const std::string& word : words) {
    // No space is added after a head that already ends in one, as usage's padded heads do.
    const std::size_t space = line.back() == ' ' ? 0 : 1;
    // The first word always joins the head, even past 79, so a long head never leaves a line
    // without words.
    if (!fresh && line.size() + space + word.size() > 79) {
      text += line;
      text += '\n';
      line.assign(indent, ' ');
    } else if (space != 0) {
      line += ' ';
    }
    line += word;
    fresh = false;
  }
  line += '\n';
  return text + line;
}

// Appends the parts to `text`, and a newline.
void append_line(std::string& text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) text += part;
  text += '\n';
}

// The text for roff: a backslash as \e, a minus as \-.
std::string roff(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // In roff, \e prints a backslash and \- a minus sign rather than a hyphen.
    if (c == '\\')
      escaped += "\\e";
    else if (c == '-')
      escaped += "\\-";
    else
      escaped += c;
  }
  return escaped;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Only a quote or a backslash gets a backslash before it, so a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

constexpr std::string_view family_names[] = {"markov", "disc", "any"};
constexpr std::string_view kind_names[] = {"threshold", "whole", "count", "flag"};
constexpr std::pair<Family, std::string_view> synopses[] = {
    {Family::markov, "markov_exp"}, {Family::disc, "disc_report|disc_table"}};

}  // namespace

std::string usage() {
  std::string text;
  for (const auto& [family, programs] : synopses) {
    // "usage: " and the seven spaces are the same width, so the program names of every synopsis
    // line up.
    std::string line = text.empty() ? "usage: gridmc-lab " : "       gridmc-lab ";
    line += programs;
    std::vector<std::string> words;  // an option and its value as one
    for (const Option& option : options()) {
      if (!shown_for(option, family)) continue;
      std::string word = "[";
      word += option.name;
      if (!option.value.empty()) word += " ";
      word += option.value;
      words.push_back(word + "]");
    }
    text += wrapped(line, words, 29);
  }
  text +=
      "Runs a program's experiment with other parameters; a parameter left out keeps\n"
      "the program's value.\n";
  for (const Option& option : options()) {
    if (!takes_option(option, Tool::lab)) continue;
    std::string head = "  ";
    head += option.name;
    if (!option.value.empty()) head += " ";
    head += option.value;
    // Pads the head to 24 columns to meet the continuation indent; a 5-character head becomes 24,
    // and a 30-character head becomes 31, still one space before the text.
    head.resize(std::max<std::size_t>(head.size() + 1, 24), ' ');
    text += wrapped(head, words_of(description(option)), 24);
  }
  return text;
}

std::string options_roff() {
  std::string text;
  for (const auto& [family, programs] : synopses) {
    // .br between synopses starts each on its own line in the rendered page.
    if (!text.empty()) text += ".br\n";
    std::string names = roff(programs);
    // Around the bar the font goes to roman and back to bold, so only the program names are bold.
    if (const std::size_t bar = names.find('|'); bar != std::string::npos)
      names.replace(bar, 1, "\\fR|\\fB");
    append_line(text, {".B gridmc\\-lab ", names});
    for (const Option& option : options()) {
      if (!shown_for(option, family)) continue;
      const std::size_t bar = option.value.find('|');
      if (option.value.empty()) {
        append_line(text, {".RB [ ", roff(option.name), " ]"});
        continue;
      }
      append_line(text, {".RB [ ", roff(option.name)});
      // A value with a bar lists literal choices set by .BR around a roman bar. Any other value is
      // a placeholder, lowercased and set in italics.
      if (bar != std::string_view::npos)
        append_line(
            text, {".BR ", option.value.substr(0, bar), " | ", option.value.substr(bar + 1), " ]"});
      else
        append_line(text, {".IR ", lowered(option.value), " ]"});
    }
  }
  // A roff comment line marks where the option list begins.
  text += ".\\\" OPTIONS\n";
  for (const Option& option : options()) {
    if (!takes_option(option, Tool::lab)) continue;
    text += ".TP\n";
    if (option.value.empty())
      append_line(text, {".B ", roff(option.name)});
    else if (option.value.find('|') != std::string_view::npos)
      append_line(text, {".BR ", roff(option.name), " \" ", option.value, "\""});
    else
      append_line(text, {".BI ", roff(option.name), " \" ", lowered(option.value), "\""});
    std::string said = description(option);
    // Capitalised and ended with a full stop, the description reads as a sentence in the manual,
    // where usage shows it bare.
    said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
    said += '.';
    append_line(text, {roff(said)});
    if (!option.more.empty()) append_line(text, {roff(option.more)});  // a sentence a line
  }
  return text;
}

std::string options_json() {
  std::string text = "{\n  \"last_second\": ";
  text += std::to_string(last_second);
  text += ",\n  \"options\": [";
  // between starts as a plain newline and becomes ",\n" after the first entry, so commas fall only
  // between entries.
  const char* between = "\n";
  for (const Option& option : options()) {
    if (!takes_option(option, Tool::lab)) continue;
    text += between;
    between = ",\n";
    text += "    {\"option\": ";
    text += json_string(option.name);
    text += ", \"family\": ";
    // The name is looked up by the enumerator's integer value.
    text += json_string(family_names[static_cast<int>(option.family)]);
    text += ", \"kind\": ";
    text += json_string(kind_names[static_cast<int>(option.kind)]);
    // Flags get no low, high or takes fields; their entry holds option, family, kind and own.
    if (option.kind != Kind::flag) {
      text += ", \"low\": ";
      text += std::to_string(option.low);
      text += ", \"high\": ";
      text += std::to_string(option.high);
      text += ", \"takes\": {\"pattern\": ";
      text += json_string(option.takes);
      text += ", \"values\": [";
      const char* comma = "";
      for (const std::string& value : takes_values(option)) {
        text += comma;
        comma = ", ";
        text += json_string(value);
      }
      text += "]}";
    }
    text += ", \"own\": ";
    text += json_string(option.own);
    text += "}";
  }
  text += "\n  ]\n}\n";
  return text;
}

}  // namespace lab
