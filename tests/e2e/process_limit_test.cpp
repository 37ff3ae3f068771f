// The process runner's time limit: a hung program is killed and its run says
// so, with what it printed before it hung; a quick one is untouched.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ProcessTimeLimit, AHungProgramIsKilledAndNamed) {
  testsupport::TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const testsupport::ProcessResult run = testsupport::RunProcess("/bin/sh", {"-c", "echo started; exec sleep 30"},
                                                                 dir.path(), {}, std::chrono::milliseconds(300));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.exit_code, 128 + 9);
  EXPECT_EQ(run.out, "started\n");
  EXPECT_NE(run.err.find("ran past its time limit of 300 ms"), std::string::npos) << run.err;
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(ProcessTimeLimit, AProgramWithinItsLimitRunsToItsEnd) {
  testsupport::TempDir dir;
  const testsupport::ProcessResult run = testsupport::RunProcess("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"},
                                                                 dir.path(), {}, std::chrono::seconds(30));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
}

}  // namespace
