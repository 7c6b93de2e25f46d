#ifndef CLASS_THROTTLE_H
#define CLASS_THROTTLE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "class/clock.h"

// A bound of how often something may happen, for each of its askers (an
// address, a student): each has a bucket of `burst` tries, refilled at
// `per_second`, and each time takes one. A wrong class code takes one of
// its address's, and an address with none left is refused any code until it
// has one again (were right codes still answered, the answer would tell
// them); a new student takes one of its address's, a new nickname one of
// the student's. The askers are held in memory only, as long as their
// bucket is not full.
namespace classroom {

class Throttle {
 public:
  Throttle(Clock& clock, double burst, double per_second)
      : clock_(clock), burst_(burst), per_second_(per_second) {}

  // Whether `asker` has a try left.
  bool allows(const std::string& asker);
  // `asker` takes a try (none once it has none).
  void spend(const std::string& asker);
  // Takes a try where `asker` has one: whether it had.
  bool take(const std::string& asker);

 private:
  struct Bucket {
    double tries;
    std::int64_t at;  // milliseconds
  };
  double refilled(Bucket& bucket, std::int64_t now) const;

  Clock& clock_;
  const double burst_, per_second_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace classroom

#endif
