// The X540's MAC operations against the model: the reset under the PHY
// semaphore (once, twice after a master that did not stop, refused when
// another agent keeps the PHY, reported when CTRL never clears), the
// addresses and sensor flag it leaves, LED blinking with the MAC's forced
// link, the PHY's temperature sensor, the copper physical layers, the link
// set-up through the PHY and the start of the semaphore bits.
#include <gtest/gtest.h>

#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

// MDIO device number passed for the PHY's temperature registers; the abilities and advertisement
// registers sit under devices 1 and 7.
constexpr uint32_t kVendor = 0x1E;
// The bits a blink start must add to MACC when there is no link, and a blink stop must take away
// again.
constexpr uint32_t kForcedLink = 0x70001;

// Register and counter checks look at the model directly, while PHY registers go through the
// driver's own MDIO calls. An MDIO fault therefore breaks SetPhy and Phy too, so PHY registers
// have to be set up before such a fault is added.
class X540Mac : public MacTest {
 protected:
  // Callers compare this with a value taken just before the action, so resets counted earlier do
  // not matter.
  uint64_t Stat(const char *name) { return Ctl().stats().extra[name]; }
  // A PHY register as the PHY holds it (written over MDIO).
  void SetPhy(ixgbe_hw *hw, uint32_t device, uint32_t reg, uint16_t value) {
    // An ASSERT in a void helper ends only the helper: the failure is recorded, but the calling
    // test goes on.
    ASSERT_EQ(ixgbe_write_phy_reg(hw, reg, device, value), 0);
  }
  uint16_t Phy(ixgbe_hw *hw, uint32_t device, uint32_t reg) {
    uint16_t value = 0;
    // EXPECT, because gtest's ASSERT macros work only in functions that return void.
    EXPECT_EQ(ixgbe_read_phy_reg(hw, reg, device, &value), 0);
    return value;
  }
};

// The slow device keeps its fixed 1 Gb/s link: no link set-up, and the
// capabilities say so without autonegotiation.
TEST_F(X540Mac, TheSlowDeviceKeepsItsFixedLink) {
  ixgbe_hw *hw = OpenPort(kX540, 0, 0xF0C2);
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->mac.slow_device);
  EXPECT_EQ(ixgbe_setup_link(hw, IXGBE_LINK_SPEED_10GB_FULL, false), IXGBE_NOT_IMPLEMENTED);
  uint32_t speed = 0;
  // Starts as true so that the false expected below must have been written by the call.
  bool autoneg = true;
  EXPECT_EQ(ixgbe_get_link_capabilities(hw, &speed, &autoneg), 0);
  EXPECT_EQ(speed, IXGBE_LINK_SPEED_1GB_FULL);
  EXPECT_FALSE(autoneg);
}

