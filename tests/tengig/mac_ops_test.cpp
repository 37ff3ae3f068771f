// The generic MAC operations on opened ports: the operation table the
// generic set-up fills, the adapter stop with the PCIe master disable and its
// time budgets, the statistics clear, LEDs, the receive path, relaxed
// ordering, the packet-buffer split and the bus information.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

using sim::tengig::StatisticsCounters;

// What the generic set-up installs acts on the port: the address from its
// receive-address registers, the LEDs, the adapter stop; what it leaves for
// the per-MAC set-up stays empty.
TEST_F(MacTest, GenericSetUpOperationsActOnThePort) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  // The copy still reaches the same port, so its operations act on real registers, while emptying
  // its table leaves the opened record intact. A null entry afterwards is one the generic set-up
  // did not fill.
  ixgbe_hw fresh = *hw;
  fresh.mac.ops = ixgbe_mac_operations{};
  ASSERT_EQ(ixgbe_init_ops_generic(&fresh), 0);
  const ixgbe_mac_operations &m = fresh.mac.ops;
  uint8_t address[6] = {};
  ASSERT_NE(m.get_mac_addr, nullptr);
  ASSERT_EQ(m.get_mac_addr(&fresh, address), 0);
  EXPECT_EQ(std::vector<uint8_t>(address, address + 6), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  // One byte per LED with the mode in the low four bits. Turning LED 0 on makes 0x00 into 0x0E,
  // and turning LED 3 off makes 0x85 into 0x8F, keeping its bit 7.
  SetReg(IXGBE_LEDCTL, 0x85040100);
  ASSERT_NE(m.led_on, nullptr);
  ASSERT_NE(m.led_off, nullptr);
  EXPECT_EQ(m.led_on(&fresh, 0), 0);
  EXPECT_EQ(m.led_off(&fresh, 3), 0);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x8F04010Eu);
  ASSERT_NE(m.stop_adapter, nullptr);
  // Cleared so that the flag seen after the stop was set by the stop.
  fresh.adapter_stopped = false;
  EXPECT_EQ(m.stop_adapter(&fresh), 0);
  EXPECT_TRUE(fresh.adapter_stopped);
  EXPECT_EQ(Reg(IXGBE_RXCTRL) & IXGBE_RXCTRL_RXEN, 0u) << "receive stopped";
  // Left for the per-MAC set-up.
  EXPECT_EQ(m.get_media_type, nullptr);
  EXPECT_EQ(m.setup_mac_link, nullptr);
  EXPECT_EQ(m.check_link, nullptr);
  EXPECT_EQ(m.reset_hw, nullptr);
}

// ---- Initialise and start -------------------------------------------------------------------

TEST_F(MacTest, StartClearsCountersAndSetsUpFlowControl) {
  const struct {
    const char *name;
    Kind kind;
    uint16_t device;
    NAL_MAC_TYPE mac_type;
    bool sfp_setup_needed;
    uint32_t media;
  } cases[] = {{"82599", k82599, 0, 0, true, ixgbe_media_type_fiber},
               {"X540", kX540, 0, 0, false, ixgbe_media_type_copper},
               {"X550", kX550, 0, 0, false, ixgbe_media_type_copper},
               {"X550EM_a", kX550, 0x15C4, 0x30006, true, ixgbe_media_type_fiber}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(c.kind, 0, c.device, c.mac_type);
    ASSERT_NE(hw, nullptr);
    // Gives one counter a value to lose; without it the zero expected after the start would prove
    // nothing.
    Port().statistics().Add(0x4000, 3);
    SetReg(IXGBE_CTRL_EXT, 0x1);
    hw->adapter_stopped = true;
    // The record is filled with wrong answers, an impossible media type and the opposite module
    // flag, so start has to work both out again.
    hw->phy.media_type = 0xFF;
    hw->phy.sfp_setup_needed = !c.sfp_setup_needed;
    hw->fc.requested_mode = ixgbe_fc_default;
    EXPECT_EQ(ixgbe_start_hw_generic(hw), 0);
    EXPECT_EQ(hw->phy.media_type, c.media);
    EXPECT_EQ(Port().statistics().Peek(0x4000), 0u) << "counters cleared";
    // Start adds bit 16 and keeps the bit 0 set above.
    EXPECT_EQ(Reg(IXGBE_CTRL_EXT), 0x10001u);
    EXPECT_FALSE(hw->adapter_stopped);
    EXPECT_EQ(hw->phy.sfp_setup_needed, c.sfp_setup_needed);
    // The operation may be absent from a MAC's table, and start accepts that. Where it exists, the
    // default mode turning into full is the sign that it ran.
    if (hw->mac.ops.setup_fc) EXPECT_EQ(hw->fc.requested_mode, ixgbe_fc_full) << "flow control set up";
  }
}

