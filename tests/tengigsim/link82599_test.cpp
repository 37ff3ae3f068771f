// The 82599 model's link driven by hand: a new AUTOC is taken only by the
// pipeline-reset write, LINKS follows the taken mode, the partner, the laser
// and the module; CTRL resets, the module-present pin, the analog core
// behind CORECTL, the SFP+ diagnostics page with its rate-select bits, and
// the TNX copper PHY's reset, advertisement and link status.
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t k82599Sfp = 0x10FB, k82599Backplane = 0x10F7, k82599Copper = 0x151C;
// Bits 29:28 tell the speeds apart: 3 at 10 Gb/s, 2 at 1 Gb/s and, in the backplane table's
// 0xD8000000, 1 at 100 Mb/s.
constexpr uint32_t kLinksUp10G = 0xF8000000u, kLinksUp1G = 0xE8000000u;
constexpr uint32_t kRestart = 0x1000, kBit15 = 0x8000;

// The write pair of a pipeline reset: bit 15 changed, then restored.
void TakeAutoc(Bench &b, size_t fn, uint32_t autoc) {
  // The second write always differs from the first in bit 15 and carries the restart bit, so the
  // wanted value is the last one taken, whatever the register held before. For 0x6000 the pair is
  // 0xF000, then 0x7000.
  b.Wr(fn, kRegAutoc, (autoc | kRestart) ^ kBit15);
  b.Wr(fn, kRegAutoc, autoc | kRestart);
}

// One row of the link table: the partner and module configure the bench, autoc is the value to be
// taken, and links is the whole LINKS register expected afterwards. The name becomes part of the
// test's name, so it must be unique and free of spaces and punctuation.
struct LinkCase {
  const char *name;
  const char *partner;
  const char *module;
  uint32_t autoc;
  uint32_t links;
};
// Lets GoogleTest print a failing case by name instead of as raw bytes.
void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const LinkCase kLinkCases[] = {
    {"SerialAt10G", "10g,1g", "sfp-sr", 0x6000, kLinksUp10G},
    {"GigabitModeAt1G", "10g,1g", "sfp-1g-sx", 0x4000, kLinksUp1G},
    {"GigabitModeWith10GModuleIsDown", "10g,1g", "sfp-sr", 0x4000, 0},
    {"PartnerWithoutTheSpeedIsDown", "1g", "sfp-sr", 0x6000, 0},
    {"NoPartner", "none", "sfp-sr", 0x6000, 0},
    {"EmptyCage", "10g,1g", "none", 0x6000, 0},
    // A dual-rate module runs at 1 Gb/s until its rate select says 10.
    {"DualRateModuleAtPowerOnRate", "10g,1g", "sfp-dual-sr", 0x6000, 0},
    {"DualRateModuleAt1G", "10g,1g", "sfp-dual-sr", 0x0000, kLinksUp1G},
};
// clang-format on

class ModelLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ModelLink, LinksFollowTheTakenModeThePartnerAndTheModule) {
  const LinkCase &c = GetParam();
  Bench b("82599", k82599Sfp, {{"link_partner", c.partner}, {"module", c.module}});
  TakeAutoc(b, 0, c.autoc);
  // The link is read straight after the write pair, with no wait, and compared as a whole, so a
  // case that should be down must read exactly 0.
  EXPECT_EQ(b.Rd(0, kRegLinks), c.links);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelLink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST(Model82599Link, AutocIsTakenOnlyByThePipelineResetWrite) {
  // A 1 Gb/s module keeps the link down in the power-on mode, so the link coming up proves that
  // the new AUTOC was taken.
  Bench b("82599", k82599Sfp, {{"module", "sfp-1g-sx"}});
  EXPECT_EQ(b.Rd(0, kRegLinks), 0u) << "power-on 10 Gb/s serial with a 1 Gb/s module";
  EXPECT_EQ(b.Rd(0, kRegAnlp1), 0u);
  b.Wr(0, kRegAutoc, 0x4000 | kRestart);  // bit 15 unchanged: held, not taken
  EXPECT_EQ(b.Rd(0, kRegAutoc), 0x4000u | kRestart);
  EXPECT_EQ(b.Rd(0, kRegLinks), 0u);
  EXPECT_EQ(b.Rd(0, kRegAnlp1), 0u);
  b.Wr(0, kRegAutoc, 0x4000 | kBit15);  // bit 15 changed without the restart bit
  EXPECT_EQ(b.Rd(0, kRegLinks), 0u);
  // Bit 15 was set by the previous write and is now clear, and the restart bit is present: both
  // conditions hold for the first time. That is why the restart count below is 1 although the
  // restart bit was written twice.
  b.Wr(0, kRegAutoc, 0x4000 | kRestart);
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp1G);
  EXPECT_NE(b.Rd(0, kRegAnlp1) & 0xF0000u, 0u) << "autonegotiation left its idle state";
  EXPECT_EQ(b.ctl().stats().extra["autoc_restarts"], 1u);
  EXPECT_EQ(b.Rd(1, kRegLinks), 0u) << "the other port keeps its own set-up";
  b.Wr(0, kRegAnlp1, 0);
  EXPECT_NE(b.Rd(0, kRegAnlp1), 0u) << "read-only";
}

