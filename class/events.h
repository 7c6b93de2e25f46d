#ifndef CLASS_EVENTS_H
#define CLASS_EVENTS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// What the boards hear: a class's version after each change that committed,
// and its deletion. A board's stream waits here; what changed it asks the
// store for, so that a board that missed events, or reloaded, catches up
// from the version it saw last.
namespace classroom {

class Events {
 public:
  enum class Outcome { changed, deleted, stopped, timeout };

  // The class `code` is at `version` (a later call may bring an earlier
  // version, as commits end in any order: the latest counts).
  void changed(const std::string& code, std::int64_t version);
  void deleted(const std::string& code);

  // Waits until the class is past version `seen` (then `version` is its
  // version), is deleted, the server stops, or `timeout` passed.
  Outcome wait(const std::string& code, std::int64_t seen, std::chrono::milliseconds timeout,
               std::int64_t& version);

  // Ends every wait, now and later.
  void stop();

  // A stream opens, if fewer than `limit` are open; and closes.
  bool enter(std::size_t limit);
  void leave();

 private:
  std::mutex mutex_;
  std::condition_variable changes_;
  std::map<std::string, std::int64_t> versions_;  // -1: deleted
  bool stopped_ = false;
  std::size_t streams_ = 0;
};

}  // namespace classroom

#endif
