// The X550 family's set-ups wired to the generic MAC operations and their
// own: LEDs driven through the copper ports' PHY, the copper PHY's reset
// with its alarms enabled again, receive disable through the firmware and
// its undoing, the pending-transaction flush of a reset, the SFP+ ports'
// multispeed fibre with the module's soft rate select, the fibre ports'
// physical layer, and the copper PHY's alarms telling a link change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/module3/ixgbe_i.h"
#include "sim/models/tengig/tengig_hostif.h"
#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

constexpr uint32_t kLedctl = 0x200, kRxctrl = 0x3000, kLocalSwitch = 0x8220;
constexpr uint32_t kHlreg0 = 0x4240, kGcrExt = 0x11050, kLinks = 0x42A4;
constexpr uint32_t kAutoneg = 7, kOpsVendor = 30;
constexpr uint16_t kLedProvisioning = 0xC430, kLedManual = 0x100;

class X550EmOps : public X550EmPortTest {
 protected:
  uint32_t LedMode(uint32_t index) { return (Port().ReadRegister(kLedctl) >> (8 * index)) & 0xF; }
  // A PHY register as the model holds it, through MDIO.
  uint16_t PhyReg(ixgbe_hw *hw, uint32_t reg, uint32_t device) {
    uint16_t value = 0;
    EXPECT_EQ(hw->phy.ops.read_reg(hw, reg, device, &value), 0);
    return value;
  }
};

struct OpsLedCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t index;
  bool through_phy;  // the PHY's provisioning register is set as well
  int32_t result;
};
void PrintTo(const OpsLedCase &c, std::ostream *os) { *os << c.name; }

class X550EmLed : public X550EmOps, public ::testing::WithParamInterface<OpsLedCase> {};