TEST_F(MacTest, StartReturnsAFlowControlFailure) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  hw->adapter_stopped = true;
  // Strict mode with receive-only pause is the combination the flow-control set-up refuses, which
  // gives start an error to pass on.
  hw->fc.strict_ieee = true;
  hw->fc.requested_mode = ixgbe_fc_rx_pause;
  EXPECT_EQ(ixgbe_start_hw_generic(hw), IXGBE_ERR_CONFIG);
  // The flag is cleared only after flow control succeeds, so a failed start leaves the adapter
  // marked as stopped.
  EXPECT_TRUE(hw->adapter_stopped) << "not started";
  // The unacceptable request is still in place; start now succeeds because nothing examines it.
  hw->mac.ops.setup_fc = nullptr;
  EXPECT_EQ(ixgbe_start_hw_generic(hw), 0) << "no flow-control set-up is no failure";
  EXPECT_FALSE(hw->adapter_stopped);
}

// Initialise: reset, then start on success or when only the SFP module is
// missing, then the link-activity LED.
TEST_F(MacTest, InitialiseStartsAfterAResetThatLeftTheHardwareUsable) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  const struct {
    const char *name;
    // Lambdas without captures convert to this plain function pointer, which is the type of the
    // operation table's entry.
    int32_t (*reset)(ixgbe_hw *);
    int32_t result;
    bool started;
    // clang-format off
  } cases[] = {
      {"no reset operation", nullptr, IXGBE_NOT_IMPLEMENTED, false},
      {"reset done", [](ixgbe_hw *) { return IXGBE_SUCCESS; }, 0, true},
      {"no SFP module", [](ixgbe_hw *) { return IXGBE_ERR_SFP_NOT_PRESENT; }, 0, true},
      {"reset failed", [](ixgbe_hw *) { return IXGBE_ERR_PHY; }, IXGBE_ERR_PHY, false},
  };
  // clang-format on
  for (const auto &c : cases) {
    // The operations are replaced row by row: the reset only returns the row's result, and the
    // generic start is what clears adapter_stopped. A missing module is turned into success, any
    // other error is returned as it is.
    hw->mac.ops.reset_hw = c.reset;
    hw->mac.ops.start_hw = ixgbe_start_hw_generic;
    hw->adapter_stopped = true;
    // LED 2's byte holds mode 4, link activity, so index 2 must replace the 0xFF even after a
    // failed reset.
    SetReg(IXGBE_LEDCTL, 0x00040000);
    hw->mac.led_link_act = 0xFF;
    EXPECT_EQ(ixgbe_init_hw_generic(hw), c.result) << c.name;
    EXPECT_EQ(hw->adapter_stopped, !c.started) << c.name;
    EXPECT_EQ(hw->mac.led_link_act, 2u) << c.name << ": the LED is found either way";
  }
}

// ---- PCIe master disable ---------------------------------------------------------------

TEST_F(MacTest, MasterDisableWaitsForTheMasterToStop) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  const uint64_t start = Now();
  EXPECT_EQ(ixgbe_disable_pcie_master(hw), 0);
  EXPECT_EQ(Reg(IXGBE_CTRL), IXGBE_CTRL_GIO_DIS);
  EXPECT_FALSE(Port().mac().master_enabled());
  // The master is polled every 100 us, so the wait cannot end before the model stops it and may
  // overshoot by a poll or so.
  EXPECT_GE(Now() - start, sim::tengig::kMasterStopUs);
  EXPECT_LT(Now() - start, sim::tengig::kMasterStopUs + 200);
  EXPECT_FALSE(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED);
}

// The completion time-out range of device control 2 and the 100 us polls it
// buys.
TEST_F(MacTest, CompletionTimeoutRangesGiveTheirPollCounts) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  const struct {
    uint16_t range;
    uint32_t polls;
  } cases[] = {{0x0, 880}, {0x5, 880}, {0x6, 1430}, {0x9, 5720}, {0xA, 22000}, {0xD, 88000}, {0xE, 37400}, {0x1F, 880}};
  for (const auto &c : cases) {
    // Only the low four bits select the range: 0x1F acts as 0xF, which has no entry of its own and
    // gets the default of 880 polls.
    Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, c.range);
    EXPECT_EQ(ixgbe_pcie_timeout_poll(hw), c.polls) << c.range;
  }
}

