// The X550EM_x SFP+ board (0x15AC) at open: the CS4227 retimer check over the
// combined I2C transfers, the reset through the port expander when the
// retimer is not marked ready, the hand-over between the two ports' drivers
// through its status word, and port 1's module behind the I2C mux.
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr Kind kRetimerTestBoard = {"X552Sfp", "x550", 0x15AC, 0x30005, 0x60000000u, 0x55B};
constexpr uint16_t kStatusWord = 0x0002;
constexpr uint16_t kReady = 0x5AA5;
// The reset is held 500 us and then given 450 ms before it is polled.
constexpr uint64_t kResetWaitUs = 450000;

class RetimerCheck : public TengigTest {
 protected:
  void Boot(json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kRetimerTestBoard);
    layout.extra = {{"nvm_size_code", 6}};
    layout.faults = std::move(faults);
    TengigTest::Boot(layout);
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  uint64_t Extra(const char *name) { return ControllerStats()["extra"].value(name, 0); }
  // Nothing the open took is left: the PHY and I2C bits of SW_FW_SYNC and the
  // software semaphore.
  void ExpectNothingHeld() {
    EXPECT_EQ(Ctl().semaphores().sync() & 0x80001C0Fu, 0u);
    EXPECT_EQ(Ctl().semaphores().swsm() & 0x1u, 0u);
  }
};

TEST_F(RetimerCheck, AFreshRetimerIsResetAndMarkedReady) {
  Boot();
  const uint64_t start = Now();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_GE(Now() - start, kResetWaitUs);
  EXPECT_EQ(Extra("retimer_resets"), 1u);
  EXPECT_EQ(Extra("retimer_writes"), 2u) << "0x1357, then 0x5AA5";
  EXPECT_EQ(Ctl().retimer()->Register(kStatusWord), kReady);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->phy.sfp_type, 5u) << "the module is identified after the check";
  EXPECT_EQ(hw->phy.phy_semaphore_mask, 0x1806u);
  ExpectNothingHeld();
  uint16_t pointer = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x2F, &pointer), 0u);
  EXPECT_EQ(pointer, 0x055B);
}

// The second port finds the retimer ready and leaves it alone; its module
// is reached through the mux that its I2C hold switches.
TEST_F(RetimerCheck, TheOtherPortFindsItReady) {
  Boot();
  ASSERT_NE(Open(0), 0u);
  const uint64_t start = Now();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  EXPECT_LT(Now() - start, kResetWaitUs);
  EXPECT_EQ(Extra("retimer_resets"), 1u);
  const ixgbe_hw *hw = _NalIxgbeGetHw(h);
  EXPECT_EQ(hw->phy.sfp_type, 6u) << "port 1's module";
  EXPECT_EQ(hw->phy.type, 20u);
  EXPECT_EQ(Ctl().function(1).ReadRegister(0x20) & 0x202u, 0x200u) << "the mux let go after each hold";
  ExpectNothingHeld();
}

struct RetimerFaultCase {
  const char *name;
  json faults;
  uint64_t resets;         // the expander's reset pulses
  uint64_t status_writes;  // 0x1357 and 0x5AA5 written
  uint64_t min_wait_us;
};

void PrintTo(const RetimerFaultCase &c, std::ostream *os) { *os << c.name; }

class RetimerFaults : public RetimerCheck, public ::testing::WithParamInterface<RetimerFaultCase> {};

// Another agent's reset in progress is waited for (30 ms a round); one that
// never ends is taken over after 15 rounds; a retimer that does not come back
// from its reset is reported and left, the open going on.
// clang-format off
const RetimerFaultCase kFaultCases[] = {
    {"OtherAgentFinishes", json::array({{{"kind", "retimer-resetting"}, {"count", 3}}}), 0, 0, 90000},
    {"OtherAgentNeverFinishes", json::array({{{"kind", "retimer-resetting"}}}), 1, 2, 15 * 30000 + kResetWaitUs},
    {"EepromNotLoaded", json::array({{{"kind", "retimer-eeprom-not-loaded"}}}), 1, 0, kResetWaitUs},
    {"RetimerSilent", json::array({{{"kind", "retimer-silent"}}}), 1, 0, kResetWaitUs + 15 * 30000},
};
// clang-format on

TEST_P(RetimerFaults, TheOpenGoesOnWithNothingHeld) {
  const RetimerFaultCase &c = GetParam();
  Boot(c.faults);
  const uint64_t start = Now();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_GE(Now() - start, c.min_wait_us);
  EXPECT_LT(Now() - start, 5000000u) << "bounded";
  EXPECT_EQ(Extra("retimer_resets"), c.resets);
  EXPECT_EQ(Extra("retimer_writes"), c.status_writes);
  EXPECT_EQ(_NalIxgbeGetHw(h)->phy.sfp_type, 5u);
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimerFaults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<RetimerFaultCase> &info) {
                           return std::string(info.param.name);
                         });

// Firmware holding port 0's PHY bit for a while delays the check; the reset
// still happens once and nothing stays taken.
TEST_F(RetimerCheck, PhyBitHeldByFirmwareForAWhileIsWaitedFor) {
  Boot(json::array({{{"kind", "busy"}, {"resource", "0x40"}, {"ms", 200}}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Extra("retimer_resets"), 1u);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace tengigtest
