// PHY access of the 1-gigabit family against the simulated PHYs: the
// identification of the I350's and I210's internal PHYs and of SGMII PHYs on
// MDIO and I2C, MDIC answers the PHY layer must refuse, paged access, the
// MMD window, the SFP module's bytes, and PHY resets, one of them never
// ending.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

class OneGigPhy : public OneGigPortTest {};

TEST_F(OneGigPhy, TheInternalPhysAreIdentifiedThroughThePhySlots) {
  struct Case {
    const char *model;
    uint32_t id;
    uint32_t type;
  } cases[] = {{"i350", I82580_I_PHY_ID, e1000_phy_82580}, {"i210", I210_I_PHY_ID, e1000_phy_i210}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    e1000_hw *hw = OpenPort(c.model);
    ASSERT_NE(hw, nullptr);
    // Opening alone leaves the id at 0. Identification happens on demand, here through
    // NalGetPhyId, which must also fill in the shared code's phy.type.
    EXPECT_EQ(hw->phy.id, 0u) << "the open reads no PHY";
    uint32_t id = 0;
    ASSERT_EQ(NalGetPhyId(handle_, &id), 0u);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(hw->phy.type, c.type);
    EXPECT_NE(NalGetPhyAddress(handle_), 0xFFFFFFFFu);
    uint16_t low = 0;
    ASSERT_EQ(NalReadPhyRegister16(handle_, PHY_ID2, &low), 0u);
    // The id is built from two 16-bit registers, with PHY_ID2 as the low half, so a raw read of
    // that register must agree with the low 16 bits of the id reported above.
    EXPECT_EQ(low, c.id & 0xFFFF);
    Stop();
  }
}

// The empty object is the port with the harness's defaults; the other two put a SerDes module and
// an SGMII PHY on MDIO behind the same controller. Passing true makes the call set up the
// parameters as well as the function pointers, and that must succeed for each kind.
TEST_F(OneGigPhy, SetupInitFuncsWithParametersSucceedsOnEveryPortKind) {
  // clang-format off
  const json kinds[] = {
      json::object(),
      {{"link_mode", "serdes"}, {"module", "1000base-sx"}},
      {{"link_mode", "sgmii"}, {"sgmii_mdio", true}, {"sgmii_phy", "m88e1543"}},
  };
  // clang-format on
  for (const json &extra : kinds) {
    SCOPED_TRACE(extra.dump());
    e1000_hw *hw = OpenPort("i350", extra);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(e1000_setup_init_funcs(hw, true), E1000_SUCCESS);
    Stop();
  }
}

