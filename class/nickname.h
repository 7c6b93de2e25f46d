#ifndef CLASS_NICKNAME_H
#define CLASS_NICKNAME_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A student's first name or nickname as a class shows it: always as text,
// never as markup, only in characters that show as what they are, and never
// one that passes for another student's name or for the board's number of a
// hidden name.
namespace classroom {

inline constexpr std::size_t nickname_characters = 24;

// The nickname that `text` (UTF-8) gives, in Unicode's normalisation form
// NFKC (so that a letter typed in any of its forms, composed or decomposed,
// full-width or plain, is one), without spaces at either end: 1 to 24
// characters of letters, combining marks after a letter, decimal digits,
// spaces between words, and . - ' _ after the first; the letters of one
// script, or of the scripts that Japanese, Korean or Chinese writing mixes;
// or nothing, with `reason` saying in one line why not. Refused besides:
// malformed UTF-8, control and format characters (those that reorder or
// hide text), characters that show as nothing (default-ignorable ones, such
// as the Hangul fillers and the variation selectors), other spaces,
// symbols (with the letters and marks of their blocks: ª µ º, ℂ, the Kelvin
// sign, an arrow over a letter), punctuation, the characters of markup,
// and a name that reads as the board's number for a hidden name ("No. 3",
// "Nr. 3").
std::optional<std::string> checked_nickname(std::string_view text, std::string& reason);

// The form two nicknames are compared in: NFKC, fully case-folded, and NFKC
// again, so that names that differ only in case or in the form of their
// letters ("ANNA", "anna", "Ａｎｎａ"; "Straße", "STRASSE") are one name in a
// class. Text that is not UTF-8 is its own key.
std::string nickname_key(std::string_view nickname);

// The code points of valid UTF-8, or nothing.
std::optional<std::u32string> decoded_utf8(std::string_view text);

}  // namespace classroom

#endif
