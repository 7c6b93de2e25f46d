/*
 * Keeps, for each class code, the latest committed version or -1 once deleted, and wakes waiting
 * board streams through one condition variable. Open streams sit in a deque, oldest first. A wait
 * ends when the store moves past what its board saw, the server stops, or its stream drops out of
 * that deque.
 */
#include "class/events.h"

#include <algorithm>

namespace classroom {

void Events::changed(const std::string& code, std::int64_t version) {
  {
    const std::lock_guard lock(mutex_);
    auto& known = versions_[code];
    // The max keeps the latest: a 3 then a 2 leaves 3, but -1 after a deletion gives way to any
    // new version.
    known = std::max(known, version);
  }
  changes_.notify_all();
}

void Events::deleted(const std::string& code) {
  {
    const std::lock_guard lock(mutex_);
    versions_[code] = -1;
  }
  changes_.notify_all();
}

Events::Outcome Events::wait(const std::string& code, std::int64_t seen,
                             std::chrono::milliseconds timeout, std::int64_t& version,
                             std::uint64_t stream) {
  std::unique_lock lock(mutex_);
  Outcome outcome = Outcome::timeout;
  changes_.wait_for(lock, timeout, [&] {
    if (stopped_) {
      outcome = Outcome::stopped;
      return true;
    }
    // A stream missing from the deque was pushed out by enter or has left.
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end()) {
      outcome = Outcome::ended;
      return true;
    }
    const auto found = versions_.find(code);
    // An unknown code keeps waiting, while a deletion (-1) ends a wait whatever `seen` is.
    if (found == versions_.end() || (found->second >= 0 && found->second <= seen)) return false;
    outcome = found->second < 0 ? Outcome::deleted : Outcome::changed;
    version = found->second;
    return true;
  });
  return outcome;
}

void Events::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changes_.notify_all();
}

std::uint64_t Events::enter(std::size_t limit) {
  std::uint64_t stream = 0;
  {
    const std::lock_guard lock(mutex_);
    // Stream numbers start at 1, so 0 can mean refused.
    if (stopped_) return 0;
    while (!streams_.empty() && streams_.size() >= limit) streams_.pop_front();
    stream = ++last_stream_;
    streams_.push_back(stream);
  }
  // Wakes a wait whose stream was just pushed out, so it returns ended.
  changes_.notify_all();  // an ended stream's wait
  return stream;
}

void Events::leave(std::uint64_t stream) {
  const std::lock_guard lock(mutex_);
  std::erase(streams_, stream);
}

}  // namespace classroom