TEST_F(OneGigPhy, MdicAnswersThatAreLateWrongOrFailedAreErrors) {
  // Only the answer that never gets ready has a minimum time: 1920 polls of 50 us make 96000 us,
  // which still fits under the 200000 us bound checked below. The other two faults may fail at
  // once, so their minimum is 0.
  struct Case {
    const char *fault;
    uint64_t at_least_us;
  } cases[] = {{"mdic-never-ready", 1920 * 50}, {"mdic-error", 0}, {"mdic-wrong-register", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    e1000_hw *hw = OpenPort("i350");
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
    // The fault is added after the PHY is identified and with a count of 1, so it hits the read
    // under test and not the set-up, and is gone for the second read.
    AddFault({{"kind", c.fault}, {"count", 1}});
    const uint64_t start = Now();
    // A marker value that is not the expected register content, so a failed read that stored
    // anything would show.
    uint16_t data = 0x5A5A;
    EXPECT_EQ(e1000_read_phy_reg_mdic(hw, PHY_ID1, &data), E1000_ERR_PHY);
    EXPECT_GE(Now() - start, c.at_least_us);
    EXPECT_LT(Now() - start, 200000u) << "the wait is bounded";
    EXPECT_EQ(data, 0x5A5A) << "a failed read leaves the caller's word";
    // The fault was used up: the next access works.
    EXPECT_EQ(e1000_read_phy_reg_mdic(hw, PHY_ID1, &data), E1000_SUCCESS);
    EXPECT_EQ(data, I82580_I_PHY_ID >> 16);
    Stop();
  }
}

// The first half proves a reset by its effect and by the model's counter; the second makes the
// reset hang and checks that the caller gets an error in bounded time.
TEST_F(OneGigPhy, APhyResetWaitsForThePhyAndOneThatNeverEndsFails) {
  e1000_hw *hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  // A written advertisement is lost by the reset.
  ASSERT_EQ(NalWritePhyRegister16(handle_, PHY_AUTONEG_ADV, 0x0041), 0u);
  EXPECT_EQ(_NalI8254xResetPhy(handle_), 0u);
  uint16_t adv = 0;
  ASSERT_EQ(NalReadPhyRegister16(handle_, PHY_AUTONEG_ADV, &adv), 0u);
  // The advertisement is back at its reset value, no longer the 0x0041 written above.
  EXPECT_EQ(adv, 0x01E1);
  EXPECT_EQ(ControllerStats()["extra"].value("phy_resets", 0), 1);

  AddFault({{"kind", "phy-reset-stuck"}});
  const uint64_t start = Now();
  EXPECT_EQ(_NalI8254xResetPhy(handle_), NAL_ADAPTER_RESET_FAILED);
  EXPECT_LT(Now() - start, 100000u);
  // The read itself still reports success although the PHY is silent. Only the data, all ones,
  // tells that nobody answered, so a zero status is no proof of a live PHY.
  ASSERT_EQ(NalReadPhyRegister16(handle_, PHY_ID1, &adv), 0u);
  EXPECT_EQ(adv, 0xFFFF) << "the PHY does not answer: nothing drives the bus";
}

TEST_F(OneGigPhy, APhyResetBlockedByManageabilityDoesNothing) {
  // MANC bit 18: the manageability firmware blocks PHY resets.
  e1000_hw *hw = OpenPort("i350", {{"manageability", {{"manc", "0x40000"}}}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  // A blocked reset counts as success, so the status cannot tell it from a real one; the model's
  // reset counter below can.
  EXPECT_EQ(_NalI8254xResetPhy(handle_), 0u);
  EXPECT_EQ(ControllerStats()["extra"].value("phy_resets", 0), 0);
}

TEST_F(OneGigPhy, AResetWithoutAKnownPhyIsNotImplemented) {
  e1000_hw *hw = OpenPort("i350", {{"phy", "none"}});
  ASSERT_NE(hw, nullptr);
  // With no PHY to identify there is no reset to run, and the address reads as all ones, the value
  // the internal PHY test rules out for a found PHY.
  EXPECT_EQ(_NalI8254xResetPhy(handle_), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalGetPhyAddress(handle_), 0xFFFFFFFFu);
}

TEST_F(OneGigPhy, SgmiiPhysAreFoundOnMdioAndOnI2c) {
  // The first case sets sgmii_mdio and is reached over MDIO; the second leaves it out and is
  // reached over I2C. Their addresses differ, so the address check shows that each was really
  // searched for.
  struct Case {
    json extra;
    uint32_t id;
    uint32_t address;
    // clang-format off
  } cases[] = {
      {{{"link_mode", "sgmii"}, {"sgmii_mdio", true}, {"sgmii_phy", "m88e1543"}, {"sgmii_phy_address", 5}},
       M88E1543_E_PHY_ID, 5},
      {{{"link_mode", "sgmii"}, {"sgmii_phy", "m88e1512"}, {"sgmii_phy_address", 3}, {"module", "1000base-t"}},
       M88E1512_E_PHY_ID, 3},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extra.dump());
    e1000_hw *hw = OpenPort("i350", c.extra);
    ASSERT_NE(hw, nullptr);
    EXPECT_TRUE(e1000_sgmii_active_82575(hw));
    ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
    EXPECT_EQ(hw->phy.id, c.id);
    EXPECT_EQ(hw->phy.addr, c.address);
    EXPECT_EQ(hw->phy.type, e1000_phy_m88);
    // A register written through the PHY's own access reads back.
    ASSERT_EQ(NalWritePhyRegister16(handle_, PHY_AUTONEG_ADV, 0x0DE1), 0u);
    uint16_t adv = 0;
    ASSERT_EQ(NalReadPhyRegister16(handle_, PHY_AUTONEG_ADV, &adv), 0u);
    EXPECT_EQ(adv, 0x0DE1);
    Stop();
  }
}

TEST_F(OneGigPhy, TheI2cPhyWriteRefusesAddressesOutsideOneToSeven) {
  e1000_hw *hw = OpenPort("i350");
  ASSERT_NE(hw, nullptr);
  // 0 and 8 are the nearest values on either side of the accepted range. The address is set
  // directly in the hw structure, as no identification would yield it.
  for (uint32_t address : {0u, 8u}) {
    hw->phy.addr = address;
    const uint64_t before = ControllerStats()["extra"].value("i2ccmd_cycles", 0);
    EXPECT_EQ(e1000_write_phy_reg_i2c(hw, PHY_CONTROL, 0x1140), E1000_ERR_CONFIG);
    EXPECT_EQ(ControllerStats()["extra"].value("i2ccmd_cycles", 0), before) << "no command was sent";
  }
}

TEST_F(OneGigPhy, PagedAccessSelectsThePageAndGivesThePageRegisterBack) {
  e1000_hw *hw = OpenPort(
      "i350", {{"link_mode", "sgmii"}, {"sgmii_mdio", true}, {"sgmii_phy", "m88e1543"}, {"sgmii_phy_address", 2}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  // Page 3 is selected first because it is not the default: an access that reset the page register
  // to 0 instead of restoring it would fail the check further down.
  ASSERT_EQ(NalWritePhyRegister16(handle_, M88E1000_PHY_PAGE_SELECT, 3), 0u);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 5, 30, 0x1234), 0u);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 2, 18, 0xBEEF), 0u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 5, 30, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  ASSERT_EQ(NalReadPhyRegister16(handle_, M88E1000_PHY_PAGE_SELECT, &value), 0u);
  EXPECT_EQ(value, 3) << "register 29 is restored";
  // Register 30 of page 3 is another register than that of page 5.
  ASSERT_EQ(NalReadPhyRegister16(handle_, 30, &value), 0u);
  EXPECT_NE(value, 0x1234);
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 2, 18, &value), 0u);
  EXPECT_EQ(value, 0xBEEF);
  ASSERT_EQ(NalReadPhyRegister16(handle_, M88E1543_PAGE_ADDR, &value), 0u);
  EXPECT_EQ(value, 0) << "register 22 is restored";
  // PHY register numbers have five bits, 0 to 31, so 32 is the first one refused.
  EXPECT_EQ(NalReadPhyRegister16Ex(handle_, 1, 32, &value), 1u);
}

