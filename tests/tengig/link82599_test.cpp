// The 82599's link operations against the model: the MAC link set-up by
// AUTOC mode, the pipeline reset and its failure, AUTOC under the MAC CSR
// resource when the NVM says the firmware manages the link, SmartSpeed,
// the Tx laser and hard rate select, multispeed fibre and the soft rate
// select, the SFP module set-up from the NVM's init sequences, the reset
// with its saved AUTOC, the analog registers and the physical layers.
#include <gtest/gtest.h>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

// Link speeds are single bits, so a request or an advertised set is their OR: 10 Gb/s with 1 Gb/s
// is 0x80 | 0x20 = 0xA0.
constexpr uint32_t k10G = 0x80, k1G = 0x20, k100M = 0x8;
// AUTOC bits that offer each backplane link type. Together with the three mode bits 0xE000 they
// make up the mask 0xC001E000 that the MAC link cases compare.
constexpr uint32_t kKr = 0x10000, kKx4 = 0x80000000u, kKx = 0x40000000u;
// Both extra kinds keep the model and MAC type of k82599 and differ in the device ID alone, so a
// different link path in a test comes from that ID.
constexpr Kind kBackplane = {"Backplane", "82599", 0x10F7, 0x30002, 0x20000000u, 0x248};
constexpr Kind kFixedFibre = {"FixedFibre", "82599", 0x155D, 0x30002, 0x20000000u, 0x248};

// Fixture for tests that call the 82599 operations directly on the open port's ixgbe_hw and check
// the outcome in the model's registers, NVM and counters. The helpers are public because
// WriteModuleList, a free function, writes through a fixture pointer.
class Link82599 : public MacTest {
 public:
  // Size code 6 is set last and replaces any value the caller put in `extra`. Faults given here
  // are part of the machine's description, whereas AddFault brings one in after the port is open.
  ixgbe_hw *Open82599(const Kind &kind, json extra = json::object(), json faults = json::array()) {
    extra["nvm_size_code"] = 6;
    return OpenPort(kind, 0, 0, 0, std::move(extra), std::move(faults));
  }
  // A failed ASSERT returns from this helper only: the test is marked as failed but runs on with
  // the word unwritten.
  void Word(uint32_t word, uint16_t value) { ASSERT_TRUE(Ctl().WriteNvmWord(word, value)); }
  // The firmware-pointer chain that marks LESM firmware.
  void EnableLesm() {
    // Word 0x0F points to a block at 0x300, the block's word 2 (0x302) points to 0x310, and bit 15
    // of the word after that (0x311) is the enable flag. Breaking any one of these links makes the
    // firmware count as absent.
    Word(0x0F, 0x300);
    Word(0x302, 0x310);
    Word(0x311, 0x8000);
  }
  uint64_t Stat(const char *name) { return Ctl().stats().extra[name]; }
};

