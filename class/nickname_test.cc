#include "class/nickname.h"

#include <gtest/gtest.h>

namespace classroom {
namespace {

TEST(Nickname, TakesNamesOfAnyScriptTrimmed) {
  const std::pair<std::string, std::string> taken[] = {
      {"Anna", "Anna"},
      {"  Anna  ", "Anna"},
      {"Jean-Luc", "Jean-Luc"},
      {"O'Brien", "O'Brien"},
      {"Anna B.", "Anna B."},
      {"x_42", "x_42"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},    // Zoë, one code point
      {"Zoe\xCC\x88", "Zoe\xCC\x88"},  // e and a combining diaeresis
      {"\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F",
       "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F"},                            // Мария
      {"\xE5\xA4\xAA\xE9\x83\x8E", "\xE5\xA4\xAA\xE9\x83\x8E"},                // 太郎
      {"\xC3\x84" + std::string(23, 'a'), "\xC3\x84" + std::string(23, 'a')},  // 24 characters
  };
  for (const auto& [text, name] : taken) {
    std::string reason;
    const auto checked = checked_nickname(text, reason);
    ASSERT_TRUE(checked) << text << ": " << reason;
    EXPECT_EQ(*checked, name);
  }
}

TEST(Nickname, RefusesWhatIsNoNameOrHidesWhatItShows) {
  const std::pair<std::string, std::string> refused[] = {
      {"", "empty"},
      {"   ", "empty"},
      {std::string(25, 'a'), "longer than 24"},
      {"\xC3\x84" + std::string(24, 'a'), "longer than 24"},
      {"<b>Anna</b>", "not allowed"},
      {"Anna&amp;", "not allowed"},
      {"\"Anna\"", "not allowed"},
      {"An\tna", "not allowed"},
      {"An\nna", "not allowed"},
      {"Anna  B", "not allowed"},  // two spaces
      {"Anna\xC2\xA0"
       "B",
       "not allowed"},                      // no-break space
      {"Anna\xE2\x80\x8B", "not allowed"},  // zero-width space
      {"\xE2\x80\xAE"
       "annA",
       "not allowed"},                      // right-to-left override
      {"Anna\xEF\xBB\xBF", "not allowed"},  // byte order mark
      {"Anna\xC2\x85", "not allowed"},      // a C1 control
      {"Anna\xEE\x80\x80", "not allowed"},  // private use
      {"\xE2\x9C\x93", "not allowed"},      // a check mark, a symbol
      {"-1+2", "not allowed"},              // a formula to a spreadsheet
      {"'Anna", "not allowed"},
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

TEST(Nickname, NamesDifferingInTheCaseOfAsciiLettersAreOne) {
  EXPECT_EQ(nickname_key("Anna"), nickname_key("aNNA"));
  EXPECT_NE(nickname_key("Anna"), nickname_key("Anne"));
}

}  // namespace
}  // namespace classroom
