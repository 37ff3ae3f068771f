// The X550EM ports' link and flow-control operations the open installs,
// called through the shared code's tables on opened adapters: the sideband
// bus (direct and through the firmware), the KR, KX4 and SGMII set-ups of the
// internal PHY, the firmware-managed PHY's link commands, and the pause bits
// each port kind advertises and negotiates.
#include <gtest/gtest.h>

#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

// Each test opens one simulated port by device ID, MAC type and port number, calls an operation
// through the hw tables, then looks at the simulator's side for the effect: sideband registers,
// PHY state or counters. Expected values depend on order, because registers and counters carry
// over from one call to the next and some counters already moved during the open. Several tests
// therefore plant a register value or take a snapshot first. An injected fault is cleared before
// another kind of failure is tried, so that each error code has one cause.
constexpr uint32_t kEmLink10G = 0x80, kEmLink1G = 0x20, k2_5G = 0x400, kEmLink100M = 0x8;
constexpr uint32_t kLinkCtrl1 = 0x420C, kAnCntl1 = 0x422C, kAnCntl8 = 0x42A0, kFlx = 0x5054;

class X550EmLink : public X550EmPortTest {
 protected:
  // A sideband register by its absolute address (port 1's at +0x4000).
  uint32_t Sb(uint32_t reg, uint32_t device = 0) { return Ctl().sideband()->Get(device, reg); }
  // A counter that is absent reads as 0, so a misspelt name would let an expectation of zero pass
  // unnoticed. The same holds for the opcode strings given to Commands.
  uint64_t Extra(const char *name) { return ControllerStats()["extra"].value(name, 0); }
  int Commands(const char *opcode) { return ControllerStats()["admin_commands"].value(opcode, 0); }
};

TEST_F(X550EmLink, SidebandDirectUnderBothPhyBits) {
  ixgbe_hw *hw = OpenPort(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.write_iosf_sb_reg(hw, 0x4634, 0, 0x12345678), 0);
  EXPECT_EQ(Sb(0x4634), 0x12345678u);
  Ctl().sideband()->Set(0, 0x4638, 0xCAFE);
  uint32_t value = 0;
  ASSERT_EQ(hw->mac.ops.read_iosf_sb_reg(hw, 0x4638, 0, &value), 0);
  EXPECT_EQ(value, 0xCAFEu);
  // One write and one read have run, and each held both PHY bits once, hence 2 for either bit.
  EXPECT_EQ(Extra("swfw_holds_0x2"), 2u);
  EXPECT_EQ(Extra("swfw_holds_0x4"), 2u);
  ExpectNothingHeld();
  AddFault({{"kind", "sideband-error"}});
  EXPECT_EQ(hw->mac.ops.read_iosf_sb_reg(hw, 0x4638, 0, &value), -3);
  ExpectNothingHeld();
  // Without this the -3 below could still come from the sideband error instead of from the polling
  // running out.
  Model()->ClearFaults();
  AddFault({{"kind", "hang"}, {"register", "0x11144"}});
  const uint64_t start = Now();
  EXPECT_EQ(hw->mac.ops.write_iosf_sb_reg(hw, 0x4634, 0, 1), -3);
  // The clock counts microseconds: 100 polls of 10 us take about 1000, so the limit leaves room
  // for overhead yet still catches a much longer wait.
  EXPECT_LT(Now() - start, 10000u) << "100 polls 10 us apart";
  ExpectNothingHeld();
}

TEST_F(X550EmLink, SidebandThroughTheFirmwareOnX550EmA) {
  ixgbe_hw *hw = OpenPort(0x15C2, 0x30006);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.write_iosf_sb_reg(hw, 0x4634, 0, 0x0A0B0C0D), 0);
  EXPECT_EQ(Sb(0x4634), 0x0A0B0C0Du);
  uint32_t value = 0;
  ASSERT_EQ(hw->mac.ops.read_iosf_sb_reg(hw, 0x4634, 0, &value), 0);
  EXPECT_EQ(value, 0x0A0B0C0Du);
  // One firmware command for the write and one for the read; the open itself sent none.
  EXPECT_EQ(Commands("0x0B"), 2);
  EXPECT_EQ(Extra("swfw_holds_0x2"), 0u) << "the firmware guards its own bus";
  ExpectNothingHeld();
}

