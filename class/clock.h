#ifndef CLASS_CLOCK_H
#define CLASS_CLOCK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The time the server goes by.
namespace classroom {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t milliseconds() = 0;
  std::int64_t seconds() { return milliseconds() / 1000; }
  // What the machine's calendar clock says, which may differ.
  virtual std::int64_t calendar_milliseconds() { return milliseconds(); }
  std::int64_t calendar_seconds() { return calendar_milliseconds() / 1000; }
};

// The clocks of the machine a server clock reads: the calendar clock, the
// time since the machine booted (the time it slept included) and the
// boot's id; a test gives its own.
struct MachineClocks {
  std::function<std::int64_t()> calendar;    // milliseconds since 1970
  std::function<std::int64_t()> since_boot;  // milliseconds
  std::function<std::string()> boot;         // empty when unknown
};

MachineClocks system_clocks();

// The server's own time. It follows the time since boot, never the
// calendar clock, which a wrong setting or its correction moves while the
// server runs; and it goes on from where an earlier run left it (its
// mark): in the same boot by the time since boot, exactly, whatever the
// calendar clock did meanwhile; after a reboot from the calendar clock,
// but never back before the mark. So a class is not deleted early, nor
// kept longer, for a calendar clock set wrong during a lesson and right
// again before the next start (or the other way round).
class ServerClock : public Clock {
 public:
  struct Mark {
    std::int64_t milliseconds = 0;  // the server's time
    std::string boot;               // the boot it was taken in
    std::int64_t since_boot = 0;    // and the time since that boot
    bool operator==(const Mark&) const = default;
  };

  ServerClock(MachineClocks machine, const std::optional<Mark>& earlier);

  std::int64_t milliseconds() override;
  std::int64_t calendar_milliseconds() override;
  // Where the server's time stands now, for the next run to go on from.
  Mark mark();

 private:
  MachineClocks machine_;
  std::string boot_;
  std::int64_t start_ = 0, start_since_boot_ = 0;
};

}  // namespace classroom

#endif
