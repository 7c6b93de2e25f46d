/* Preloaded into a program under test: the clock answers FIXED_TIME, so the
   program seeds its random source with a known value. It answers as the C
   library does: the 64-bit entry gives the whole value, and the entry with a
   32-bit time_t, which 32-bit systems keep for old programs, fails with
   EOVERFLOW when the value does not fit. Without FIXED_TIME every entry
   passes the call on to the C library. A FIXED_TIME that is no whole number
   of seconds (decimal digits, a minus sign before them allowed) ends the
   program with status 2 and a line naming it: a mistyped clock must not
   run the test at another second. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int fixed_time(int64_t* now) {
  const char* fixed = getenv("FIXED_TIME");
  if (fixed == NULL) return 0;
  const char* digits = fixed[0] == '-' ? fixed + 1 : fixed;
  char* end = NULL;
  const int saved = errno;  // a clock that answers leaves errno alone
  errno = 0;
  *now = strtoll(fixed, &end, 10);
  if (*digits < '0' || *digits > '9' || *end != '\0' || errno == ERANGE) {
    fprintf(stderr, "fixed_clock: FIXED_TIME=\"%s\" is no whole number of seconds\n", fixed);
    _exit(2);
  }
  errno = saved;
  return 1;
}

/* The C library's own entries, for a clock that is not fixed. POSIX lets a
   symbol's address convert to a function pointer; ISO C does not. */
typedef int64_t Time64(int64_t*);
typedef int32_t Time32(int32_t*);
#define NEXT(type, name) (__extension__(type*) dlsym(RTLD_NEXT, name))

static int64_t time64(int64_t* result, const char* name) {
  int64_t now;
  if (!fixed_time(&now)) return NEXT(Time64, name)(result);
  if (result != NULL) *result = now;
  return now;
}

#if UINTPTR_MAX == UINT32_MAX
int64_t __time64(int64_t* result) { return time64(result, "__time64"); }

int32_t time(int32_t* result) {
  int64_t now;
  if (!fixed_time(&now)) return NEXT(Time32, "time")(result);
  if (now != (int32_t)now) {
    errno = EOVERFLOW;
    return -1;
  }
  if (result != NULL) *result = (int32_t)now;
  return (int32_t)now;
}
#else
int64_t time(int64_t* result) { return time64(result, "time"); }
#endif
