#include "common/output_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace {

// The stream states that stdio cannot see, and the closing of the descriptor;
// the failed writes and closes themselves are tested end to end, on real
// devices and file systems. output_status closes descriptor 1, so each test
// keeps a copy of the test program's own and puts it back.
class OutputStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    saved_stdout_ = dup(STDOUT_FILENO);
    ASSERT_NE(saved_stdout_, -1);
  }
  void TearDown() override {
    std::cout.clear();
    std::clearerr(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
  }

 private:
  int saved_stdout_ = -1;
};

bool descriptor_closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

TEST_F(OutputStatus, WrittenOutputClosesStdoutAndExitsZeroWhateverErrnoHolds) {
  errno = ENOTTY;  // as stdio leaves it after asking whether stdout is a terminal
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(output_status("prog"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(descriptor_closed(STDOUT_FILENO));
}

TEST_F(OutputStatus, DescriptorClosedBeforeWithNothingPendingIsNoError) {
  close(STDOUT_FILENO);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(output_status("prog"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(OutputStatus, FailedStreamWithoutAFailedWriteNamesNoReason) {
  errno = ENOTTY;  // stale: no write failed, so it is not the reason
  std::cout.setstate(std::ios::badbit);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(output_status("prog"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog: write error\n");
}

}  // namespace