TEST_F(OneGigPhy, TheI210PageGoesWithTheRegisterAndTheMmdWindowReachesItsDevices) {
  e1000_hw *hw = OpenPort("i210", {{"cable_length", 37}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(_NalI8254xInitPhyParams(handle_), 0u);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 3, 16, 0x4242), 0u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 3, 16, &value), 0u);
  EXPECT_EQ(value, 0x4242);
  // The same register number on page 0 must not show the value written on page 3, or the page was
  // ignored.
  ASSERT_EQ(NalReadPhyRegister16Ex(handle_, 0, 16, &value), 0u);
  EXPECT_NE(value, 0x4242);
  ASSERT_EQ(e1000_write_xmdio_reg(hw, 0x3C, 7, 0x0006), E1000_SUCCESS);
  // The same address, 0x3C, is written on device 3 after device 7. Reading device 7 must still
  // give 0x0006; 0x0001 would mean that the device number was lost.
  ASSERT_EQ(e1000_write_xmdio_reg(hw, 0x3C, 3, 0x0001), E1000_SUCCESS);
  ASSERT_EQ(e1000_read_xmdio_reg(hw, 0x3C, 7, &value), E1000_SUCCESS);
  EXPECT_EQ(value, 0x0006);
  ASSERT_EQ(e1000_read_phy_reg(hw, E1000_MMDAC, &value), E1000_SUCCESS);
  EXPECT_EQ(value, 0) << "the window is closed after the access";
}