// KR: autonegotiation on with the advertised speeds' abilities, then a
// restart; port 1 reaches its own copy of the registers.
TEST_F(X550EmLink, KrSetUpAdvertisesAndRestarts) {
  ixgbe_hw *hw = OpenPort(0x15AB, 0x30005, 1);
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(hw->phy.ops.setup_link, nullptr);
  hw->phy.autoneg_advertised = kEmLink10G | kEmLink1G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  // Bit 18 stands for 10 Gb/s and bit 16 for 1 Gb/s, while bit 29 is there whichever speed is
  // advertised. The restart leaves no bit in the value read back, so only the counter below shows
  // it.
  EXPECT_EQ(Sb(kLinkCtrl1 + 0x4000), (1u << 29) | (1u << 18) | (1u << 16));
  EXPECT_EQ(Sb(kLinkCtrl1), 0u) << "port 0's untouched";
  EXPECT_EQ(Extra("sideband_an_restarts"), 1u);
  hw->phy.autoneg_advertised = kEmLink1G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  EXPECT_EQ(Sb(kLinkCtrl1 + 0x4000), (1u << 29) | (1u << 16));
  // A 2.5 Gb/s port, or a reset the management firmware vetoes, is left alone.
  hw->phy.autoneg_advertised = k2_5G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  Ctl().function(1).WriteRegister(0x42D0, 1);
  hw->phy.autoneg_advertised = kEmLink10G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  // Had the vetoed call gone through, 10 Gb/s alone would have given bits 29 and 18. The value of
  // the earlier 1 Gb/s set-up and a count still at 2 show that both later calls returned success
  // without touching the link.
  EXPECT_EQ(Sb(kLinkCtrl1 + 0x4000), (1u << 29) | (1u << 16));
  EXPECT_EQ(Extra("sideband_an_restarts"), 2u);
  // Internal port kinds have no PHY registers.
  uint16_t data = 0;
  EXPECT_EQ(hw->phy.ops.read_reg(hw, 2, 1, &data), 0x7FFFFFFF);
}

TEST_F(X550EmLink, KrSetUpOnX550EmAAlsoSetsTheSpeedMask) {
  ixgbe_hw *hw = OpenPort(0x15C2, 0x30006);
  ASSERT_NE(hw, nullptr);
  hw->phy.autoneg_advertised = kEmLink10G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  EXPECT_EQ(Sb(kLinkCtrl1), (1u << 29) | (1u << 18));
  EXPECT_EQ(Sb(kFlx), 0x48000000u);
  EXPECT_EQ(Extra("sideband_an_restarts"), 2u) << "link control 1 and 0x5054";
}

TEST_F(X550EmLink, Kx4SetUp) {
  ixgbe_hw *hw = OpenPort(0x15AA, 0x30005);
  ASSERT_NE(hw, nullptr);
  hw->phy.autoneg_advertised = kEmLink10G | kEmLink1G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  // This register sits on sideband device 2, not on device 0 like the KR ones. Asking for 2.5 Gb/s
  // afterwards swaps bit 29 for bit 30 and adds 0x700, so the value goes from 0xA0030000 to
  // 0xC0030700.
  EXPECT_EQ(Sb(0x4C, 2), (1u << 31) | (1u << 29) | (1u << 17) | (1u << 16));
  hw->phy.autoneg_advertised = k2_5G;
  EXPECT_EQ(hw->phy.ops.setup_link(hw), 0);
  EXPECT_EQ(Sb(0x4C, 2), (1u << 31) | (1u << 30) | (1u << 17) | (1u << 16) | 0x700) << "forced 2.5 Gb/s";
}