TEST(Model82599Link, AnStateStuckKeepsAnlp1Idle) {
  Bench b("82599", k82599Sfp);
  b.AddFault({{"kind", "an-state-stuck"}});
  TakeAutoc(b, 0, 0x6000);
  EXPECT_EQ(b.Rd(0, kRegAnlp1), 0u);
  // Only bit 31 is missing, leaving 0x78000000: the link is up at 10 Gb/s while the negotiation is
  // not reported as finished.
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp10G & ~0x80000000u) << "linked without a finished negotiation";
}

TEST(Model82599Link, PartnerPauseArrivesWithTheNegotiation) {
  Bench b("82599", k82599Backplane, {{"link_partner", "10g,pause,asm-pause"}});
  // The partner's pause abilities are configured from the start, but ANLP1 shows them only once an
  // AUTOC has been taken.
  EXPECT_EQ(b.Rd(0, kRegAnlp1), 0u);
  TakeAutoc(b, 0, 0xC000 | 0x80000000u);
  EXPECT_EQ(b.Rd(0, kRegAnlp1) & 0xC00u, 0xC00u);
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp10G);
}

TEST(Model82599Link, BackplaneModesLinkAtTheFastestCommonSpeed) {
  struct Row {
    uint32_t autoc;
    const char *partner;
    bool kr_no_link;
    uint32_t links;
  };
  // clang-format off
  const Row rows[] = {
      {0x8000 | 0x10000, "10g,1g", false, kLinksUp10G},           // KR
      {0x8000 | 0x10000 | 0x40000000, "1g", false, kLinksUp1G},   // KR + KX, 1 Gb/s partner
      {0xC000 | 0x80000000, "10g", false, kLinksUp10G},           // KX4
      {0x8000 | 0x10000 | 0x40000000, "10g,1g", true, 0},         // KR offered to a partner that fails it
      {0x8000 | 0x40000000, "10g,1g", true, kLinksUp1G},          // KR dropped: KX links
      {0xE000, "100m", false, 0xD8000000u},                       // 100 Mb/s
  };
  // clang-format on
  for (const Row &r : rows) {
    // A fresh bench for each row keeps the fault and the taken AUTOC of one row out of the next.
    // In the two rows with the fault, offering KR spoils the link even though KX is offered too,
    // and leaving KR out lets KX link at 1 Gb/s.
    Bench b("82599", k82599Backplane, {{"link_partner", r.partner}});
    if (r.kr_no_link) b.AddFault({{"kind", "kr-no-link"}});
    TakeAutoc(b, 0, r.autoc);
    EXPECT_EQ(b.Rd(0, kRegLinks), r.links) << std::hex << r.autoc << " " << r.partner;
  }
}

TEST(Model82599Link, LaserPinModulePinAndRateSelectPin) {
  Bench b("82599", k82599Sfp, {{"module", "sfp-dual-sr"}});
  EXPECT_EQ(b.Rd(0, kRegEsdp) & 0x4, 0x4u) << "module present";
  // No AUTOC is written in this test, so the port stays in its power-on 10 Gb/s serial mode. The
  // link then depends only on the pins: 0x20 sets the module's rate, and 0x8 turns the laser off
  // when high.
  b.Wr(0, kRegEsdp, 0x2020);  // rate-select pin driven high
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp10G);
  b.Wr(0, kRegEsdp, 0x2020 | 0x8);  // laser off
  EXPECT_EQ(b.Rd(0, kRegLinks), 0u);
  b.Wr(0, kRegEsdp, 0x2000);  // laser on, pin low
  EXPECT_EQ(b.Rd(0, kRegLinks), 0u) << "the module runs at 1 Gb/s";
  Bench empty("82599", k82599Sfp, {{"module", "none"}});
  EXPECT_EQ(empty.Rd(0, kRegEsdp) & 0x4, 0u);
  // Writing the module-present bit must not make an empty cage look occupied.
  empty.Wr(0, kRegEsdp, 0x4);
  EXPECT_EQ(empty.Rd(0, kRegEsdp) & 0x4, 0u) << "an input";
}

