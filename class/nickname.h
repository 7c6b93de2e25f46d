#ifndef CLASS_NICKNAME_H
#define CLASS_NICKNAME_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A student's first name or nickname as a class shows it: always as text,
// never as markup, and only in characters that show as what they are.
namespace classroom {

inline constexpr std::size_t nickname_characters = 24;

// The nickname that `text` (UTF-8) gives, without spaces at either end:
// 1 to 24 characters of letters and digits of any script, combining marks,
// spaces between words, and . - ' _ after the first; or nothing, with `reason` saying in
// one line why not. Refused: malformed UTF-8, control and formatting
// characters (those that reorder or hide text), other spaces, symbols, and
// the characters of markup.
std::optional<std::string> checked_nickname(std::string_view text, std::string& reason);

// The form two nicknames are compared in: the same names but for the case
// of ASCII letters are one name in a class.
std::string nickname_key(std::string_view nickname);

// The code points of valid UTF-8, or nothing.
std::optional<std::u32string> decoded_utf8(std::string_view text);

}  // namespace classroom

#endif
