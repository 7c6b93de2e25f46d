#ifndef CLASS_EVENTS_H
#define CLASS_EVENTS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
  // ended: the stream gave its place to a newer one.
  enum class Outcome { changed, deleted, stopped, timeout, ended };

  // The class `code` is at `version` (a later call may bring an earlier
  // version, as commits end in any order: the latest counts).
  void changed(const std::string& code, std::int64_t version);
  void deleted(const std::string& code);

  // Waits, for `stream`, until the class is past version `seen` (then
  // `version` is its version), is deleted, the server stops, the stream
  // was ended, or `timeout` passed.
  Outcome wait(const std::string& code, std::int64_t seen, std::chrono::milliseconds timeout,
               std::int64_t& version, std::uint64_t stream);

  // Ends every wait, now and later.
  void stop();

  // A stream opens: its number, or 0 once the server stops. With `limit`
  // open, the one open longest ends first (its board connects again by
  // itself): a board is never kept out by streams whose boards are gone
  // and whose connections do not know it yet.
  std::uint64_t enter(std::size_t limit);
  void leave(std::uint64_t stream);

 private:
  std::mutex mutex_;
  std::condition_variable changes_;
  std::map<std::string, std::int64_t> versions_;  // -1: deleted
  bool stopped_ = false;
  std::uint64_t last_stream_ = 0;
  std::deque<std::uint64_t> streams_;  // open, oldest first
};

}  // namespace classroom

#endif
