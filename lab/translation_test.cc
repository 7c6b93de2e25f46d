#include "lab/translation.h"

#include <gtest/gtest.h>

namespace {

TEST(Filled, PutsEachValueWhereItsNumberStandsInAnyOrder) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"{1} takes {2}, not {3}", "--steps takes 100, not \"7\""},
      {"{3}: {1} verlangt {2}", "\"7\": --steps verlangt 100"},
      {"{1}{1}", "--steps--steps"},
      // What is no placeholder of a value given stays as written.
      {"{4} {0} {x} {1", "{4} {0} {x} {1"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lab::filled(c.pattern, {"--steps", "100", "\"7\""}), c.expected) << c.pattern;
}

}  // namespace
