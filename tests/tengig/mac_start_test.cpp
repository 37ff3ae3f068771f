// The 82599 and X540 starts against the model: the operations their set-ups
// install, the second-generation start (transmit rate limiters cleared,
// relaxed ordering off), the 82599 revision 0 start, the 82599 receive DMA
// switch inside a stopped security receive path, the 82599 reset after a
// PCIe master that did not stop, and the board services reached through the
// installed operations.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

// Each test opens a port on the simulated controller, puts registers, NVM words or `ixgbe_hw`
// fields into a known state, and calls the shared code through an `ixgbe_` function, the
// `hw->mac.ops` table or the module's own entry point. Results are then read back from the model:
// registers, statistics, rate limiters, or a trace of register writes where order matters.
// `Dirty()` has to come after the open and before the start, because `LimitersClear()` and
// `ExpectRelaxedOrdering()` judge a start by what happened to the values it planted. The fixture's
// `handle_` and `port_` name the adapter that the helpers work on.
constexpr uint32_t kRo = IXGBE_DCA_RXCTRL_DATA_WRO_EN | IXGBE_DCA_RXCTRL_HEAD_WRO_EN;
constexpr uint32_t kTxRo = IXGBE_DCA_TXCTRL_DESC_WRO_EN;
// A bit of the DCA controls that relaxed ordering does not own.
constexpr uint32_t kOther = 0x20;
// Queues at the edges of the DCA control blocks.
constexpr uint32_t kRxQueues[] = {0, 15, 16, 63, 64, 127};
constexpr uint32_t kTxQueues[] = {0, 1, 64, 127};

// Adds to the common harness the spoiling of per-queue state and the matching checks, so tests can
// tell a start that cleared something from one that found it already clear.
class Start : public MacTest {
 protected:
  // Opens port 0 of a controller with a chosen silicon revision. The revision goes into the layout
  // before `Boot()`, since the 82599 set-up picks its start routine by it. The check on the handle
  // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // callers therefore assert that the returned pointer is not null.
  ixgbe_hw *OpenRevision(const Kind &kind, uint8_t revision) {
    ControllerLayout layout = TengigLayout(kind);
    layout.revision = revision;
    Boot(layout);
    handle_ = Open(0);
    EXPECT_NE(handle_, 0u);
    port_ = 0;
    return handle_ ? _NalIxgbeGetHw(handle_) : nullptr;
  }
  // Rate limits and relaxed ordering as a driver before us may have left them.
  void Dirty() {
    for (uint32_t q : kTxQueues) {
      // RTTDQSEL selects the queue that the next RTTBCNRC write applies to, so the select must
      // come first. Adding q + 1 gives each queue its own value: queue 127 gets 0x80000000 | 128,
      // which the failed-start test looks for.
      SetReg(IXGBE_RTTDQSEL, q);
      SetReg(IXGBE_RTTBCNRC, 0x80000000u | (q + 1));
      SetReg(IXGBE_DCA_TXCTRL(q), kTxRo | kOther);
    }
    for (uint32_t q : kRxQueues) SetReg(IXGBE_DCA_RXCTRL(q), kRo | kOther);
    Port().statistics().Add(0x4000, 7);
  }
  bool LimitersClear() {
    // Walks all 128 transmit queues, not just the four that `Dirty()` touched, so a loop that
    // stops short or a stray write to another queue also shows.
    for (uint32_t q = 0; q < 128; ++q)
      if (Port().mac().rate_limiter(q) != 0) return false;
    return true;
  }
  // Relaxed ordering as Dirty() left it (`on`) or cleared, other bits kept.
  void ExpectRelaxedOrdering(bool on) {
    // Compares the whole register, so losing `kOther` fails as surely as a wrong ordering bit.
    // With `on` false the expected value is exactly 0x20.
    for (uint32_t q : kTxQueues) EXPECT_EQ(Reg(IXGBE_DCA_TXCTRL(q)), (on ? kTxRo : 0) | kOther) << "tx " << q;
    for (uint32_t q : kRxQueues) EXPECT_EQ(Reg(IXGBE_DCA_RXCTRL(q)), (on ? kRo : 0) | kOther) << "rx " << q;
  }
  uint16_t DeviceControl2() { return static_cast<uint16_t>(Port().ConfigRead(IXGBE_PCI_DEVICE_CONTROL2, 2)); }
  uint64_t Stat(const char *name) { return Ctl().stats().extra[name]; }
};

