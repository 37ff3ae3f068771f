// Flow control and the MAC link check on opened ports: the pause bits each
// media advertises, the negotiation with the link partner (and the NAL's
// default of not negotiating), the pause settings the MAC then runs with,
// and the link and speed LINKS reports.
#include <gtest/gtest.h>

#include <string>

#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

// Stages links on simulated 10-gigabit ports and runs the shared flow-control and link-check
// routines straight against their registers. A test opens a port through Port0, brings the link to
// a known state (FibreLink or TakeAutoc on the 82599, whose LINKS follows AUTOC, SetLinks where
// LINKS is a plain register), fills hw->fc or hw->phy, calls one routine and compares the
// registers and the record it leaves. Pause abilities travel through the tables as the neutral
// pair kSym and kAsym and are translated to the bit positions of the media under test. The record
// keeps its state between table rows on one port, so the rows rewrite the fields they depend on
// before the call.
constexpr uint16_t k82599Backplane = 0x10F7;
// Bits of LINKS. kStd separates two speeds that share a code in bits 29:28: on the X550 code 3
// with it is 10 Gb/s and without it 2.5 Gb/s, while the X540 ignores it.
constexpr uint32_t kUp = 1u << 30, kAnDone = 1u << 31, kStd = 1u << 27;
// Negotiated links with the speed code in bits 29:28: code 2 gives 0xE8000000 and code 3 gives
// 0xF8000000.
constexpr uint32_t kLinks1G = kAnDone | kUp | (2u << 28) | kStd, kLinks10G = kAnDone | kUp | (3u << 28) | kStd;

class FcTest : public MacTest {
 protected:
  // Port 0 of a controller, its link check as its set-up installed it.
  ixgbe_hw *Port0(const Kind &kind, uint16_t device = 0, NAL_MAC_TYPE mac_type = 0, json extra = json::object(),
                  json faults = json::array()) {
    // OpenPort boots a machine on every call, so a test looping over kinds must take the record
    // returned for its row and not keep an earlier one.
    ixgbe_hw *hw = OpenPort(kind, 0, device, mac_type, std::move(extra), std::move(faults));
    if (hw) EXPECT_NE(hw->mac.ops.check_link, nullptr) << "the set-up installs the link check";
    // With the flag set, the link check of a fibre port looks at the module pin before LINKS.
    // Clearing it makes LINKS alone decide; the two tests about a pending set-up turn it on again.
    if (hw) hw->phy.sfp_setup_needed = false;
    return hw;
  }
  // Uses EXPECT because ASSERT cannot return from a function that yields a value. If the read
  // fails without storing anything, the caller compares against 0xFFFF.
  uint16_t PhyReg(ixgbe_hw *hw, uint32_t reg) {
    uint16_t v = 0xFFFF;
    EXPECT_EQ(ixgbe_read_phy_reg(hw, reg, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, &v), 0);
    return v;
  }
  // Brings an 82599 fibre port holding a dual-rate module to `speed` (0:
  // laser off) the way its link set-up would: the rate-select pin, then the
  // AUTOC mode of the speed.
  void FibreLink(uint32_t speed) {
    if (!speed) return SetReg(IXGBE_ESDP, 0x8);
    // The two values differ in bit 5, the rate select. Bit 3, which FibreLink(0) sets to switch
    // the laser off, is clear in both, so a later call with a speed undoes it.
    SetReg(IXGBE_ESDP, speed == IXGBE_LINK_SPEED_10GB_FULL ? 0x2020 : 0x2000);
    TakeAutoc(speed == IXGBE_LINK_SPEED_10GB_FULL ? 0x6000 : 0x4000);
  }
};

// FibreLink moves one port between 1 and 10 Gb/s, which needs a module that can do both rates.
const json kDualRate = {{"module", "sfp-dual-sr"}};

// Media-neutral pause abilities. The same pair becomes 0x80 and 0x100 in PCS1GANA, bits 28 and 29
// in AUTOC, and 0x400 and 0x800 in the copper PHY's advertisement.
constexpr uint32_t kSym = 1, kAsym = 2;

