#include "class/nickname.h"

#include <algorithm>

namespace classroom {
namespace {

// Code points that are no letter of a name, or that change how the text
// around them shows: from U+0080 on, the ranges refused.
constexpr std::pair<char32_t, char32_t> refused[] = {
    {0x0080, 0x00BF},    // C1 controls, no-break space, Latin-1 symbols
    {0x00D7, 0x00D7},    // ×
    {0x00F7, 0x00F7},    // ÷
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x1680, 0x1680},    // Ogham space
    {0x180B, 0x180F},    // Mongolian selectors and vowel separator
    {0x2000, 0x206F},    // spaces, joiners, directional marks, punctuation
    {0x20D0, 0x20FF},    // combining marks for symbols (enclosing ones)
    {0x2100, 0x2BFF},    // symbols, arrows, boxes, shapes
    {0x2E00, 0x2E7F},    // supplemental punctuation
    {0x3000, 0x3000},    // ideographic space
    {0x3164, 0x3164},    // Hangul filler
    {0xD800, 0xDFFF},    // surrogates (no UTF-8 decodes to them)
    {0xE000, 0xF8FF},    // private use
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte order mark
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFFF},    // specials
    {0x1D173, 0x1D17A},  // musical formatting
    {0xE0000, 0xE0FFF},  // tags and variation selectors
    {0xF0000, 0x10FFFF}  // private use planes
};

bool allowed(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '-' || c == '\'' || c == '_';
  }
  return std::none_of(std::begin(refused), std::end(refused),
                      [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace

std::optional<std::u32string> decoded_utf8(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0, least = 0;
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
  const auto points = decoded_utf8(text);
  if (!points) {
    reason = "the nickname is not UTF-8 text";
    return std::nullopt;
  }
  const std::size_t first = points->find_first_not_of(U' ');
  if (first == std::u32string::npos) {
    reason = "the nickname is empty";
    return std::nullopt;
  }
  const std::u32string name = points->substr(first, points->find_last_not_of(U' ') - first + 1);
  if (name.size() > nickname_characters) {
    reason = "the nickname is longer than 24 characters";
    return std::nullopt;
  }
  // A name begins with a letter or digit: a spreadsheet reads a CSV cell
  // that begins with - as a formula.
  const bool sign = name[0] == U'-' || name[0] == U'.' || name[0] == U'\'' || name[0] == U'_';
  if (sign || name.find(U"  ") != std::u32string::npos ||
      !std::all_of(name.begin(), name.end(), allowed)) {
    reason = "the nickname holds a character that is not allowed in a name";
    return std::nullopt;
  }
  // The characters checked are those of `text`, whose bytes stay as sent.
  const std::size_t start = text.find_first_not_of(' ');
  return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

std::string nickname_key(std::string_view nickname) {
  std::string key(nickname);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace classroom
