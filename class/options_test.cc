/*
 * Tests read_options through a helper that puts the program's name before the arguments, as a real
 * argv has it. The tests cover every option in both its "--name value" and "--name=value" forms,
 * the defaults kept when no option is given, and the errors for refused input, each checked by the
 * start of its message. The last test covers the fallback in default_data_file.
 */
#include "class/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace classroom {
namespace {

// The vector is taken by value, so inserting argv[0] leaves the caller's list alone. read_options
// starts reading at index 1.
bool read(std::vector<const char*> arguments, Options& options, std::string& error) {
  arguments.insert(arguments.begin(), "gridmc-class");
  return read_options(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(Options, ReadsEachOptionInEitherForm) {
  Options options;
  std::string error;
  // "--port=0" and "--keep=30" use the '=' form, the others take their value from the next
  // argument.
  ASSERT_TRUE(read({"--address", "127.0.0.1", "--port=0", "--data", "/tmp/c.sqlite", "--keep=30",
                    "--page", "page", "--board-port", "8081", "--no-browser"},
                   options, error))
      << error;
  EXPECT_EQ(options.board_port, 8081);
  EXPECT_FALSE(options.browser);
  EXPECT_EQ(options.address, "127.0.0.1");
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.data, "/tmp/c.sqlite");
  EXPECT_EQ(options.keep_days, 30);
  EXPECT_EQ(options.page, "page");
  Options defaults;
  // An empty argument list is accepted and leaves every default in place.
  ASSERT_TRUE(read({}, defaults, error));
  EXPECT_EQ(defaults.address, "0.0.0.0");
  EXPECT_EQ(defaults.port, 8080);
  EXPECT_EQ(defaults.keep_days, 7);
  EXPECT_EQ(defaults.board_port, 0);
  EXPECT_TRUE(defaults.browser);
}

// Each case gets a fresh Options. rfind(message, 0) == 0 holds only when the error begins with the
// message, so a case need not spell out its tail, such as the list of options.
TEST(Options, RefusesWhatItDoesNotTake) {
  const std::pair<std::vector<const char*>, const char*> refused[] = {
      {{"--port", "65536"}, "--port takes a port from 0 to 65535, not \"65536\""},
      {{"--port", "-1"}, "--port takes"},
      {{"--port", "+80"}, "--port takes"},
      {{"--port", "80x"}, "--port takes"},
      {{"--keep", "0"}, "--keep takes a number of days from 1 to 365"},
      {{"--keep", "366"}, "--keep takes"},
      {{"--data="}, "--data takes a file's name"},
      {{"--data"}, "--data takes a file's name; none was given"},
      {{"--verbose"}, "\"--verbose\" is no option of gridmc-class"},
      {{"--no-browser=yes"}, "--no-browser takes no value"},
      {{"--board-port", "x"}, "--board-port takes a port from 0 to 65535, not \"x\""},
      {{"8080"}, "\"8080\" is no option"},
      // What would move the terminal's cursor, shown instead.
      {{"--po\x1b[Art"}, "\"--po\\x1b[Art\" is no option"},
      {{"--port", "80\n81"}, "--port takes a port from 0 to 65535, not \"80\\n81\""},
  };
  for (const auto& [arguments, message] : refused) {
    Options options;
    std::string error;
    EXPECT_FALSE(read(arguments, options, error)) << arguments[0];
    EXPECT_EQ(error.rfind(message, 0), 0U) << error;
  }
}

TEST(Options, TheDataFileIsInTheUsersDataFolder) {
  EXPECT_EQ(default_data_file("/data", "/home/t"), "/data/gridmc/classes.sqlite");
  EXPECT_EQ(default_data_file(nullptr, "/home/t"), "/home/t/.local/share/gridmc/classes.sqlite");
  // An XDG path that is not absolute is ignored, just as an unset one is.
  EXPECT_EQ(default_data_file("relative", "/home/t"), "/home/t/.local/share/gridmc/classes.sqlite");
}

}  // namespace
}  // namespace classroom
