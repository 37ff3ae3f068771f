// The X550EM reset, MDIO clock, physical layers and the X550 family's
// receive disable, on opened ports of the simulated controller: which CTRL
// reset runs and what it leaves, the failures that stop it, the receive unit
// stopped by the firmware or, failing that, by software.
#include <gtest/gtest.h>

#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

constexpr uint32_t kResetCtrl = 0x0, kResetLinks = 0x42A4, kResetHlreg0 = 0x4240, kResetRxctrl = 0x3000;

// The adapter stop belongs to the generic MAC code; these tests give the
// reset one that records its call and answers as the case asks.
int g_stops = 0;
int32_t g_stop_answer = 0;
int32_t RecordingStop(ixgbe_hw *hw) {
  ++g_stops;
  hw->adapter_stopped = true;
  return g_stop_answer;
}

class X550EmReset : public X550EmPortTest {
 protected:
  ixgbe_hw *OpenForReset(uint16_t device, NAL_MAC_TYPE mac_type, json faults = json::array()) {
    g_stops = 0;
    g_stop_answer = 0;
    ixgbe_hw *hw = OpenPort(device, mac_type, 0, json::object(), std::move(faults));
    if (!hw) return hw;
    EXPECT_EQ(hw->mac.ops.reset_hw, ixgbe_reset_hw_X550em);
    hw->mac.ops.stop_adapter = RecordingStop;
    Ctl().set_tracing(true);
    return hw;
  }
  // The CTRL reset bits software wrote, in order.
  std::vector<uint32_t> CtrlResets() {
    std::vector<uint32_t> bits;
    for (const sim::tengig::TraceEntry &e : Ctl().trace())
      if (e.kind == 'w' && e.offset == kResetCtrl && (e.value & 0x4000008u)) bits.push_back(e.value & 0x4000008u);
    return bits;
  }
};

struct ResetCase {
  const char *name;
  bool link_up;
  bool force_full;
  uint32_t bit;
};
void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class X550EmResetKind : public X550EmReset, public ::testing::WithParamInterface<ResetCase> {};

// A device reset keeps an up link; with the link down or a full reset
// forced the link is reset too. Either way the MAC starts over and the
// port's address is loaded again.
TEST_P(X550EmResetKind, ResetsTheMacAndReloadsItsAddress) {
  const ResetCase &c = GetParam();
  ixgbe_hw *hw = OpenForReset(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  if (!c.link_up) Port().WriteRegister(kResetLinks, 0);
  hw->force_full_reset = c.force_full;
  Port().WriteRegister(0x5400, 0);  // the address registers as software left them
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(CtrlResets(), std::vector<uint32_t>{c.bit});
  EXPECT_EQ(Extra("ctrl_resets"), 1u);
  EXPECT_EQ(Port().ReadRegister(kResetCtrl) & 0x4000008u, 0u);
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(std::vector<uint8_t>(hw->mac.perm_addr, hw->mac.perm_addr + 6), std::vector<uint8_t>(mac, mac + 6));
  EXPECT_EQ(hw->mac.num_rar_entries, 128u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Kinds, X550EmResetKind,
                         ::testing::Values(ResetCase{"LinkUp", true, false, 0x4000000},
                                           ResetCase{"LinkDown", false, false, 0x8},
                                           ResetCase{"FullResetForced", true, true, 0x8}),
                         [](const ::testing::TestParamInfo<ResetCase> &info) { return std::string(info.param.name); });

TEST_F(X550EmReset, DoubleResetWhenAsked) {
  ixgbe_hw *hw = OpenForReset(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  hw->mac.flags |= IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(CtrlResets().size(), 2u);
  EXPECT_EQ(Extra("ctrl_resets"), 2u);
  EXPECT_EQ(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED, 0);
}

TEST_F(X550EmReset, ResetThatNeverCompletes) {
  ixgbe_hw *hw = OpenForReset(0x15AB, 0x30005, json::array({{{"kind", "hang"}, {"register", "0x0"}}}));
  ASSERT_NE(hw, nullptr);
  const uint64_t start = Now();
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), -15);
  EXPECT_LT(Now() - start, 1000u) << "10 polls 1 us apart, no settle wait";
  EXPECT_EQ(Extra("ctrl_resets"), 0u);
  ExpectNothingHeld();
}

TEST_F(X550EmReset, FailedStopEndsTheReset) {
  ixgbe_hw *hw = OpenForReset(0x15AB, 0x30005);
  ASSERT_NE(hw, nullptr);
  g_stop_answer = -12;
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), -12);
  EXPECT_TRUE(CtrlResets().empty());
  // Without a stop operation there is no reset either.
  hw->mac.ops.stop_adapter = nullptr;
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), 0x7FFFFFFF);
  EXPECT_TRUE(CtrlResets().empty());
}