// On, then off: the PHY's manual bit and the MAC's LED mode follow; an
// index the operation refuses changes neither.
TEST_P(X550EmLed, OnThenOff) {
  const OpsLedCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(c.device, c.mac_type);
  ASSERT_NE(hw, nullptr);
  const uint32_t ledctl = Port().ReadRegister(kLedctl);
  const uint32_t phy_reg = kLedProvisioning + c.index;
  if (c.through_phy || c.result != 0) ASSERT_EQ(hw->phy.ops.write_reg(hw, phy_reg, kOpsVendor, 0x00A5), 0);
  EXPECT_EQ(ixgbe_led_on(hw, c.index), c.result);
  if (c.result != 0) {
    EXPECT_EQ(Port().ReadRegister(kLedctl), ledctl);
    EXPECT_EQ(PhyReg(hw, phy_reg, kOpsVendor), 0x00A5u);
    return;
  }
  EXPECT_EQ(LedMode(c.index), 0xEu);
  if (c.through_phy) EXPECT_EQ(PhyReg(hw, phy_reg, kOpsVendor), 0x00A5u | kLedManual);
  EXPECT_EQ(ixgbe_led_off(hw, c.index), 0);
  EXPECT_EQ(LedMode(c.index), 0xFu);
  if (c.through_phy) EXPECT_EQ(PhyReg(hw, phy_reg, kOpsVendor), 0x00A5u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Devices, X550EmLed,
                         ::testing::Values(OpsLedCase{"X550EmXCopperLed0", 0x15AD, 0x30005, 0, true, 0},
                                           OpsLedCase{"X550EmXCopperLed2", 0x15AD, 0x30005, 2, true, 0},
                                           OpsLedCase{"X550EmXCopperLed3Refused", 0x15AD, 0x30005, 3, false, -5},
                                           OpsLedCase{"X550EmACopperLed1", 0x15C8, 0x30006, 1, true, 0},
                                           OpsLedCase{"X550Led3", 0x1563, 0x30004, 3, false, 0},
                                           OpsLedCase{"BackplaneLed1", 0x15AB, 0x30005, 1, false, 0}),
                         [](const ::testing::TestParamInfo<OpsLedCase> &info) { return std::string(info.param.name); });

// The 1 Gb/s copper port has no LED the MAC drives.
TEST_F(X550EmOps, OneGigCopperPortHasNoLeds) {
  ixgbe_hw *hw = OpenPort(0x15AE, 0x30005);
  ASSERT_NE(hw, nullptr);
  const uint32_t ledctl = Port().ReadRegister(kLedctl);
  EXPECT_EQ(ixgbe_led_on(hw, 0), 0x7FFFFFFF);
  EXPECT_EQ(ixgbe_led_off(hw, 0), 0x7FFFFFFF);
  EXPECT_EQ(Port().ReadRegister(kLedctl), ledctl);
}

// The copper PHY's reset: the PHY resets, then its link and chip alarms are
// unmasked again (after the pending ones are read away).
TEST_F(X550EmOps, CopperPhyResetEnablesTheAlarms) {
  ixgbe_hw *hw = OpenPort(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->phy.ops.reset, ixgbe_reset_phy_t_X550em);
  const uint64_t resets = Extra("ext_phy_resets");
  ASSERT_EQ(ixgbe_reset_phy(hw), 0);
  EXPECT_EQ(Extra("ext_phy_resets"), resets + 1);
  sim::tengig::CopperPhy &phy = *Port().copper_phy();
  EXPECT_EQ(phy.Peek(kAutoneg, 0xD401) & 0x1, 0x1) << "link alarm";
  EXPECT_EQ(phy.Peek(kOpsVendor, 0xD400), 0x4010) << "over-temperature and device fault";
  EXPECT_EQ(phy.Peek(kOpsVendor, 0xFF01), 0x1004);
  EXPECT_EQ(phy.Peek(kOpsVendor, 0xFF00), 0x1);
  EXPECT_EQ(phy.Read(kAutoneg, 0xCC01), 0) << "the reset's own link change was read away";
  ExpectNothingHeld();
}

TEST_F(X550EmOps, CopperPhyResetFailures) {
  ixgbe_hw *hw = OpenPort(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  // A PHY over temperature is reported.
  AddFault({{"kind", "phy-overtemp"}});
  EXPECT_EQ(ixgbe_reset_phy(hw), -26);
  EXPECT_EQ(Port().copper_phy()->Peek(kOpsVendor, 0xD400), 0) << "no alarm unmasked";
  Model()->ClearFaults();
  // A reset that never completes leaves the alarms alone.
  AddFault({{"kind", "phy-reset-stuck"}});
  EXPECT_NE(ixgbe_reset_phy(hw), 0);
  EXPECT_EQ(Port().copper_phy()->Peek(kOpsVendor, 0xD400), 0);
  ExpectNothingHeld();
}

struct RxCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
};
void PrintTo(const RxCase &c, std::ostream *os) { *os << c.name; }

class X550EmRx : public X550EmOps, public ::testing::WithParamInterface<RxCase> {};

// The receive disable the set-up installs asks the firmware (only when the
// unit runs); the generic enable then restores the unit and the local switch
// it put aside.
TEST_P(X550EmRx, DisableThroughTheFirmwareThenEnable) {
  ixgbe_hw *hw = OpenPort(GetParam().device, GetParam().mac_type, 1);
  ASSERT_NE(hw, nullptr);
  ixgbe_disable_rx(hw);
  EXPECT_EQ(Commands("0xDE"), 0u) << "nothing to stop";
  Port().WriteRegister(kRxctrl, 0x3);
  Port().WriteRegister(kLocalSwitch, 0x5);
  ixgbe_disable_rx(hw);
  EXPECT_EQ(Commands("0xDE"), 1u);
  EXPECT_EQ(Port().ReadRegister(kRxctrl), 0x2u);
  EXPECT_EQ(Port().WriteCount(kRxctrl), 1u) << "the firmware stopped the unit";
  EXPECT_EQ(Port().ReadRegister(kLocalSwitch), 0x4u);
  EXPECT_TRUE(hw->mac.set_lben);
  EXPECT_EQ(Ctl().function(0).ReadRegister(kRxctrl), 0u) << "port 0 untouched";
  ixgbe_enable_rx(hw);
  EXPECT_EQ(Port().ReadRegister(kRxctrl), 0x3u);
  EXPECT_EQ(Port().ReadRegister(kLocalSwitch), 0x5u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Devices, X550EmRx,
                         ::testing::Values(RxCase{"X550", 0x1563, 0x30004}, RxCase{"X550EmX", 0x15AD, 0x30005},
                                           RxCase{"X550EmA", 0x15C4, 0x30006}),
                         [](const ::testing::TestParamInfo<RxCase> &info) { return std::string(info.param.name); });

// A master disable that does not settle leaves transactions pending: the
// reset flushes them (transmit looped back, the buffers cleared by a pulse)
// and then resets twice.
TEST_F(X550EmOps, ResetFlushesPendingTransactions) {
  ixgbe_hw *hw = OpenPort(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  Port().WriteRegister(kHlreg0, 0x1);
  Port().WriteRegister(kGcrExt, 0x10);
  AddFault({{"kind", "hang"}, {"register", "0x8"}});
  AddFault({{"kind", "transactions-pending"}});
  Ctl().set_tracing(true);
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  std::vector<uint32_t> gcr, ctrl_resets;
  bool looped_back = false;
  for (const sim::tengig::TraceEntry &e : Ctl().trace()) {
    if (e.kind != 'w') continue;
    if (e.offset == kGcrExt) gcr.push_back(e.value);
    if (e.offset == kHlreg0 && (e.value & 0x8000)) looped_back = true;
    if (e.offset == 0x0 && (e.value & 0x4000008u)) ctrl_resets.push_back(e.value);
  }
  EXPECT_TRUE(looped_back);
  EXPECT_EQ(gcr, (std::vector<uint32_t>{0x40000010, 0x10}));
  EXPECT_EQ(ctrl_resets.size(), 2u) << "the double reset";
  EXPECT_EQ(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  Model()->ClearFaults();
  // A reset whose master disable settles flushes nothing.
  Ctl().ClearTrace();
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  for (const sim::tengig::TraceEntry &e : Ctl().trace()) EXPECT_FALSE(e.kind == 'w' && e.offset == kGcrExt);
}

struct OpsMultispeedCase {
  const char *name;
  const char *partner;
  uint32_t linked_speed;  // 0: no link
  uint32_t ixfi;          // link control 1's speed field afterwards
  uint32_t advertised;
};
void PrintTo(const OpsMultispeedCase &c, std::ostream *os) { *os << c.name; }

class X550EmMultispeed : public X550EmOps, public ::testing::WithParamInterface<OpsMultispeedCase> {};

// A dual-rate module on the retimer board: 10 Gb/s first, with the module's
// rate select high; then 1 Gb/s with it low; nothing linked leaves the port
// set up for 10 Gb/s again.
TEST_P(X550EmMultispeed, TriesTenThenOneGig) {
  const OpsMultispeedCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-dual-sr"}, {"link_partner", c.partner}});
  ASSERT_NE(hw, nullptr);
  ASSERT_TRUE(hw->phy.multispeed_fiber);
  const uint64_t start = Now();
  ASSERT_EQ(ixgbe_setup_link(hw, kSpeed10G | kSpeed1G, false), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, c.ixfi);
  uint32_t speed = 0;
  bool up = false;
  ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_EQ(up, c.linked_speed != 0);
  if (up) EXPECT_EQ(speed, c.linked_speed);
  EXPECT_EQ(hw->phy.autoneg_advertised, c.advertised);
  auto &diag = Port().diagnostics();
  const uint8_t rs = c.ixfi == 0x400 ? 0x8 : 0;
  EXPECT_EQ(diag.byte(110) & 0x8, rs) << "RS0";
  EXPECT_EQ(diag.byte(118) & 0x8, rs) << "RS1";
  // 40 ms for the rate select and 100 ms per link check: 10 Gb/s gets five.
  const uint64_t elapsed_ms = (Now() - start) / 1000;
  if (c.linked_speed == kSpeed10G) EXPECT_GE(elapsed_ms, 140u);
  if (c.linked_speed == kSpeed1G) EXPECT_GE(elapsed_ms, 680u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(
    Partners, X550EmMultispeed,
    ::testing::Values(OpsMultispeedCase{"LinksAt10G", "10g,1g", kSpeed10G, 0x400, kSpeed10G},
                      OpsMultispeedCase{"FallsBackTo1G", "1g", kSpeed1G, 0x200, kSpeed10G | kSpeed1G},
                      OpsMultispeedCase{"NothingLinks", "none", 0, 0x400, kSpeed10G | kSpeed1G}),
    [](const ::testing::TestParamInfo<OpsMultispeedCase> &info) { return std::string(info.param.name); });

// A single-rate module is set up at its one speed: no 1 Gb/s attempt.
TEST_F(X550EmOps, SingleRateModuleTriesItsOwnSpeed) {
  ixgbe_hw *hw = OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-sr"}, {"link_partner", "1g"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_FALSE(hw->phy.multispeed_fiber);
  ASSERT_EQ(ixgbe_setup_link(hw, kSpeed10G | kSpeed1G, false), 0);
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, 0x400u);
  EXPECT_EQ(hw->phy.autoneg_advertised, kSpeed10G);
  EXPECT_EQ(Port().ReadRegister(kLinks) & (1u << 30), 0u) << "the partner does not take 10 Gb/s";
}

// The fibre ports answer with their module's physical layer.
TEST_F(X550EmOps, FibrePortsReportTheirModulesLayer) {
  struct Case {
    uint16_t device;
    NAL_MAC_TYPE mac_type;
    const char *module;
    uint64_t layer;
  };
  const Case kCases[] = {{0x15AC, 0x30005, "sfp-sr", IXGBE_PHYSICAL_LAYER_10GBASE_SR},
                         {0x15AC, 0x30005, "sfp-lr", IXGBE_PHYSICAL_LAYER_10GBASE_LR},
                         {0x15C4, 0x30006, "sfp-sr", IXGBE_PHYSICAL_LAYER_10GBASE_SR},
                         {0x15C4, 0x30006, "none", IXGBE_PHYSICAL_LAYER_UNKNOWN}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.module);
    ixgbe_hw *hw = OpenPort(c.device, c.mac_type, 0, {{"module", c.module}});
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(ixgbe_get_supported_physical_layer(hw), c.layer);
  }
}

// The copper PHY tells a link change through its alarms; the MAC's IXFI
// link then follows the PHY's new speed. The alarm is read once.
TEST_F(X550EmOps, CopperLinkChangeFollowsThePhy) {
  ixgbe_hw *hw = OpenPort(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  EXPECT_FALSE(_NalIxgbeHasLinkStatusChanged(handle_));
  Port().copper_phy()->SetLink(false, true);
  Port().copper_phy()->SetLink(true, false);
  const uint64_t restarts = Restarts();
  EXPECT_TRUE(_NalIxgbeHasLinkStatusChanged(handle_));
  EXPECT_EQ(Sb(kSbLinkCtrl1) & 0x700u, 0x200u) << "IXFI at 1 Gb/s";
  EXPECT_EQ(Restarts(), restarts + 1);
  EXPECT_FALSE(_NalIxgbeHasLinkStatusChanged(handle_));
  // In internal PHY mode the MAC does not follow the external PHY.
  hw->phy.nw_mng_if_sel |= 1u << 24;
  Port().copper_phy()->SetLink(true, true);
  EXPECT_FALSE(_NalIxgbeHasLinkStatusChanged(handle_));
  // An alarm that cannot be read through (over temperature) is no link
  // change.
  hw->phy.nw_mng_if_sel &= ~(1u << 24);
  AddFault({{"kind", "phy-overtemp"}});
  EXPECT_FALSE(_NalIxgbeHasLinkStatusChanged(handle_));
  ExpectNothingHeld();
}

// The X550 family tells the firmware the driver's name with its version,
// from the port's PCI function.
TEST_F(X550EmOps, DriverVersionCarriesTheName) {
  for (uint16_t device : {uint16_t{0x1563}, uint16_t{0x15AD}}) {
    SCOPED_TRACE(device);
    ixgbe_hw *hw = OpenPort(device, device == 0x1563 ? 0x30004 : 0x30005, 1);
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->mac.ops.set_fw_drv_ver, nullptr);
    ASSERT_EQ(hw->mac.ops.set_fw_drv_ver(hw, 4, 3, 2, 1, 9, "tessaline"), 0);
    const sim::tengig::HostInterface::DriverInfo &info = Ctl().hostif()->driver_info();
    EXPECT_TRUE(info.told);
    EXPECT_EQ(info.function, 1);
    EXPECT_EQ(std::vector<int>({info.major, info.minor, info.build, info.sub}), std::vector<int>({4, 3, 2, 1}));
    EXPECT_EQ(info.text, "tessaline");
    EXPECT_EQ(Commands("0xDD"), 1u);
    ExpectNothingHeld();
  }
}

TEST_F(X550EmOps, DriverVersionRefusals) {
  ixgbe_hw *hw = OpenPort(0x1563, 0x30004);
  ASSERT_NE(hw, nullptr);
  const std::string longest(39, 'n'), too_long(40, 'n');
  EXPECT_EQ(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 0, "x"), -32) << "no text";
  EXPECT_EQ(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 1, nullptr), -32);
  EXPECT_EQ(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 40, too_long.c_str()), -32);
  EXPECT_EQ(Commands("0xDD"), 0u);
  ASSERT_EQ(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 39, longest.c_str()), 0);
  EXPECT_EQ(Ctl().hostif()->driver_info().text, longest);
  // A refusal is a failure, and the answered command is not sent again.
  AddFault({{"kind", "fw-status"}, {"command", "0xDD"}, {"status", 2}});
  EXPECT_EQ(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 1, "x"), -33);
  EXPECT_EQ(Commands("0xDD"), 2u);
  Model()->ClearFaults();
  // A firmware that never answers is tried four times.
  AddFault({{"kind", "hang"}, {"register", "0x15F00"}});
  const uint64_t start = Now();
  EXPECT_NE(ixgbe_set_fw_drv_ver_x550(hw, 1, 0, 0, 0, 1, "x"), 0);
  EXPECT_GE(Now() - start, 4u * 500000u);
  EXPECT_LT(Now() - start, 5u * 500000u);
  ExpectNothingHeld();
}