// A master that never stops: a double reset is asked for; before the X550
// the pending-transaction bit then decides, polled for the completion time.
TEST_F(MacTest, MasterThatNeverStops) {
  const struct {
    const char *name;
    Kind kind;
    bool pending;
    int32_t result;
    uint64_t polls;  // 100 us polls after the 800 of the master
    // clang-format off
  } cases[] = {
      {"82599 pending", k82599, true, IXGBE_ERR_MASTER_REQUESTS_PENDING, 1430},
      {"X540 pending", kX540, true, IXGBE_ERR_MASTER_REQUESTS_PENDING, 1430},
      {"X540 drained", kX540, false, 0, 1},
      {"X550 pending", kX550, true, 0, 0},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(c.kind);
    ASSERT_NE(hw, nullptr);
    // Range 6 buys 1430 polls, a count different from both the default and the 800 spent on the
    // master, so the two waits can be told apart in the total.
    Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, 0x6);
    // Holds the status register, so the master never appears to stop and the first wait runs to
    // its end.
    AddFault({{"kind", "hang"}, {"register", "0x8"}});
    if (c.pending) AddFault({{"kind", "transactions-pending"}});
    const uint64_t start = Now();
    EXPECT_EQ(ixgbe_disable_pcie_master(hw), c.result);
    // Set even where the result is 0, so a caller learns from this flag and not from the return
    // value that a second reset is needed.
    EXPECT_TRUE(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED);
    // Worked through: pending before the X550 takes (800 + 1430) x 100 = 223000 us, the drained
    // X540 80100 us, and the X550 80000 us because it skips the second wait.
    EXPECT_EQ(Now() - start, (800 + c.polls) * 100);
    Model()->ClearFaults();
  }
}

TEST_F(MacTest, ClearTxPendingOnlyAfterAFailedMasterDisable) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  // Bit 0 here and bit 4 of GCR_EXT are unrelated settings; they have to be present in each
  // intermediate write and in the restored values.
  SetReg(IXGBE_HLREG0, 0x1);
  SetReg(IXGBE_GCR_EXT, 0x10);
  const uint64_t hl_writes = Writes(IXGBE_HLREG0), gcr_writes = Writes(IXGBE_GCR_EXT);
  ixgbe_clear_tx_pending(hw);
  EXPECT_EQ(Writes(IXGBE_HLREG0), hl_writes) << "no double reset asked for";
  // The flag a failed master disable leaves behind is what turns the routine from a no-op into the
  // flush.
  hw->mac.flags |= IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  Ctl().set_tracing(true);
  const uint64_t start = Now();
  ixgbe_clear_tx_pending(hw);
  EXPECT_EQ(Reg(IXGBE_HLREG0), 0x1u) << "restored";
  EXPECT_EQ(Reg(IXGBE_GCR_EXT), 0x10u) << "restored";
  EXPECT_EQ(Writes(IXGBE_HLREG0), hl_writes + 2);
  EXPECT_EQ(Writes(IXGBE_GCR_EXT), gcr_writes + 2);
  std::vector<uint32_t> writes;
  for (const auto &t : Ctl().trace())
    if (t.kind == 'w' && (t.offset == IXGBE_HLREG0 || t.offset == IXGBE_GCR_EXT)) writes.push_back(t.value);
  // Order matters here: loopback (0x8000) is on before the flush bit (0x40000000) is raised and
  // goes off only after it has dropped, so the flush takes place entirely within loopback.
  EXPECT_EQ(writes, (std::vector<uint32_t>{0x8001, 0x40000010, 0x10, 0x1})) << "loopback, flush pulse, restore";
  EXPECT_EQ(Now() - start, 3000u + 100u + 20u) << "3 ms, one poll (nothing pending), 20 us pulse";
}