struct ModeBits {
  uint32_t requested;
  uint32_t bits;  // kSym | kAsym advertised
};
// Two bits cannot express receive-only pause, so that mode advertises the same pair as full and is
// narrowed after the negotiation. The default mode stands for full.
constexpr ModeBits kModes[] = {{ixgbe_fc_none, 0},
                               {ixgbe_fc_rx_pause, kSym | kAsym},
                               {ixgbe_fc_tx_pause, kAsym},
                               {ixgbe_fc_full, kSym | kAsym},
                               {ixgbe_fc_default, kSym | kAsym}};

TEST_F(FcTest, SetUpAdvertisesThePauseBitsOfEachMedia) {
  const struct {
    const char *name;
    Kind kind;
    uint16_t device;
  } media[] = {{"82599 fibre", k82599, 0}, {"82599 backplane", k82599, k82599Backplane}, {"X540 copper", kX540, 0}};
  for (const auto &m : media) {
    SCOPED_TRACE(m.name);
    ixgbe_hw *hw = Port0(m.kind, m.device);
    ASSERT_NE(hw, nullptr);
    // Read once per port; it selects which register the advertisement is expected in.
    const uint32_t media_type = ixgbe_get_media_type(hw);
    for (const ModeBits &c : kModes) {
      // Both registers are put back for each mode because the set-up modifies what it finds. The
      // 0x20 and 0x6000 stand for unrelated bits that have to survive it.
      SetReg(IXGBE_PCS1GANA, 0x20);
      SetReg(IXGBE_AUTOC, 0x6000);
      hw->fc.requested_mode = c.requested;
      const uint64_t pcs_writes = Writes(IXGBE_PCS1GANA);
      EXPECT_EQ(ixgbe_setup_fc(hw), 0) << c.requested;
      // The set-up replaces the default in the record itself, so requested_mode has to be assigned
      // again before each call.
      if (c.requested == ixgbe_fc_default) EXPECT_EQ(hw->fc.requested_mode, ixgbe_fc_full);
      const bool sym = c.bits & kSym, asym = c.bits & kAsym;
      if (media_type == ixgbe_media_type_fiber) {
        // Full pause gives 0x20 | 0x80 | 0x100 = 0x1A0, and transmit-only gives 0x120.
        EXPECT_EQ(Reg(IXGBE_PCS1GANA), 0x20u | (sym ? 0x80u : 0) | (asym ? 0x100u : 0)) << c.requested;
      } else if (media_type == ixgbe_media_type_backplane) {
        EXPECT_EQ(Reg(IXGBE_PCS1GANA), 0x20u) << "written back unchanged";
        // The preset 0x6000 gains the restart bit 0x1000 even when no pause is advertised, since
        // the partner learns of a change only by a new negotiation. Full pause reads 0x30007000.
        EXPECT_EQ(Reg(IXGBE_AUTOC), 0x7000u | (sym ? 1u << 28 : 0) | (asym ? 1u << 29 : 0)) << c.requested;
      } else {
        EXPECT_EQ(Writes(IXGBE_PCS1GANA), pcs_writes) << "the X540 has no 1 Gb/s PCS to set";
        EXPECT_EQ(PhyReg(hw, IXGBE_MDIO_AUTO_NEG_ADVT) & 0xC00u, (sym ? 0x400u : 0) | (asym ? 0x800u : 0));
      }
    }
  }
}