// One call of the MAC link set-up: the AUTOC it starts from, the speed asked, and the result and
// AUTOC it must leave.
struct MacLinkCase {
  const char *name;
  const Kind *kind;
  // Null leaves the model's module setting out altogether, as the backplane cases need.
  const char *module;
  uint32_t start_autoc;
  uint32_t saved_autoc;  // what the first reset saved (0: no reset yet)
  uint32_t speed;
  int32_t result;
  uint32_t autoc_mode_and_bits;  // AUTOC & 0xC001E000 afterwards
  // Whether AUTOC was restarted, seen as a rise in the model's restart counter. A request that is
  // already met or cannot be met must not cause one, since a restart disturbs a working link.
  bool pipeline_ran;
};
void PrintTo(const MacLinkCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const MacLinkCase kMacLinkCases[] = {
    // A 1 Gb/s module reports autonegotiation: 1 Gb/s with autoneg.
    {"SerialTo1Gigabit", &k82599, "sfp-1g-sx", 0x6000, 0, k1G, 0, 0x4000, true},
    {"GigabitBackTo10Serial", &k82599, "sfp-sr", 0x0000, 0x6000, k10G, 0, 0x6000, true},
    {"GigabitWithoutSavedSerialModeCannotDo10G", &k82599, "sfp-sr", 0x0000, 0, k10G, -8, 0x0000, false},
    {"SameModeIsLeftAlone", &k82599, "sfp-sr", 0x6000, 0, k10G, 0, 0x6000, false},
    {"NoCommonSpeedTouchesNothing", &kBackplane, nullptr, 0x8000 | kKr, 0, k100M, -8, 0x8000 | kKr, false},
    {"BackplaneKeepsOnlyRequested10G", &kBackplane, nullptr, 0x8000 | kKr | kKx4 | kKx, 0, k10G, 0,
     0x8000 | kKr | kKx4, true},
    {"BackplaneGigabitOnly", &kBackplane, nullptr, 0xC000 | kKr | kKx, 0, k1G, 0, 0xC000 | kKx, true},
};
// clang-format on

class MacLink : public Link82599, public ::testing::WithParamInterface<MacLinkCase> {};

// The speed asked picks the mode. From 0x0000 a request for 10 Gb/s succeeds only if the saved
// AUTOC holds the serial mode 0x6000; without it the call returns -8 and AUTOC stays as it was.
TEST_P(MacLink, SetsTheAutocModeForTheSpeed) {
  const MacLinkCase &c = GetParam();
  json extra = json::object();
  if (c.module) extra["module"] = c.module;
  ixgbe_hw *hw = Open82599(*c.kind, extra);
  ASSERT_NE(hw, nullptr);
  TakeAutoc(c.start_autoc);
  // Plays the part of an earlier reset. The value and its flag go together, as they do after a
  // real first reset.
  if (c.saved_autoc) {
    hw->mac.orig_autoc = c.saved_autoc;
    hw->mac.orig_link_settings_stored = true;
  }
  // Read after the start value is in place, so that only restarts made by the call under test
  // count.
  const uint64_t restarts = Stat("autoc_restarts");
  EXPECT_EQ(ixgbe_setup_mac_link_82599(hw, c.speed, false), c.result);
  EXPECT_EQ(Reg(0x42A0) & 0xC001E000u, c.autoc_mode_and_bits);
  EXPECT_EQ(Stat("autoc_restarts") > restarts, c.pipeline_ran);
  // After a restart the link must be up at exactly the speed asked. Bit 15 is compared with the
  // start value because the pipeline reset changes it on the way and has to put it back.
  if (c.pipeline_ran) {
    uint32_t speed = 0;
    bool up = false;
    ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(Reg(0x42A0) & 0x8000, c.start_autoc & 0x8000) << "bit 15 back as it was";
  }
}

// The case name becomes part of the test's name, so it must be unique in its table and hold only
// characters valid in an identifier.
INSTANTIATE_TEST_SUITE_P(Cases, MacLink, ::testing::ValuesIn(kMacLinkCases),
                         [](const ::testing::TestParamInfo<MacLinkCase> &info) {
                           return std::string(info.param.name);
                         });

// The last argument, true, asks the set-up to wait for autonegotiation. Only 10 Gb/s is requested,
// so KX is dropped and KR stays; a caller that gets -14 must still reckon with AUTOC having
// changed.
TEST_F(Link82599, BackplaneWaitReportsAutonegThatNeverCompletes) {
  ixgbe_hw *hw = Open82599(kBackplane, json::object(), json::array({{{"kind", "kr-no-link"}}}));
  ASSERT_NE(hw, nullptr);
  TakeAutoc(0x8000 | kKr | kKx);
  const uint64_t start = Now();
  EXPECT_EQ(ixgbe_setup_mac_link_82599(hw, k10G, true), -14);
  EXPECT_GE(Now() - start, 4500000u) << "45 polls 100 ms apart";
  EXPECT_EQ(Reg(0x42A0) & (kKr | kKx), kKr) << "AUTOC already written";
}

TEST_F(Link82599, PipelineResetThatNeverLeavesIdleFailsAndRestoresBit15) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-1g-sx"}}, json::array({{{"kind", "an-state-stuck"}}}));
  ASSERT_NE(hw, nullptr);
  // The link-disable bits are set beforehand so that finding them clear afterwards proves the
  // failing path cleared them.
  SetReg(0x42A8, 0x20000 | 0x70000000);
  EXPECT_EQ(ixgbe_setup_mac_link_82599(hw, k1G, false), -15);
  EXPECT_EQ(Reg(0x42A0) & 0x8000u, 0u);
  EXPECT_EQ(Reg(0x42A8) & 0x70000000u, 0u) << "the link-disable bits cleared";
}

