// The statistics slots against the simulated port's clear-on-read counters:
// every read is added into the adapter's 64-bit entries, so the entries hold
// what the port counted since the open or the last clear.
#include <gtest/gtest.h>

#include <vector>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

// One counter the port advanced and the statistics entry it lands in.
struct Count {
  uint32_t reg;
  uint32_t amount;
  uint32_t entry;
  int shift;  // where the register sits in the entry's 64-bit value
};

// A few counters of each kind: a general one, a per-class one, the high half
// of a 64-bit pair, per-queue counters of both strides, the two packet
// counters the NAL updates itself and the CRC-error counter.
// clang-format off
constexpr Count kCounts[] = {
    {0x4000, 3, 0, 0},   {0x3FA8, 4, 7, 0},    {0x41A4, 5, 17, 0},  {0x4088, 0x10, 62, 0},
    {0x408C, 2, 62, 32}, {0x10F0, 7, 94, 0},   {0x8778, 9, 154, 0}, {0x40D0, 11, 80, 0},
    {0x40D4, 13, 81, 0}, {0x4120, 1, 90, 0},   {0x6070, 6, 108, 0}, {0x40C4, 8, 79, 32},
};
// clang-format on

class Statistics : public TengigTest, public ::testing::WithParamInterface<Kind> {
 protected:
  sim::tengig::StatisticsCounters &Counters(uint32_t port = 0) {
    return static_cast<sim::tengig::Controller *>(Model())->function(port).statistics();
  }
  void CountAll(uint32_t times = 1) {
    for (const Count &c : kCounts) Counters().Add(c.reg, c.amount * times);
  }
  std::vector<uint64_t> Read(NAL_ADAPTER_HANDLE h) {
    std::vector<uint64_t> entries(NAL_IXGBE_STATISTICS_COUNT, ~0ull);
    EXPECT_EQ(NalGetAdapterStatistics(h, entries.data(), NAL_IXGBE_STATISTICS_BYTES), 0u);
    return entries;
  }
  static uint64_t Expected(uint32_t entry, uint64_t times) {
    uint64_t sum = 0;
    for (const Count &c : kCounts)
      if (c.entry == entry) sum += (uint64_t)c.amount << c.shift;
    return sum * times;
  }
};

TEST_P(Statistics, EntriesAccumulateWhatThePortCountedBetweenReads) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  CountAll();
  std::vector<uint64_t> first = Read(h);
  for (const Count &c : kCounts) EXPECT_EQ(first[c.entry], Expected(c.entry, 1)) << "entry " << c.entry;
  // The counters cleared on the read: a second read adds only what came since.
  CountAll(2);
  std::vector<uint64_t> second = Read(h);
  for (const Count &c : kCounts) EXPECT_EQ(second[c.entry], Expected(c.entry, 3)) << "entry " << c.entry;
  // Entries no counter of these parts feeds stay zero.
  EXPECT_EQ(second[4], 0u);
  EXPECT_EQ(second[199], 0u);
  Close(h);
}

// The clear drops both what the entries hold and what the port counted since
// the last read: the hardware code's clear reads its counters.
TEST_P(Statistics, ClearStartsTheEntriesAgain) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  CountAll();
  Read(h);
  CountAll();
  EXPECT_EQ(NalClearAdapterStatistics(h), 0u);
  Counters().Add(0x4000, 1);
  std::vector<uint64_t> entries = Read(h);
  EXPECT_EQ(entries[0], 1u);
  EXPECT_EQ(entries[62], 0u);
  EXPECT_EQ(entries[80], 0u);
  Close(h);
}

TEST_P(Statistics, HardwareFailuresAndPacketCountersFeedTheSameEntries) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  Counters().Add(0x4000, 6);
  EXPECT_EQ(NalGetHwStatFailures(h), 6u);
  Counters().Add(0x4000, 2);
  EXPECT_EQ(NalGetHwStatFailures(h), 8u);
  Counters().Add(0x40D0, 4);
  Counters().Add(0x40D4, 5);
  EXPECT_EQ(NalUpdatePacketCounters(h, 0, 1), 0u);  // received only
  std::vector<uint64_t> entries = Read(h);
  EXPECT_EQ(entries[0], 8u);
  EXPECT_EQ(entries[80], 4u);
  EXPECT_EQ(entries[81], 5u) << "the transmit counter was left for the statistics read";
  Close(h);
}

TEST_P(Statistics, RefusesAShortBufferAndCountsNothing) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  Counters().Add(0x4000, 1);
  std::vector<uint64_t> entries(NAL_IXGBE_STATISTICS_COUNT);
  EXPECT_EQ(NalGetAdapterStatistics(h, entries.data(), NAL_IXGBE_STATISTICS_BYTES - 1), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(NalGetAdapterStatistics(h, nullptr, NAL_IXGBE_STATISTICS_BYTES), 1u);
  EXPECT_EQ(Read(h)[0], 1u) << "the refused reads left the counter in the port";
  Close(h);
  EXPECT_EQ(NalGetAdapterStatistics(h, entries.data(), NAL_IXGBE_STATISTICS_BYTES), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_P(Statistics, EachPortCountsForItself) {
  Boot(TengigLayout(GetParam()));
  NAL_ADAPTER_HANDLE h0 = Open(0);
  NAL_ADAPTER_HANDLE h1 = Open(1);
  ASSERT_NE(h0, 0u);
  ASSERT_NE(h1, 0u);
  Counters(1).Add(0x4000, 5);
  EXPECT_EQ(Read(h0)[0], 0u);
  EXPECT_EQ(Read(h1)[0], 5u);
  Close(h1);
  Close(h0);
}

INSTANTIATE_TEST_SUITE_P(Controllers, Statistics, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