TEST_F(FcTest, SetUpRefusesWhatIsNotAMode) {
  ixgbe_hw *hw = Port0(k82599);
  ASSERT_NE(hw, nullptr);
  // This already equals what full pause would write (0x20 | 0x80 | 0x100), so the value could not
  // reveal a stray write. That is why the refusals are checked by the write count.
  SetReg(IXGBE_PCS1GANA, 0x1A0);
  SetReg(IXGBE_PCS1GLCTL, 0x40001);
  const uint64_t pcs_writes = Writes(IXGBE_PCS1GANA);
  hw->fc.requested_mode = 7;
  EXPECT_EQ(ixgbe_setup_fc(hw), IXGBE_ERR_LINK_SETUP);
  // Strict mode stays on for the rest of the test: it turns receive-only into a configuration
  // error but still lets full pause through.
  hw->fc.strict_ieee = true;
  hw->fc.requested_mode = ixgbe_fc_rx_pause;
  EXPECT_EQ(ixgbe_setup_fc(hw), IXGBE_ERR_CONFIG) << "receive-only pause is not an IEEE mode";
  EXPECT_EQ(Writes(IXGBE_PCS1GANA), pcs_writes) << "nothing advertised";
  hw->fc.requested_mode = ixgbe_fc_full;
  EXPECT_EQ(ixgbe_setup_fc(hw), 0);
  // Bit 18 is cleared and the unrelated bit 0 kept.
  EXPECT_EQ(Reg(IXGBE_PCS1GLCTL), 0x1u) << "strict IEEE: no 1 Gb/s autonegotiation time-out";
}

// The link partner's advertisement and what runs.
struct Negotiation {
  const char *name;
  // local and partner are sets of kSym and kAsym; requested is a mode. They are independent, so a
  // row can pair a full request with an advertisement that lacks kAsym.
  uint32_t local, partner, requested;
  uint32_t current;
  // False means the routine fell back to the requested mode, even where that equals the mode a
  // negotiation would have given.
  bool negotiated;
};
// clang-format off
constexpr Negotiation kNegotiations[] = {
    {"both symmetric, full asked", kSym | kAsym, kSym | kAsym, ixgbe_fc_full, ixgbe_fc_full, true},
    {"both symmetric, rx asked", kSym | kAsym, kSym, ixgbe_fc_rx_pause, ixgbe_fc_rx_pause, true},
    {"local asymmetric only", kAsym, kSym | kAsym, ixgbe_fc_tx_pause, ixgbe_fc_tx_pause, true},
    {"partner asymmetric only", kSym | kAsym, kAsym, ixgbe_fc_full, ixgbe_fc_rx_pause, true},
    {"no common pause", kSym, kAsym, ixgbe_fc_full, ixgbe_fc_none, true},
    {"partner advertises nothing", kSym | kAsym, 0, ixgbe_fc_full, ixgbe_fc_full, false},
};
// clang-format on

