#ifndef CLASS_THROTTLE_H
#define CLASS_THROTTLE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "class/clock.h"

// Slows the guessing of class codes: each address that sends codes has a
// bucket of `burst` tries, refilled at `per_second`; a wrong code takes one,
// and an address with an empty bucket is refused any code until it has one
// again (were right codes still answered, the answer would tell them). The
// addresses are held in memory only, as long as their bucket is not full.
namespace classroom {

class Throttle {
 public:
  Throttle(Clock& clock, double burst, double per_second)
      : clock_(clock), burst_(burst), per_second_(per_second) {}

  // Whether `address` may try a code now.
  bool allows(const std::string& address);
  // `address` tried a wrong one.
  void wrong(const std::string& address);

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