TEST_F(Link82599, LesmFirmwareGetsAutocWrittenUnderTheMacCsrResource) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-1g-sx"}});
  ASSERT_NE(hw, nullptr);
  EXPECT_FALSE(ixgbe_verify_lesm_fw_enabled_82599(hw));
  EnableLesm();
  EXPECT_TRUE(ixgbe_verify_lesm_fw_enabled_82599(hw));
  // Each link of the chain is broken alone and mended before the next, so each refusal has one
  // cause. 0x7FFF sets every bit but the one that counts.
  Word(0x311, 0x7FFF);
  EXPECT_FALSE(ixgbe_verify_lesm_fw_enabled_82599(hw)) << "bit 15 clear";
  Word(0x311, 0x8000);
  Word(0x302, 0xFFFF);
  EXPECT_FALSE(ixgbe_verify_lesm_fw_enabled_82599(hw)) << "no module pointer";
  Word(0x302, 0x310);

  // `locked` carries ownership from the read to the write: the read takes the MAC CSR resource and
  // leaves it held, and the write, told so, gives it back. A read without its write would keep the
  // resource taken.
  bool locked = false;
  uint32_t autoc = 0;
  ASSERT_EQ(ixgbe_prot_autoc_read_82599(hw, &locked, &autoc), 0);
  EXPECT_TRUE(locked);
  EXPECT_EQ(Ctl().semaphores().sync() & 0x8u, 0x8u) << "held for the caller's write";
  ASSERT_EQ(ixgbe_prot_autoc_write_82599(hw, (autoc & ~0xE000u) | 0x4000, locked), 0);
  EXPECT_EQ(Ctl().semaphores().sync() & 0x8u, 0u) << "given back by the write";
  EXPECT_EQ(Reg(0x42A4) & 0x30000000u, 0x20000000u) << "linked at 1 Gb/s";

  // Held by the firmware: nothing is written.
  TakeAutoc(0x6000);
  // In the sync register the firmware's flags sit five bits above the software's, so 0x100 is the
  // firmware's side of the MAC CSR bit: 0x8 << 5.
  AddFault({{"kind", "busy"}, {"resource", "0x100"}});
  const uint32_t before = Reg(0x42A0);
  EXPECT_EQ(ixgbe_setup_mac_link_82599(hw, k1G, false), -16);
  EXPECT_EQ(Reg(0x42A0), before);
}

// With bit 0 of 0x42D0 set, management firmware holds the link. The skipped AUTOC write still
// returns 0, so success does not prove that the register changed. The restart flag stays set
// because the laser flap was not done.
TEST_F(Link82599, ManagementVetoLeavesAutocAndLaserAlone) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-1g-sx"}});
  ASSERT_NE(hw, nullptr);
  SetReg(0x42D0, 1);
  const uint32_t before = Reg(0x42A0);
  EXPECT_EQ(ixgbe_prot_autoc_write_82599(hw, 0x4000, false), 0);
  EXPECT_EQ(Reg(0x42A0), before);
  hw->mac.autotry_restart = true;
  ixgbe_flap_tx_laser_multispeed_fiber(hw);
  EXPECT_EQ(Ctl().function(0).WriteCount(0x20), 0u);
  EXPECT_TRUE(hw->mac.autotry_restart);
}

TEST_F(Link82599, LaserFlapOnlyAfterStartAndRateSelectPins) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-dual-sr"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(hw->mac.ops.flap_tx_laser, nullptr) << "fibre without management firmware";
  // The write count of register 0x20 is cumulative, so the call that must do nothing comes first;
  // the later total of 2 then belongs to the flap alone.
  hw->mac.autotry_restart = false;
  hw->mac.ops.flap_tx_laser(hw);
  EXPECT_EQ(Ctl().function(0).WriteCount(0x20), 0u);
  hw->mac.autotry_restart = true;
  const uint64_t start = Now();
  hw->mac.ops.flap_tx_laser(hw);
  EXPECT_EQ(Ctl().function(0).WriteCount(0x20), 2u) << "off, then on";
  EXPECT_GE(Now() - start, 100000u);
  EXPECT_FALSE(hw->mac.autotry_restart);
  EXPECT_EQ(Reg(0x20) & 0x8u, 0u) << "laser on";
  // Bit 0x20 is the rate select pin's level and 0x2000 makes it an output: 10 Gb/s drives it high
  // (0x2020), 1 Gb/s low (0x2000).
  ixgbe_set_hard_rate_select_speed(hw, k10G);
  EXPECT_EQ(Reg(0x20) & 0x2020u, 0x2020u);
  ixgbe_set_hard_rate_select_speed(hw, k1G);
  EXPECT_EQ(Reg(0x20) & 0x2020u, 0x2000u);
  ixgbe_set_hard_rate_select_speed(hw, k100M);
  EXPECT_EQ(Reg(0x20) & 0x2020u, 0x2000u) << "an invalid speed changes nothing";
}

