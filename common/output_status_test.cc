#include "common/output_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>

namespace {

// The stream states that stdio cannot see; the failed writes themselves are
// tested end to end, on real devices.
class OutputStatus : public ::testing::Test {
 protected:
  void TearDown() override { std::cout.clear(); }
};

TEST_F(OutputStatus, WrittenOutputExitsZeroWhateverErrnoHolds) {
  errno = ENOTTY;  // as stdio leaves it after asking whether stdout is a terminal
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