TEST(Model82599Link, SfpDiagnosticsPageKeepsOnlyTheSoftRateSelectBits) {
  Bench b("82599", k82599Sfp, {{"module", "sfp-dual-sr"}});
  // The controller hands out the general function type, so the cast is needed to reach the
  // 10-gigabit model's diagnostics page.
  SfpDiagnostics &diag = static_cast<Function &>(*b.ctl().Function(0)).diagnostics();
  ASSERT_TRUE(diag.Select(false));
  // After a select for writing, the first byte sets the offset and the next one is data. Of the
  // 0xFF written to byte 110 only 0x08 is kept, and that bit alone brings the dual-rate module to
  // 10 Gb/s, with no rate-select pin driven.
  ASSERT_TRUE(diag.Write(SfpDiagnostics::kRs0));
  ASSERT_TRUE(diag.Write(0xFF));  // 110
  EXPECT_EQ(diag.byte(110), 0x08);
  ASSERT_TRUE(diag.Select(false));
  ASSERT_TRUE(diag.Write(100));
  ASSERT_TRUE(diag.Write(0xFF));
  EXPECT_EQ(diag.byte(100), 0x00) << "status bytes are read-only";
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp10G) << "RS0 set: 10 Gb/s";
  Bench empty("82599", k82599Sfp, {{"module", "none"}});
  EXPECT_FALSE(static_cast<Function &>(*empty.ctl().Function(0)).diagnostics().Select(true));
}

TEST(Model82599Link, MacResetKeepsTheTakenAutoc) {
  Bench b("82599", k82599Sfp, {{"module", "sfp-1g-sx"}});
  TakeAutoc(b, 0, 0x4000);
  b.Wr(0, kRegAutoc2, 0x21234);
  b.Wr(0, kRegCtrl, 0x4000000);
  b.Wait(10);
  // The reset bits read back clear once the reset is over.
  EXPECT_EQ(b.Rd(0, kRegCtrl) & 0x4000008u, 0u);
  EXPECT_EQ(b.ctl().stats().extra["ctrl_resets"], 1u);
  // The mask compares the link mode alone and leaves out the restart bit that the write pair also
  // set.
  EXPECT_EQ(b.Rd(0, kRegAutoc) & 0xE000, 0x4000u) << "AUTOC is loaded at power-on only";
  EXPECT_EQ(b.Rd(0, kRegAutoc2), 0x21234u);
  EXPECT_EQ(b.Rd(0, kRegLinks), kLinksUp1G);
}

TEST(Model82599Link, CorectlStoresAndSelectsAnalogRegisters) {
  Bench b("82599", k82599Sfp);
  // A plain write carries the register number in bits 8 to 15 and the value below it: 0x2A55
  // stores 0x55 in 0x2A. With bit 16 set, as in 0x12A00, the write only selects the register for
  // reading. Storing two registers before reading either shows that the selection counts, not the
  // last write.
  b.Wr(0, kRegCorectl, 0x2A55);
  b.Wr(0, kRegCorectl, 0x0B11);
  b.Wr(0, kRegCorectl, (0x2A | 0x100) << 8);
  EXPECT_EQ(b.Rd(0, kRegCorectl) & 0xFF, 0x55u);
  b.Wr(0, kRegCorectl, (0x0B | 0x100) << 8);
  EXPECT_EQ(b.Rd(0, kRegCorectl) & 0xFF, 0x11u);
  EXPECT_EQ(static_cast<Function &>(*b.ctl().Function(1)).link()->analog(0x2A), 0u) << "per port";
}