TEST_F(FcTest, FibreNegotiatesAtOneGigabit) {
  ixgbe_hw *hw = Port0(k82599, 0, 0, kDualRate);
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->fc.disable_fc_autoneg) << "the NAL's default";
  // Own and partner abilities use the same bit positions in PCS1GANA and PCS1GANLP, so one
  // translation serves both.
  auto pcs = [](uint32_t bits) { return ((bits & kSym) ? 0x80u : 0) | ((bits & kAsym) ? 0x100u : 0); };
  for (const Negotiation &n : kNegotiations) {
    FibreLink(IXGBE_LINK_SPEED_1GB_FULL);
    ASSERT_EQ(Reg(IXGBE_LINKS), kLinks1G);
    // Bit 16 says the PCS negotiation completed. The time-out case below adds bit 18, giving
    // 0x50000.
    SetReg(IXGBE_PCS1GLSTA, 0x10000);
    SetReg(IXGBE_PCS1GANA, pcs(n.local));
    SetReg(IXGBE_PCS1GANLP, pcs(n.partner));
    hw->fc.requested_mode = n.requested;
    // 0xFF is no mode used here, so the comparison fails if the routine returns without storing
    // one.
    hw->fc.current_mode = 0xFF;
    hw->fc.disable_fc_autoneg = true;
    ixgbe_fc_autoneg(hw);
    EXPECT_EQ(hw->fc.current_mode, n.requested) << n.name << ": disabled, the request runs";
    EXPECT_FALSE(hw->fc.fc_was_autonegged);
    // Nothing but this flag changes between the two calls, so any difference in the result comes
    // from it. With a partner offering only kAsym, a full request first runs as full and then as
    // receive-only.
    hw->fc.disable_fc_autoneg = false;
    ixgbe_fc_autoneg(hw);
    EXPECT_EQ(hw->fc.current_mode, n.current) << n.name;
    EXPECT_EQ(hw->fc.fc_was_autonegged, n.negotiated) << n.name;
    // Not at 1 Gb/s, the PCS did not negotiate, or it timed out.
    for (uint32_t links_or_status : {0u, 1u, 2u}) {
      FibreLink(links_or_status == 0 ? IXGBE_LINK_SPEED_10GB_FULL : IXGBE_LINK_SPEED_1GB_FULL);
      SetReg(IXGBE_PCS1GLSTA, links_or_status == 1 ? 0 : links_or_status == 2 ? 0x50000 : 0x10000);
      hw->fc.current_mode = 0xFF;
      ixgbe_fc_autoneg(hw);
      EXPECT_EQ(hw->fc.current_mode, n.requested) << n.name << " case " << links_or_status;
      // The successful negotiation above left this true for most rows, so the fallback has to
      // clear it and not just leave it alone.
      EXPECT_FALSE(hw->fc.fc_was_autonegged);
    }
  }
  FibreLink(0);
  ASSERT_EQ(Reg(IXGBE_LINKS), 0u);
  hw->fc.requested_mode = ixgbe_fc_tx_pause;
  ixgbe_fc_autoneg(hw);
  EXPECT_EQ(hw->fc.current_mode, ixgbe_fc_tx_pause) << "link down";
}

// The partner's pause abilities come with the negotiation (ANLP1); a link
// the MAC found without one (LINKS bit 31 clear) or a partner that does not
// negotiate (LINKS2) leaves the request in force.
TEST_F(FcTest, BackplaneNegotiatesWhenThePartnerDoes) {
  auto local = [](uint32_t bits) { return ((bits & kSym) ? 1u << 28 : 0) | ((bits & kAsym) ? 1u << 29 : 0); };
  // The bench takes the partner's abilities as text: both bits give 10g,1g,pause,asm-pause and
  // none gives 10g,1g.
  auto partner = [](uint32_t bits) {
    return std::string("10g,1g") + ((bits & kSym) ? ",pause" : "") + ((bits & kAsym) ? ",asm-pause" : "");
  };
  for (const Negotiation &n : kNegotiations) {
    // The partner and the stuck negotiation are fixed when the machine boots, so each combination
    // opens its own port.
    for (bool stuck : {false, true}) {
      ixgbe_hw *hw = Port0(k82599, k82599Backplane, 0, {{"link_partner", partner(n.partner)}},
                           stuck ? json::array({{{"kind", "an-state-stuck"}}}) : json::array());
      ASSERT_NE(hw, nullptr);
      ASSERT_EQ(ixgbe_get_media_type(hw), ixgbe_media_type_backplane);
      hw->fc.disable_fc_autoneg = false;
      SetReg(IXGBE_LINKS2, 0x40);
      // The pause bits go in together with the link mode, because TakeAutoc writes the whole
      // register and a separate mode write would drop them.
      TakeAutoc(0xC000 | 0x80000000u | local(n.local));  // KX4
      // In the stuck case the link is up at 10 Gb/s with only bit 31 missing, so LINKS is
      // 0x78000000. A check of the link bit alone would not notice.
      ASSERT_EQ(Reg(IXGBE_LINKS), stuck ? kLinks10G & ~kAnDone : kLinks10G);
      hw->fc.requested_mode = n.requested;
      ixgbe_fc_autoneg(hw);
      if (stuck) {
        EXPECT_EQ(hw->fc.current_mode, n.requested) << n.name << ": autonegotiation not complete";
        EXPECT_FALSE(hw->fc.fc_was_autonegged);
        // The request is already in force here, so clearing LINKS2 afterwards would show nothing
        // new.
        continue;
      }
      // ANLP1 also carries the negotiation's state, so a partner that
      // negotiated never reads as advertising nothing: it offers no pause.
      EXPECT_EQ(hw->fc.current_mode, n.partner ? n.current : ixgbe_fc_none) << n.name;
      // For the row whose partner offers no pause the table holds full and false, which fits the
      // fibre and copper registers. Here the result is none and true.
      EXPECT_EQ(hw->fc.fc_was_autonegged, n.partner ? n.negotiated : true) << n.name;
      // Done last on a port that has just negotiated, so only the partner's ability to negotiate
      // is taken away.
      SetReg(IXGBE_LINKS2, 0);
      ixgbe_fc_autoneg(hw);
      EXPECT_EQ(hw->fc.current_mode, n.requested) << n.name << ": partner not autonegotiating";
    }
  }
}

