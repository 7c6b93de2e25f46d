#include "class/events.h"

#include <algorithm>

namespace classroom {

void Events::changed(const std::string& code, std::int64_t version) {
  {
    const std::lock_guard lock(mutex_);
    auto& known = versions_[code];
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
                             std::chrono::milliseconds timeout, std::int64_t& version) {
  std::unique_lock lock(mutex_);
  Outcome outcome = Outcome::timeout;
  changes_.wait_for(lock, timeout, [&] {
    if (stopped_) {
      outcome = Outcome::stopped;
      return true;
    }
    const auto found = versions_.find(code);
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

bool Events::enter(std::size_t limit) {
  const std::lock_guard lock(mutex_);
  if (stopped_ || streams_ >= limit) return false;
  ++streams_;
  return true;
}

void Events::leave() {
  const std::lock_guard lock(mutex_);
  --streams_;
}

}  // namespace classroom
