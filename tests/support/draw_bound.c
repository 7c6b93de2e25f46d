/* Preloaded into a program under test: rand() is the C library's, but a
   process that asks for more than DRAW_BOUND numbers ends there, with status
   99 and nothing more written. A test that bounds the draws can so tell a
   program that stops from one that goes on computing, whatever the time
   either takes. Without DRAW_BOUND rand() is the C library's alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

int rand(void) {
  static int (*library_rand)(void);
  static long long left = -1;  // -1: no bound
  if (library_rand == NULL) {
    library_rand = __extension__(int (*)(void)) dlsym(RTLD_NEXT, "rand");
    const char* bound = getenv("DRAW_BOUND");
    if (bound != NULL) left = atoll(bound);
  }
  if (left == 0) _exit(99);
  if (left > 0) --left;
  return library_rand();
}
