/*
 * Keeps token buckets per asker. allows and spend each lock the mutex and bring a bucket up to
 * date with refilled. take calls allows and then spend.
 */
#include "class/throttle.h"

#include <algorithm>

namespace classroom {

double Throttle::refilled(Bucket& bucket, std::int64_t now) const {
  // A clock going backwards counts as no time passed. Example: with burst 5 and per_second 0.5, a
  // bucket holding 1 try at 1000 ms holds 1 + 4 × 0.5 = 3 tries at 5000 ms.
  const double elapsed = static_cast<double>(std::max<std::int64_t>(0, now - bucket.at)) / 1000;
  bucket.tries = std::min(burst_, bucket.tries + elapsed * per_second_);
  bucket.at = now;
  return bucket.tries;
}

bool Throttle::allows(const std::string& asker) {
  const std::lock_guard lock(mutex_);
  const auto found = buckets_.find(asker);
  // An asker with no bucket counts as full.
  if (found == buckets_.end()) return true;
  if (refilled(found->second, clock_.milliseconds()) >= burst_) {
    buckets_.erase(found);  // full again: nothing to remember
    return true;
  }
  return found->second.tries >= 1;
}

bool Throttle::take(const std::string& asker) {
  if (!allows(asker)) return false;
  spend(asker);
  return true;
}

void Throttle::spend(const std::string& asker) {
  const std::lock_guard lock(mutex_);
  const std::int64_t now = clock_.milliseconds();
  // Pruning starts only at 4096 held askers and drops only full buckets, so the map can grow past
  // 4096 while all of them are still refilling.
  if (buckets_.size() >= 4096) {  // forget the askers whose bucket is full again
    for (auto entry = buckets_.begin(); entry != buckets_.end();) {
      entry = refilled(entry->second, now) >= burst_ ? buckets_.erase(entry) : std::next(entry);
    }
  }
  // A new asker starts at burst, so its first spend leaves burst − 1.
  auto [bucket, made] = buckets_.try_emplace(asker, Bucket{burst_, now});
  refilled(bucket->second, now);
  bucket->second.tries = std::max(0.0, bucket->second.tries - 1);
}

}  // namespace classroom