TEST_F(MacTest, StopAdapterQuiescesQueuesAndMaster) {
  // Uses the second port so that the first can show that a stop stays within its own function.
  ixgbe_hw *hw = OpenPort(kX540, 1);
  ASSERT_NE(hw, nullptr);
  SetReg(IXGBE_RXCTRL, 0x3);
  // Stopping receive clears this switch bit and remembers that it was on; ixgbe_enable_rx at the
  // end relies on that memory to restore it.
  SetReg(IXGBE_PFDTXGSWC, 0x1);
  // The 0x20 has to survive: the stop exchanges the enable bit for the flush bit and leaves the
  // rest of the register alone.
  SetReg(IXGBE_RXDCTL(0), IXGBE_RXDCTL_ENABLE | 0x20);
  SetReg(IXGBE_RXDCTL(64), IXGBE_RXDCTL_ENABLE);
  const uint64_t start = Now();
  EXPECT_EQ(ixgbe_stop_adapter(hw), 0);
  EXPECT_TRUE(hw->adapter_stopped);
  EXPECT_EQ(Reg(IXGBE_RXCTRL), 0x2u) << "receive off";
  EXPECT_EQ(Reg(IXGBE_PFDTXGSWC), 0u) << "local switch off meanwhile";
  EXPECT_EQ(Reg(IXGBE_EIMC), 0xFFFFFFFFu);
  EXPECT_EQ(Reg(IXGBE_RXDCTL(0)), IXGBE_RXDCTL_SWFLSH | 0x20);
  EXPECT_EQ(Reg(0xD028), IXGBE_RXDCTL_SWFLSH) << "queue 64 sits in the upper block";
  // Queues that were never enabled are flushed as well, and checking 0 and 127 covers both ends of
  // the transmit range.
  EXPECT_EQ(Reg(IXGBE_TXDCTL(0)), IXGBE_TXDCTL_SWFLSH);
  EXPECT_EQ(Reg(IXGBE_TXDCTL(127)), IXGBE_TXDCTL_SWFLSH);
  EXPECT_EQ(Reg(IXGBE_CTRL), IXGBE_CTRL_GIO_DIS);
  // A fixed 2 ms for the queues to settle comes on top of the wait for the master.
  EXPECT_GE(Now() - start, 2000u + sim::tengig::kMasterStopUs);
  EXPECT_EQ(Ctl().function(0).ReadRegister(IXGBE_RXCTRL), 0u) << "the other port untouched";
  ixgbe_enable_rx(hw);
  EXPECT_EQ(Reg(IXGBE_RXCTRL), 0x3u);
  EXPECT_EQ(Reg(IXGBE_PFDTXGSWC), 0x1u) << "the switch comes back";
}

// ---- Statistics --------------------------------------------------------------------------

// The statistics registers of the 82599 and later MACs, in runs of
// (first, count, stride): what a full clear must read.
std::vector<uint32_t> ClearedCounters() {
  struct Run {
    uint32_t first, count, stride;
  };
  // clang-format off
  constexpr Run kRuns[] = {
      {0x4000, 3, 4},     {0x4010, 1, 4},     {0x3FA0, 8, 4},     {0x4034, 2, 4},  {0x4040, 1, 4},  {0x3F60, 1, 4},
      {0x3F68, 1, 4},     {0x41A4, 2, 4},     {0x3F00, 8, 4},     {0x3F20, 8, 4},  {0x4140, 8, 4},  {0x4160, 8, 4},
      {0x3240, 8, 4},     {0x405C, 10, 4},    {0x4088, 4, 4},     {0x40A4, 6, 4},  {0xCF90, 1, 4},  {0x40C0, 2, 4},
      {0x40D0, 2, 4},     {0x40D8, 8, 4},     {0x1030, 16, 0x40}, {0x6030, 16, 0x40}, {0x1034, 16, 0x40},
      {0x1038, 16, 0x40}, {0x8700, 16, 8},    {0x8704, 16, 8},    {0x1430, 16, 0x40},
  };
  // clang-format on
  std::vector<uint32_t> out;
  // A run such as (0x1030, 16, 0x40) expands to 0x1030, 0x1070 and so on up to 0x13F0. The runs
  // add up to 204 offsets.
  for (const Run &r : kRuns)
    for (uint32_t i = 0; i < r.count; ++i) out.push_back(r.first + i * r.stride);
  return out;
}