TEST_F(OneGigPhy, ModuleBytesAreReadAndWrittenThroughI2ccmdAndOnTheWire) {
  e1000_hw *hw = OpenPort("i350", {{"link_mode", "serdes"}, {"module", "1000base-lx"}});
  ASSERT_NE(hw, nullptr);
  uint8_t byte = 0;
  // Byte 0 of a module's memory is its identifier, and 3 stands for SFP. Byte 6 holds the Ethernet
  // compliance bits, where 0x02 is 1000BASE-LX, matching the module plugged in above.
  ASSERT_EQ(NalReadI2CEeprom8(handle_, 0, &byte), 0u);
  EXPECT_EQ(byte, 3);
  ASSERT_EQ(e1000_read_sfp_data_byte(hw, 6, &byte), E1000_SUCCESS);
  EXPECT_EQ(byte, 0x02);
  // Offsets 0 to 255 are the module's first page and 256 to 511 its diagnostic page, so 512 is the
  // first offset past the end.
  EXPECT_EQ(e1000_read_sfp_data_byte(hw, 512, &byte), E1000_ERR_PHY);
  // The diagnostic page keeps what is written.
  ASSERT_EQ(e1000_write_sfp_data_byte(hw, 256 + 0x80, 0x5C), E1000_SUCCESS);
  ASSERT_EQ(e1000_read_sfp_data_byte(hw, 256 + 0x80, &byte), E1000_SUCCESS);
  EXPECT_EQ(byte, 0x5C);
  // The same module on the bit-banged wire.
  ASSERT_EQ(e1000_read_i2c_byte_generic(hw, 6, 0xA0, &byte), E1000_SUCCESS);
  EXPECT_EQ(byte, 0x02);
  // Device 0xA2 is the diagnostic page, so byte 0x81 written on the wire is read back through
  // I2CCMD at offset 256 + 0x81 = 385.
  ASSERT_EQ(e1000_write_i2c_byte_generic(hw, 0x81, 0xA2, 0x77), E1000_SUCCESS);
  ASSERT_EQ(e1000_read_sfp_data_byte(hw, 256 + 0x81, &byte), E1000_SUCCESS);
  EXPECT_EQ(byte, 0x77);
}

TEST_F(OneGigPhy, ASilentBusFailsAfterItsRetries) {
  // The fault is given at open and has no count, so it lasts through both accesses and the retries
  // cannot get past it.
  e1000_hw *hw =
      OpenPort("i350", {{"link_mode", "serdes"}, {"module", "1000base-sx"}}, json::array({{{"kind", "no-i2c-ack"}}}));
  ASSERT_NE(hw, nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(NalReadI2CEeprom8(handle_, 0, &byte), NAL_SFP_EEPROM_ACCESS_FAILED);
  const uint64_t start = Now();
  EXPECT_EQ(e1000_read_i2c_byte_generic(hw, 0, 0xA0, &byte), 19);
  EXPECT_GE(Now() - start, 10 * 100000u) << "ten tries, 100 ms apart";
  // The failure path must release the PHY semaphore too; a bit left set would keep the next user
  // of this port's PHY or I2C bus waiting.
  EXPECT_EQ(Register(E1000_SW_FW_SYNC) & E1000_SWFW_PHY0_SM, 0u) << "the semaphore is given back";
}

}  // namespace
}  // namespace onegigtest