// ---- the operation tables ---------------------------------------------------------------------

// The operations each set-up installs act on the port: the SAN address and
// WWN prefixes from the NVM's SAN blocks, the LEDs, the receive DMA switch,
// and a start that leaves the adapter running.
TEST_F(Start, SetUpsInstallOperationsThatActOnThePort) {
  const struct {
    const char *name;
    Kind kind;
    // The 82599 appears twice because revision 0 installs a different start operation from later
    // revisions; both must still leave a complete table.
    uint8_t revision;
  } cases[] = {{"82599", k82599, 1}, {"82599 revision 0", k82599, 0}, {"X540", kX540, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenRevision(c.kind, c.revision);
    ASSERT_NE(hw, nullptr);
    // The operations are called straight from the table, without the `ixgbe_` wrappers, so a wrong
    // or empty slot is seen here. Slots are asserted non-null before the call, as a null call
    // would end the whole test run.
    const ixgbe_mac_operations &m = hw->mac.ops;
    uint8_t san[6] = {};
    ASSERT_NE(m.get_san_mac_addr, nullptr);
    ASSERT_EQ(m.get_san_mac_addr(hw, san), 0);
    EXPECT_EQ(std::vector<uint8_t>(san, san + 6), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x45, 0x55}));
    uint16_t wwnn = 0, wwpn = 0;
    ASSERT_NE(m.get_wwn_prefix, nullptr);
    ASSERT_EQ(m.get_wwn_prefix(hw, &wwnn, &wwpn), 0);
    EXPECT_EQ(wwnn, 0x2000);
    EXPECT_EQ(wwpn, 0x2001);
    SetReg(IXGBE_LEDCTL, 0x85040100);
    ASSERT_NE(m.led_on, nullptr);
    EXPECT_EQ(m.led_on(hw, 0), 0);
    // Turning LED 0 on changes only the mode in the lowest four bits: 0x85040100 becomes
    // 0x8504010E, and the settings of the other LEDs stay as they were.
    EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x8504010Eu);
    ASSERT_NE(m.enable_rx_dma, nullptr);
    EXPECT_EQ(m.enable_rx_dma(hw, IXGBE_RXCTRL_RXEN), 0);
    EXPECT_EQ(Reg(IXGBE_RXCTRL) & IXGBE_RXCTRL_RXEN, IXGBE_RXCTRL_RXEN);
    ASSERT_NE(m.start_hw, nullptr);
    // Set to true first, so that finding it false afterwards is the work of the start.
    hw->adapter_stopped = true;
    EXPECT_EQ(m.start_hw(hw), 0);
    EXPECT_FALSE(hw->adapter_stopped);
    EXPECT_NE(m.check_link, nullptr);
    EXPECT_NE(m.set_fw_drv_ver, nullptr);
  }
}

// ---- the starts --------------------------------------------------------------------------------

TEST_F(Start, EachMacTypeStartsWithoutRateLimitsOrRelaxedOrdering) {
  const struct {
    const char *name;
    Kind kind;
    // Expected flag after the start: the 82599 start sets it, while the X540 start leaves the
    // false written before the call.
    bool autotry_restart;
  } cases[] = {{"82599", k82599, true}, {"X540", kX540, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(c.kind);
    ASSERT_NE(hw, nullptr);
    Dirty();
    hw->adapter_stopped = true;
    hw->mac.autotry_restart = false;
    EXPECT_EQ(ixgbe_start_hw(hw), 0);
    EXPECT_TRUE(LimitersClear());
    ExpectRelaxedOrdering(false);
    EXPECT_EQ(Port().statistics().Peek(0x4000), 0u) << "counters cleared";
    EXPECT_TRUE(Reg(IXGBE_CTRL_EXT) & IXGBE_CTRL_EXT_NS_DIS);
    EXPECT_FALSE(hw->adapter_stopped);
    EXPECT_EQ(hw->mac.autotry_restart, c.autotry_restart);
    // Relaxed ordering comes back through its operation.
    hw->mac.ops.enable_relaxed_ordering(hw);
    // Dirty() is not called again, so the ordering bits seen here were set by the operation, on
    // top of a `kOther` that survived both the clearing and the setting.
    ExpectRelaxedOrdering(true);
  }
}

TEST_F(Start, X540StartPowersThePhyOn) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  constexpr uint32_t kVendorDevice = 0x1E, kControl = 0x0;
  constexpr uint16_t kLowPower = 0x0800;
  // Writes 0x0801, low power plus one unrelated bit, so the final 0x1 proves that the start
  // changes a single bit and does not overwrite the register.
  ASSERT_EQ(ixgbe_write_phy_reg(hw, kControl, kVendorDevice, kLowPower | 0x1), 0);
  hw->adapter_stopped = true;
  EXPECT_EQ(ixgbe_start_hw(hw), 0);
  uint16_t control = 0;
  ASSERT_EQ(ixgbe_read_phy_reg(hw, kControl, kVendorDevice, &control), 0);
  EXPECT_EQ(control, 0x1) << "low power off, the rest kept";
}

