#include "common/output_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

int output_status(const char* program) {
  // std::cout is synchronised with stdio and keeps no buffer of its own, so
  // every byte that has not reached the descriptor yet sits in stdout's buffer.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return 0;
  // A write that failed earlier and left nothing to flush has lost its errno.
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(reason != 0 ? reason : EIO));
  return 1;
}
