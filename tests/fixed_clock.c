/* Preloaded into a program under test: time() answers FIXED_TIME, so the
   program seeds its random source with a known value. Without FIXED_TIME the
   real clock answers. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* result) {
  const char* fixed = getenv("FIXED_TIME");
  time_t now;
  if (fixed != NULL) {
    now = (time_t)strtoll(fixed, NULL, 10);
  } else {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now = ts.tv_sec;
  }
  if (result != NULL) *result = now;
  return now;
}
