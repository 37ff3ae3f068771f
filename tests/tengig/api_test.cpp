// The shared code's front: the MAC-type decision with its register-offset
// tables, and the wrappers' rules for empty operation slots and for the PHY
// wrappers that identify the PHY first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "adapters/module3/ixgbe_api.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

// The wrappers' answer for an empty slot. It is the largest int32_t and so positive, unlike errors
// such as -11 or -3: a caller that tests only for negative values would not notice it.
constexpr int32_t kMissing = 0x7FFFFFFF;

// ---- MAC type ------------------------------------------------------------------------

struct MacTypeCase {
  const char *name;
  uint16_t vendor, device;
  int32_t result;
  uint32_t type;    // what the type is afterwards
  uint32_t eec;     // table entry 0 afterwards
  uint32_t i2cctl;  // table entry 23
  uint32_t sdp0;    // table entry 8
};

// Needs no simulator or adapter, since the decision rests on the vendor and device IDs in a bare
// ixgbe_hw.
class MacType : public ::testing::TestWithParam<MacTypeCase> {};

TEST_P(MacType, SetsTheTypeAndItsRegisterTable) {
  const MacTypeCase &c = GetParam();
  ixgbe_hw hw = {};
  hw.vendor_id = c.vendor;
  hw.device_id = c.device;
  hw.mac.type = 99;  // what an unsupported identity must leave in place
  // An unknown Intel device fails with -11 here but still goes on to the table checks below, as it
  // is left with the default table.
  EXPECT_EQ(ixgbe_set_mac_type(&hw), c.result);
  EXPECT_EQ(hw.mac.type, c.type);
  // The table pointer was null from the zeroed structure and must still be null. The case's three
  // table values are therefore unused, and returning here avoids indexing a null table.
  if (c.vendor != 0x8086) {
    EXPECT_EQ(hw.mvals, nullptr) << "a foreign vendor leaves the table alone";
    return;
  }
  ASSERT_NE(hw.mvals, nullptr);
  EXPECT_EQ(hw.mvals[IXGBE_EEC_IDX], c.eec);
  EXPECT_EQ(hw.mvals[IXGBE_I2CCTL_IDX], c.i2cctl);
  EXPECT_EQ(hw.mvals[IXGBE_SDP0_GPIEN_IDX], c.sdp0);
}