// A generic start that fails (flow control refused) ends the start before
// the second-generation part.
TEST_F(Start, AFailedGenericStartLeavesTheQueuesAlone) {
  for (const Kind &kind : {k82599, kX540}) {
    SCOPED_TRACE(kind.name);
    ixgbe_hw *hw = OpenPort(kind);
    ASSERT_NE(hw, nullptr);
    Dirty();
    hw->adapter_stopped = true;
    hw->mac.autotry_restart = false;
    // Receive-only pause is refused under strict IEEE mode, which makes flow-control set-up return
    // IXGBE_ERR_CONFIG and so fails the generic start at a known point.
    hw->fc.strict_ieee = true;
    hw->fc.requested_mode = ixgbe_fc_rx_pause;
    EXPECT_EQ(ixgbe_start_hw(hw), IXGBE_ERR_CONFIG);
    EXPECT_EQ(Port().mac().rate_limiter(127), 0x80000000u | 128);
    ExpectRelaxedOrdering(true);
    // For the 82599 this shows that its own last step was skipped too, since a successful start
    // sets the flag.
    EXPECT_FALSE(hw->mac.autotry_restart);
  }
}

TEST_F(Start, Revision0StartDoesItsOwnList) {
  ixgbe_hw *hw = OpenRevision(k82599, 0);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.start_hw, &ixgbe_start_hw_rev_0_82599);
  Dirty();
  SetReg(IXGBE_82599_REV0_REG_2F08, 0x1234);
  Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, 0x2);
  hw->adapter_stopped = true;
  // A media type that no port reports, so the fiber value checked below must have been written
  // during the start.
  hw->phy.media_type = 0xFF;
  // The same settings make the generic start fail with IXGBE_ERR_CONFIG; success here shows that
  // this start does not go through flow-control set-up.
  hw->fc.strict_ieee = true;
  hw->fc.requested_mode = ixgbe_fc_rx_pause;
  EXPECT_EQ(ixgbe_start_hw(hw), 0) << "no flow-control set-up in this start";
  EXPECT_EQ(hw->phy.media_type, static_cast<uint32_t>(ixgbe_media_type_fiber));
  EXPECT_EQ(Reg(IXGBE_82599_REV0_REG_2F08), 0u);
  EXPECT_TRUE(LimitersClear());
  // The register held 0x2 beforehand, and 0x2 | 0x5 gives 0x7: the start ORs its bits in and keeps
  // the one already set.
  EXPECT_EQ(DeviceControl2() & 0xF, 0x7) << "range bits 0 and 2 added";
  EXPECT_EQ(Port().statistics().Peek(0x4000), 0u);
  EXPECT_TRUE(Reg(IXGBE_CTRL_EXT) & IXGBE_CTRL_EXT_NS_DIS);
  EXPECT_FALSE(hw->adapter_stopped);
  // Unlike the later 82599 start, this one clears the rate limiters but leaves relaxed ordering as
  // it found it.
  ExpectRelaxedOrdering(true);
  EXPECT_FALSE(hw->mac.autotry_restart);
}

// The module slot's start reaches the per-MAC start.
TEST_F(Start, TheModuleStartRunsTheMacStart) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  Dirty();
  hw->adapter_stopped = true;
  EXPECT_EQ(NalStartAdapter(handle_), NAL_SUCCESS);
  EXPECT_TRUE(LimitersClear());
  EXPECT_TRUE(hw->mac.autotry_restart);
}

// ---- 82599 receive DMA -------------------------------------------------------------------