TEST_F(X550EmLink, SgmiiBackplane) {
  ixgbe_hw *hw = OpenPort(0x15C6, 0x30006);
  ASSERT_NE(hw, nullptr);
  // Planted leftovers: the autonegotiation bit 29 and a speed field (mask 0x700) of 0x500. The
  // set-up has to clear the first and replace the second with 0x200, 1 Gb/s, which gives 0x3200
  // together with bits 13 and 12.
  Ctl().sideband()->Set(0, kLinkCtrl1, 0x20000500);
  EXPECT_EQ(hw->mac.ops.setup_link(hw, kEmLink1G, false), 0);
  EXPECT_EQ(Sb(kLinkCtrl1), 0x3200u);
  EXPECT_EQ(Sb(kAnCntl8), 0x81000u);
  EXPECT_EQ(Sb(kFlx), 0x26000000u);
  EXPECT_EQ(Extra("sideband_an_restarts"), 2u);
  EXPECT_EQ(hw->phy.autoneg_advertised, kEmLink1G);
  EXPECT_EQ(Commands("0x0B"), 0) << "0x15C6 drives the bus itself";
  ExpectNothingHeld();
}

// The firmware-managed PHY: the MAC side over the firmware's sideband, then
// the PHY's set-up word with the pause, speed and EEE bits.
TEST_F(X550EmLink, FirmwarePhyLinkSetUp) {
  ixgbe_hw *hw = OpenPort(0x15E4, 0x30006);
  ASSERT_NE(hw, nullptr);
  // All ones make cleared bits visible: this port kind must drop the two bits of 0x81000 that the
  // SGMII set-up turns on, and keep the other thirty.
  Ctl().sideband()->Set(0, kAnCntl8, 0xFFFFFFFF);
  EXPECT_EQ(hw->mac.ops.setup_link(hw, kEmLink1G | kEmLink100M, false), 0);
  EXPECT_EQ(Sb(kLinkCtrl1), 0x3000u);
  EXPECT_EQ(Sb(kAnCntl8), ~0x81000u);
  EXPECT_EQ(Sb(kFlx), 0x46000000u);
  EXPECT_GT(Commands("0x0B"), 0);
  // No pause requested; 1 Gb/s (0x4) and 100 Mb/s (0x2); 0x480000; EEE on.
  EXPECT_EQ(Extra("fw_link_setup_word_port0"), 0x580006u);
  hw->fc.requested_mode = 4;  // default: set up as full
  // The default mode is resolved to full and stored back in requested_mode. The word is sent
  // whole, so the speeds and EEE stay in it and only the pause bits 0x30000 are added: 0x580006
  // becomes 0x5B0006. Turning EEE off then takes away 0x100000.
  EXPECT_EQ(hw->mac.ops.setup_fc(hw), 0);
  EXPECT_EQ(hw->fc.requested_mode, 3u);
  EXPECT_EQ(Extra("fw_link_setup_word_port0"), 0x5B0006u);
  EXPECT_EQ(hw->mac.ops.setup_eee(hw, false), 0);
  EXPECT_EQ(Extra("fw_link_setup_word_port0"), 0x4B0006u);
  const uint64_t setups = Extra("fw_link_setups");
  EXPECT_EQ(hw->mac.ops.setup_eee(hw, false), 0) << "already off: nothing sent";
  EXPECT_EQ(Extra("fw_link_setups"), setups);
  hw->fc.strict_ieee = true;
  hw->fc.requested_mode = 1;
  // Receive pause alone is advertised with the same bits as full, so strict mode refuses it. The
  // unchanged count shows the refusal comes before any command is sent.
  EXPECT_EQ(hw->phy.ops.setup_link(hw), -13);
  EXPECT_EQ(Extra("fw_link_setups"), setups);
}

TEST_F(X550EmLink, FirmwarePhyResetAndOverTemperature) {
  ixgbe_hw *hw = OpenPort(0x15E5, 0x30006, 1);
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(hw->phy.ops.reset, nullptr);
  EXPECT_EQ(hw->phy.ops.reset(hw), 0);
  EXPECT_EQ(Extra("fw_phy_resets"), 1u);
  // A count of exactly 1 also shows that the open had not set up the link itself.
  EXPECT_EQ(Extra("fw_link_setups"), 1u) << "the link is set up again";
  EXPECT_NE(Extra("fw_link_setup_word_port1"), 0u);
  EXPECT_EQ(hw->phy.ops.check_overtemp(hw), 0);
  AddFault({{"kind", "phy-overtemp"}});
  // The check does more than report: finding the PHY too hot also shuts it down, which the counter
  // below records.
  EXPECT_EQ(hw->phy.ops.check_overtemp(hw), -26);
  EXPECT_EQ(Extra("fw_phy_shutdowns"), 1u);
  EXPECT_EQ(hw->phy.ops.setup_link(hw), -26);
  // The veto of the management firmware keeps the PHY as it is.
  Ctl().function(1).WriteRegister(0x42D0, 1);
  // The veto makes the reset return success without doing it, so only the count that stays at 1
  // tells it from a real reset.
  EXPECT_EQ(hw->phy.ops.reset(hw), 0);
  EXPECT_EQ(Extra("fw_phy_resets"), 1u);
}