TEST_F(MacTest, ClearCountersReadsEveryStatisticsRegisterOnce) {
  const struct {
    const char *name;
    Kind kind;
    bool slow;
    uint32_t phy_reads;
  } cases[] = {{"82599", k82599, false, 0}, {"X540", kX540, false, 4}, {"X540 slow", kX540, true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(c.kind);
    ASSERT_NE(hw, nullptr);
    // A slow device skips the counters held in the PHY, which is why the same X540 is expected to
    // read four of them in one row and none in the other.
    hw->mac.slow_device = c.slow;
    const std::vector<uint32_t> counters = ClearedCounters();
    // Checks the list against the model first, so a wrong offset is reported as such and not as a
    // counter that failed to clear.
    for (uint32_t offset : counters) ASSERT_TRUE(StatisticsCounters::Claims(offset)) << std::hex << offset;
    // The offset doubles as the value, which makes every counter non-zero before the clear.
    for (uint32_t offset : counters) Port().statistics().Add(offset, offset);
    // Switched on only around the call, so accesses made while opening the port are not counted.
    Ctl().set_tracing(true);
    EXPECT_EQ(ixgbe_clear_hw_cntrs_generic(hw), 0);
    Ctl().set_tracing(false);
    std::vector<uint32_t> reads;
    std::set<uint32_t> phy_regs;
    for (const auto &t : Ctl().trace()) {
      // Keeps repeated reads in order in a vector, so a register read twice would raise the count
      // checked below.
      if (t.kind == 'r' && StatisticsCounters::Claims(t.offset)) reads.push_back(t.offset);
      // MDIO address cycles (operation bits 27:26 clear) to device 3 name
      // the PHY's counters.
      if (t.kind == 'w' && t.offset == IXGBE_MSCA && ((t.value >> 26) & 3) == 0 && ((t.value >> 16) & 0x1F) == 3)
        phy_regs.insert(t.value & 0xFFFF);
    }
    // The count and the set comparison work together: 204 reads covering 204 different offsets
    // leave no room for a repeat or an omission.
    EXPECT_EQ(reads.size(), 204u);
    EXPECT_EQ(std::set<uint32_t>(reads.begin(), reads.end()), std::set<uint32_t>(counters.begin(), counters.end()))
        << "each register once";
    ASSERT_GE(reads.size(), 5u);
    // The order is checked at its two ends only: the first five reads here, then the last at
    // 0x1430 + 0x40 x 15 = 0x17F0.
    EXPECT_EQ(std::vector<uint32_t>(reads.begin(), reads.begin() + 5),
              (std::vector<uint32_t>{0x4000, 0x4004, 0x4008, 0x4010, 0x3FA0}));
    EXPECT_EQ(reads.back(), 0x1430u + 0x40 * 15);
    for (uint32_t offset : counters) EXPECT_EQ(Port().statistics().Peek(offset), 0u) << std::hex << offset;
    EXPECT_EQ(phy_regs.size(), c.phy_reads);
    if (c.phy_reads) EXPECT_EQ(phy_regs, (std::set<uint32_t>{0xE810, 0xE811, 0xE820, 0xE821}));
    Ctl().ClearTrace();
  }
}

// ---- LEDs ------------------------------------------------------------------------------

TEST_F(MacTest, LedOnOffAndTheIndexLimit) {
  ixgbe_hw *hw = OpenPort(kX550);
  ASSERT_NE(hw, nullptr);
  // The rows build on each other: LED 0 on, LED 3 off and LED 2 on change one byte each, and the
  // refused index 4 must then leave 0x8F0E010E alone. Reordering the rows changes the expected
  // values.
  SetReg(IXGBE_LEDCTL, 0x85040100);
  const struct {
    const char *op;
    uint32_t index;
    int32_t result;
    uint32_t ledctl;
    // clang-format off
  } cases[] = {
      {"on", 0, 0, 0x8504010E},  {"off", 3, 0, 0x8F04010E}, {"on", 2, 0, 0x8F0E010E},
      {"on", 4, IXGBE_ERR_PARAM, 0x8F0E010E}, {"off", 4, IXGBE_ERR_PARAM, 0x8F0E010E},
      {"blink", 4, IXGBE_ERR_PARAM, 0x8F0E010E}, {"stop", 4, IXGBE_ERR_PARAM, 0x8F0E010E},
  };
  // clang-format on
  for (const auto &c : cases) {
    // Blinking can rewrite AUTOC to force the link, so a refusal is checked on both registers.
    // Counts also catch a write of the same value.
    const uint64_t led_writes = Writes(IXGBE_LEDCTL), autoc_writes = Writes(IXGBE_AUTOC);
    const std::string op = c.op;
    int32_t r = op == "on"      ? ixgbe_led_on(hw, c.index)
                : op == "off"   ? ixgbe_led_off(hw, c.index)
                : op == "blink" ? hw->mac.ops.blink_led_start(hw, c.index)
                                : hw->mac.ops.blink_led_stop(hw, c.index);
    EXPECT_EQ(r, c.result) << c.op << " " << c.index;
    EXPECT_EQ(Reg(IXGBE_LEDCTL), c.ledctl) << c.op << " " << c.index;
    if (c.result != 0) {
      EXPECT_EQ(Writes(IXGBE_LEDCTL), led_writes) << "LEDCTL untouched";
      EXPECT_EQ(Writes(IXGBE_AUTOC), autoc_writes);
    }
  }
}

// The generic blink, on a port whose LINKS is a plain register (the X550's
// own set-up keeps the X540 blink).
TEST_F(MacTest, BlinkForcesTheLinkOnlyWhenItIsDown) {
  ixgbe_hw *hw = OpenPort(kX550);
  ASSERT_NE(hw, nullptr);
  // The generic blink asks for the link through this operation, so it has to be installed before
  // the call.
  ASSERT_NE(hw->mac.ops.check_link, nullptr);
  SetReg(IXGBE_LEDCTL, 0x00000504);
  SetReg(IXGBE_AUTOC, 0x00006000);
  uint64_t start = Now();
  EXPECT_EQ(ixgbe_blink_led_start_generic(hw, 1), 0);
  // LED n blinks by bit 8n + 7, which is bit 15 for LED 1. Its mode stays as it was.
  EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x00008504u) << "blink bit of LED 1";
  EXPECT_EQ(Reg(IXGBE_AUTOC), 0x00006000u) << "link up: not forced";
  EXPECT_LT(Now() - start, 1000u);

  // With the link down, the blink has to force it first.
  SetLinks(0);
  start = Now();
  EXPECT_EQ(ixgbe_blink_led_start_generic(hw, 0), 0);
  // Bit 0 forces the link and 0x1000 restarts the negotiation; the mode bits 0x6000 stay.
  EXPECT_EQ(Reg(IXGBE_AUTOC), 0x00007001u) << "forced up, autonegotiation restarted";
  EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x00008584u);
  // Forcing the link comes with a settling delay of at least 10 ms, which the first call avoided.
  EXPECT_GE(Now() - start, 10000u);

  EXPECT_EQ(ixgbe_blink_led_stop_generic(hw, 1), 0);
  // Stopping LED 1 releases the force although LED 0's blink applied it: the force belongs to the
  // port, not to one LED.
  EXPECT_EQ(Reg(IXGBE_AUTOC), 0x00007000u) << "force released, restart set";
  // Byte 1 goes from 0x85 to 0x04, while LED 0 keeps 0x84 and goes on blinking.
  EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x00000484u) << "LED 1 back to link activity, no blink";
}

