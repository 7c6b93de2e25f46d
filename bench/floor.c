/* The floor: the least that any program doing the programs' job must spend.
   It seeds rand() from the clock, makes DRAWS draws, reduces each with %,
   and writes BYTES bytes with one write.

       floor DRAWS BYTES */
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long draws = strtol(argv[1], NULL, 10);
  const long bytes = strtol(argv[2], NULL, 10);
  static char text[1 << 16];
  if (bytes < 0 || bytes > (long)sizeof text) return 2;

  srand((unsigned)time(NULL));
  unsigned long sum = 0;
  for (long i = 0; i < draws; ++i) sum += (unsigned long)(rand() % 1000);
  memset(text, '0' + (int)(sum % 10), (size_t)bytes);
  return write(1, text, (size_t)bytes) == bytes ? 0 : 1;
}