TEST_F(X540Mac, ResetLeavesAddressesBufferAndSensorFlag) {
  const struct {
    const char *name;
    uint32_t fwsm;
    bool san;
    bool sensor;
    // Receive address entries left for general use: 128, less the one a SAN address takes.
    uint32_t entries;
  } cases[] = {{"plain", 0, false, false, 128}, {"sensor and SAN address", 0x1, true, true, 127}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(kX540);
    ASSERT_NE(hw, nullptr);
    // Set after the open, so the sensor flag checked below has to come from the reset reading it.
    Ctl().set_fwsm(c.fwsm);
    if (c.san) {
      // Word 0x28 is a pointer, so the three address words must sit exactly where it says, at
      // 0x340.
      ASSERT_TRUE(Ctl().WriteNvmWord(0x28, 0x340));
      const uint16_t san[] = {0x1100, 0x3322, 0x5544};
      for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(Ctl().WriteNvmWord(0x340 + i, san[i]));
    } else {
      ASSERT_TRUE(Ctl().WriteNvmWord(0x28, 0xFFFF)) << "no SAN block";
    }
    // A value the driver would not leave, so 0x60000 (384 * 1024) proves the reset wrote the
    // register again.
    SetReg(IXGBE_RXPBSIZE0, 0x1234);
    hw->mac.thermal_sensor_enabled = false;
    const uint64_t resets = Stat("ctrl_resets");
    const uint64_t start = Now();
    EXPECT_EQ(ixgbe_reset_hw(hw), 0);
    EXPECT_EQ(Stat("ctrl_resets"), resets + 1);
    EXPECT_EQ(Reg(IXGBE_RXPBSIZE0), 0x60000u) << "384 KB after the reset cleared it";
    EXPECT_EQ(std::vector<uint8_t>(hw->mac.perm_addr, hw->mac.perm_addr + 6),
              (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(hw->mac.num_rar_entries, c.entries) << "a SAN address keeps the last entry";
    EXPECT_EQ(hw->mac.thermal_sensor_enabled, c.sensor);
    // 0x6 covers the PHY bits of both ports, 0x2 and 0x4.
    EXPECT_EQ(Ctl().semaphores().sync() & 0x6u, 0u) << "PHY semaphore given back";
    EXPECT_GE(Now() - start, 100000u) << "settles 100 ms";
    EXPECT_TRUE(hw->adapter_stopped);
  }
}

TEST_F(X540Mac, ResetTwiceAfterAMasterThatDidNotStop) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  Port().ConfigWrite(IXGBE_PCI_DEVICE_CONTROL2, 2, 0x6);
  AddFault({{"kind", "hang"}, {"register", "0x8"}});
  // The count lets these pending transactions run out, so the reset can go on, but it must then be
  // done twice. The later fault has no count and never drains.
  AddFault({{"kind", "transactions-pending"}, {"count", 2}});
  const uint64_t resets = Stat("ctrl_resets");
  const uint64_t gcr_writes = Writes(IXGBE_GCR_EXT);
  EXPECT_EQ(ixgbe_reset_hw(hw), 0);
  EXPECT_EQ(Stat("ctrl_resets"), resets + 2);
  // One flush is two writes to the register, so two more writes mean a single flush, not one for
  // each reset.
  EXPECT_EQ(Writes(IXGBE_GCR_EXT), gcr_writes + 2) << "buffers flushed once before";
  EXPECT_FALSE(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED);
  // Transactions that never drain: the stop fails and nothing is reset.
  Model()->ClearFaults();
  AddFault({{"kind", "hang"}, {"register", "0x8"}});
  AddFault({{"kind", "transactions-pending"}});
  // Clears what the first half left, so the second reset starts without a double-reset request.
  hw->mac.flags = 0;
  EXPECT_EQ(ixgbe_reset_hw(hw), IXGBE_ERR_MASTER_REQUESTS_PENDING);
  EXPECT_EQ(Stat("ctrl_resets"), resets + 2);
}

// Each port resets under its own PHY bit (0x2 on port 0, 0x4 on port 1),
// whether or not its PHY was identified before.
TEST_F(X540Mac, ResetRefusedWhileAnotherAgentKeepsThePhy) {
  const struct {
    uint32_t port;
    uint32_t held;
    // The last case shows the bits are separate: port 1 resets although port 0's bit 0x2 is held.
    int32_t result;
  } cases[] = {{0, 0x2, IXGBE_ERR_SWFW_SYNC}, {1, 0x4, IXGBE_ERR_SWFW_SYNC}, {1, 0x2, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " held 0x" << std::hex << c.held);
    ixgbe_hw *hw = OpenPort(kX540, c.port);
    ASSERT_NE(hw, nullptr);
    Ctl().semaphores().WriteSync(c.held);  // the software bit of another driver
    const uint64_t resets = Stat("ctrl_resets");
    EXPECT_EQ(ixgbe_reset_hw(hw), c.result);
    if (c.result != 0) {
      EXPECT_EQ(Stat("ctrl_resets"), resets) << "CTRL untouched";
      // The refused attempt itself drops the bit, which is why the second call below succeeds with
      // no release in between.
      EXPECT_EQ(Ctl().semaphores().sync() & c.held, 0u) << "the stale bit is cleared for the next try";
      EXPECT_EQ(ixgbe_reset_hw(hw), 0);
    } else {
      EXPECT_EQ(Ctl().semaphores().sync(), c.held) << "the other port's bit left alone";
    }
    // Holds for both branches: the one reset is the retry's after a refusal, else the first
    // call's.
    EXPECT_EQ(Stat("ctrl_resets"), resets + 1);
  }
}

TEST_F(X540Mac, ResetThatNeverClearsIsReportedAfterTheRest) {
  // The fault is handed to the open, so CTRL is already stuck then and the open must still
  // succeed.
  ixgbe_hw *hw = OpenPort(kX540, 0, 0, 0, json::object(), json::array({{{"kind", "hang"}, {"register", "0x0"}}}));
  ASSERT_NE(hw, nullptr);
  SetReg(IXGBE_RXPBSIZE0, 0x1234);
  EXPECT_EQ(ixgbe_reset_hw(hw), IXGBE_ERR_RESET_FAILED);
  EXPECT_EQ(Reg(IXGBE_RXPBSIZE0), 0x60000u) << "the sequence went on";
  EXPECT_EQ(Ctl().semaphores().sync() & 0x6u, 0u);
}

// ---- LED blink ------------------------------------------------------------------------------

TEST_F(X540Mac, BlinkForcesTheMacLinkOnlyWithoutALink) {
  const struct {
    const char *name;
    uint32_t links;
    uint32_t macc;
  } cases[] = {{"link down", 0, kForcedLink}, {"link up", 0x40000000u | 0x30000000u, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ixgbe_hw *hw = OpenPort(kX540);
    ASSERT_NE(hw, nullptr);
    SetLinks(c.links);
    // A bit unrelated to the forced link; it must survive both start and stop. With the link down
    // MACC reads 0x70101 while blinking.
    SetReg(IXGBE_MACC, 0x100);
    SetReg(IXGBE_LEDCTL, 0x05040100);
    EXPECT_EQ(hw->mac.ops.blink_led_start(hw, 2), 0);
    // Each LED has one byte of LEDCTL. LED 2 is bits 16 to 23, which go from 0x04 to 0x80 while
    // the other three bytes stay.
    EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x05800100u) << "LED 2: mode cleared, blink on";
    EXPECT_EQ(Reg(IXGBE_MACC), 0x100u | c.macc);
    EXPECT_EQ(hw->mac.ops.blink_led_stop(hw, 2), 0);
    EXPECT_EQ(Reg(IXGBE_LEDCTL), 0x05040100u) << "back to link activity";
    EXPECT_EQ(Reg(IXGBE_MACC), 0x100u);
  }
}

TEST_F(X540Mac, BlinkOfAnLedThatIsNotThereTouchesNothing) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  // Counts writes instead of comparing values, so writing back the same value would also be
  // caught.
  const uint64_t led = Writes(IXGBE_LEDCTL), macc = Writes(IXGBE_MACC);
  // Valid indexes are 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(hw->mac.ops.blink_led_start(hw, 4), IXGBE_ERR_PARAM);
  EXPECT_EQ(hw->mac.ops.blink_led_stop(hw, 4), IXGBE_ERR_PARAM);
  EXPECT_EQ(Writes(IXGBE_LEDCTL), led);
  EXPECT_EQ(Writes(IXGBE_MACC), macc);
}