// PHY registers of the X550EM_a copper ports go under the PHY token.
TEST_F(X550EmLink, PhyRegistersUnderTheToken) {
  ixgbe_hw *hw = OpenPort(0x15C8, 0x30006);
  ASSERT_NE(hw, nullptr);
  const uint64_t tokens = Extra("phy_tokens");
  EXPECT_GT(tokens, 0u) << "the open's PHY probe took it";
  uint16_t id = 0;
  EXPECT_EQ(hw->phy.ops.read_reg(hw, 2, 1, &id), 0);
  EXPECT_EQ(id, 0x0141);
  // One register read costs one token. The count is compared with the snapshot because the open
  // had already taken some.
  EXPECT_EQ(Extra("phy_tokens"), tokens + 1);
  ExpectNothingHeld();
  AddFault({{"kind", "token-retry"}});
  // When the firmware keeps putting the token off, the read fails with -16 and must still give
  // back whatever it held on the way.
  EXPECT_EQ(hw->phy.ops.read_reg(hw, 2, 1, &id), -16);
  ExpectNothingHeld();
}

// One requested mode with the outcome expected of it. ReceivePause and Full share both pause bits,
// as a port cannot advertise receive pause alone; TransmitPause sets bit 29 only. For the refused
// modes pause_bits is 0, meaning the register must keep its planted value.
struct FcCase {
  const char *name;
  uint32_t requested;
  bool strict;
  int32_t result;
  uint32_t pause_bits;  // autonegotiation control 1 bits 29:28 afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const FcCase &c, std::ostream *os) { *os << c.name; }

class X550EmFlowControl : public X550EmLink, public ::testing::WithParamInterface<FcCase> {};

// clang-format off
const FcCase kFcCases[] = {
    {"None", 0, false, 0, 0},
    {"ReceivePause", 1, false, 0, 0x30000000},
    {"TransmitPause", 2, false, 0, 0x20000000},
    {"Full", 3, false, 0, 0x30000000},
    {"DefaultIsFull", 4, false, 0, 0x30000000},
    {"BadMode", 5, false, -4, 0},
    {"ReceivePauseInStrictIeee", 1, true, -13, 0},
};
// clang-format on

TEST_P(X550EmFlowControl, BackplanePauseBits) {
  const FcCase &c = GetParam();
  // The same table runs over both ways to the sideband: 0x15AB drives the bus directly, 0x15C2
  // goes through the firmware.
  for (uint16_t device : {uint16_t{0x15AB}, uint16_t{0x15C2}}) {
    SCOPED_TRACE(device);
    ixgbe_hw *hw = OpenPort(device, device == 0x15AB ? 0x30005 : 0x30006);
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->mac.ops.setup_fc, nullptr);
    // Bits outside 29:28, which the set-up has to preserve. With TransmitPause, for example, the
    // result is 0x2C000001.
    Ctl().sideband()->Set(0, kAnCntl1, 0x0C000001);
    hw->fc.requested_mode = c.requested;
    hw->fc.strict_ieee = c.strict;
    EXPECT_EQ(hw->mac.ops.setup_fc(hw), c.result);
    EXPECT_EQ(Sb(kAnCntl1), 0x0C000001u | c.pause_bits);
    if (c.requested == 4) EXPECT_EQ(hw->fc.requested_mode, 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, X550EmFlowControl, ::testing::ValuesIn(kFcCases),
                         [](const ::testing::TestParamInfo<FcCase> &info) { return std::string(info.param.name); });

// What the partner advertises decides, once autonegotiation of flow control
// is allowed; without it, or before autonegotiation completed, the requested
// mode stands.
TEST_F(X550EmLink, BackplaneNegotiation) {
  ixgbe_hw *hw = OpenPort(0x15C2, 0x30006);
  ASSERT_NE(hw, nullptr);
  hw->fc.requested_mode = 3;
  // This puts both pause bits into the port's own advertisement, the side that the partner's bits
  // are matched against further down.
  ASSERT_EQ(hw->mac.ops.setup_fc(hw), 0);
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_FALSE(hw->fc.fc_was_autonegged) << "the open leaves flow-control autonegotiation off";
  EXPECT_EQ(hw->fc.current_mode, 3u);
  hw->fc.disable_fc_autoneg = false;
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_FALSE(hw->fc.fc_was_autonegged) << "autonegotiation not complete";
  // Bit 28 marks autonegotiation as complete. In 0x436C the partner's symmetric pause is 0x400 and
  // its asymmetric pause 0x800, so 0xC00 below offers both and yields full.
  Ctl().sideband()->Set(0, 0x4200, 1u << 28);
  Ctl().sideband()->Set(0, 0x436C, 0x800);  // the partner: asymmetric only
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_TRUE(hw->fc.fc_was_autonegged);
  EXPECT_EQ(hw->fc.current_mode, 1u) << "receive pause only";
  Ctl().sideband()->Set(0, 0x436C, 0xC00);
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_EQ(hw->fc.current_mode, 3u);
  Ctl().sideband()->Set(0, 0x436C, 0);
  hw->mac.ops.fc_autoneg(hw);
  // The flag was true after the two successful rounds, so a failed one must actively reset it.
  EXPECT_FALSE(hw->fc.fc_was_autonegged) << "a partner that advertises nothing";
}

TEST_F(X550EmLink, FirmwarePhyNegotiation) {
  ixgbe_hw *hw = OpenPort(0x15E4, 0x30006);
  ASSERT_NE(hw, nullptr);
  hw->fc.disable_fc_autoneg = false;
  hw->fc.requested_mode = 1;
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_FALSE(hw->fc.fc_was_autonegged) << "no link set up yet";
  EXPECT_EQ(hw->fc.current_mode, 1u);
  ASSERT_EQ(hw->mac.ops.setup_fc(hw), 0);
  hw->mac.ops.fc_autoneg(hw);
  // The mode is 1 before and after, so this flag alone shows that a negotiation took place.
  EXPECT_TRUE(hw->fc.fc_was_autonegged);
  // The requested mode takes part in the decision as well as the exchanged bits: the same partner
  // gives full once mode 3 is asked for.
  EXPECT_EQ(hw->fc.current_mode, 1u) << "both symmetric, full not asked";
  hw->fc.requested_mode = 3;
  ASSERT_EQ(hw->mac.ops.setup_fc(hw), 0);
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_EQ(hw->fc.current_mode, 3u);
}

TEST_F(X550EmLink, FibreFlowControlIsNeverNegotiated) {
  ixgbe_hw *hw = OpenPort(0x15C4, 0x30006);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->mac.ops.setup_fc, nullptr);
  hw->fc.disable_fc_autoneg = false;
  hw->fc.requested_mode = 2;
  // Set beforehand so that the test sees the operation clear the flag. With autonegotiation
  // allowed above, the port's kind is what rules it out.
  hw->fc.fc_was_autonegged = true;
  hw->mac.ops.fc_autoneg(hw);
  EXPECT_FALSE(hw->fc.fc_was_autonegged);
  EXPECT_EQ(hw->fc.current_mode, 2u);
}

TEST_F(X550EmLink, MacLinkCheckReadsLinks) {
  ixgbe_hw *hw = OpenPort(0x15E4, 0x30006);
  ASSERT_NE(hw, nullptr);
  uint32_t speed = 0;
  bool up = false;
  EXPECT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, kEmLink1G);
  Ctl().function(0).WriteRegister(0x42A4, 0x10000000);  // down, 100 Mb/s field, bit 27 clear
  EXPECT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_FALSE(up);
  // The speed is decoded even with the link down: bits 29:28 hold 1, for 100 Mb/s, while the link
  // bit 30 is clear.
  EXPECT_EQ(speed, kEmLink100M) << "5 Gb/s only on the X550 itself";
  const uint64_t start = Now();
  // With the last argument true the check waits for a link that never comes, using up 90 times 100
  // ms, or 9,000,000 us of the simulator's clock.
  hw->mac.ops.check_link(hw, &speed, &up, true);
  EXPECT_FALSE(up);
  EXPECT_GE(Now() - start, 9000000u) << "90 checks 100 ms apart";
}