TEST_F(FcTest, CopperNegotiatesThroughThePhy) {
  ixgbe_hw *hw = Port0(kX540);
  ASSERT_NE(hw, nullptr);
  hw->fc.disable_fc_autoneg = false;
  auto bits = [](uint32_t b) { return (uint16_t)(((b & kSym) ? 0x400 : 0) | ((b & kAsym) ? 0x800 : 0)); };
  for (const Negotiation &n : kNegotiations) {
    ASSERT_EQ(ixgbe_write_phy_reg(hw, IXGBE_MDIO_AUTO_NEG_ADVT, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, bits(n.local)), 0);
    // The partner's ability register is written directly. Unlike ANLP1 it can read as zero, so a
    // partner without pause leaves the request running, just as the table says.
    ASSERT_EQ(ixgbe_write_phy_reg(hw, IXGBE_MDIO_AUTO_NEG_LP, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, bits(n.partner)), 0);
    hw->fc.requested_mode = n.requested;
    ixgbe_fc_autoneg(hw);
    EXPECT_EQ(hw->fc.current_mode, n.current) << n.name;
    EXPECT_EQ(hw->fc.fc_was_autonegged, n.negotiated) << n.name;
  }
}

TEST_F(FcTest, WhichPortsNegotiatePause) {
  const struct {
    const char *name;
    Kind kind;
    uint16_t device;
    uint32_t speed;  // 0: link down
    bool supported;
    // clang-format off
  } cases[] = {
      {"82599 fibre link down", k82599, 0, 0, true},
      {"82599 fibre at 1 Gb/s", k82599, 0, IXGBE_LINK_SPEED_1GB_FULL, true},
      {"82599 fibre at 10 Gb/s", k82599, 0, IXGBE_LINK_SPEED_10GB_FULL, false},
      {"82599 backplane", k82599, k82599Backplane, IXGBE_LINK_SPEED_10GB_FULL, true},
      {"X540 copper 0x1528", kX540, 0, IXGBE_LINK_SPEED_10GB_FULL, true},
      {"X540 copper 0x1560", kX540, 0x1560, IXGBE_LINK_SPEED_10GB_FULL, true},
      {"X550 copper", kX550, 0, IXGBE_LINK_SPEED_10GB_FULL, true},
  };
  // clang-format on
  for (const auto &c : cases) {
    // The 82599 rows without a device ID are the fibre ones, and they alone get the dual-rate
    // module.
    const bool fibre = c.kind.mac_type == k82599.mac_type && !c.device;
    ixgbe_hw *hw = Port0(c.kind, c.device, 0, fibre ? kDualRate : json::object());
    ASSERT_NE(hw, nullptr) << c.name;
    if (fibre)
      FibreLink(c.speed);
    else if (c.device == k82599Backplane)
      TakeAutoc(0xC000 | 0x80000000u);
    else
      SetLinks(kLinks10G);
    // Confirms the staged link before the question is asked. Speed decides only for fibre: 1 Gb/s
    // can negotiate pause, 10 Gb/s cannot, and a link that is down still counts as able.
    EXPECT_EQ(Reg(IXGBE_LINKS), c.speed == 0                           ? 0
                                : c.speed == IXGBE_LINK_SPEED_1GB_FULL ? kLinks1G
                                                                       : kLinks10G)
        << c.name;
    EXPECT_EQ(ixgbe_device_supports_autoneg_fc(hw), c.supported) << c.name;
  }
}

