/*
 * Tests the generators and checks declared in tokens.h. It checks that 2000 class codes all pass
 * is_class_code and together use the whole 32-letter alphabet. It checks that the code and
 * phone-id checks refuse wrong lengths, the wrong case and letters outside their alphabet. It
 * checks that teacher keys are 64 lowercase hex digits, differ between calls, and match under
 * same_secret only when equal in full.
 */
#include "class/tokens.h"

#include <gtest/gtest.h>

#include <set>

namespace classroom {
namespace {

TEST(Tokens, ClassCodesUseEveryLetterOfTheirAlphabetAndNoOther) {
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = new_class_code();
    ASSERT_TRUE(is_class_code(code)) << code;
    // A std::set orders its letters by char value, so the digits lead the expected string.
    seen.insert(code.begin(), code.end());
  }
  // 12,000 letters: each of the 32 is missing by chance with odds below 10^-160.
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
}

TEST(Tokens, ReadsCodesAndIdsExactly) {
  const std::pair<std::string, bool> codes[] = {
      {"ABC234", true},  {"abc234", false}, {"ABC23", false}, {"ABC2345", false},
      {"ABCO23", false}, {"ABC123", false}, {"", false},
  };
  for (const auto& [code, taken] : codes) EXPECT_EQ(is_class_code(code), taken) << code;
  const std::string id(32, 'a');
  const std::pair<std::string, bool> ids[] = {
      {id, true},
      {"0123456789abcdef0123456789abcdef", true},
      {id + "a", false},
      {id.substr(1), false},
      {"0123456789ABCDEF0123456789abcdef", false},
      {"0123456789abcdeg0123456789abcdef", false},
  };
  for (const auto& [text, taken] : ids) EXPECT_EQ(is_phone_id(text), taken) << text;
}

TEST(Tokens, TeacherKeysAreLongRandomAndComparedWhole) {
  const std::string key = new_teacher_key(), other = new_teacher_key();
  EXPECT_EQ(key.size(), 64U);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(key, other);
  EXPECT_TRUE(same_secret(key, std::string(key)));
  std::string last = key;
  // Changing only the final digit shows that same_secret compares every position, not just a
  // prefix.
  last.back() = last.back() == '0' ? '1' : '0';
  EXPECT_FALSE(same_secret(key, last));
  EXPECT_FALSE(same_secret(key, key.substr(0, 63)));
  EXPECT_FALSE(same_secret(key, ""));
  EXPECT_FALSE(same_secret("", key));
}

}  // namespace
}  // namespace classroom