// EEE: the KR backplanes' link control 1 (0x15AB only turns it off), the
// X550's PHY advertisement, then the MAC's low-power-idle enables.
TEST_F(X550EmLink, EnergyEfficientEthernetSwitches) {
  // The mask covers two enable bits, so comparing the masked value with the mask itself demands
  // both, and comparing with 0 demands neither.
  constexpr uint32_t kEeer = 0x43A0, kLpi = 0x30000;
  {
    ixgbe_hw *hw = OpenPort(0x15C2, 0x30006);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, true), 0);
    EXPECT_EQ(Sb(kLinkCtrl1), 0x5000000u);
    EXPECT_EQ(Ctl().function(0).ReadRegister(kEeer) & kLpi, kLpi);
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, false), 0);
    EXPECT_EQ(Sb(kLinkCtrl1), 0x8000u);
    EXPECT_EQ(Ctl().function(0).ReadRegister(kEeer) & kLpi, 0u);
  }
  {
    ixgbe_hw *hw = OpenPort(0x15AB, 0x30005);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, true), 0);
    // The 0 also relies on this second open starting from fresh registers, since the block before
    // left 0x8000 here.
    EXPECT_EQ(Sb(kLinkCtrl1), 0u) << "turning it on leaves 0x15AB's link alone";
    EXPECT_EQ(Ctl().function(0).ReadRegister(kEeer) & kLpi, kLpi);
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, false), 0);
    EXPECT_EQ(Sb(kLinkCtrl1), 0x8000u);
  }
  {
    ControllerLayout layout = TengigLayout(kX550);
    layout.extra = {{"nvm_size_code", 6}};
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open(0);
    ASSERT_NE(h, 0u);
    ixgbe_hw *hw = const_cast<ixgbe_hw *>(_NalIxgbeGetHw(h));
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, true), 0);
    uint16_t advertised = 0;
    ASSERT_EQ(hw->phy.ops.read_reg(hw, 0x3C, 7, &advertised), 0);
    // Register 0x3C of device 7 is the PHY's EEE advertisement: 0x8 for 10 Gb/s plus 0x4 for 1
    // Gb/s.
    EXPECT_EQ(advertised, 0xC) << "10 Gb/s and 1 Gb/s EEE advertised";
    EXPECT_EQ(hw->mac.ops.setup_eee(hw, false), 0);
    ASSERT_EQ(hw->phy.ops.read_reg(hw, 0x3C, 7, &advertised), 0);
    EXPECT_EQ(advertised, 0);
  }
}