// One multispeed set-up against a link partner that accepts only the speeds listed in `partner`.
struct MultispeedCase {
  const char *name;
  const Kind *kind;
  const char *partner;
  uint32_t speed;
  uint32_t linked_speed;  // 0: no link
  uint32_t final_mode;    // AUTOC & 0xE000 afterwards
};
void PrintTo(const MultispeedCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const MultispeedCase kMultispeedCases[] = {
    {"HardSelectLinksAt10G", &k82599, "10g,1g", k10G | k1G, k10G, 0x6000},
    {"HardSelectFallsBackTo1G", &k82599, "1g", k10G | k1G, k1G, 0x4000},
    {"NothingLinksLeavesTheHighestSpeed", &k82599, "none", k10G | k1G, 0, 0x6000},
    {"SoftSelectLinksAt10G", &kFixedFibre, "10g,1g", k10G | k1G, k10G, 0x6000},
    {"SoftSelectFallsBackTo1G", &kFixedFibre, "1g", k10G | k1G, k1G, 0x4000},
};
// clang-format on

class Multispeed : public Link82599, public ::testing::WithParamInterface<MultispeedCase> {};

// Tries 10 Gb/s, then 1 Gb/s, and goes back to the highest speed if neither links. With partner
// "none" the mode therefore ends at 0x6000.
TEST_P(Multispeed, TriesTheFastestSpeedFirst) {
  const MultispeedCase &c = GetParam();
  ixgbe_hw *hw = Open82599(*c.kind, {{"module", "sfp-dual-sr"}, {"link_partner", c.partner}});
  ASSERT_NE(hw, nullptr);
  ASSERT_TRUE(hw->phy.multispeed_fiber) << "a dual-rate module";
  ASSERT_EQ(hw->mac.ops.setup_link, ixgbe_setup_mac_link_multispeed_fiber);
  hw->mac.autotry_restart = true;
  // The result is 0 even when nothing links, so whether there is a link has to come from
  // check_link.
  EXPECT_EQ(hw->mac.ops.setup_link(hw, c.speed, false), 0);
  EXPECT_EQ(Reg(0x42A0) & 0xE000u, c.final_mode);
  uint32_t speed = 0;
  bool up = false;
  ASSERT_EQ(hw->mac.ops.check_link(hw, &speed, &up, false), 0);
  EXPECT_EQ(up, c.linked_speed != 0);
  if (up) EXPECT_EQ(speed, c.linked_speed);
  // A link at 10 Gb/s leaves that speed alone as advertised; a fallback or no link leaves both.
  EXPECT_EQ(hw->phy.autoneg_advertised, c.linked_speed == k10G ? k10G : k10G | k1G);
  // This kind selects the rate through bit 3 of the module's bytes 110 and 118, set for 10 Gb/s
  // and clear for 1 Gb/s. The other kind uses the pin, so there is nothing to look for in the
  // module.
  if (c.kind == &kFixedFibre) {
    auto &diag = Ctl().function(0).diagnostics();
    EXPECT_EQ(diag.byte(110) & 0x8, c.final_mode == 0x6000 ? 0x8 : 0) << "RS0";
    EXPECT_EQ(diag.byte(118) & 0x8, c.final_mode == 0x6000 ? 0x8 : 0) << "RS1";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Multispeed, ::testing::ValuesIn(kMultispeedCases),
                         [](const ::testing::TestParamInfo<MultispeedCase> &info) {
                           return std::string(info.param.name);
                         });

// A 10 Gb/s select that got through would set bit 3 of byte 110, so 0 shows that nothing was
// written. The fault is cleared before the second call so that its 0 comes from the speed and not
// from a silent module.
TEST_F(Link82599, SoftRateSelectOnAModuleThatDoesNotAnswerChangesNothing) {
  ixgbe_hw *hw = Open82599(kFixedFibre, {{"module", "sfp-dual-sr"}});
  ASSERT_NE(hw, nullptr);
  AddFault({{"kind", "no-i2c-ack"}});
  ixgbe_set_soft_rate_select_speed(hw, k10G);
  EXPECT_EQ(Ctl().function(0).diagnostics().byte(110), 0);
  Model()->ClearFaults();
  ixgbe_set_soft_rate_select_speed(hw, 0x400);
  EXPECT_EQ(Ctl().function(0).diagnostics().byte(110), 0) << "2.5 Gb/s is no module rate";
}

TEST_F(Link82599, SmartSpeedDropsKrWhenTheLinkNeverComesUpWithIt) {
  ixgbe_hw *hw = Open82599(kBackplane, json::object(), json::array({{{"kind", "kr-no-link"}}}));
  ASSERT_NE(hw, nullptr);
  TakeAutoc(0x8000 | kKr | kKx);
  EXPECT_EQ(hw->mac.ops.setup_link, ixgbe_setup_mac_link_82599) << "the adapter module turns SmartSpeed off";
  // setup_link is chosen when the link operations are initialised, so changing the setting has no
  // effect until they are initialised again.
  hw->phy.smart_speed = ixgbe_smart_speed_on;
  ixgbe_init_mac_link_ops_82599(hw);
  ASSERT_EQ(hw->mac.ops.setup_link, ixgbe_setup_mac_link_smartspeed);
  EXPECT_EQ(hw->mac.ops.setup_link(hw, k10G | k1G, false), 0);
  EXPECT_TRUE(hw->phy.smart_speed_active);
  EXPECT_EQ(Reg(0x42A0) & (kKr | kKx), kKx);
  // Bit 30 of 0x42A4 is link up and bits 28 and 29 hold the speed, 2 for 1 Gb/s and 3 for 10 Gb/s.
  // Under this mask 0x60000000 is thus up at 1 Gb/s and 0x70000000 up at 10 Gb/s.
  EXPECT_EQ(Reg(0x42A4) & 0x70000000u, 0x60000000u) << "up at 1 Gb/s";
  // Dropping KR is a workaround on the wire only; the advertised speeds remain those the caller
  // asked for.
  EXPECT_EQ(hw->phy.autoneg_advertised, k10G | k1G);
}

// The counterpart without the fault. The function is called directly because setup_link does not
// lead to it while SmartSpeed is off.
TEST_F(Link82599, SmartSpeedWithAWorkingKrPartnerKeepsKr) {
  ixgbe_hw *hw = Open82599(kBackplane);
  ASSERT_NE(hw, nullptr);
  TakeAutoc(0x8000 | kKr | kKx);
  EXPECT_EQ(ixgbe_setup_mac_link_smartspeed(hw, k10G | k1G, false), 0);
  EXPECT_FALSE(hw->phy.smart_speed_active);
  EXPECT_EQ(Reg(0x42A4) & 0x70000000u, 0x70000000u) << "up at 10 Gb/s";
}

// The NVM's module list: pointer at word 0x2B, (identifier, data) pairs.
void WriteModuleList(Link82599 *t, std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
  // The pairs start one word after the address in the pointer. For {{5, 0x510}}: 0x401 holds 5,
  // 0x402 holds 0x510 and 0x403 the end mark 0xFFFF. The end mark also lets a short list replace a
  // longer one, whose leftover words are never reached.
  t->Word(0x2B, 0x400);
  uint32_t at = 0x401;
  for (const auto &[id, data] : pairs) {
    t->Word(at++, id);
    t->Word(at++, data);
  }
  t->Word(at, 0xFFFF);
}

TEST_F(Link82599, InitSequenceLookupWalksTheModuleList) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-1g-sx"}});
  ASSERT_NE(hw, nullptr);
  // The identifier looked up in the list follows from the module type, so the expected entry below
  // holds only for type 11.
  ASSERT_EQ(hw->phy.sfp_type, 11u);
  uint16_t list = 0, data = 0;
  Word(0x2B, 0);
  EXPECT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), -21) << "no list";
  WriteModuleList(this, {});
  EXPECT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), -19) << "No matching SFP+ module found";
  // 1000BASE-SX on port 0 uses the 10G SR/LR sequence of core 0 (5).
  WriteModuleList(this, {{3, 0x500}, {5, 0x510}, {6, 0x520}});
  ASSERT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), 0);
  EXPECT_EQ(data, 0x510);
  // The identifier matches, but 0xFFFF in place of an address means there is no sequence for it,
  // which gives the same code as no match.
  WriteModuleList(this, {{5, 0xFFFF}});
  EXPECT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), -19) << "SFP+ module not supported";
  // Type 0xFFFE stands for no module and 0xFFFF for an unknown one; they are reported with
  // different codes.
  hw->phy.sfp_type = 0xFFFE;
  EXPECT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), -20);
  hw->phy.sfp_type = 0xFFFF;
  EXPECT_EQ(ixgbe_get_sfp_init_sequence_offsets(hw, &list, &data), -19);
}