// Clause-45 access of the copper PHY through MSCA/MSRWD (PHY address 0).
uint16_t Link82599PhyRead(Bench &b, uint32_t device, uint32_t reg) {
  // An access takes two commands, each started by bit 30: the first latches the register number,
  // the second moves the data, with 3 in bits 27:26 for a read and 1 for a write. Reading register
  // 1 of device 30 sends 0x401E0001, then 0x4C1E0000. The model finishes at once, so nothing is
  // polled.
  b.Wr(0, kRegMsca, reg | device << 16 | 1u << 30);
  b.Wr(0, kRegMsca, device << 16 | 3u << 26 | 1u << 30);
  // Read data comes back in the upper half of MSRWD, while data to be written goes in the lower
  // half.
  return static_cast<uint16_t>(b.Rd(0, kRegMsrwd) >> 16);
}
void Link82599PhyWrite(Bench &b, uint32_t device, uint32_t reg, uint16_t value) {
  // The value has to be in place before the second command, which carries it to the PHY.
  b.Wr(0, kRegMsrwd, value);
  b.Wr(0, kRegMsca, reg | device << 16 | 1u << 30);
  b.Wr(0, kRegMsca, device << 16 | 1u << 26 | 1u << 30);
}

TEST(Model82599Phy, TnxPhyResetsAdvertisesAndLinks) {
  Bench b("82599", k82599Copper, {{"link_partner", "10g,1g"}});
  EXPECT_EQ(Link82599PhyRead(b, 1, 2), 0x00A1);
  EXPECT_EQ(Link82599PhyRead(b, 1, 3), 0x9410);
  EXPECT_EQ(Link82599PhyRead(b, 30, 1), 0x8) << "up at 10 Gb/s";
  // Both sides offered 10 and 1 Gb/s, so taking 10 away leaves 1 Gb/s as the fastest common speed.
  // The link status follows at once, before the restart below.
  Link82599PhyWrite(b, 7, 0x20, 0);  // 10 Gb/s no longer advertised
  EXPECT_EQ(Link82599PhyRead(b, 30, 1), 0x18) << "up at 1 Gb/s";
  Link82599PhyWrite(b, 7, 0, 0x200);
  EXPECT_EQ(Link82599PhyRead(b, 7, 0) & 0x200, 0) << "the restart bit clears";
  EXPECT_EQ(static_cast<Function &>(*b.ctl().Function(0)).copper_phy()->an_restarts(), 1u);
  // The reset bit stays set until reset_us has passed. The advertisement cleared above is then
  // back at 0x1000, which shows that the reset reloads the defaults.
  Link82599PhyWrite(b, 4, 0, 0x8000);
  EXPECT_EQ(Link82599PhyRead(b, 4, 0) & 0x8000, 0x8000);
  b.Wait(kPhyTnx.reset_us);
  EXPECT_EQ(Link82599PhyRead(b, 4, 0) & 0x8000, 0);
  EXPECT_EQ(Link82599PhyRead(b, 7, 0x20), 0x1000) << "the reset restored the advertisement";
  EXPECT_EQ(Link82599PhyRead(b, 30, 0xB), 0x0107) << "firmware version";
  EXPECT_EQ(Link82599PhyRead(b, 1, 0x9005), 0);
  b.AddFault({{"kind", "phy-overtemp"}});
  b.AddFault({{"kind", "phy-reset-stuck"}});
  EXPECT_EQ(Link82599PhyRead(b, 1, 0x9005), 0x8);
  Link82599PhyWrite(b, 4, 0, 0x8000);
  // Ten times the normal reset time shows that the bit is stuck and not merely slow.
  b.Wait(10 * kPhyTnx.reset_us);
  EXPECT_EQ(Link82599PhyRead(b, 4, 0) & 0x8000, 0x8000);
}

TEST(Model82599Link, LinkPartnerKeyIsChecked) {
  // One value is an unknown speed; the other differs from the accepted "10g" only in case, so the
  // match is case-sensitive.
  for (const char *bad : {"2g", "10G"}) {
    std::string error;
    nlohmann::json fn = {{"link_partner", bad}};
    std::vector<sim::FunctionConfig> functions(1);
    functions[0].raw = fn;
    LinkPartner partner;
    EXPECT_FALSE(ParseLinkPartner(functions, &partner, &error)) << bad;
    EXPECT_NE(error.find("link_partner"), std::string::npos);
  }
}

}  // namespace
}  // namespace tengigtest