// The PF's view of one VF's mailbox memory: 16 dwords at 0x13000 + 64 per VF.
TEST_F(X550EmLink, ClearingAVfMailbox) {
  ixgbe_hw *hw = OpenPort(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(hw->mbx.ops.clear, nullptr);
  EXPECT_EQ(hw->mbx.size, 16u);
  Ctl().function(0).WriteRegister(0x13044, 0xABCD);
  // Valid VF numbers run from 0 to 63. The next check makes sure that 64 was refused, not clamped
  // to the last mailbox.
  EXPECT_EQ(hw->mbx.ops.clear(hw, 64), -5);
  EXPECT_EQ(Ctl().function(0).WriteCount(0x13000 + 64 * 63), 0u);
  EXPECT_EQ(hw->mbx.ops.clear(hw, 1), 0);
  // VF 1's memory starts at 0x13040. Each dword is cleared by one write; dword 1, at 0x13044,
  // counts two because the test wrote it first.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(Ctl().function(0).WriteCount(0x13040 + 4 * i), i == 1 ? 2u : 1u);
  // 0x13080 is where VF 2's mailbox begins, so a clear running past its 16 dwords would show up
  // here.
  EXPECT_EQ(Ctl().function(0).WriteCount(0x13080), 0u);
  EXPECT_EQ(Ctl().function(0).ReadRegister(0x13044), 0u);
}

}  // namespace
}  // namespace tengigtest