TEST_F(MacTest, LinkActiveLedIsTheFirstInLinkActivityMode) {
  const struct {
    const char *name;
    Kind kind;
    uint16_t device;
    NAL_MAC_TYPE mac_type;
    uint32_t ledctl;
    uint8_t index;
    // clang-format off
  } cases[] = {
      {"X550 LED 0", kX550, 0, 0, 0x01020304, 0},     {"X550 LED 2", kX550, 0, 0, 0x05040100, 2},
      {"X550 LED 3 blinking", kX550, 0, 0, 0x84000000, 3}, {"X550 LED 1 and 3", kX550, 0, 0, 0x04000400, 1},
      {"X550 none", kX550, 0, 0, 0x0E0F0102, 2},     {"82599 none", k82599, 0, 0, 0, 2},
      {"X550EM_x none", kX550, 0x15AB, 0x30005, 0x0E0F0102, 1},
      {"X550EM_a none", kX550, 0x15C2, 0x30006, 0x0E0F0102, 1},
  };
  // clang-format on
  for (const auto &c : cases) {
    ixgbe_hw *hw = OpenPort(c.kind, 0, c.device, c.mac_type);
    ASSERT_NE(hw, nullptr) << c.name;
    SetReg(IXGBE_LEDCTL, c.ledctl);
    hw->mac.led_link_act = 0xFF;
    EXPECT_EQ(ixgbe_init_led_link_active_generic(hw), 0) << c.name;
    // The low four bits of an LED's byte are compared with 4, so a blinking 0x84 still matches,
    // and the lowest index wins when two match. Without a match the fallback is 2, or 1 on the
    // X550EM parts.
    EXPECT_EQ(hw->mac.led_link_act, c.index) << c.name;
  }
}

// ---- Receive path -----------------------------------------------------------------------

