// The port's MAC behaviour beside the NVM, driven by hand: the PCIe master
// that stops some time after CTRL asks it to (and the faults that keep it
// going), the completion time-out word, the security block's receive path
// that goes idle once it has drained, and the transmit rate limiters behind
// their queue select.
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kMacModelX540 = 0x1528;

TEST(MacModel, MasterStopsAfterDisableAndRestartsWhenCleared) {
  Bench b("x540", kMacModelX540);
  EXPECT_TRUE(b.Rd(0, kRegStatus) & kStatusMasterEnabled) << "enabled from power-on";
  b.Wr(0, kRegCtrl, kCtrlMasterDisable);
  EXPECT_TRUE(b.Rd(0, kRegStatus) & kStatusMasterEnabled) << "requests still draining";
  EXPECT_TRUE(b.Rd(1, kRegStatus) & kStatusMasterEnabled) << "the other port is not asked";
  // The disable request takes effect only after this delay, while clearing it below restarts the
  // master at once.
  b.Wait(kMasterStopUs);
  EXPECT_FALSE(b.Rd(0, kRegStatus) & kStatusMasterEnabled);
  EXPECT_EQ(b.Rd(0, kRegStatus) & 0xC, 0u) << "the LAN ID stays";
  EXPECT_EQ(b.Rd(0, kRegCtrl), kCtrlMasterDisable) << "CTRL keeps what was written";
  b.Wr(0, kRegCtrl, 0);
  EXPECT_TRUE(b.Rd(0, kRegStatus) & kStatusMasterEnabled);
}

TEST(MacModel, HungMasterAndPendingTransactions) {
  Bench b("82599", 0x10FB);
  // The fault names STATUS by its offset and is used up by reads. The stop time has already
  // passed, so three reads still show the master enabled and the fourth shows the real state.
  b.AddFault({{"kind", "hang"}, {"register", "0x8"}, {"count", 3}});
  b.Wr(0, kRegCtrl, kCtrlMasterDisable);
  b.Wait(kMasterStopUs);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.Rd(0, kRegStatus) & kStatusMasterEnabled) << i;
  EXPECT_FALSE(b.Rd(0, kRegStatus) & kStatusMasterEnabled) << "after the third read";

  sim::FunctionModel *f0 = b.ctl().Function(0);
  EXPECT_EQ(f0->ConfigRead(kPciDeviceStatus, 2) & kPciTransactionsPending, 0u);
  b.AddFault({{"kind", "transactions-pending"}, {"count", 2}});
  EXPECT_NE(f0->ConfigRead(kPciDeviceStatus, 2) & kPciTransactionsPending, 0u);
  // A dword read from two bytes lower has the status word in its upper half, hence the shift by
  // 16. It uses up the second of the fault's two reads.
  EXPECT_NE(f0->ConfigRead(kPciDeviceStatus - 2, 4) & (kPciTransactionsPending << 16), 0u) << "dword read";
  EXPECT_EQ(f0->ConfigRead(kPciDeviceStatus, 2) & kPciTransactionsPending, 0u) << "two reads, then clear";
}

TEST(MacModel, CompletionTimeoutRangeIsWritable) {
  Bench b("x550", 0x1563);
  sim::FunctionModel *f0 = b.ctl().Function(0);
  EXPECT_EQ(f0->ConfigRead(kPciDeviceControl2, 2), 0u);
  f0->ConfigWrite(kPciDeviceControl2, 2, 0xFFED);
  // Bits 5 to 15 of 0xFFED are dropped, leaving 0x0D. The four-byte write that follows replaces
  // the field instead of adding to it.
  EXPECT_EQ(f0->ConfigRead(kPciDeviceControl2, 2), 0x0Du) << "range and disable bits only";
  f0->ConfigWrite(kPciDeviceControl2, 4, 0x6);
  EXPECT_EQ(f0->ConfigRead(kPciDeviceControl2, 2), 0x6u);
  EXPECT_EQ(b.ctl().Function(1)->ConfigRead(kPciDeviceControl2, 2), 0u) << "per function";
}

TEST(MacModel, SecurityReceivePathDrainsBeforeIdle) {
  Bench b("82599", 0x10FB);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 0u);
  b.Wr(0, kRegSecRxCtrl, 0x2);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 1u) << "receive off: idle at once";
  b.Wr(0, kRegSecRxCtrl, 0);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 0u);
  // With reception on, the same disable request must first wait out the drain time; with it off,
  // the path was idle immediately.
  b.Wr(0, kRegRxctrl, 1);
  b.Wr(0, kRegSecRxCtrl, 0x2);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 0u) << "a packet may be in flight";
  b.Wait(kSecRxDrainUs);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 1u);
  b.Wr(0, kRegSecRxStat, 0);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 1u) << "read-only";

  b.Wr(0, kRegSecRxCtrl, 0);
  // The request is withdrawn first so that the path is busy again when the fault arrives. The
  // fault has no count, so waiting ten drain times does not end it.
  b.AddFault({{"kind", "hang"}, {"register", "0x8D04"}});
  b.Wr(0, kRegSecRxCtrl, 0x2);
  b.Wait(10 * kSecRxDrainUs);
  EXPECT_EQ(b.Rd(0, kRegSecRxStat), 0u) << "never idle";
}

TEST(MacModel, LedControlPowersOnWithTheBoardDefaults) {
  Bench b("x540", kMacModelX540);
  EXPECT_EQ(b.Rd(0, kRegLedctl), kLedctlPowerOn);
  b.Wr(0, kRegLedctl, 0x8E);
  EXPECT_EQ(b.Rd(0, kRegLedctl), 0x8Eu);
  EXPECT_EQ(b.Rd(1, kRegLedctl), kLedctlPowerOn);
}

TEST(MacModel, RateLimitersSitBehindTheQueueSelect) {
  Bench b("82599", 0x10FB);
  for (uint32_t q : {0u, 5u, 127u}) {
    // Each limiter's value contains its own queue number, so a mix-up between queues would show.
    // Queues 0 and 127 test the ends of the range.
    b.Wr(0, kRegRttdqsel, q);
    b.Wr(0, kRegRttbcnrc, 0x80000000u | q);
  }
  b.Wr(0, kRegRttdqsel, 5);
  EXPECT_EQ(b.Rd(0, kRegRttdqsel), 5u);
  EXPECT_EQ(b.Rd(0, kRegRttbcnrc), 0x80000005u) << "the selected queue's limiter";
  b.Wr(0, kRegRttdqsel, 6);
  EXPECT_EQ(b.Rd(0, kRegRttbcnrc), 0u);
  // Reads the limiter from the model directly, while queue 6 is selected, to show that storage
  // does not depend on the current selection.
  EXPECT_EQ(b.ctl().function(0).mac().rate_limiter(127), 0x8000007Fu);
  b.Wr(1, kRegRttdqsel, 5);
  EXPECT_EQ(b.Rd(1, kRegRttbcnrc), 0u) << "per port";
  b.Wr(0, kRegCtrl, kCtrlDeviceReset);
  b.Wait(kCtrlResetUs);
  b.Wr(0, kRegRttdqsel, 127);
  EXPECT_EQ(b.Rd(0, kRegRttbcnrc), 0u) << "a device reset clears them";
}

}  // namespace
}  // namespace tengigtest