TEST_F(Start, ReceiveSwitchesInsideAStoppedSecurityPath) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  for (uint32_t value : {1u, 0u}) {
    SCOPED_TRACE(value);
    // Starts from the opposite of the requested state, so bit 0 has to change: 0x2 becomes 0x3
    // when enabling, 0x3 becomes 0x2 when disabling. Bit 1 is set in both cases and must survive.
    SetReg(IXGBE_RXCTRL, value ? 0x2 : 0x3);
    // Tracing covers only the call under test, which keeps the `SetReg()` above out of the
    // expected writes.
    Ctl().set_tracing(true);
    Ctl().ClearTrace();
    EXPECT_EQ(ixgbe_enable_rx_dma(hw, value), 0);
    Ctl().set_tracing(false);
    EXPECT_EQ(Reg(IXGBE_RXCTRL), 0x2u | value);
    EXPECT_EQ(Reg(IXGBE_SECRXCTRL), 0u) << "security path running again";
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto &t : Ctl().trace())
      if (t.kind == 'w' && (t.offset == IXGBE_SECRXCTRL || t.offset == IXGBE_RXCTRL))
        writes.emplace_back(t.offset, t.value);
    // The order is the point: the security receive path is stopped, RXCTRL changes, and only then
    // does the path run again.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {IXGBE_SECRXCTRL, IXGBE_SECRXCTRL_RX_DIS}, {IXGBE_RXCTRL, 0x2u | value}, {IXGBE_SECRXCTRL, 0}};
    EXPECT_EQ(writes, expected);
  }
}

// ---- 82599 reset after a master that did not stop ----------------------------------------

TEST_F(Start, ResetFlushesPendingTransactionsBeforeTheDoubleReset) {
  ixgbe_hw *hw = OpenPort(k82599, 0, 0, 0, {{"module", "sfp-sr"}});
  ASSERT_NE(hw, nullptr);
  Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, 0x6);
  // The master never reports stopped; its transactions drain after 3 polls.
  AddFault({{"kind", "hang"}, {"register", "0x8"}});
  AddFault({{"kind", "transactions-pending"}, {"count", 3}});
  // The counter runs on from earlier resets, so the test compares against this snapshot and not
  // against a fixed number.
  const uint64_t resets = Stat("ctrl_resets");
  Ctl().set_tracing(true);
  Ctl().ClearTrace();
  EXPECT_EQ(ixgbe_reset_hw(hw), 0);
  Ctl().set_tracing(false);
  EXPECT_EQ(Stat("ctrl_resets"), resets + 2) << "done twice";
  EXPECT_FALSE(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED);
  // Loopback on and the buffers flushed before the first CTRL reset.
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto &t : Ctl().trace()) {
    const bool reset = t.offset == IXGBE_CTRL && (t.value & IXGBE_CTRL_RST_MASK);
    // CTRL writes count only when they carry a reset bit, and their value is recorded as 0 because
    // just their place in the sequence matters here.
    if (t.kind == 'w' && (t.offset == IXGBE_HLREG0 || t.offset == IXGBE_GCR_EXT || reset))
      writes.emplace_back(t.offset, reset ? 0 : t.value);
  }
  // Stops the test before the fixed indexes below could read past the end of the vector.
  ASSERT_GE(writes.size(), 5u);
  EXPECT_EQ(writes[0], std::make_pair(IXGBE_HLREG0, IXGBE_HLREG0_LPBK));
  EXPECT_EQ(writes[1], std::make_pair(IXGBE_GCR_EXT, IXGBE_GCR_EXT_BUFFERS_CLEAR));
  EXPECT_EQ(writes[2], std::make_pair(IXGBE_GCR_EXT, 0u));
  EXPECT_EQ(writes[3], std::make_pair(IXGBE_HLREG0, 0u));
  EXPECT_EQ(writes[4], std::make_pair(IXGBE_CTRL, 0u));
}

