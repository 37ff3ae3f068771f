// Start, stop and reset through the device API, over the hardware code's
// generic MAC operations: what each leaves in the port, and that the open the
// VPD tool does starts nothing.
#include <gtest/gtest.h>

#include "src/naldevice_generic.h"
#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

class StartStop : public MacTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(StartStop, StartOnceThenStopWithTheMasterDisabled) {
  ixgbe_hw *hw = OpenPort(GetParam());
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->adapter_stopped) << "the open starts nothing";
  EXPECT_EQ(Reg(IXGBE_CTRL_EXT) & IXGBE_CTRL_EXT_NS_DIS, 0u);

  EXPECT_EQ(NalStartAdapter(handle_), 0u);
  EXPECT_FALSE(hw->adapter_stopped);
  EXPECT_NE(Reg(IXGBE_CTRL_EXT) & IXGBE_CTRL_EXT_NS_DIS, 0u);
  // A running adapter is not started again.
  const uint64_t ctrl_ext_writes = Writes(IXGBE_CTRL_EXT);
  EXPECT_EQ(NalStartAdapter(handle_), 0u);
  EXPECT_EQ(Writes(IXGBE_CTRL_EXT), ctrl_ext_writes);

  const uint64_t mask_clears = Writes(IXGBE_EIMC);
  EXPECT_EQ(NalStopAdapter(handle_), 0u);
  EXPECT_TRUE(hw->adapter_stopped);
  EXPECT_EQ(Writes(IXGBE_EIMC), mask_clears + 1) << "interrupts masked";
  EXPECT_NE(Reg(IXGBE_CTRL) & IXGBE_CTRL_GIO_DIS, 0u);
  EXPECT_EQ(Reg(IXGBE_STATUS) & (1u << 19), 0u) << "the PCIe master stopped";

  // A stopped adapter starts again.
  EXPECT_EQ(NalStartAdapter(handle_), 0u);
  EXPECT_FALSE(hw->adapter_stopped);
}

// A reset resets the MAC and restarts the adapter.
TEST_P(StartStop, ResetRestartsTheAdapter) {
  ixgbe_hw *hw = OpenPort(GetParam());
  ASSERT_NE(hw, nullptr);
  const uint64_t ctrl_writes = Writes(IXGBE_CTRL);
  EXPECT_EQ(NalResetAdapter(handle_), 0u);
  EXPECT_GT(Writes(IXGBE_CTRL), ctrl_writes);
  EXPECT_FALSE(hw->adapter_stopped);
  EXPECT_NE(Reg(IXGBE_CTRL_EXT) & IXGBE_CTRL_EXT_NS_DIS, 0u);
}

// A reset frees every transmit buffer the queue records hold: each entry
// reads free and its pool entry is back in the pool.
TEST_P(StartStop, ResetFreesTheTransmitBuffersOfEveryQueue) {
  ixgbe_hw *hw = OpenPort(GetParam());
  ASSERT_NE(hw, nullptr);
  NAL_ADAPTER_STRUCTURE *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(handle_);
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(handle_);
  ASSERT_GE(block->TxQueueCount, 3u);
  ASSERT_EQ(_NalAllocateTransmitBuffers(adapter, 8, 2048, 64), 0u);
  // Two descriptors of queue 0 and one of queue 2 hold a packet each.
  const uint32_t held[][2] = {{0, 0}, {0, 3}, {2, 1}};
  for (uint32_t q : {0u, 2u}) {
    block->TxQueues[q].TransmitBufferCount = 4;
    block->TxQueues[q].TransmitBuffers = static_cast<uint32_t *>(NAL_ALLOC(4 * sizeof(uint32_t)));
    for (uint32_t b = 0; b < 4; b++) block->TxQueues[q].TransmitBuffers[b] = NAL_NO_TRANSMIT_BUFFER;
  }
  for (const auto &h : held) block->TxQueues[h[0]].TransmitBuffers[h[1]] = _NalAcquireTransmitBuffer(adapter, h[0]);
  ASSERT_EQ(_NalGetFreeTransmitBufferCount(adapter), 5u);
  EXPECT_EQ(NalResetAdapter(handle_), 0u);
  for (uint32_t q : {0u, 2u})
    for (uint32_t b = 0; b < 4; b++)
      EXPECT_EQ(block->TxQueues[q].TransmitBuffers[b], NAL_NO_TRANSMIT_BUFFER) << q << "/" << b;
  EXPECT_EQ(_NalGetFreeTransmitBufferCount(adapter), 8u);
}

// Without the hardware code's operations the slots say so instead of
// reporting a start or a reset that did not happen.
TEST_P(StartStop, MissingOperationsAreNotImplemented) {
  ixgbe_hw *hw = OpenPort(GetParam());
  ASSERT_NE(hw, nullptr);
  hw->mac.ops.start_hw = nullptr;
  EXPECT_EQ(NalStartAdapter(handle_), NAL_NOT_IMPLEMENTED);
  EXPECT_TRUE(hw->adapter_stopped);
  hw->mac.ops.clear_hw_cntrs = nullptr;
  EXPECT_EQ(NalClearAdapterStatistics(handle_), NAL_NOT_IMPLEMENTED);
}

// Only an open that starts transmit and receive tells the firmware a driver
// is loaded (CTRL_EXT bit 28); its release takes the mark back. The VPD
// tool's open leaves the bit alone.
TEST_P(StartStop, DriverLoadedBitOnlyWhileAStartedAdapterIsOpen) {
  constexpr uint32_t kDriverLoaded = 1u << 28;
  ASSERT_NE(OpenPort(GetParam()), nullptr);
  EXPECT_EQ(Reg(IXGBE_CTRL_EXT) & kDriverLoaded, 0u);
  Close(handle_);
  NAL_ADAPTER_HANDLE started = Open(0, kNvmFlags | 0x80000000u);
  ASSERT_NE(started, 0u);
  EXPECT_NE(Reg(IXGBE_CTRL_EXT) & kDriverLoaded, 0u);
  Close(started);
  EXPECT_EQ(Reg(IXGBE_CTRL_EXT) & kDriverLoaded, 0u);
}

INSTANTIATE_TEST_SUITE_P(Controllers, StartStop, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