TEST_F(Link82599, SfpSetupLoadsTheAnalogCoreAndRestartsInSerialMode) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-sr"}});
  ASSERT_NE(hw, nullptr);
  WriteModuleList(this, {{5, 0x510}});
  // The sequence begins one word after its address, 0x510. Each word holds an analog register in
  // its high byte and the value in its low byte, so 0x2A55 puts 0x55 in register 0x2A; 0xFFFF ends
  // it.
  Word(0x511, 0x2A55);
  Word(0x512, 0x0B11);
  Word(0x513, 0xFFFF);
  // Saved and current AUTOC both start in the 1 Gb/s mode, so the 0x6000 found afterwards can only
  // come from the set-up itself.
  hw->mac.orig_autoc = 0x4000;
  hw->mac.orig_link_settings_stored = true;
  TakeAutoc(0x4000);
  ASSERT_EQ(hw->mac.ops.setup_sfp(hw), 0);
  sim::tengig::PortLink82599 *link = Ctl().function(0).link();
  EXPECT_EQ(link->analog(0x2A), 0x55);
  EXPECT_EQ(link->analog(0x0B), 0x11);
  EXPECT_EQ(Reg(0x42A0) & 0xE000u, 0x6000u);
  EXPECT_EQ(hw->phy.ops.reset, nullptr);
  EXPECT_EQ(Ctl().semaphores().sync() & 0x8u, 0u) << "MAC CSR resource given back";
  // No list at all is no set-up to do.
  Word(0x2B, 0xFFFF);
  EXPECT_EQ(hw->mac.ops.setup_sfp(hw), 0);
}

