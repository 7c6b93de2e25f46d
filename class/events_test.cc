#include "class/events.h"

#include <gtest/gtest.h>

#include <thread>

namespace classroom {
namespace {

using std::chrono::milliseconds;

TEST(Events, AWaitEndsAtAVersionPastTheOneSeen) {
  Events events;
  std::int64_t version = 0;
  const std::uint64_t stream = events.enter(10);
  EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version, stream), Events::Outcome::timeout);
  events.changed("ABC234", 3);
  events.changed("ABC234", 2);  // a commit that ended later: not older than 3
  events.changed("XYZ789", 9);
  EXPECT_EQ(events.wait("ABC234", 2, milliseconds(0), version, stream), Events::Outcome::changed);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(events.wait("ABC234", 3, milliseconds(0), version, stream), Events::Outcome::timeout);
  events.deleted("ABC234");
  EXPECT_EQ(events.wait("ABC234", 3, milliseconds(0), version, stream), Events::Outcome::deleted);
  events.changed("ABC234", 1);  // a new class of the same code
  EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version, stream), Events::Outcome::changed);
  EXPECT_EQ(version, 1);
}

TEST(Events, AChangeWakesAWaitingStreamAndAStopEndsEveryWait) {
  Events events;
  std::int64_t version = 0;
  const std::uint64_t stream = events.enter(10);
  std::thread later([&] { events.changed("ABC234", 1); });
  // However long the thread takes to start, the change ends the wait.
  EXPECT_EQ(events.wait("ABC234", 0, std::chrono::hours(1), version, stream),
            Events::Outcome::changed);
  later.join();
  std::thread stopping([&] { events.stop(); });
  EXPECT_EQ(events.wait("ABC234", 1, std::chrono::hours(1), version, stream),
            Events::Outcome::stopped);
  stopping.join();
  EXPECT_EQ(events.enter(10), 0U);
}

TEST(Events, ANewStreamEndsTheOldestWhenAsManyAreOpenAsAllowed) {
  Events events;
  std::int64_t version = 0;
  const std::uint64_t first = events.enter(2), second = events.enter(2);
  std::thread waiting([&] {
    // However long the third takes to come, it ends this wait.
    EXPECT_EQ(events.wait("ABC234", 0, std::chrono::hours(1), version, first),
              Events::Outcome::ended);
  });
  const std::uint64_t third = events.enter(2);
  // A stream refused ends no wait: the stop ends it then, and the wait
  // fails.
  if (third == 0) events.stop();
  waiting.join();
  ASSERT_NE(third, 0U);
  EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version, second), Events::Outcome::timeout);
  events.leave(second);  // a board that left makes room
  const std::uint64_t fourth = events.enter(2);
  for (const std::uint64_t open : {third, fourth}) {
    EXPECT_EQ(events.wait("ABC234", 0, milliseconds(0), version, open), Events::Outcome::timeout);
  }
}

}  // namespace
}  // namespace classroom
