/* The model rounds to the significand that long double has on paper,
   LDBL_MANT_DIG bits. This checks that the arithmetic has it at run time, as
   the start-up code left the processor: on x87 the precision control can cut
   every operation to 53 or 24 bits (Windows starts its programs at 53; the
   MinGW-w64 start-up sets 64). Exit status 0 when it has. */
#include <float.h>
#include <stdio.h>

int main(void) {
  volatile long double one = 1.0L;
  volatile long double last = 1.0L; /* becomes the weight of 1's last significand bit */
  for (int bit = 1; bit < LDBL_MANT_DIG; ++bit) last = last / 2;
  volatile long double next = one + last;    /* exact */
  volatile long double tie = one + last / 2; /* halfway: ties to even give 1 */
  if (next != one && tie == one) return 0;
  fprintf(stderr, "long double arithmetic has fewer or more than %d significand bits\n",
          LDBL_MANT_DIG);
  return 1;
}
