#ifndef CLASS_CLOCK_H
#define CLASS_CLOCK_H

#include <chrono>
#include <cstdint>

// The time the server goes by: the system's calendar clock, which a test
// replaces by one it sets.
namespace classroom {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t milliseconds() = 0;
  std::int64_t seconds() { return milliseconds() / 1000; }
};

class SystemClock : public Clock {
 public:
  std::int64_t milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace classroom

#endif