TEST_F(Start, ResetStopsAtTransactionsThatNeverDrain) {
  ixgbe_hw *hw = OpenPort(k82599, 0, 0, 0, {{"module", "sfp-sr"}});
  ASSERT_NE(hw, nullptr);
  Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, 0x6);
  AddFault({{"kind", "hang"}, {"register", "0x8"}});
  // Without a count the transactions stay pending, in contrast to the previous test, where they
  // drain after three polls.
  AddFault({{"kind", "transactions-pending"}});
  const uint64_t resets = Stat("ctrl_resets");
  const uint64_t hl_writes = Writes(IXGBE_HLREG0);
  EXPECT_EQ(ixgbe_reset_hw(hw), IXGBE_ERR_MASTER_REQUESTS_PENDING);
  EXPECT_EQ(Stat("ctrl_resets"), resets) << "no reset over a busy bus";
  // No new HLREG0 write means that the loopback step of the buffer flush was never begun; the
  // reset gave up while still waiting.
  EXPECT_EQ(Writes(IXGBE_HLREG0), hl_writes);
}

// ---- board services through the installed operations ------------------------------------

TEST_F(Start, The82599SensorsThroughItsOperations) {
  ixgbe_hw *hw = OpenPort(k82599);
  ASSERT_NE(hw, nullptr);
  ASSERT_TRUE(Ctl().WriteNvmWord(0x26, 0x300));
  // The header word holds the sensor count, 2, in its low bits and a threshold delta of 4 from bit
  // 6. Each following word packs a limit, a sensor index from bit 8 and a location from bit 10.
  ASSERT_TRUE(Ctl().WriteNvmWord(0x300, 2 | 4 << 6));
  ASSERT_TRUE(Ctl().WriteNvmWord(0x301, 90 | 0 << 8 | 1 << 10));
  ASSERT_TRUE(Ctl().WriteNvmWord(0x302, 100 | 1 << 8 | 2 << 10));
  Ctl().thermal()->set_temperature(0, 44);
  Ctl().thermal()->set_temperature(1, 61);
  ASSERT_NE(hw->mac.ops.init_thermal_sensor_thresh, nullptr);
  ASSERT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), 0);
  ASSERT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), 0);
  const ixgbe_thermal_sensor_data &d = hw->mac.thermal_sensor_data;
  EXPECT_EQ(d.sensor[0].temp, 44);
  // The operating threshold is the limit less the delta: 90 - 4 = 86. The caution threshold is the
  // limit itself, 100 for sensor 1, and is also programmed into the sensor.
  EXPECT_EQ(d.sensor[0].max_op_thresh, 86);
  EXPECT_EQ(d.sensor[1].temp, 61);
  EXPECT_EQ(d.sensor[1].caution_thresh, 100);
  EXPECT_EQ(Ctl().thermal()->limit(1), 100);
}

TEST_F(Start, SanAddressAndWwnThroughTheOperations) {
  for (const Kind &kind : {k82599, kX540}) {
    SCOPED_TRACE(kind.name);
    ixgbe_hw *hw = OpenPort(kind, 1);
    ASSERT_NE(hw, nullptr);
    // SAN block: port 0's address, then port 1's (three words each).
    ASSERT_TRUE(Ctl().WriteNvmWord(0x28, 0x340));
    // Words hold the low byte first, so 0x1102 reads as 02 11. The two addresses differ only in
    // that first byte, and port 1 must start three words in, at 0x343, to get 02.
    const uint16_t san[] = {0x1100, 0x3322, 0x5544, 0x1102, 0x3322, 0x5544};
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(Ctl().WriteNvmWord(0x340 + i, san[i]));
    ASSERT_TRUE(Ctl().WriteNvmWord(0x27, 0x360));
    ASSERT_TRUE(Ctl().WriteNvmWord(0x360, 0x1));
    // The prefixes sit at offsets 7 and 8 from the block that word 0x27 points to, node name first
    // and port name second.
    ASSERT_TRUE(Ctl().WriteNvmWord(0x367, 0xAAAA));
    ASSERT_TRUE(Ctl().WriteNvmWord(0x368, 0xBBBB));
    uint8_t addr[6] = {};
    EXPECT_EQ(ixgbe_get_san_mac_addr(hw, addr), 0);
    EXPECT_EQ(std::vector<uint8_t>(addr, addr + 6), (std::vector<uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    uint16_t wwnn = 0, wwpn = 0;
    EXPECT_EQ(hw->mac.ops.get_wwn_prefix(hw, &wwnn, &wwpn), 0);
    EXPECT_EQ(wwnn, 0xAAAA);
    EXPECT_EQ(wwpn, 0xBBBB);
  }
}

}  // namespace
}  // namespace tengigtest