// ---- temperature sensor --------------------------------------------------------------------

TEST_F(X540Mac, SensorReadAfterAResetFoundIt) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  // The reading is the high byte: 0x3A07 gives 0x3A. The thresholds below work the same way, and
  // the nonzero low bytes show that they are dropped.
  SetPhy(hw, kVendor, 0xC820, 0x3A07);
  SetPhy(hw, kVendor, 0xC421, 0x5F00);
  SetPhy(hw, kVendor, 0xC423, 0x6E11);
  // A stale entry, there to prove that the set-up clears the whole table before filling entry 0.
  hw->mac.thermal_sensor_data.sensor[2].location = 9;
  EXPECT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), IXGBE_ERR_FEATURE_NOT_SUPPORTED) << "no reset yet";
  Ctl().set_fwsm(0x1);
  ASSERT_EQ(ixgbe_reset_hw(hw), 0);
  ASSERT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), 0);
  // A reference, so the temperature read further down shows through it.
  const ixgbe_thermal_sensor_data &d = hw->mac.thermal_sensor_data;
  EXPECT_EQ(d.sensor[0].location, 1);
  EXPECT_EQ(d.sensor[0].caution_thresh, 0x5F);
  EXPECT_EQ(d.sensor[0].max_op_thresh, 0x6E);
  EXPECT_EQ(d.sensor[2].location, 0) << "the other entries cleared";
  ASSERT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), 0);
  EXPECT_EQ(d.sensor[0].temp, 0x3A);
}