TEST_F(X550EmReset, PortSemaphoreHeldByTheFirmware) {
  ixgbe_hw *hw = OpenForReset(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  AddFault({{"kind", "busy"}, {"resource", "0x2"}});
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), -16);
  EXPECT_TRUE(CtrlResets().empty());
}

// The copper port's external PHY is started again.
TEST_F(X550EmReset, CopperPortStartsItsPhy) {
  ixgbe_hw *hw = OpenForReset(0x15AD, 0x30005);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(Port().copper_phy()->Peek(30, 0xC479), 0u);
  EXPECT_EQ(CtrlResets().size(), 1u);
}

// The firmware-managed PHY's port: its fast MDIO clock outlives the MAC
// reset; the PHY reporting over-temperature stops the reset before the
// MAC's.
TEST_F(X550EmReset, FirmwarePhyPort) {
  ixgbe_hw *hw = OpenForReset(0x15E4, 0x30006);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(CtrlResets().size(), 1u);
  EXPECT_EQ(Port().ReadRegister(kResetHlreg0) & 0x10000u, 0x10000u);
  Ctl().ClearTrace();
  AddFault({{"kind", "phy-overtemp"}});
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), -26);
  EXPECT_TRUE(CtrlResets().empty());
}

struct MdioCase {
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t before, after;
};

TEST_F(X550EmReset, MdioClockByPortKind) {
  // clang-format off
  constexpr MdioCase kCases[] = {
      {0x15AD, 0x30005, 0x10001, 0x1},     {0x15C6, 0x30006, 0x10000, 0x0},     {0x15C8, 0x30006, 0x10000, 0x0},
      {0x15CA, 0x30006, 0x10000, 0x0},     {0x15CE, 0x30006, 0x10000, 0x0},     {0x15E5, 0x30006, 0x2, 0x10002},
      {0x15AB, 0x30005, 0x10000, 0x10000}, {0x15AB, 0x30005, 0x0, 0x0},
  };
  // clang-format on
  for (const MdioCase &c : kCases) {
    SCOPED_TRACE(c.device);
    ixgbe_hw *hw = OpenPort(c.device, c.mac_type);
    ASSERT_NE(hw, nullptr);
    Port().WriteRegister(kResetHlreg0, c.before);
    ixgbe_set_mdio_speed(hw);
    EXPECT_EQ(Port().ReadRegister(kResetHlreg0), c.after);
  }
}

TEST_F(X550EmReset, PhysicalLayerByPortKind) {
  struct Case {
    uint16_t device;
    NAL_MAC_TYPE mac_type;
    uint64_t layer;
  };
  // 10GBASE-T 0x1, 1000BASE-T 0x2, 100BASE-TX 0x4, 10GBASE-KX4 0x80,
  // 1000BASE-KX 0x200, 10GBASE-KR 0x800, 10BASE-T 0x8000.
  // clang-format off
  constexpr Case kCases[] = {
      {0x15AB, 0x30005, 0xA00}, {0x15C2, 0x30006, 0xA00}, {0x15C3, 0x30006, 0x200},  {0x15AA, 0x30005, 0x280},
      {0x15B0, 0x30005, 0xA00}, {0x15AD, 0x30005, 0x3},   {0x15C8, 0x30006, 0x2},    {0x15C6, 0x30006, 0x200},
      {0x15E4, 0x30006, 0x8006},
  };
  // clang-format on
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.device);
    ixgbe_hw *hw = OpenPort(c.device, c.mac_type);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(hw->mac.ops.get_supported_physical_layer, ixgbe_get_supported_physical_layer_X550em);
    EXPECT_EQ(hw->mac.ops.get_supported_physical_layer(hw), c.layer);
  }
}

TEST_F(X550EmReset, ReceiveDisableWithoutTheFirmware) {
  struct Case {
    const char *name;
    json fault;
  };
  // clang-format off
  const Case kCases[] = {
      {"Refused", {{"kind", "fw-status"}, {"command", "0xDE"}, {"status", 0}}},
      {"HostInterfaceOff", {{"kind", "hicr-disabled"}}},
  };
  // clang-format on
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(0x15AB, 0x30005);
    ASSERT_NE(hw, nullptr);
    Port().WriteRegister(kResetRxctrl, 0x1);
    AddFault(c.fault);
    ixgbe_disable_rx_x550(hw);
    EXPECT_EQ(Port().ReadRegister(kResetRxctrl), 0u);
    EXPECT_EQ(Port().WriteCount(kResetRxctrl), 2u) << "software cleared it";
    EXPECT_FALSE(hw->mac.set_lben);
    ExpectNothingHeld();
  }
}

}  // namespace
}  // namespace tengigtest