// ---- Programming the negotiated mode ------------------------------------------------------

TEST_F(FcTest, EnableProgramsPauseAndThresholds) {
  ixgbe_hw *hw = Port0(k82599);
  ASSERT_NE(hw, nullptr);
  // Bit 4 is unrelated and must survive. Full pause adds 0x8 for receive pause and 0x2 for passing
  // control frames, giving 0x1A; with no pause only 0x2 is added, giving 0x12.
  SetReg(IXGBE_MFLCN, 0x10);
  SetReg(IXGBE_FCCFG, 0x8);
  // Three buffers of 512 KB, 128 KB and zero. Only the first has water marks, so the three ways of
  // choosing a threshold are covered in one call.
  SetReg(IXGBE_RXPBSIZE0, 0x80000);
  SetReg(IXGBE_RXPBSIZE0 + 4, 0x20000);
  SetReg(IXGBE_RXPBSIZE0 + 8, 0);
  hw->fc.pause_time = 0x680;
  // The marks are in KB and the registers in bytes with bit 31 as the enable: 0x40 becomes 0x10000
  // and 0x20 becomes 0x8000.
  hw->fc.high_water[0] = 0x40;
  hw->fc.low_water[0] = 0x20;
  hw->fc.requested_mode = ixgbe_fc_full;
  ASSERT_EQ(ixgbe_fc_enable_generic(hw), 0);
  EXPECT_EQ(hw->fc.current_mode, ixgbe_fc_full);
  EXPECT_EQ(Reg(IXGBE_MFLCN), 0x1Au) << "receive pause and MAC control frames passed";
  EXPECT_EQ(Reg(IXGBE_FCCFG), 0x8u);
  EXPECT_EQ(Reg(IXGBE_FCRTL0), 0x80008000u);
  EXPECT_EQ(Reg(IXGBE_FCRTH0), 0x80010000u);
  EXPECT_EQ(Reg(IXGBE_FCRTL0 + 4), 0u);
  // The buffer size less 0x6000: 0x20000 gives 0x1A000 here, and 0x80000 gives the 0x7A000
  // expected below once transmit pause is off.
  EXPECT_EQ(Reg(IXGBE_FCRTH0 + 4), 0x1A000u) << "no XOFF: just under the buffer's top";
  EXPECT_EQ(Reg(IXGBE_FCRTH0 + 8), 0u) << "an empty buffer gives no threshold";
  // Each register serves two classes, so the pause time appears in both halves. The refresh value
  // is half of it, so a pause is renewed before it runs out.
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(Reg(IXGBE_FCTTV0 + 4 * i), 0x06800680u);
  EXPECT_EQ(Reg(IXGBE_FCRTV), 0x340u);

  hw->fc.requested_mode = ixgbe_fc_rx_pause;
  ASSERT_EQ(ixgbe_fc_enable_generic(hw), 0);
  EXPECT_EQ(Reg(IXGBE_MFLCN), 0x1Au);
  // Bit 3 stood for transmit pause; receive-only must remove it, although full mode left it as
  // found.
  EXPECT_EQ(Reg(IXGBE_FCCFG), 0u);
  EXPECT_EQ(Reg(IXGBE_FCRTL0), 0u) << "no transmit pause: no XON";
  EXPECT_EQ(Reg(IXGBE_FCRTH0), 0x7A000u);

  hw->fc.requested_mode = ixgbe_fc_none;
  ASSERT_EQ(ixgbe_fc_enable_generic(hw), 0);
  EXPECT_EQ(Reg(IXGBE_MFLCN), 0x12u);
  EXPECT_EQ(Reg(IXGBE_FCCFG), 0u);
}

