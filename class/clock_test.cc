#include "class/clock.h"

#include <gtest/gtest.h>

namespace classroom {
namespace {

// The machine's clocks as a test sets them: the calendar clock may be set
// to anything, the time since boot only runs on.
struct Machine {
  std::int64_t calendar = 1765000000000, since_boot = 3600000;
  std::string boot = "b1";
  MachineClocks clocks() {
    return {[this] { return calendar; }, [this] { return since_boot; }, [this] { return boot; }};
  }
  void pass(std::int64_t milliseconds) {
    calendar += milliseconds;
    since_boot += milliseconds;
  }
};

constexpr std::int64_t day = 24 * 3600 * 1000LL;

TEST(ServerClock, FollowsTheTimeSinceBootWhateverTheCalendarClockDoes) {
  Machine machine;
  ServerClock clock(machine.clocks(), std::nullopt);
  EXPECT_EQ(clock.milliseconds(), 1765000000000);  // a first start: the calendar's time
  machine.pass(5000);
  EXPECT_EQ(clock.milliseconds(), 1765000005000);
  machine.calendar -= 18 * day;  // set wrong while the server runs
  EXPECT_EQ(clock.milliseconds(), 1765000005000);
  EXPECT_EQ(clock.calendar_milliseconds(), 1765000005000 - 18 * day);
  const ServerClock::Mark mark = clock.mark();
  EXPECT_EQ(mark, (ServerClock::Mark{1765000005000, "b1", 3605000}));
}

TEST(ServerClock, GoesOnFromTheMarkOfAnEarlierRun) {
  const ServerClock::Mark earlier{1765000000000, "b1", 3600000};
  struct Case {
    const char* what;
    std::string boot;
    std::int64_t since_boot, calendar, expected;
  };
  const Case cases[] = {
      // The same boot, two days on: two days on, whatever the calendar says.
      {"the calendar clock right", "b1", 3600000 + 2 * day, 1765000000000 + 2 * day,
       1765000000000 + 2 * day},
      {"the calendar clock 18 days behind", "b1", 3600000 + 2 * day, 1765000000000 - 16 * day,
       1765000000000 + 2 * day},
      {"the calendar clock 18 days ahead", "b1", 3600000 + 2 * day, 1765000000000 + 20 * day,
       1765000000000 + 2 * day},
      // After a reboot the time while the machine was off is unknown: the
      // calendar's time, never before the mark.
      {"rebooted, the calendar clock on", "b2", 60000, 1765000000000 + 3 * day,
       1765000000000 + 3 * day},
      {"rebooted, the calendar clock behind the mark", "b2", 60000, 1765000000000 - 30 * day,
       1765000000000},
      {"no boot id", "", 3600000 + 2 * day, 1765000000000 + 9 * day, 1765000000000 + 9 * day},
      // A time since boot below the mark's is another boot, whatever its id.
      {"an id seen again", "b1", 1000, 1765000000000 + 3 * day, 1765000000000 + 3 * day},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.boot = c.boot;
    machine.since_boot = c.since_boot;
    machine.calendar = c.calendar;
    ServerClock clock(machine.clocks(), earlier);
    EXPECT_EQ(clock.milliseconds(), c.expected) << c.what;
    machine.pass(1000);
    EXPECT_EQ(clock.milliseconds(), c.expected + 1000) << c.what;
  }
}

}  // namespace
}  // namespace classroom
