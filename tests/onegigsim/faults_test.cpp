// Each fault of the 1-gigabit models and what a driver sees of it.
#include "tests/onegigsim/harness.h"

namespace onegigtest {
namespace {

nlohmann::json Faults(std::initializer_list<nlohmann::json> list) { return nlohmann::json(list); }

TEST(OnegigFaults, FirmwareHoldingTheNvmBitForSomeReads) {
  Bench b("i350", 2, nlohmann::json::object(), Faults({{{"kind", "busy"}, {"resource", "0x10000"}, {"count", 3}}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Rd(i % 2, kSwFwSync), 0x10000u) << i;
  EXPECT_EQ(b.Rd(0, kSwFwSync), 0u);
}

TEST(OnegigFaults, SmbiStuckOrLeftSet) {
  {
    // Stuck: software cannot free it.
    Bench b("i210", 1, nlohmann::json::object(), Faults({{{"kind", "swsm-busy"}, {"mask", 1}}}));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(b.Rd(0, kSwsm) & 1, 1u);
      b.Wr(0, kSwsm, 0);
    }
  }
  {
    // Left set by an owner that went away: writing 0 frees it.
    Bench b("i210", 1, nlohmann::json::object(), Faults({{{"kind", "smbi-set"}}}));
    EXPECT_EQ(b.Rd(0, kSwsm) & 1, 1u);
    EXPECT_EQ(b.Rd(0, kSwsm) & 1, 1u);
    b.Wr(0, kSwsm, 0);
    EXPECT_EQ(b.Rd(0, kSwsm) & 1, 0u);
  }
  {
    Bench b("i350", 1, nlohmann::json::object(), Faults({{{"kind", "swsm-busy"}, {"mask", 2}}}));
    EXPECT_EQ(b.Rd(0, kSwsm) & 1, 0u);
    b.Wr(0, kSwsm, 3);
    EXPECT_EQ(b.Rd(0, kSwsm) & 2, 0u);  // SWESMBI does not stick
  }
}

TEST(OnegigFaults, NoGrant) {
  Bench b("i350", 1, nlohmann::json::object(), Faults({{{"kind", "eec-grant-withheld"}}}));
  SpiMaster spi(&b, 0);
  EXPECT_FALSE(spi.Acquire(1000));
  EXPECT_NE(b.Rd(0, kEecd) & kReq, 0u);
}

TEST(OnegigFaults, HangingDoneBits) {
  struct Case {
    const char *model;
    uint32_t reg;
  } cases[] = {{"i350", kEerd}, {"i210", kEerd}, {"i210", kSrwr}};
  for (const Case &c : cases) {
    // For ever: the done bit never shows.
    Bench never(c.model, 1, nlohmann::json::object(), Faults({{{"kind", "hang"}, {"register", c.reg}}}));
    uint16_t data = 0;
    EXPECT_FALSE(c.reg == kEerd ? never.Eerd(0, 5, &data, 1000) : never.Srwr(0, 5, 0x1234, 1000)) << c.model;
    // Late: it shows after the counted reads.
    Bench late(c.model, 1, nlohmann::json::object(), Faults({{{"kind", "hang"}, {"register", c.reg}, {"count", 4}}}));
    EXPECT_TRUE(c.reg == kEerd ? late.Eerd(0, 5, &data, 7) : late.Srwr(0, 5, 0x1234, 7)) << c.model;
    EXPECT_FALSE(c.reg == kEerd ? late.Eerd(0, 5, &data, 1) : late.Srwr(0, 5, 0x1234, 1)) << c.model;
  }
  // A hung SRWR writes nothing.
  Bench b("i210", 1, nlohmann::json::object(), Faults({{{"kind", "hang"}, {"register", kSrwr}}}));
  b.Srwr(0, 0x2F, 0x05F8, 10);
  EXPECT_EQ(b.LiveWord(0x2F), 0xFFFF);
}

TEST(OnegigFaults, FlashUpdateDoneStuckClear) {
  Bench b("i210", 1, nlohmann::json::object(), Faults({{{"kind", "hang"}, {"register", kEecd}}}));
  ASSERT_TRUE(b.Srwr(0, 0x2F, 0x05F8));
  EXPECT_EQ(b.Rd(0, kEecd) & kFludone, 0u);
  b.Wr(0, kEecd, b.Rd(0, kEecd) | kFlupd);
  b.Wait(200000);
  EXPECT_EQ(b.Rd(0, kEecd) & kFludone, 0u);
  EXPECT_EQ(b.CommittedWord(0x2F), 0xFFFF);
}

TEST(OnegigFaults, EepromBusyForSomePolls) {
  Bench b("i350", 1, nlohmann::json::object(), Faults({{{"kind", "eeprom-busy"}, {"count", 3}}}));
  SpiMaster spi(&b, 0);
  ASSERT_TRUE(spi.Acquire());
  EXPECT_EQ(spi.WaitReady(), 3);
  spi.Release();
}

TEST(OnegigFaults, EecdErrorFlagsClearWithBit18Only) {
  Bench b("i350", 2, nlohmann::json::object(), Faults({{{"kind", "eecd-error"}, {"mask", 5}}}));
  EXPECT_EQ(b.Rd(1, kEecd) & (7u << 15), 5u << 15);
  b.Wr(1, kEecd, b.Rd(1, kEecd) & ~(7u << 15));  // writing them 0 does not clear them
  EXPECT_EQ(b.Rd(0, kEecd) & (7u << 15), 5u << 15);
  b.Wr(1, kEecd, b.Rd(1, kEecd) | (1u << 18));
  EXPECT_EQ(b.Rd(0, kEecd) & (15u << 15), 0u);  // cleared; bit 18 reads 0
}

TEST(OnegigFaults, OpenTimeStates) {
  {
    Bench b("i350", 1, nlohmann::json::object(), Faults({{{"kind", "eeprom-absent"}}}));
    EXPECT_EQ(b.Rd(0, kEecd) & kPres, 0u);
  }
  {
    Bench b("i350", 2, nlohmann::json::object(), Faults({{{"kind", "registers-all-ones"}}}));
    for (uint32_t reg : {kStatus, kEecd, kRal0}) EXPECT_EQ(b.Rd(1, reg), 0xFFFFFFFFu);
  }
  {
    Bench b("i350", 2, nlohmann::json::object(), Faults({{{"kind", "blank-mac"}}}));
    EXPECT_EQ(b.Rd(1, kRal0), 0u);
    EXPECT_EQ(b.Rd(1, kRah0), 0x80000000u);
    b.Wr(1, kCtrlExt, b.Rd(1, kCtrlExt) | (1u << 13));  // reload from the EEPROM
    EXPECT_EQ(b.Rd(1, kCtrlExt) & (1u << 13), 0u);
    EXPECT_EQ(b.Rd(1, kRal0), 0xA0211B00u);
    EXPECT_EQ(b.Rd(1, kRah0), 0x8000C1B0u);
    EXPECT_EQ(b.Rd(0, kRal0), 0u);  // the other port was not reloaded
  }
  {
    Bench b("i210", 1, {{"flashless", true}}, Faults({{{"kind", "invm-missing-mac"}}}));
    EXPECT_EQ(b.Rd(0, kInvm), 0u);
    EXPECT_EQ(b.Rd(0, kRah0) & 0x80000000u, 0u);
    EXPECT_NE(b.ctl().NvmSummary().find("MAC address records missing"), std::string::npos);
  }
}

TEST(OnegigFaults, BadChecksumInSectionZero) {
  for (const char *model : {"i350", "i210"}) {
    Bench b(model, 1, nlohmann::json::object(), Faults({{{"kind", "bad-checksum"}}}));
    const std::vector<uint16_t> words = b.Words(0, 0x140, true);
    EXPECT_NE(Sum(words, 0, 64), 0xBABA) << model;
    if (std::string(model) == "i350") EXPECT_EQ(Sum(words, 0x80, 64), 0xBABA);
    EXPECT_NE(b.ctl().NvmSummary().find("committed checksum invalid"), std::string::npos) << b.ctl().NvmSummary();
  }
}

TEST(OnegigFaults, ReadOnlyWordAndLostWrites) {
  // A page written to the I350's EEPROM: the read-only word keeps its value;
  // with lost writes two words reach the EEPROM and the rest of the page is
  // lost.
  const struct {
    const char *what;
    nlohmann::json fault;
    uint32_t address;
    std::vector<uint16_t> page, kept;
    // clang-format off
  } cases[] = {
      {"read-only word", {{"kind", "readonly"}, {"word", "0x2F"}}, 0x2D, {0x1111, 0x2222, 0x1700},
       {0x1111, 0x2222, 0xFFFF}},
      {"lost writes", {{"kind", "lost-writes"}, {"writes", 2}}, 0x1700, {1, 2, 3}, {1, 2, 0xFFFF}},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Bench b("i350", 1, nlohmann::json::object(), Faults({c.fault}));
    SpiMaster spi(&b, 0);
    ASSERT_TRUE(spi.Acquire());
    spi.Wren();
    spi.Write(c.address, c.page);
    ASSERT_GE(spi.WaitReady(), 0);
    spi.Release();
    EXPECT_EQ(b.Words(c.address, static_cast<uint32_t>(c.page.size())), c.kept);
  }
  {
    // On the I210 the writes after the budget and the flash update are lost.
    Bench b("i210", 1, nlohmann::json::object(), Faults({{{"kind", "lost-writes"}, {"writes", 1}}}));
    ASSERT_TRUE(b.Srwr(0, 0x5F8, 0x1111));
    ASSERT_TRUE(b.Srwr(0, 0x5F9, 0x2222));
    EXPECT_EQ(b.Words(0x5F8, 2), (std::vector<uint16_t>{0x1111, 0xFFFF}));
    b.Wr(0, kEecd, b.Rd(0, kEecd) | kFlupd);
    b.Wait(100000);
    EXPECT_NE(b.Rd(0, kEecd) & kFludone, 0u);
    EXPECT_EQ(b.CommittedWord(0x5F8), 0xFFFF);
  }
}

// The power goes at the third word of the page: two words stay in the
// EEPROM, and no register answers until a power cycle.
TEST(OnegigFaults, PowerLossStopsTheControllerUntilAPowerCycle) {
  Bench b("i350", 1, nlohmann::json::object(), Faults({{{"kind", "power-loss"}, {"writes", 2}}}));
  const uint32_t status = b.Rd(0, kStatus);
  SpiMaster spi(&b, 0);
  ASSERT_TRUE(spi.Acquire());
  spi.Wren();
  spi.Write(0x1700, {1, 2, 3});
  EXPECT_EQ(b.Rd(0, kStatus), 0xFFFFFFFFu);
  EXPECT_EQ(b.Rd(0, kEecd), 0xFFFFFFFFu);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kStatus), status);
  EXPECT_EQ(b.Words(0x1700, 3), (std::vector<uint16_t>{1, 2, 0xFFFF}));
}

TEST(OnegigFaults, UnknownKindsAreRefused) {
  Bench b("i350", 1);
  std::string error;
  EXPECT_FALSE(b.ctl().SetFault({{"kind", "aq-hang"}, {"opcode", 1}}, &error));
  EXPECT_NE(error.find("i350 model does not take it"), std::string::npos) << error;
  EXPECT_FALSE(b.ctl().SetFault({{"kind", "eecd-error"}}, &error));
}

}  // namespace
}  // namespace onegigtest