TEST_F(X540Mac, SensorOnlyOnTheFirstPort) {
  ixgbe_hw *hw = OpenPort(kX540, 1);
  ASSERT_NE(hw, nullptr);
  // Set by hand, so the refusal can only come from the port and not from a missing sensor.
  hw->mac.thermal_sensor_enabled = true;
  EXPECT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), IXGBE_NOT_IMPLEMENTED);
  EXPECT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), IXGBE_NOT_IMPLEMENTED);
}

TEST_F(X540Mac, SensorReadFailureIsReturned) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  hw->mac.thermal_sensor_enabled = true;
  (void)ixgbe_identify_phy(hw);
  // Added after the PHY is identified, so that the failures come from the sensor reads themselves.
  AddFault({{"kind", "mdio-busy"}});
  EXPECT_NE(hw->mac.ops.get_thermal_sensor_data(hw), 0);
  EXPECT_NE(hw->mac.ops.init_thermal_sensor_thresh(hw), 0);
}

// ---- physical layers and link ----------------------------------------------------------------

TEST_F(X540Mac, PhysicalLayersFromThePhyAbilities) {
  const struct {
    uint16_t abilities;
    uint64_t layers;
  } cases[] = {{0x0, 0}, {0x4, 0x1}, {0x24, 0x3}, {0xA4, 0x7}, {0x80, 0x4}};
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  for (const auto &c : cases) {
    SetPhy(hw, 1, 0xB, c.abilities);
    EXPECT_EQ(ixgbe_get_supported_physical_layer(hw), c.layers) << c.abilities;
  }
  // The X550 adds 2.5G and 5G BASE-T.
  hw = OpenPort(kX550);
  ASSERT_NE(hw, nullptr);
  // Both MACs share this function, so the extra layers must come from a check of the MAC inside
  // it.
  ASSERT_EQ(hw->mac.ops.get_supported_physical_layer, &ixgbe_get_supported_physical_layer_X540);
  SetPhy(hw, 1, 0xB, 0x24);
  // 0x3 from abilities 0x24, as on the X540, plus 0x60000 for the two added speeds.
  EXPECT_EQ(ixgbe_get_supported_physical_layer(hw), 0x60003u);
}

TEST_F(X540Mac, LinkSetUpGoesToThePhy) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(hw->phy.ops.setup_link_speed, nullptr);
  // 0x20 asks for 1 Gb/s alone, so the set-up has to withdraw 10 Gb/s as well as add 1 Gb/s.
  EXPECT_EQ(ixgbe_setup_link(hw, 0x20, false), 0);
  EXPECT_EQ(hw->phy.autoneg_advertised, 0x20u);
  EXPECT_EQ(Phy(hw, 7, 0x20) & 0x1000, 0) << "10 Gb/s no longer advertised";
  EXPECT_NE(Phy(hw, 7, 0xC400) & 0x8000, 0) << "1 Gb/s advertised";
}

// ---- semaphore start ----------------------------------------------------------------------

TEST_F(X540Mac, InitSwFwSyncClearsBitsAnEarlierUserLeft) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  // Two unrelated bits, the EEPROM's 0x1 and 0x400, so clearing just one of them would not pass.
  Ctl().semaphores().WriteSync(0x1 | 0x400);
  hw->mac.ops.init_swfw_sync(hw);
  EXPECT_EQ(Ctl().semaphores().sync(), 0u);
  EXPECT_EQ(ixgbe_acquire_swfw_semaphore(hw, 0x1), 0) << "the EEPROM is free again";
  ixgbe_release_swfw_semaphore(hw, 0x1);
}

}  // namespace
}  // namespace tengigtest
