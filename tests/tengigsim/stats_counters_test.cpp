// The simulated ports' statistics counters: each clears when read, ignores
// writes, counts per port and starts from zero at power-on.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

TEST(StatisticsCounters, ClaimsTheCounterBlocksOnly) {
  struct Case {
    uint32_t offset;
    bool counter;
  };
  // clang-format off
  const Case cases[] = {
      {0x4000, true},  {0x4074, true},  {0x4124, true},  {0x4128, false}, {0x3F00, true},  {0x3EFC, false},
      {0x1030, true},  {0x1070, true},  {0x1034, true},  {0x1038, true},  {0x13F4, true},  {0x1430, true},
      {0x17F0, true},  {0x1830, false}, {0x13FC, false}, {0x8700, true},  {0x8778, true},  {0x8704, true},
      {0x877C, true},  {0x8780, false}, {0xCF90, true},  {0x42A4, false}, {0x41A8, true},  {0x41AC, false},
      {0x4002, false}, {0x3240, true},  {0x325C, true},  {0x3260, false},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(StatisticsCounters::Claims(c.offset), c.counter) << std::hex << c.offset;
}

TEST(StatisticsCounters, ClearOnReadWrapAndPowerOn) {
  Bench bench("82599", 0x10FB);
  Function &port0 = bench.ctl().function(0);
  port0.statistics().Add(0x4000, 5);
  port0.statistics().Add(0x4000, 2);
  bench.Wr(0, 0x4000, 0x1234);  // software cannot set a counter
  EXPECT_EQ(bench.Rd(0, 0x4000), 7u);
  EXPECT_EQ(bench.Rd(0, 0x4000), 0u);
  port0.statistics().Add(0x4074, 0xFFFFFFFFu);
  port0.statistics().Add(0x4074, 3);
  EXPECT_EQ(bench.Rd(0, 0x4074), 2u) << "32-bit counters wrap";
  EXPECT_EQ(bench.Rd(1, 0x4000), 0u);
  port0.statistics().Add(0x40D0, 9);
  bench.PowerCycle();
  EXPECT_EQ(bench.Rd(0, 0x40D0), 0u);
}

}  // namespace
}  // namespace tengigtest