TEST_F(MacTest, ReceiveDmaSwitchesByBitZero) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  const uint64_t switch_writes = Writes(IXGBE_PFDTXGSWC);
  // A non-zero value with bit 0 clear shows that the argument is masked and not treated as true or
  // false.
  EXPECT_EQ(ixgbe_enable_rx_dma(hw, 0xFFFFFFFE), 0);
  EXPECT_EQ(Reg(IXGBE_RXCTRL), 0u) << "bit 0 clear: receive stays off";
  EXPECT_EQ(ixgbe_enable_rx_dma(hw, 1), 0);
  EXPECT_EQ(Reg(IXGBE_RXCTRL), 1u);
  EXPECT_EQ(ixgbe_enable_rx_dma(hw, 0), 0);
  EXPECT_EQ(Reg(IXGBE_RXCTRL), 0u);
  // Turning receive off touches the switch only if it was on, and only then does set_lben ask for
  // it to be restored.
  EXPECT_EQ(Writes(IXGBE_PFDTXGSWC), switch_writes) << "the switch was off: nothing to remember";
  EXPECT_FALSE(hw->mac.set_lben);
}

TEST_F(MacTest, SecurityReceivePathWaitsUntilIdleAndCarriesOnWhenNot) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  SetReg(IXGBE_RXCTRL, 1);
  uint64_t start = Now();
  EXPECT_EQ(ixgbe_disable_sec_rx_path_generic(hw), 0);
  EXPECT_EQ(Reg(IXGBE_SECRXCTRL), IXGBE_SECRXCTRL_RX_DIS);
  EXPECT_GE(Now() - start, sim::tengig::kSecRxDrainUs);
  // The path is polled in steps of 10 us, so the wait ends within two steps of the drain time.
  EXPECT_LT(Now() - start, sim::tengig::kSecRxDrainUs + 20);
  EXPECT_EQ(ixgbe_enable_sec_rx_path_generic(hw), 0);
  EXPECT_EQ(Reg(IXGBE_SECRXCTRL), 0u);

  // Holds the status register, so the path never reports that it is idle.
  AddFault({{"kind", "hang"}, {"register", "0x8D04"}});
  start = Now();
  EXPECT_EQ(ixgbe_disable_sec_rx_path_generic(hw), 0) << "reported, not refused";
  // All 4000 polls of 10 us are used, 40 ms in total, and the path is still left disabled, so the
  // caller has to enable it again.
  EXPECT_EQ(Now() - start, 4000u * 10);
  EXPECT_EQ(Reg(IXGBE_SECRXCTRL), IXGBE_SECRXCTRL_RX_DIS);
}

TEST_F(MacTest, RelaxedOrderingOnEveryQueue) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  // The expectation for queue 127 depends on this count.
  ASSERT_EQ(hw->mac.max_tx_queues, 128u);
  // Receive queues lie in three blocks: 0 to 15 from 0x2200 in steps of 4, 16 to 63 at 0x100C +
  // 0x40 x queue, and 64 up from 0xD00C in steps of 0x40. Both ends of each block are sampled,
  // where a wrong boundary would show.
  const uint32_t rx_regs[] = {0x2200, 0x223C, 0x140C, 0x1FCC, 0xD00C, 0xDFCC};  // queues 0, 15, 16, 63, 64, 127
  const uint32_t tx_regs[] = {0x600C, 0x7FCC};                                  // queues 0, 127
  for (uint32_t r : rx_regs) SetReg(r, 0x1);
  for (uint32_t r : tx_regs) SetReg(r, 0x1);
  ixgbe_enable_relaxed_ordering_gen2(hw);
  // Bits 13 and 15 are added for receive and bit 11 for transmit. The seeded bit 0 shows that the
  // registers are modified and not overwritten, both here and when the bits are removed again.
  for (uint32_t r : rx_regs) EXPECT_EQ(Reg(r), 0xA001u) << std::hex << r;
  for (uint32_t r : tx_regs) EXPECT_EQ(Reg(r), 0x801u) << std::hex << r;
  ixgbe_disable_relaxed_ordering(hw);
  for (uint32_t r : rx_regs) EXPECT_EQ(Reg(r), 0x1u) << std::hex << r;
  for (uint32_t r : tx_regs) EXPECT_EQ(Reg(r), 0x1u) << std::hex << r;
}