TEST_F(FcTest, EnableRefusesBadSettingsBeforeTouchingTheMac) {
  ixgbe_hw *hw = Port0(k82599);
  ASSERT_NE(hw, nullptr);
  const struct {
    const char *name;
    uint16_t pause;
    uint32_t requested, high, low;
    int32_t result;
    // clang-format off
  } cases[] = {
      {"no pause time", 0, ixgbe_fc_full, 0x40, 0x20, IXGBE_ERR_CONFIG},
      {"no low mark", 0x680, ixgbe_fc_full, 0x40, 0, IXGBE_ERR_CONFIG},
      {"low at high", 0x680, ixgbe_fc_tx_pause, 0x40, 0x40, IXGBE_ERR_CONFIG},
      {"low above high", 0x680, ixgbe_fc_default, 0x40, 0x50, IXGBE_ERR_CONFIG},
      {"marks unused without transmit pause", 0x680, ixgbe_fc_rx_pause, 0x40, 0x50, 0},
      {"not a mode", 0x680, 5, 0, 0, IXGBE_ERR_LINK_SETUP},
  };
  // clang-format on
  for (const auto &c : cases) {
    hw->fc.pause_time = c.pause;
    hw->fc.requested_mode = c.requested;
    // Class 3 and not class 0, so the validation has to look beyond the first class.
    hw->fc.high_water[3] = c.high;
    hw->fc.low_water[3] = c.low;
    // FCCFG is written once by a successful call and not at all by a refused one, so its count
    // shows whether the routine got as far as the MAC.
    const uint64_t before = Writes(IXGBE_FCCFG);
    EXPECT_EQ(ixgbe_fc_enable_generic(hw), c.result) << c.name;
    EXPECT_EQ(Writes(IXGBE_FCCFG), before + (c.result == 0 ? 1 : 0)) << c.name;
  }
}

// ---- Link check ---------------------------------------------------------------------------

TEST_F(FcTest, LinkAndSpeedFromLinks) {
  const struct {
    const char *name;
    Kind kind;
    uint32_t links;
    bool up;
    uint32_t speed;
    // clang-format off
  } cases[] = {
      {"X550 down", kX550, 0, false, 0},
      {"X550 100 Mb/s", kX550, kUp | (1u << 28) | kStd, true, IXGBE_LINK_SPEED_100_FULL},
      {"X550 5 Gb/s", kX550, kUp | (1u << 28), true, IXGBE_LINK_SPEED_5GB_FULL},
      {"X550 1 Gb/s", kX550, kUp | (2u << 28), true, IXGBE_LINK_SPEED_1GB_FULL},
      {"X550 10 Gb/s", kX550, kUp | (3u << 28) | kStd, true, IXGBE_LINK_SPEED_10GB_FULL},
      {"X550 2.5 Gb/s", kX550, kUp | (3u << 28), true, IXGBE_LINK_SPEED_2_5GB_FULL},
      {"X540 10 Gb/s without the qualifier", kX540, kUp | (3u << 28), true, IXGBE_LINK_SPEED_10GB_FULL},
      {"X540 100 Mb/s without the qualifier", kX540, kUp | (1u << 28), true, IXGBE_LINK_SPEED_100_FULL},
      {"X540 speed known while down", kX540, 3u << 28, false, IXGBE_LINK_SPEED_10GB_FULL},
  };
  // clang-format on
  for (const auto &c : cases) {
    ixgbe_hw *hw = Port0(c.kind);
    ASSERT_NE(hw, nullptr) << c.name;
    SetLinks(c.links);
    // Both outputs start at values the row does not expect, so an output left unwritten fails. The
    // speed is reported even with the link down, as the last X540 row shows.
    uint32_t speed = 0xFFFF;
    bool up = !c.up;
    EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, false), 0) << c.name;
    EXPECT_EQ(up, c.up) << c.name;
    EXPECT_EQ(speed, c.speed) << c.name;
  }
}