// Both failures come after the MAC CSR resource was taken, one at the restart and one while
// reading the sequence. If it stayed held, later AUTOC writes could not get it.
TEST_F(Link82599, SfpSetupFailuresGiveTheResourceBack) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-sr"}});
  ASSERT_NE(hw, nullptr);
  hw->mac.orig_autoc = 0x6000;
  WriteModuleList(this, {{5, 0x510}});
  Word(0x511, 0x2A55);
  Word(0x512, 0xFFFF);
  AddFault({{"kind", "an-state-stuck"}});
  EXPECT_EQ(hw->mac.ops.setup_sfp(hw), -30) << "sfp module setup not complete";
  EXPECT_EQ(Ctl().semaphores().sync() & 0x8u, 0u);
  Model()->ClearFaults();
  // A sequence without its end runs off the NVM: a failed read.
  const uint16_t last = static_cast<uint16_t>(Ctl().nvm_words() - 1);
  WriteModuleList(this, {{5, static_cast<uint16_t>(last - 2)}});
  Word(last - 1, 0x2A55);
  Word(last, 0x0B11);
  EXPECT_EQ(hw->mac.ops.setup_sfp(hw), -3) << "eeprom read at offset failed";
  EXPECT_EQ(Ctl().semaphores().sync() & 0x8u, 0u);
}

