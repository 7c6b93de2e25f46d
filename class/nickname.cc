#include "class/nickname.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "class/unicode_tables.h"

namespace classroom {
namespace {

using unicode::Kind;
using unicode::Script;

// The entry of a table of runs (each from its `first` code point to the next
// one's, the first from 0) that holds c.
template <typename Entry, std::size_t N>
const Entry& run_of(const Entry (&runs)[N], char32_t c) {
  return *std::prev(std::upper_bound(std::begin(runs), std::end(runs), c,
                                     [](char32_t c, const Entry& run) { return c < run.first; }));
}

Kind kind_of(char32_t c) { return run_of(unicode::characters, c).kind; }

int combining_class(char32_t c) { return run_of(unicode::combining_classes, c).combining_class; }

// A table of mappings (each a code point, the length of what it maps to, and
// that), looked up by code point.
class Mappings {
 public:
  template <std::size_t N>
  explicit Mappings(const char32_t (&table)[N]) {
    for (std::size_t at = 0; at < N; at += 2 + table[at + 1])
      index_.emplace_back(table[at], std::u32string_view(&table[at + 2], table[at + 1]));
  }

  // What c maps to, or nothing.
  std::optional<std::u32string_view> operator()(char32_t c) const {
    const auto found =
        std::lower_bound(index_.begin(), index_.end(), c,
                         [](const auto& entry, char32_t c) { return entry.first < c; });
    if (found == index_.end() || found->first != c) return std::nullopt;
    return found->second;
  }

