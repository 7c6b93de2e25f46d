/*
 * Checks read_setup on both tools' command lines: the programs' constants as defaults, the spaced
 * and the '=' form of each option, and the full text of each refusal, quoted arguments included.
 * The messages are compared whole, so a change of wording, option order or range in setup.cc must
 * be made here as well.
 */
#include "lab/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads `words` as the tool's arguments: true and the setup, or false and
// the message.
bool read(lab::Tool tool, std::vector<const char*> words, lab::Setup& setup, std::string& error) {
  // read_setup skips argv[0], so a tool name goes in front; words is taken by value, leaving the
  // caller's list unchanged, and argc bounds the reading, so no null pointer ends the array.
  words.insert(words.begin(), "tool");
  return lab::read_setup(tool, static_cast<int>(words.size()), words.data(), setup, error);
}

lab::Setup read_lab(std::vector<const char*> words) {
  lab::Setup setup;
  std::string error;
  // EXPECT rather than ASSERT: a refusal is reported with its message and the test goes on with
  // the partly read setup.
  EXPECT_TRUE(read(lab::Tool::lab, words, setup, error)) << error;
  return setup;
}

TEST(ReadSetup, TakesTheProgramsConstantsByDefault) {
  const lab::Setup markov = read_lab({"markov_exp"});
  EXPECT_EQ(markov.program, lab::Program::markov_exp);
  EXPECT_EQ(markov.p01, 0.5F);
  // The default is 1.0F / 3.0F itself, so == holds.
  EXPECT_EQ(markov.p10, 1.0F / 3.0F);
  EXPECT_EQ(markov.experiments, 8);
  EXPECT_EQ(markov.steps, 1000);
  EXPECT_FALSE(markov.has_second);
  const lab::Setup disc = read_lab({"disc_table"});
  EXPECT_EQ(disc.program, lab::Program::disc_table);
  EXPECT_EQ(disc.resolution, 1000);
  EXPECT_EQ(disc.points, 1000);
  EXPECT_EQ(disc.simulations, 10);
}

TEST(ReadSetup, ReadsEveryOptionInEitherForm) {
  const lab::Setup markov =
      read_lab({"markov_exp", "--p01", "0.3", "--p10=0.33333334", "--start-state", "1",
                "--experiments", "20", "--steps=5000", "--second", "18446744073", "--trace"});
  EXPECT_EQ(markov.p01, 0.3F);
  EXPECT_EQ(markov.p10, 1.0F / 3.0F);  // the float nearest 1/3
  EXPECT_EQ(markov.start_state, 1);
  EXPECT_EQ(markov.experiments, 20);
  EXPECT_EQ(markov.steps, 5000);
  EXPECT_TRUE(markov.has_second);
  EXPECT_EQ(markov.second, lab::last_second);
  EXPECT_TRUE(markov.trace);
  // 7 is a legal resolution though not a round one; 100 is the smallest of the points' series.
  const lab::Setup disc = read_lab({"disc_report", "--resolution", "7", "--points", "100",
                                    "--simulations", "1", "--second", "0", "--runs", "3"});
  EXPECT_EQ(disc.resolution, 7);
  EXPECT_EQ(disc.points, 100);
  EXPECT_EQ(disc.simulations, 1);
  EXPECT_EQ(disc.second, 0);
  EXPECT_EQ(disc.runs, 3);
  // --runs was given, so separate_runs is set whatever its number.
  EXPECT_TRUE(disc.separate_runs);
  // A threshold may lack the digits before its point, or the point itself.
  EXPECT_EQ(read_lab({"markov_exp", "--p01", ".25"}).p01, 0.25F);
  EXPECT_EQ(read_lab({"markov_exp", "--p01", "1"}).p01, 1.0F);
}