TEST_F(FcTest, WaitingForLinkIsBoundedByTheLinkUpTime) {
  ixgbe_hw *hw = Port0(kX540);
  ASSERT_NE(hw, nullptr);
  // The limit counts steps of 100 ms, so waiting on a dead link takes 90 x 100000 us, nine seconds
  // of simulated time, and still returns success.
  EXPECT_EQ(hw->mac.max_link_up_time, 90u);
  SetLinks(0);
  uint32_t speed = 0;
  bool up = true;
  uint64_t start = Now();
  EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, true), 0);
  EXPECT_FALSE(up);
  EXPECT_EQ(Now() - start, 90u * 100000u);
  SetLinks(kLinks10G);
  start = Now();
  EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, true), 0);
  EXPECT_TRUE(up);
  // LINKS is read before the first delay, so a link that is already up costs no time.
  EXPECT_EQ(Now() - start, 0u);
}

// A fibre port whose module still needs its set-up: no link without the
// module's presence pin, and LINKS is not consulted.
TEST_F(FcTest, FibreLinkNeedsTheModulePinWhileSetUpIsPending) {
  const struct {
    const char *name;
    Kind kind;
    uint16_t device;
    NAL_MAC_TYPE mac_type;
    uint32_t pin;
  } cases[] = {{"X550EM_a", kX550, 0x15C4, 0x30006, 0x1}};
  for (const auto &c : cases) {
    ixgbe_hw *hw = Port0(c.kind, c.device, c.mac_type);
    ASSERT_NE(hw, nullptr) << c.name;
    ASSERT_EQ(ixgbe_get_media_type(hw), ixgbe_media_type_fiber) << c.name;
    hw->phy.sfp_setup_needed = true;
    // LINKS claims a good 10 Gb/s link, so a down answer can only come from the pin.
    SetLinks(kLinks10G);
    // Sets the other low pins and leaves the module's clear: 0xFE for pin 0x1. A test of the wrong
    // pin would then report link up.
    SetReg(IXGBE_ESDP, ~c.pin & 0xFF);
    Ctl().set_tracing(true);
    uint32_t speed = 0xFFFF;
    bool up = true;
    EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, false), 0);
    EXPECT_FALSE(up) << c.name;
    EXPECT_EQ(speed, 0u) << c.name;
    for (const auto &t : Ctl().trace()) EXPECT_NE(t.offset, IXGBE_LINKS) << c.name;
    Ctl().set_tracing(false);
    SetReg(IXGBE_ESDP, c.pin);
    EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, false), 0);
    EXPECT_TRUE(up) << c.name;
    EXPECT_EQ(speed, IXGBE_LINK_SPEED_10GB_FULL) << c.name;
    Ctl().ClearTrace();
  }
}

// The 82599's module pin (ESDP bit 2) is the cage's: an empty cage keeps a
// port whose module set-up is pending down without a look at LINKS.
TEST_F(FcTest, FibreLinkOf82599NeedsAModuleWhileSetUpIsPending) {
  for (const char *module : {"none", "sfp-sr"}) {
    SCOPED_TRACE(module);
    // The expected link state, speed and access to LINKS all follow from whether the cage holds a
    // module.
    const bool present = std::string(module) != "none";
    ixgbe_hw *hw = Port0(k82599, 0, 0, {{"module", module}});
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_setup_needed = true;
    TakeAutoc(0x6000);
    Ctl().set_tracing(true);
    uint32_t speed = 0xFFFF;
    bool up = !present;
    EXPECT_EQ(ixgbe_check_mac_link_generic(hw, &speed, &up, false), 0);
    Ctl().set_tracing(false);
    EXPECT_EQ(up, present);
    EXPECT_EQ(speed, present ? IXGBE_LINK_SPEED_10GB_FULL : 0u);
    bool links_read = false;
    // Gathered over the whole trace, since other registers may be read before LINKS.
    for (const auto &t : Ctl().trace()) links_read |= t.offset == IXGBE_LINKS;
    EXPECT_EQ(links_read, present);
    Ctl().ClearTrace();
  }
}

}  // namespace
}  // namespace tengigtest