 private:
  std::vector<std::pair<char32_t, std::u32string_view>> index_;
};

const Mappings& decomposition() {
  static const Mappings mappings(unicode::decompositions);
  return mappings;
}

const Mappings& case_fold() {
  static const Mappings mappings(unicode::case_folds);
  return mappings;
}

// Hangul syllables decompose and compose by arithmetic: a leading consonant,
// a vowel and, but for the first of each 28, a trailing consonant.
constexpr char32_t s_base = 0xAC00, l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
constexpr char32_t l_count = 19, v_count = 21, t_count = 28;
constexpr char32_t s_count = l_count * v_count * t_count;

void decompose(char32_t c, std::u32string& out) {
  if (c >= s_base && c < s_base + s_count) {
    const char32_t s = c - s_base;
    out += static_cast<char32_t>(l_base + s / (v_count * t_count));
    out += static_cast<char32_t>(v_base + s % (v_count * t_count) / t_count);
    if (s % t_count != 0) out += static_cast<char32_t>(t_base + s % t_count);
  } else if (const auto parts = decomposition()(c)) {
    for (const char32_t part : *parts) decompose(part, out);
  } else {
    out += c;
  }
}

// The primary composite of `first` and `second`, or nothing.
std::optional<char32_t> composite(char32_t first, char32_t second) {
  if (first >= l_base && first < l_base + l_count && second >= v_base && second < v_base + v_count)
    return s_base + ((first - l_base) * v_count + second - v_base) * t_count;
  if (first >= s_base && first < s_base + s_count && (first - s_base) % t_count == 0 &&
      second > t_base && second < t_base + t_count)
    return first + second - t_base;
  // The two parts and the composite, in order of the parts.
  static const auto pairs = [] {
    std::vector<std::array<char32_t, 3>> pairs;
    for (const char32_t c : unicode::primary_composites) {
      const std::u32string_view parts = *decomposition()(c);
      pairs.push_back({parts[0], parts[1], c});
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  const auto found =
      std::lower_bound(pairs.begin(), pairs.end(), std::array<char32_t, 3>{first, second, 0});
  if (found == pairs.end() || (*found)[0] != first || (*found)[1] != second) return std::nullopt;
  return (*found)[2];
}

// NFKC: the text decomposed (compatibility decompositions too), each run of
// marks in canonical order, and composed again.
std::u32string normalised(std::u32string_view text) {
  std::u32string decomposed;
  for (const char32_t c : text) decompose(c, decomposed);
  for (auto at = decomposed.begin(); at != decomposed.end();) {
    const auto end =
        std::find_if(at, decomposed.end(), [](char32_t c) { return combining_class(c) == 0; });
    std::stable_sort(
        at, end, [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    at = end == decomposed.end() ? end : end + 1;
  }
  // Each character composed with the last starter before it, where nothing
  // between them blocks it: a starter, or a mark of its class or higher.
  std::u32string composed;
  std::size_t starter = std::u32string::npos;
  for (const char32_t c : decomposed) {
    const int class_of_c = combining_class(c);
    if (starter != std::u32string::npos) {
      const int before = combining_class(composed.back());
      if (starter == composed.size() - 1 || (before != 0 && before < class_of_c)) {
        if (const auto made = composite(composed[starter], c)) {
          composed[starter] = *made;
          continue;
        }
      }
    }
    if (class_of_c == 0) starter = composed.size();
    composed += c;
  }
  return composed;
}

std::u32string folded(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    if (const auto fold = case_fold()(c))
      out += *fold;
    else
      out += c;
  }
  return out;
}

std::u32string key_of(std::u32string_view text) { return normalised(folded(normalised(text))); }

std::string encoded(std::u32string_view text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// The blocks of symbols, whose letters and marks are symbols too: Latin-1's
// (ª µ º), the marks for symbols (an arrow or a circle over a letter), the
// letterlike symbols (ℂ, the Kelvin sign) and number forms, and the
// supplemental punctuation.
constexpr std::pair<char32_t, char32_t> symbol_blocks[] = {
    {0x0080, 0x00BF}, {0x20D0, 0x218F}, {0x2E00, 0x2E7F}};

// Whether c may stand in a name: a letter, a mark, a decimal digit, or the
// space and the signs a name holds. Not a symbol, nor a character that
// shows as nothing.
bool allowed(char32_t c) {
  if (std::any_of(std::begin(symbol_blocks), std::end(symbol_blocks),
                  [c](const auto& block) { return c >= block.first && c <= block.second; }))
    return false;
  const Kind kind = kind_of(c);
  return kind == Kind::letter || kind == Kind::mark || kind == Kind::digit || c == U' ' ||
         c == U'.' || c == U'-' || c == U'\'' || c == U'_';
}

// Whether each combining mark follows a letter, or a mark that does: a mark
// alone, at the start or after a space, a digit or a sign, draws over
// whatever stands before it.
bool marks_on_letters(std::u32string_view name) {
  Kind before = Kind::other;
  for (const char32_t c : name) {
    const Kind kind = kind_of(c);
    if (kind == Kind::mark && before != Kind::letter) return false;
    if (kind != Kind::mark) before = kind;
  }
  return true;
}

// Whether the letters of a name are of one script, or of the scripts that
// Japanese (kanji, hiragana, katakana), Korean (hanja, hangul) or Chinese
// (hanzi, bopomofo) writing mixes. Digits, signs and most marks belong to
// every script.
bool one_writing(std::u32string_view name) {
  constexpr std::array<std::array<Script, 3>, 3> mixes = {{
      {Script::Han, Script::Hiragana, Script::Katakana},
      {Script::Han, Script::Hangul, Script::Hangul},
      {Script::Han, Script::Bopomofo, Script::Bopomofo},
  }};
  std::vector<Script> scripts;
  for (const char32_t c : name) {
    const Script script = run_of(unicode::characters, c).script;
    if (script != Script::Common && script != Script::Inherited && script != Script::Unknown &&
        std::find(scripts.begin(), scripts.end(), script) == scripts.end())
      scripts.push_back(script);
  }
  return scripts.size() <= 1 || std::any_of(mixes.begin(), mixes.end(), [&](const auto& mix) {
           return std::all_of(scripts.begin(), scripts.end(), [&](Script script) {
             return std::find(mix.begin(), mix.end(), script) != mix.end();
           });
         });
}

// Whether a name's key reads as the number the board shows in place of a
// hidden name: "No. 3" (English) or "Nr. 3" (German), in any case, with or
// without the point and the space, also in the Greek capitals that look like
// "NO".
bool board_number(std::u32string_view key) {
  constexpr std::u32string_view labels[] = {U"no", U"nr", U"\u03BD\u03BF"};
  const auto* const label =
      std::find_if(std::begin(labels), std::end(labels),
                   [key](std::u32string_view label) { return key.starts_with(label); });
  if (label == std::end(labels)) return false;
  key.remove_prefix(label->size());
  if (key.starts_with(U'.')) key.remove_prefix(1);
  if (key.starts_with(U' ')) key.remove_prefix(1);
  return !key.empty() &&
         std::all_of(key.begin(), key.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

}  // namespace

std::optional<std::u32string> decoded_utf8(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    points += c;
    at += length;
  }
  return points;
}

std::optional<std::string> checked_nickname(std::string_view text, std::string& reason) {
  const auto refused = [&reason](const char* why) -> std::optional<std::string> {
    reason = why;
    return std::nullopt;
  };
  const char* const longer = "the nickname is longer than 24 characters";
  const char* const not_allowed = "the nickname holds a character that is not allowed in a name";
  const auto points = decoded_utf8(text);
  if (!points) return refused("the nickname is not UTF-8 text");
  const std::size_t first = points->find_first_not_of(U' ');
  if (first == std::u32string::npos) return refused("the nickname is empty");
  const std::u32string_view typed =
      std::u32string_view(*points).substr(first, points->find_last_not_of(U' ') - first + 1);
  // Composing makes one character of at most longest_composite: a text
  // longer than that many times 24 stays longer than 24.
  if (typed.size() > nickname_characters * unicode::longest_composite) return refused(longer);
  if (!std::all_of(typed.begin(), typed.end(), allowed)) return refused(not_allowed);
  const std::u32string name = normalised(typed);
  if (name.size() > nickname_characters) return refused(longer);
  if (!std::all_of(name.begin(), name.end(), allowed)) return refused(not_allowed);
  if (!marks_on_letters(name)) return refused("the nickname holds a combining mark on no letter");
  // A name begins with a letter or digit: a spreadsheet reads a CSV cell
  // that begins with - as a formula.
  const Kind kind = kind_of(name[0]);
  if ((kind != Kind::letter && kind != Kind::digit) || name.find(U"  ") != std::u32string::npos)
    return refused(not_allowed);
  if (!one_writing(name)) return refused("the nickname mixes letters of different scripts");
  if (board_number(key_of(name)))
    return refused("the nickname reads as the board's number for a hidden name");
  return encoded(name);
}

std::string nickname_key(std::string_view nickname) {
  const auto points = decoded_utf8(nickname);
  return points ? encoded(key_of(*points)) : std::string(nickname);
}

}  // namespace classroom
