// The external-PHY model's own rules: what a bench may say about a PHY, and
// the timing of the commands software polls for.
#include <gtest/gtest.h>

#include <string>

#include "sim/models/common/ext_phy.h"

namespace {

using nlohmann::json;

// Each reason is looked for as a substring of the error, so the wording around it may change, but
// the offending key or kind must stay in the message.
TEST(PhyModel, BadEntriesAreRefusedWithAReason) {
  struct Case {
    json entry;
    const char *reason;
    // clang-format off
  } cases[] = {
      {{{"kind", "aquantia"}, {"colour", 1}}, "unknown PHY key \"colour\""},
      {{{"kind", "quillfern"}}, "unknown PHY kind \"quillfern\""},
      {{{"kind", "cortina"}, {"mdio", 32}}, "\"mdio\""},
      {{{"kind", "cortina"}, {"i2c", 0x100}}, "\"i2c\""},
      {{{"kind", "aquantia"}, {"flash_id", 0x10000}}, "\"flash_id\""},
      {json::array(), "must be an object"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry.dump());
    sim::extphy::PhyConfig config;
    std::string error;
    EXPECT_FALSE(sim::extphy::ParsePhyConfig(c.entry, &config, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The accepted entry marks the other side of the range: an mdio of -1 is taken and kept as -1,
  // while 32 above is refused.
  sim::extphy::PhyConfig config;
  std::string error;
  ASSERT_TRUE(sim::extphy::ParsePhyConfig({{"kind", "uvl"}, {"mdio", -1}, {"i2c", 0x42}}, &config, &error)) << error;
  EXPECT_EQ(config.kind, sim::extphy::Kind::kUvl);
  EXPECT_EQ(config.mdio, -1);
  EXPECT_EQ(config.i2c, 0x42);
}

TEST(PhyModel, NvrCommandIsBusyUntilItsTimeThenAnswers) {
  sim::Clock clock;
  sim::extphy::PhyConfig config;
  config.flash_maker = 0xEF;
  config.flash_id = 0x4013;
  sim::extphy::ExternalPhy phy(config, &clock);
  phy.Write(0x1E, 0x100, 0x809F);
  // Both bits of 0x8100 stay set as long as the command runs; the simulated clock has not moved
  // since the write.
  EXPECT_EQ(phy.Read(0x1E, 0x100) & 0x8100, 0x8100);
  // A command written while one runs is lost.
  phy.Write(0x1E, 0x100, 0x8005);
  // One command time is enough to clear both bits, and the answers below are still those of the
  // first command.
  clock.Advance(config.nvr_command_us);
  EXPECT_EQ(phy.Read(0x1E, 0x100) & 0x8100, 0);
  // The answer is split over two registers: 0x105 holds the maker 0xEF in its low byte and the
  // upper byte of flash_id 0x4013 above it, giving 0x40EF. The remaining 0x13 is in 0x104.
  EXPECT_EQ(phy.Read(0x1E, 0x105), 0x40EF);
  EXPECT_EQ(phy.Read(0x1E, 0x104), 0x0013);
}

TEST(PhyModel, BridgeReadIsBusyThenDoneOrRefused) {
  sim::Clock clock;
  sim::extphy::PhyConfig config;
  config.kind = sim::extphy::Kind::kUvl;
  config.eeprom_size = 0x100;
  sim::extphy::ExternalPhy phy(config, &clock);
  phy.eeprom()[0x12] = 0xC3;
  // The address goes in first, since the next write carries the start bit 0x0100.
  phy.Write(0x1E, 0xF849, 0x0012);
  phy.Write(0x1E, 0xF848, 0x0100);
  // One register gives state and data: 0x0200 while busy, 0x00C3 when done with the byte in the
  // low half, 0x0300 when refused.
  EXPECT_EQ(phy.Read(0x1E, 0xF84A), 0x0200);
  clock.Advance(config.bridge_read_us);
  EXPECT_EQ(phy.Read(0x1E, 0xF84A), 0x00C3);
  EXPECT_EQ(phy.Peek(0x1E, 0xF848), 0);  // the start bit clears itself
  // The address register still holds 0x12, so just the page differs from the read that worked.
  phy.Write(0x1E, 0xF848, 0x0900);       // page 1: beyond this EEPROM
  clock.Advance(config.bridge_read_us);
  EXPECT_EQ(phy.Read(0x1E, 0xF84A), 0x0300);
}

TEST(PhyModel, BusFaultsAreRows) {
  sim::Clock clock;
  sim::extphy::PhyBus bus;
  std::string error;
  ASSERT_TRUE(bus.Configure(json::array({{{"kind", "cortina"}, {"mdio", 4}, {"i2c", 0xBE}}}), &clock, &error)) << error;
  uint16_t value = 0;
  // 997 is the healthy answer, and the same read is repeated under each fault and after the faults
  // are cleared.
  EXPECT_TRUE(bus.MdioRead(4, 0, 0, &value));
  EXPECT_EQ(value, 997);
  EXPECT_FALSE(bus.MdioRead(5, 0, 0, &value));
  EXPECT_TRUE(bus.I2cRead(0xBF, 0, &value));  // the read form of the address
  // With this fault the cycle still succeeds and just the value is wrong, whereas no-answer below
  // fails the cycle itself, on MDIO and I2C alike.
  ASSERT_TRUE(bus.SetFault({{"kind", "bad-id"}}, &error));
  EXPECT_TRUE(bus.MdioRead(4, 0, 0, &value));
  EXPECT_EQ(value, 0xFFFF);
  ASSERT_TRUE(bus.SetFault({{"kind", "no-answer"}}, &error));
  EXPECT_FALSE(bus.MdioRead(4, 0, 0, &value));
  EXPECT_FALSE(bus.I2cRead(0xBE, 0, &value));
  // Two faults were set without a clear between them; this one call removes the effect of both.
  bus.ClearFaults();
  EXPECT_TRUE(bus.MdioRead(4, 0, 0, &value));
  EXPECT_EQ(value, 997);
  EXPECT_FALSE(bus.SetFault({{"kind", "melt"}}, &error));
  EXPECT_NE(error.find("melt"), std::string::npos);
}

}  // namespace
