/*
 * Supplies the machine's real clocks and runs the server clock on them. The constructor fixes a
 * start time once, from an earlier mark or from the calendar. Every later reading adds only the
 * time since boot that has passed since then.
 */
#include "class/clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace classroom {

MachineClocks system_clocks() {
  return {[] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
          [] {
            timespec now{};
            // CLOCK_BOOTTIME keeps counting while the machine sleeps.
            clock_gettime(CLOCK_BOOTTIME, &now);
            return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
          },
          [] {
            std::string id;
            // If the file cannot be read, the id stays empty, which counts as an unknown boot.
            std::ifstream("/proc/sys/kernel/random/boot_id") >> id;
            return id;
          }};
}

ServerClock::ServerClock(MachineClocks machine, const std::optional<Mark>& earlier)
    : machine_(std::move(machine)), boot_(machine_.boot()) {
  start_since_boot_ = machine_.since_boot();
  start_ = machine_.calendar();
  if (earlier) {
    const bool same_boot =
        !boot_.empty() && earlier->boot == boot_ && earlier->since_boot <= start_since_boot_;
    // Take a mark at T, taken 3600000 ms after boot. Now, in the same boot, at 3600000 ms plus two
    // days, the start is T plus two days, whatever the calendar says. After a reboot the start is
    // the calendar's time, but never earlier than T.
    start_ = same_boot ? earlier->milliseconds + (start_since_boot_ - earlier->since_boot)
                       : std::max(start_, earlier->milliseconds);
  }
}

std::int64_t ServerClock::milliseconds() {
  return start_ + (machine_.since_boot() - start_since_boot_);
}

ServerClock::Mark ServerClock::mark() {
  const std::int64_t since_boot = machine_.since_boot();
  // The time since boot is read once, so the mark's time and its since_boot agree.
  return {start_ + (since_boot - start_since_boot_), boot_, since_boot};
}

std::int64_t ServerClock::calendar_milliseconds() { return machine_.calendar(); }

}  // namespace classroom
