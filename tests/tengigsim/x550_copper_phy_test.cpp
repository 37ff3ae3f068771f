// The X550EM_x copper port's external PHY as the model gives it: the latched
// link bit, the vendor status by speed, the link and chip-wide alarms with
// their summaries (cleared by the reads that report them), a reset that
// loses the written registers and takes its time (or for ever), the power
// down; and the CTRL reset of the port's MAC.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kCopperPort = 0x15AD;

TEST(X550CopperPhy, AnsweredOnTheMdioBusAtAddressZero) {
  Bench b("x550", kCopperPort);
  b.Wr(0, kRegMsca, 0xB | (1u << 16) | kMscaBusy);
  b.Wr(0, kRegMsca, (1u << 16) | (3u << kMscaOpShift) | kMscaBusy);
  EXPECT_EQ(b.Rd(0, kRegMsrwd) >> 16, 0x24u) << "10GBASE-T and 1000BASE-T";
  ASSERT_NE(b.ctl().function(1).copper_phy(), nullptr) << "one PHY per port";
  Bench other("x550", 0x15AB);
  EXPECT_EQ(other.ctl().function(0).copper_phy(), nullptr);
}

TEST(X550CopperPhy, LinkBitIsLatchedLowAndVendorStatusGivesTheSpeed) {
  Bench b("x550", kCopperPort);
  CopperPhy &phy = *b.ctl().function(0).copper_phy();
  EXPECT_EQ(phy.Read(7, 1), 0x4u);
  EXPECT_EQ(phy.Read(7, 0xC800), 0x7u);
  phy.SetLink(false, true);
  EXPECT_EQ(phy.Read(7, 0xC800), 0u);
  phy.SetLink(true, false);
  EXPECT_EQ(phy.Read(7, 1), 0u) << "the drop, once";
  EXPECT_EQ(phy.Read(7, 1), 0x4u);
  EXPECT_EQ(phy.Read(7, 0xC800), 0x5u);
}

TEST(X550CopperPhy, LinkChangeAlarmClearsWhenRead) {
  Bench b("x550", kCopperPort);
  CopperPhy &phy = *b.ctl().function(0).copper_phy();
  EXPECT_EQ(phy.Read(30, 0xFC00), 0u);
  phy.SetLink(false, true);
  EXPECT_EQ(phy.Read(30, 0xFC00), 0x1u);
  EXPECT_EQ(phy.Read(30, 0xFC01), 0x1000u);
  EXPECT_EQ(phy.Read(7, 0xFC00), 0x200u);
  EXPECT_EQ(phy.Read(7, 0xCC01), 0x1u);
  EXPECT_EQ(phy.Read(7, 0xCC01), 0u);
  EXPECT_EQ(phy.Read(30, 0xFC00), 0u);
}

TEST(X550CopperPhy, ChipAlarmsFollowTheFaults) {
  Bench b("x550", kCopperPort);
  CopperPhy &phy = *b.ctl().function(0).copper_phy();
  b.AddFault({{"kind", "phy-overtemp"}});
  EXPECT_EQ(phy.Read(30, 0xFC00), 0x1u);
  EXPECT_EQ(phy.Read(30, 0xFC01), 0x4u);
  EXPECT_EQ(phy.Read(30, 0xCC00), 0x4000u);
  b.ctl().ClearFaults();
  b.AddFault({{"kind", "phy-device-fault"}});
  EXPECT_EQ(phy.Read(30, 0xCC00), 0x10u);
  EXPECT_EQ(phy.Read(30, 0xC850), 0x8007u);
}

TEST(X550CopperPhy, ResetLosesWrittenRegistersAndTakesItsTime) {
  Bench b("x550", kCopperPort);
  CopperPhy &phy = *b.ctl().function(0).copper_phy();
  phy.Write(30, 0xFF00, 1);
  EXPECT_EQ(phy.Read(1, 0xCC02), 0x3u);
  phy.Write(4, 0, 0x8000);
  EXPECT_EQ(phy.Read(1, 0xCC02), 0u);
  EXPECT_EQ(phy.Read(4, 0), 0x8000u);
  EXPECT_EQ(phy.Read(7, 1), 0u) << "no link while resetting";
  b.Wait(kPhyX550EmT.reset_us);
  EXPECT_EQ(phy.Read(1, 0xCC02), 0x3u);
  EXPECT_EQ(phy.Read(4, 0), 0u);
  EXPECT_EQ(phy.Peek(30, 0xC479), 0u) << "the power-up stall is power-on's only";
  EXPECT_EQ(phy.Peek(30, 0xFF00), 0u);
  EXPECT_EQ(b.ctl().stats().extra["ext_phy_resets"], 1u);
  b.AddFault({{"kind", "phy-reset-stuck"}});
  phy.Write(4, 0, 0x8000);
  b.Wait(100 * kPhyX550EmT.reset_us);
  EXPECT_EQ(phy.Read(1, 0xCC02), 0u);
}

TEST(X550CopperPhy, PoweredDownPhyHasNoLink) {
  Bench b("x550", kCopperPort);
  CopperPhy &phy = *b.ctl().function(0).copper_phy();
  phy.Write(30, 0, 0x800);
  EXPECT_EQ(phy.Read(7, 0xC800), 0u);
  EXPECT_EQ(phy.Read(7, 0xCC01), 0x1u) << "the link went";
  phy.Write(30, 0, 0);
  EXPECT_EQ(phy.Read(7, 0xC800), 0x7u);
}

// CTRL bits 3 and 26: the port's MAC starts over (its registers, the address
// from the NVM) and the bits clear; the other port is untouched; a hang keeps
// the bits set.
TEST(TengigCtrlReset, LinkAndDeviceResets) {
  for (uint32_t bit : {kCtrlLinkReset, kCtrlDeviceReset}) {
    SCOPED_TRACE(bit);
    Bench b("x550", 0x15AB);
    b.Wr(0, 0x4240, 0x10001);
    b.Wr(1, 0x4240, 0x10001);
    b.Wr(0, kRegRal0, 0);
    b.Wr(0, kRegCtrl, bit);
    EXPECT_EQ(b.Rd(0, kRegCtrl), bit) << "still resetting";
    b.Wait(kCtrlResetUs);
    EXPECT_EQ(b.Rd(0, kRegCtrl), 0u);
    EXPECT_EQ(b.Rd(0, 0x4240), 0u);
    EXPECT_EQ(b.Rd(0, kRegRal0), 0x33221100u);
    EXPECT_EQ(b.Rd(1, 0x4240), 0x10001u);
    EXPECT_EQ(b.ctl().stats().extra["ctrl_resets"], 1u);
  }
  Bench b("x550", 0x15AB);
  b.AddFault({{"kind", "hang"}, {"register", "0x0"}});
  b.Wr(0, kRegCtrl, kCtrlDeviceReset);
  b.Wait(1000);
  EXPECT_EQ(b.Rd(0, kRegCtrl), kCtrlDeviceReset);
}

}  // namespace
}  // namespace tengigtest