TEST_F(MacTest, PacketBuffersSplitBetweenClasses) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.rx_pb_size, 512u);
  const struct {
    const char *name;
    int32_t classes;
    uint32_t headroom;
    int32_t strategy;
    // With strategy 1 the first half of the classes shares five eighths of what the headroom
    // leaves. For eight classes 512 x 5 / 8 = 320 gives 80 each, and the remaining 192 gives 48
    // each. Headroom above the buffer leaves 0 and does not wrap.
    uint32_t rx_kb[8];
    // Bytes of a 160 KB transmit buffer, split equally under either strategy: three classes get
    // 163840 / 3 = 0xD555.
    uint32_t tx[8];
    // The class's transmit share in whole KB less 10: 0xD555 is 53 KB, so 43.
    uint32_t thresh[8];
    // clang-format off
  } cases[] = {
      {"one class", 1, 0, 0, {512}, {0x28000}, {150}},
      {"eight weighted", 8, 0, 1, {80, 80, 80, 80, 48, 48, 48, 48},
       {0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000}, {10, 10, 10, 10, 10, 10, 10, 10}},
      {"three equal with headroom", 3, 2, 0, {170, 170, 170}, {0xD555, 0xD555, 0xD555}, {43, 43, 43}},
      {"four weighted", 4, 12, 1, {156, 156, 94, 94}, {0xA000, 0xA000, 0xA000, 0xA000}, {30, 30, 30, 30}},
      {"headroom above the buffer", 2, 600, 0, {0, 0}, {0x14000, 0x14000}, {70, 70}},
  };
  // clang-format on
  for (const auto &c : cases) {
    for (uint32_t i = 0; i < 8; i++) {
      // Filled with junk so that registers of classes not in use must be written with zero and not
      // just skipped.
      SetReg(IXGBE_RXPBSIZE0 + 4 * i, 0xDEAD);
      SetReg(IXGBE_TXPBSIZE0 + 4 * i, 0xDEAD);
      SetReg(IXGBE_TXPBTHRESH0 + 4 * i, 0xDEAD);
    }
    ixgbe_setup_rx_packet_buffers_generic(hw, c.classes, c.headroom, c.strategy);
    for (uint32_t i = 0; i < 8; i++) {
      // Sizes are in KB and the register takes bytes. Entries a row leaves out are zero, which is
      // what the unused classes must read.
      EXPECT_EQ(Reg(IXGBE_RXPBSIZE0 + 4 * i), c.rx_kb[i] << 10) << c.name << " class " << i;
      EXPECT_EQ(Reg(IXGBE_TXPBSIZE0 + 4 * i), c.tx[i]) << c.name << " class " << i;
      EXPECT_EQ(Reg(IXGBE_TXPBTHRESH0 + 4 * i), c.thresh[i]) << c.name << " class " << i;
    }
  }
  // A class count the eight registers cannot hold writes nothing.
  for (int32_t classes : {0, 9, -1}) {
    const uint64_t before = Writes(IXGBE_RXPBSIZE0 + 4 * 7);
    ixgbe_setup_rx_packet_buffers_generic(hw, classes, 0, 0);
    EXPECT_EQ(Writes(IXGBE_RXPBSIZE0 + 4 * 7), before) << classes;
    // The address a ninth receive entry would have, just past the eight registers.
    EXPECT_EQ(Writes(0x3C20), 0u) << classes;
  }
}

TEST_F(MacTest, BusInformationFromTheLinkStatusWord) {
  ixgbe_hw *hw = OpenPort(kX540, 1);
  ASSERT_NE(hw, nullptr);
  const struct {
    uint16_t link;
    uint32_t width, speed;
  } cases[] = {{0x0083, 8, 8000}, {0x0011, 1, 2500}, {0x0042, 4, 5000}, {0x0024, 2, 0}, {0x0104, 0, 0}, {0x0000, 0, 0}};
  for (const auto &c : cases) {
    // A wrong ID put in before each call, so the 1 expected below has to come from the port.
    hw->bus.lan_id = 7;
    ixgbe_set_pci_config_data_generic(hw, c.link);
    // Bits 9:4 of the word are the width and bits 3:0 the speed code: 0x0083 is eight lanes at
    // code 3, 8000. Fields outside the known values give 0 independently, so 0x0024 keeps width 2
    // without a speed, and the 16 lanes of 0x0104 give no width.
    EXPECT_EQ(hw->bus.width, c.width) << std::hex << c.link;
    EXPECT_EQ(hw->bus.speed, c.speed) << std::hex << c.link;
    EXPECT_EQ(hw->bus.lan_id, 1u) << "the LAN ID follows";
  }
}

}  // namespace
}  // namespace tengigtest