// The rows show that tables differ entry by entry: the X540 departs from the 82599 only in the
// last value (2, not 1), while the X550 VF takes 0x15F5C for entry 23 but keeps 0x10010 for entry
// 0, where the X550EM_a has 0x15FF8.
INSTANTIATE_TEST_SUITE_P(Ids, MacType,
                         ::testing::Values(MacTypeCase{"X550EMa1306", 0x8086, 0x1306, 0, 8, 0x15FF8, 0x15F5C, 2},
                                           MacTypeCase{"X540T1560", 0x8086, 0x1560, 0, 4, 0x10010, 0x28, 2},
                                           MacTypeCase{"K82599SlowF0C4", 0x8086, 0xF0C4, 0, 2, 0x10010, 0x28, 1},
                                           MacTypeCase{"K82598", 0x8086, 0x10B6, 0, 1, 0x10010, 0x28, 1},
                                           MacTypeCase{"X550Vf", 0x8086, 0x1565, 0, 9, 0x10010, 0x15F5C, 2},
                                           MacTypeCase{"X550EMaVf15C5", 0x8086, 0x15C5, 0, 11, 0x15FF8, 0x15F5C, 2},
                                           MacTypeCase{"UnknownDeviceKeepsTheDefaultTable", 0x8086, 0x1234, -11, 99,
                                                       0x10010, 0x28, 1},
                                           MacTypeCase{"ForeignVendor", 0x10EE, 0x10FB, -11, 99, 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SharedCode, AnUnknownTypeFailsTheSetUpButStillSetsTheLinkWait) {
  ixgbe_hw hw = {};
  hw.vendor_id = 0x8086;
  hw.device_id = 0x1234;
  EXPECT_EQ(ixgbe_init_shared_code(&hw), -11);
  // The wait is set whether or not the type was recognised, so code that carries on after the
  // error does not find a zero here.
  EXPECT_EQ(hw.mac.max_link_up_time, 90u);
}

// ---- wrappers with empty slots -------------------------------------------------------

struct EmptySlotCase {
  const char *name;
  // The result is 64 bits wide so that signed status codes and unsigned layer masks fit one table
  // without changing value; kMissing stays 0x7FFFFFFF when widened.
  std::function<int64_t(ixgbe_hw *)> call;
  int64_t expected;
};

class EmptySlot : public ::testing::TestWithParam<EmptySlotCase> {};

TEST_P(EmptySlot, AnswersTheWrappersOwnValue) {
  // Zeroing the structure leaves every operation pointer null, which is the state under test.
  ixgbe_hw hw = {};
  hw.phy.type = ixgbe_phy_generic;  // known: the PHY wrappers go straight to their slot
  // Some PHY wrappers look for a missing ID, so a nonzero one keeps them from trying to identify
  // the PHY first.
  hw.phy.id = 1;
  EXPECT_EQ(GetParam().call(&hw), GetParam().expected);
}

// Targets for the wrappers' output pointers. They sit at namespace scope because the lambdas in
// the table below capture nothing; their contents are not checked.
uint8_t byte_out;
uint16_t word_out;
uint32_t dword_out;
bool flag_out;

// Most wrappers report kMissing, but three answer 0: the media type and physical layers, where 0
// means unknown or none, and the internal link set-up, where having nothing to do counts as
// success.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, EmptySlot,
    ::testing::Values(
        EmptySlotCase{"InitHw", [](ixgbe_hw *hw) { return ixgbe_init_hw(hw); }, kMissing},
        EmptySlotCase{"ResetHw", [](ixgbe_hw *hw) { return ixgbe_reset_hw(hw); }, kMissing},
        EmptySlotCase{"StartHw", [](ixgbe_hw *hw) { return ixgbe_start_hw(hw); }, kMissing},
        EmptySlotCase{"ClearHwCntrs", [](ixgbe_hw *hw) { return ixgbe_clear_hw_cntrs(hw); }, kMissing},
        EmptySlotCase{"SanMac", [](ixgbe_hw *hw) { return ixgbe_get_san_mac_addr(hw, &byte_out); }, kMissing},
        EmptySlotCase{"StopAdapter", [](ixgbe_hw *hw) { return ixgbe_stop_adapter(hw); }, kMissing},
        EmptySlotCase{"Analog", [](ixgbe_hw *hw) { return ixgbe_read_analog_reg8(hw, 0x24, &byte_out); }, kMissing},
        EmptySlotCase{"SetupLink", [](ixgbe_hw *hw) { return ixgbe_setup_link(hw, 0x80, false); }, kMissing},
        EmptySlotCase{"CheckLink",
                      [](ixgbe_hw *hw) { return ixgbe_check_link(hw, &dword_out, &flag_out, false); }, kMissing},
        EmptySlotCase{"SetupFc", [](ixgbe_hw *hw) { return ixgbe_setup_fc(hw); }, kMissing},
        EmptySlotCase{"SetVmdq", [](ixgbe_hw *hw) { return ixgbe_set_vmdq(hw, 127, 0); }, kMissing},
        EmptySlotCase{"ClearVmdq", [](ixgbe_hw *hw) { return ixgbe_clear_vmdq(hw, 127, 0xFFFFFFFF); }, kMissing},
        EmptySlotCase{"ClearVfta", [](ixgbe_hw *hw) { return ixgbe_clear_vfta(hw); }, kMissing},
        EmptySlotCase{"InitUtaTables", [](ixgbe_hw *hw) { return ixgbe_init_uta_tables(hw); }, kMissing},
        EmptySlotCase{"ThermalSensors", [](ixgbe_hw *hw) { return ixgbe_get_thermal_sensor_data(hw); }, kMissing},
        EmptySlotCase{"Sideband",
                      [](ixgbe_hw *hw) { return ixgbe_read_iosf_sb_reg(hw, 0, 0, &dword_out); }, kMissing},
        EmptySlotCase{"MediaTypeUnknown", [](ixgbe_hw *hw) { return (int64_t)ixgbe_get_media_type(hw); }, 0},
        EmptySlotCase{"NoPhysicalLayers",
                      [](ixgbe_hw *hw) { return (int64_t)ixgbe_get_supported_physical_layer(hw); }, 0},
        EmptySlotCase{"InternalLinkSucceeds", [](ixgbe_hw *hw) { return ixgbe_setup_phy_internal_link(hw); }, 0},
        EmptySlotCase{"PhyFirmware",
                      [](ixgbe_hw *hw) { return ixgbe_get_phy_firmware_version(hw, &word_out); }, kMissing},
        EmptySlotCase{"ResetPhy", [](ixgbe_hw *hw) { return ixgbe_reset_phy(hw); }, kMissing},
        EmptySlotCase{"PhyPower", [](ixgbe_hw *hw) { return ixgbe_set_phy_power(hw, true); }, kMissing},
        EmptySlotCase{"Lasi", [](ixgbe_hw *hw) { return ixgbe_handle_lasi(hw); }, kMissing},
        EmptySlotCase{"I2cUnlocked",
                      [](ixgbe_hw *hw) { return ixgbe_read_i2c_byte_unlocked(hw, 0, 0xA0, &byte_out); }, kMissing},
        EmptySlotCase{"Combined",
                      [](ixgbe_hw *hw) { return ixgbe_read_i2c_combined(hw, 0xB2, 0, &word_out); }, kMissing},
        EmptySlotCase{"EepromBuffer",
                      [](ixgbe_hw *hw) { return ixgbe_write_eeprom_buffer(hw, 0, 1, &word_out); }, kMissing},
        EmptySlotCase{"ProtectedBlocks",
                      [](ixgbe_hw *hw) { return ixgbe_get_protected_blocks(hw, nullptr, &dword_out, 0, nullptr, 0); },
                      kMissing},
        EmptySlotCase{"ProtectedWrite",
                      [](ixgbe_hw *hw) { return ixgbe_write_protected_blocks(hw, nullptr, 0, nullptr, 0); },
                      kMissing},
        EmptySlotCase{"VoidWrappersDoNothing",
                      [](ixgbe_hw *hw) {
                        // These return nothing, so the 0 comes from the lambda itself. The real
                        // check is that each wrapper tests its slot before calling; a call through
                        // the null pointer would crash the test.
                        ixgbe_flap_tx_laser(hw);
                        ixgbe_set_rate_select_speed(hw, 0x80);
                        ixgbe_release_swfw_semaphore(hw, 1);
                        return (int64_t)0;
                      },
                      0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- PHY wrappers that identify first -----------------------------------------------

// What the PHY operations of these tests saw.
struct PhyCalls {
  int identify = 0, reset = 0, read = 0;
  // What Identify returns. A test sets it to a nonzero code to make identification fail.
  int32_t identify_result = 0;
};
// Global because the operation slots are plain function pointers and cannot carry a fixture's
// state.
PhyCalls calls;

// Fills in the type and ID only on success, as a failed identification must leave the PHY unknown
// for the wrappers to see.
int32_t Identify(ixgbe_hw *hw) {
  ++calls.identify;
  if (calls.identify_result == 0) {
    hw->phy.type = ixgbe_phy_generic;
    hw->phy.id = 0x01540000;
  }
  return calls.identify_result;
}
int32_t Reset(ixgbe_hw *) {
  ++calls.reset;
  return 0;
}
// Hands back the upper half of the ID, which makes the order of calls visible: 0x01540000 gives
// 0x0154 if identification ran first, while an ID still at zero gives 0.
int32_t Read(ixgbe_hw *hw, uint32_t, uint32_t, uint16_t *value) {
  ++calls.read;
  *value = static_cast<uint16_t>(hw->phy.id >> 16);
  return 0;
}

// Calls the wrappers on a bare ixgbe_hw whose three PHY operations are the counting functions
// above, so a test can tell which operations ran and how often.
class PhyWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest builds a new fixture and hw_ for each test, but the global counters outlive it
    // and must be reset here.
    calls = PhyCalls{};
    hw_.phy.ops.identify = Identify;
    hw_.phy.ops.reset = Reset;
    hw_.phy.ops.read_reg = Read;
  }
  // Zeroed, so each test starts with an unknown PHY type and an ID of 0.
  ixgbe_hw hw_ = {};
};

TEST_F(PhyWrappers, AKnownPhyIsNotIdentifiedAgain) {
  // A type other than the one Identify sets, so a needless identification would show in the type
  // as well as in the count. The ID stays 0, which shows that this wrapper decides by type alone.
  hw_.phy.type = ixgbe_phy_aq;
  EXPECT_EQ(ixgbe_identify_phy(&hw_), 0);
  EXPECT_EQ(calls.identify, 0);
  EXPECT_EQ(hw_.phy.type, ixgbe_phy_aq);
}

TEST_F(PhyWrappers, AResetOfAPhyThatCannotBeIdentifiedFailsWithoutTheReset) {
  calls.identify_result = -17;
  // The reset wrapper answers with its own -3 and does not pass on the -17 that identification
  // returned.
  EXPECT_EQ(ixgbe_reset_phy(&hw_), -3);
  EXPECT_EQ(calls.identify, 1);
  EXPECT_EQ(calls.reset, 0);
}

TEST_F(PhyWrappers, AResetIdentifiesAnUnknownPhyOnce) {
  EXPECT_EQ(ixgbe_reset_phy(&hw_), 0);
  EXPECT_EQ(ixgbe_reset_phy(&hw_), 0);
  // The first reset sets the type to generic, so the second finds the PHY known and goes straight
  // to the reset: one identification, two resets.
  EXPECT_EQ(calls.identify, 1);
  EXPECT_EQ(calls.reset, 2);
}

TEST_F(PhyWrappers, ARegisterReadIdentifiesFirstAndGoesOnWhateverTheResult) {
  uint16_t value = 0;
  EXPECT_EQ(ixgbe_read_phy_reg(&hw_, 2, 1, &value), 0);
  EXPECT_EQ(value, 0x0154) << "read after the identification set the ID";
  calls.identify_result = -17;
  // Undoes what the first read's identification stored, ID and type both, so that the second read
  // has to identify again.
  hw_.phy.id = 0;
  hw_.phy.type = ixgbe_phy_unknown;
  // Identification now fails with -17, yet the read still runs and its own 0 is returned. A reset
  // stops in the same situation.
  EXPECT_EQ(ixgbe_read_phy_reg(&hw_, 2, 1, &value), 0);
  EXPECT_EQ(calls.identify, 2);
  EXPECT_EQ(calls.read, 2);
}

}  // namespace
}  // namespace tengigtest