struct OpsFcCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  int32_t result;
  uint16_t phy_pause;  // device 7 register 0x10 bits 11:10 afterwards
  uint32_t sb_pause;   // sideband autonegotiation control 1 bits 29:28
};
void PrintTo(const OpsFcCase &c, std::ostream *os) { *os << c.name; }

class X550EmPortPause : public X550EmOps, public ::testing::WithParamInterface<OpsFcCase> {};

// Full flow control asked for on each port kind: the copper port advertises
// pause in its PHY, the KR backplane in the internal PHY, and the 1 Gb/s
// copper port has no flow-control set-up at all.
TEST_P(X550EmPortPause, FullPauseWhereThePortAdvertisesIt) {
  const OpsFcCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(c.device, c.mac_type);
  ASSERT_NE(hw, nullptr);
  hw->fc.requested_mode = ixgbe_fc_full;
  EXPECT_EQ(ixgbe_setup_fc(hw), c.result);
  if (c.device == 0x15AD) EXPECT_EQ(PhyReg(hw, 0x10, kAutoneg) & 0xC00, c.phy_pause);
  EXPECT_EQ(Sb(0x422C) & 0x30000000u, c.sb_pause);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Ports, X550EmPortPause,
                         ::testing::Values(OpsFcCase{"CopperPhy", 0x15AD, 0x30005, 0, 0xC00, 0},
                                           OpsFcCase{"KrBackplane", 0x15AB, 0x30005, 0, 0, 0x30000000},
                                           OpsFcCase{"OneGigCopper", 0x15AE, 0x30005, 0x7FFFFFFF, 0, 0}),
                         [](const ::testing::TestParamInfo<OpsFcCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