TEST(ReadSetup, RefusesEachWrongArgumentInOneLineNamingWhatItTakes) {
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  // Each case expects its refusal word for word; an empty list means no argument after the tool's
  // name, which gets the message without "not".
  const Case cases[] = {
      {{}, "the first argument names the program, markov_exp, disc_report or disc_table"},
      {{"disc_summary"},
       "the first argument names the program, markov_exp, disc_report or disc_table, not "
       "\"disc_summary\""},
      {{"markov_exp", "--p01"}, "--p01 takes a decimal number from 0 to 1; none was given"},
      {{"markov_exp", "--p01", "abc"}, "--p01 takes a decimal number from 0 to 1, not \"abc\""},
      {{"markov_exp", "--p01", "1.5"}, "--p01 takes a decimal number from 0 to 1, not \"1.5\""},
      {{"markov_exp", "--p10", "-0.1"}, "--p10 takes a decimal number from 0 to 1, not \"-0.1\""},
      {{"markov_exp", "--p10", "1e-1"}, "--p10 takes a decimal number from 0 to 1, not \"1e-1\""},
      {{"markov_exp", "--start-state", "2"}, "--start-state takes 0 or 1, not \"2\""},
      {{"markov_exp", "--experiments", "1"},
       "--experiments takes a whole number from 2 to 10000, not \"1\""},
      {{"markov_exp", "--steps", "300"},
       "--steps takes 100, 200, 500, 1000, 2000, 5000 or 10000, not \"300\""},
      {{"markov_exp", "--steps", "20000"},
       "--steps takes 100, 200, 500, 1000, 2000, 5000 or 10000, not \"20000\""},
      {{"disc_table", "--resolution", "1"},
       "--resolution takes a whole number from 2 to 10000, not \"1\""},
      {{"disc_table", "--points", "+100"},
       "--points takes 100, 200, 500, 1000, 2000, 5000 or 10000, not \"+100\""},
      {{"disc_table", "--simulations", "0"},
       "--simulations takes a whole number from 1 to 10000, not \"0\""},
      {{"disc_table", "--second", "-1"},
       "--second takes a clock second from 0 to 18446744073, not \"-1\""},
      {{"disc_table", "--second", "18446744074"},
       "--second takes a clock second from 0 to 18446744073, not \"18446744074\""},
      {{"disc_table", "--second", "18446744073", "--runs", "2"},
       "--runs: the last run's second would lie beyond 18446744073, the clock's last"},
      {{"disc_table", "--runs", "0"}, "--runs takes a whole number from 1 to 100000, not \"0\""},
      {{"disc_table", "--trace", "--runs", "2"}, "--trace goes with a single run, not --runs 2"},
      {{"disc_table", "--trace=1"}, "--trace takes no value"},
      {{"disc_table", "--p01", "0.5"},
       "\"--p01\" is no option of disc_table; its options: --resolution, --points, "
       "--simulations, --second, --runs, --trace, --trace-only"},
      {{"markov_exp", "--size", "3"},
       "\"--size\" is no option of markov_exp; its options: --p01, --p10, --start-state, "
       "--experiments, --steps, --second, --runs, --trace, --trace-only"},
      {{"markov_exp", "--rand-max", "32767"},
       "\"--rand-max\" is no option of markov_exp; its options: --p01, --p10, --start-state, "
       "--experiments, --steps, --second, --runs, --trace, --trace-only"},
  };
  // A fresh Setup for each case, so no case's options carry into the next.
  for (const Case& c : cases) {
    lab::Setup setup;
    std::string error;
    // The expected message is printed on failure to tell which case it was.
    EXPECT_FALSE(read(lab::Tool::lab, c.words, setup, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// An argument is shown in one line that writes nothing but itself on a
// terminal, escaped as Python's repr escapes what str.isprintable() refuses
// (gridmc-plot's rule), a byte that is no part of UTF-8 as \xNN.
TEST(ReadSetup, ShowsAnArgumentsControlsAndStrayBytesAsEscapes) {
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  const std::string first =
      "the first argument names the program, markov_exp, disc_report or "
      "disc_table, not ";
  // Raw strings, so each backslash expected is one the escaping writes; in the stray-byte case
  // each bad byte is escaped alone and the decodable x between them kept.
  const Case cases[] = {
      {{"a\nb"}, first + R"("a\nb")"},
      {{"\x1b[2J\x1b]0;title\x07\t\r\x7f"}, first + R"("\x1b[2J\x1b]0;title\x07\t\r\x7f")"},
      // C1's CSI, a no-break space, the right-to-left override, a line
      // separator and a tag: characters of UTF-8 that show no glyph.
      {{"\xc2\x9b"
        "1m \xc2\xa0\xe2\x80\xae\xe2\x80\xa8\xf3\xa0\x81\x81"},
       first + R"("\x9b1m \xa0\u202e\u2028\U000e0041")"},
      // Bytes of no UTF-8 character: a stray continuation, a cut sequence,
      // an overlong slash, a surrogate; letters, quotes and backslashes stay.
      {{"\x80\xe2\x80"
        "x\xc0\xaf\xed\xa0\x80"},
       first + R"("\x80\xe2\x80x\xc0\xaf\xed\xa0\x80")"},
      {{"M\xc3\xb6"
        "bius \"\\\""},
       first + R"("Möbius "\"")"},
      {{"markov_exp", "--p01", "0.5\n"},
       R"(--p01 takes a decimal number from 0 to 1, not "0.5\n")"},
      {{"markov_exp", "--st\x1b[Aeps=100"},
       R"("--st\x1b[Aeps" is no option of markov_exp; its options: --p01, --p10, )"
       "--start-state, --experiments, --steps, --second, --runs, --trace, --trace-only"},
  };
  for (const Case& c : cases) {
    lab::Setup setup;
    std::string error;
    EXPECT_FALSE(read(lab::Tool::lab, c.words, setup, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// One Setup serves every read; read_setup does not reset it, so each check looks only at what that
// read sets.
TEST(ReadSetup, GivesTheAccuracyToolItsOwnOptionsAndNoProgramOfNeed) {
  lab::Setup setup;
  std::string error;
  // gridmc-accuracy may begin with an option; then no program is named and only its own options
  // belong.
  ASSERT_TRUE(read(lab::Tool::accuracy, {"--rand-max", "32767"}, setup, error)) << error;
  EXPECT_FALSE(setup.has_program);
  EXPECT_EQ(setup.rand_max, 32767);
  ASSERT_TRUE(read(lab::Tool::accuracy,
                   {"disc_table", "--points", "5000", "--distributions", "--account"}, setup,
                   error))
      << error;
  EXPECT_TRUE(setup.has_program);
  EXPECT_TRUE(setup.distributions);
  EXPECT_TRUE(setup.account);
  // --second is gridmc-lab's own, so here it is unknown, and the list ends with gridmc-accuracy's
  // three options instead of the lab's.
  EXPECT_FALSE(read(lab::Tool::accuracy, {"disc_table", "--second", "5"}, setup, error));
  EXPECT_EQ(error,
            "\"--second\" is no option of disc_table; its options: --resolution, --points, "
            "--simulations, --rand-max, --distributions, --account");
  // 7 lies below --rand-max's low of 999.
  EXPECT_FALSE(read(lab::Tool::accuracy, {"--rand-max", "7"}, setup, error));
  EXPECT_EQ(error, "--rand-max takes a whole number from 999 to 2147483647, not \"7\"");
}

}  // namespace
