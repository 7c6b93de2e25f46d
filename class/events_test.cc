#include "class/events.h"

#include <gtest/gtest.h>

#include <thread>

namespace classroom {
namespace {

using std::chrono::milliseconds;

TEST(Events, AWaitEndsAtAVersionPastTheOneSeen) {
  Events events;
  std::int64_t version = 0;
  EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version), Events::Outcome::timeout);
  events.changed("ABC234", 3);
  events.changed("ABC234", 2);  // a commit that ended later: not older than 3
  events.changed("XYZ789", 9);
  EXPECT_EQ(events.wait("ABC234", 2, milliseconds(0), version), Events::Outcome::changed);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(events.wait("ABC234", 3, milliseconds(0), version), Events::Outcome::timeout);
  events.deleted("ABC234");
  EXPECT_EQ(events.wait("ABC234", 3, milliseconds(0), version), Events::Outcome::deleted);
  events.changed("ABC234", 1);  // a new class of the same code
  EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version), Events::Outcome::changed);
  EXPECT_EQ(version, 1);
}

TEST(Events, AChangeWakesAWaitingStreamAndAStopEndsEveryWait) {
  Events events;
  std::int64_t version = 0;
  std::thread later([&] { events.changed("ABC234", 1); });
  // However long the thread takes to start, the change ends the wait.
  EXPECT_EQ(events.wait("ABC234", 0, std::chrono::hours(1), version), Events::Outcome::changed);
  later.join();
  std::thread stopping([&] { events.stop(); });
  EXPECT_EQ(events.wait("ABC234", 1, std::chrono::hours(1), version), Events::Outcome::stopped);
  stopping.join();
  EXPECT_FALSE(events.enter(10));
}

TEST(Events, CountsTheOpenStreams) {
  Events events;
  EXPECT_TRUE(events.enter(2));
  EXPECT_TRUE(events.enter(2));
  EXPECT_FALSE(events.enter(2));
  events.leave();
  EXPECT_TRUE(events.enter(2));
}

}  // namespace
}  // namespace classroom