TEST_F(Link82599, SecondResetRestoresTheAutocSavedAtTheFirst) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-sr"}});
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.reset_hw, ixgbe_reset_hw_82599);
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_TRUE(hw->mac.orig_link_settings_stored);
  EXPECT_EQ(hw->mac.orig_autoc & 0xE000u, 0x6000u);
  // Exactly 1 also shows that opening the port had not already counted a reset.
  EXPECT_EQ(Stat("ctrl_resets"), 1u);
  TakeAutoc(0x4000);
  // Changes both halves, to tell their rules apart: 0x10000 must give way to the saved 0x20000,
  // while 0x1234 must survive.
  SetReg(0x42A8, 0x10000 | 0x1234);
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(Reg(0x42A0) & 0xE000u, 0x6000u);
  EXPECT_EQ(Reg(0x42A8), 0x20000u | 0x1234) << "upper half restored, lower half kept";
  EXPECT_EQ(Reg(0x42A4) & 0x70000000u, 0x70000000u) << "linked again at 10 Gb/s";
}

// The hang on register 0 keeps the reset bit from clearing, so the reset is reported as -15 and is
// not counted.
TEST_F(Link82599, ResetThatNeverCompletesIsReported) {
  ixgbe_hw *hw = Open82599(k82599, {{"module", "sfp-sr"}}, json::array({{{"kind", "hang"}, {"register", "0x0"}}}));
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), -15);
  EXPECT_EQ(Stat("ctrl_resets"), 0u);
  Model()->ClearFaults();
  (void)Reg(0x8);  // the pending reset completes
  // Taken after the pending reset has finished; otherwise that one would be counted with the two
  // below.
  const uint64_t before = Stat("ctrl_resets");
  hw->mac.flags |= IXGBE_FLAGS_DOUBLE_RESET_REQUIRED;
  EXPECT_EQ(hw->mac.ops.reset_hw(hw), 0);
  EXPECT_EQ(Stat("ctrl_resets"), before + 2) << "done twice";
  // The request for a double reset is used up by the reset that honours it, so the next one is
  // single again.
  EXPECT_EQ(hw->mac.flags & IXGBE_FLAGS_DOUBLE_RESET_REQUIRED, 0);
}

TEST_F(Link82599, AnalogRegistersAndPhysicalLayers) {
  ixgbe_hw *hw = Open82599(kBackplane);
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->mac.ops.write_analog_reg8(hw, 0x24, 0x9C), 0);
  uint8_t value = 0;
  ASSERT_EQ(hw->mac.ops.read_analog_reg8(hw, 0x24, &value), 0);
  EXPECT_EQ(value, 0x9C);
  struct Row {
    uint32_t autoc, autoc2;
    // One bit for each layer. In the first row KX4, KX and KR add 0x80, 0x200 and 0x800; a mode
    // that matches no layer gives 0.
    uint64_t layer;
  };
  // clang-format off
  const Row rows[] = {
      {0x8000 | kKx4 | kKx | kKr, 0x20000, 0x80 | 0x200 | 0x800},
      {0x2000 | 0x100, 0x20000, 0x100},
      {0x2000, 0x20000, 0x1000},
      {0x6000, 0, 0x800},
      {0x4000 | 0x200, 0x20000, 0x600},
      {0xA000, 0x20000, 0},
  };
  // clang-format on
  for (const Row &r : rows) {
    // Both registers are set for each row because the mode in AUTOC alone does not settle the
    // layer: the 10 Gb/s serial type is in AUTOC2.
    SetReg(0x42A0, r.autoc);
    SetReg(0x42A8, r.autoc2);
    EXPECT_EQ(hw->mac.ops.get_supported_physical_layer(hw), r.layer) << std::hex << r.autoc;
  }
}

// On these ports the layer follows from the module: 0x40 is 10GBASE-SR and 0x4000 is 1000BASE-SX.
// The module is part of the machine's description, so each row opens a port anew and uses the
// ixgbe_hw that open returned.
TEST_F(Link82599, ModulePhysicalLayers) {
  struct Row {
    const char *module;
    uint64_t layer;
  };
  const Row rows[] = {{"sfp-sr", 0x40}, {"sfp-1g-sx", 0x4000}, {"sfp-da", 0x0}, {"none", 0}};
  for (const Row &r : rows) {
    ixgbe_hw *hw = Open82599(k82599, {{"module", r.module}});
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->mac.ops.get_supported_physical_layer(hw), r.layer) << r.module;
  }
}

}  // namespace
}  // namespace tengigtest
