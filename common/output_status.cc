#include "common/output_status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

// Windows writes a text-mode descriptor's \n as \r\n. The output's lines end
// in the single byte 10 everywhere, so standard output is binary, from
// before main on: nothing is written before.
static const int binary_stdout = _setmode(_fileno(stdout), _O_BINARY);
#endif

int output_status(const char* program) {
  // A write that failed during the run (stdout unbuffered or line-buffered)
  // left its errno: nothing after it sets errno, since a failed std::cout
  // writes no more and the rest is drawing and arithmetic.
  int reason = errno;
  // std::cout is synchronised with stdio and keeps no buffer of its own, so
  // every byte that has not reached the descriptor yet sits in stdout's buffer.
  if (std::fflush(stdout) != 0)
    reason = errno;
  else if (!std::ferror(stdout))
    reason = 0;  // no stdio write failed, so errno names no failure of ours
  bool failed = std::ferror(stdout) || std::cout.fail();
  // Some file systems (NFS among them) report a full disk or an exceeded
  // quota only when the file is closed. stdout's buffer is empty now, so the
  // flushes at exit write nothing to the closed descriptor. EBADF alone means
  // it was closed before: nothing was pending, so nothing was lost there.
  if (close(STDOUT_FILENO) != 0 && !failed && errno != EBADF) {
    failed = true;
    reason = errno;
  }
  return failed ? write_error(program, reason) : 0;
}

int write_error(const char* program, int reason) {
  if (reason != 0)
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(reason));
  else
    std::fprintf(stderr, "%s: write error\n", program);
  return 1;
}
