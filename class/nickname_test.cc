#include "class/nickname.h"

#include <gtest/gtest.h>

#include <vector>

namespace classroom {
namespace {

// Names as they are written, each with the nickname the class keeps: in
// visible letters where the letters are what they look like, escaped where
// the bytes are the point.
TEST(Nickname, TakesNamesOfAnyScriptTrimmedAndNormalised) {
  const std::pair<std::string, std::string> taken[] = {
      {"Anna", "Anna"},
      {"  Anna  ", "Anna"},
      {"Anna-Lena", "Anna-Lena"},
      {"O'Brien", "O'Brien"},
      {"Anna B.", "Anna B."},
      {"x_42", "x_42"},
      {"Anna2", "Anna2"},
      {"Noah 2", "Noah 2"},
      {"Nora", "Nora"},
      {"Jörg Müller", "Jörg Müller"},
      {"Weiß", "Weiß"},
      {"Hélène", "Hélène"},
      {"Işıl", "Işıl"},  // Turkish: a dotless ı stays one
      {"Νίκος", "Νίκος"},
      {"Мария", "Мария"},
      {"山田さくら", "山田さくら"},  // kanji and hiragana
      {"タロウ", "タロウ"},
      {"김민준", "김민준"},
      {"देव", "देव"},                   // a vowel sign on its letter
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},   // Zoë, one code point
      {"Zoe\xCC\x88", "Zo\xC3\xAB"},  // e and a combining diaeresis: composed
      {"\xEF\xBC\xA1\xEF\xBD\x8E\xEF\xBD\x8E\xEF\xBD\x81", "Anna"},            // full-width letters
      {"\xC3\x84" + std::string(23, 'a'), "\xC3\x84" + std::string(23, 'a')},  // 24 characters
      // 25 code points as typed, 24 once the mark is composed with its letter
      {"A\xCC\x88" + std::string(23, 'a'), "\xC3\x84" + std::string(23, 'a')},
  };
  for (const auto& [text, name] : taken) {
    std::string reason;
    const auto checked = checked_nickname(text, reason);
    ASSERT_TRUE(checked) << text << ": " << reason;
    EXPECT_EQ(*checked, name);
  }
}

TEST(Nickname, RefusesWhatIsNoNameHidesWhatItShowsOrPassesForAnother) {
  const std::pair<std::string, std::string> refused[] = {
      {"", "empty"},
      {"   ", "empty"},
      {std::string(25, 'a'), "longer than 24"},
      {"\xC3\x84" + std::string(24, 'a'), "longer than 24"},
      {"\xEF\xB7\xBA\xEF\xB7\xBA", "longer than 24"},  // two ligatures of 18 letters each
      {std::string(100, 'a'), "longer than 24"},
      {"<b>Anna</b>", "not allowed"},
      {"Anna&amp;", "not allowed"},
      {"\"Anna\"", "not allowed"},
      {"An\tna", "not allowed"},
      {"An\nna", "not allowed"},
      {"Anna  B", "not allowed"},  // two spaces
      {"Anna\xC2\xA0"
       "B",
       "not allowed"},  // no-break space
      {"\xE5\xB1\xB1\xE7\x94\xB0\xE3\x80\x80\xE5\xA4\xAA\xE9\x83\x8E",
       "not allowed"},                      // an ideographic space
      {"Anna\xE2\x80\x8B", "not allowed"},  // zero-width space
      {"\xE2\x80\xAE"
       "annA",
       "not allowed"},                              // right-to-left override
      {"Anna\xEF\xBB\xBF", "not allowed"},          // byte order mark
      {"Anna\xC2\xAD", "not allowed"},              // soft hyphen
      {"Anna\xC2\x85", "not allowed"},              // a C1 control
      {"Anna\xEE\x80\x80", "not allowed"},          // private use
      {"\xE2\x9C\x93", "not allowed"},              // a check mark, a symbol
      {"Anna\xF0\x9F\x98\x80", "not allowed"},      // an emoji
      {"Anna\xEF\xB8\x8F", "not allowed"},          // a variation selector
      {"\xE1\x9E\x80\xE1\x9E\xB4", "not allowed"},  // Khmer's invisible U+17B4 after ក
      {"Anna\xF0\x9B\xB2\xA1", "not allowed"},      // shorthand's invisible U+1BCA1
      {"\xE3\x85\xA4", "not allowed"},              // a Hangul filler, blank
      {"Anna\xE2\x83\x97", "not allowed"},          // an arrow over a, a mark for symbols
      {"\xE2\x84\xAA"
       "elvin",
       "not allowed"},              // the Kelvin sign, a letterlike symbol
      {"\xC2\xB5", "not allowed"},  // the micro sign
      {"-1+2", "not allowed"},      // a formula to a spreadsheet
      {"'Anna", "not allowed"},
      {"\xCC\x88"
       "Anna",
       "mark on no letter"},  // a diaeresis first
      {"Anna \xCC\x88", "mark on no letter"},
      {"Anna2\xCC\x88", "mark on no letter"},
      {"\xD0\x90nna", "mixes letters of different scripts"},  // a Cyrillic А
      {"Ann\xCE\xB1", "mixes letters of different scripts"},  // a Greek α
      {"Anna \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0",
       "mixes letters of different scripts"},  // Anna Иванова
      {"\xE5\xB1\xB1\xE7\x94\xB0 Anna", "mixes letters of different scripts"},  // 山田 Anna
      {"No. 1", "board's number"},
      {"no1", "board's number"},
      {"NO 17", "board's number"},
      {"No.3", "board's number"},
      {"Nr. 12", "board's number"},
      {"nR 3", "board's number"},
      {"\xEF\xBC\xAE\xEF\xBD\x8F\xEF\xBC\x91", "board's number"},  // Ｎｏ１, full-width
      {"\xCE\x9D\xCE\xBF. 1", "board's number"},                   // Greek Νο. 1
      {"Anna\xFF", "not UTF-8"},
      {"\xC0\xAF", "not UTF-8"},          // an overlong /
      {"\xED\xA0\x80", "not UTF-8"},      // a surrogate
      {"\xF4\x90\x80\x80", "not UTF-8"},  // beyond U+10FFFF
      {"Ann\xC3", "not UTF-8"},           // cut short
  };
  for (const auto& [text, why] : refused) {
    std::string reason;
    EXPECT_FALSE(checked_nickname(text, reason)) << text;
    EXPECT_NE(reason.find(why), std::string::npos) << text << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

// Each group one name in a class; no two groups one.
TEST(Nickname, NamesDifferingInCaseOrInTheFormOfTheirLettersAreOne) {
  const std::vector<std::vector<std::string>> names = {
      {"Anna", "ANNA", "anna", "aNNA", "\xEF\xBC\xA1\xEF\xBD\x8E\xEF\xBD\x8E\xEF\xBD\x81"},
      {"Anne"},
      {"Zo\xC3\xAB", "Zoe\xCC\x88", "ZO\xC3\x8B", "ZOE\xCC\x88"},
      {"Zoe"},
      {"Straße", "STRASSE", "strasse", "STRAẞE"},
      {"Νίκος", "ΝΊΚΟΣ"},
      {"Işıl"},
      {"Isil", "ISIL"},
  };
  for (std::size_t group = 0; group < names.size(); ++group) {
    const std::string key = nickname_key(names[group][0]);
    for (const std::string& name : names[group]) EXPECT_EQ(nickname_key(name), key) << name;
    for (std::size_t other = group + 1; other < names.size(); ++other)
      EXPECT_NE(nickname_key(names[other][0]), key) << names[other][0] << ", " << names[group][0];
  }
}

}  // namespace
}  // namespace classroom
