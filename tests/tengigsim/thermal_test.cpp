// Board services of the 10-gigabit models driven by hand: the 82599 board's
// thermal-sensor chip on both ports' I2C wires (data registers that only
// show temperatures, limit registers that keep what is written until the
// power goes), and the management firmware's driver-information command
// 0xDD on every kind, with its length and checksum checked.
#include "sim/models/tengig/tengig_hostif.h"
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

// The cases reach the sensor chip through an I2cMaster per port and compare what the wire shows
// with the model's own thermal() object, which both ports share. The driver-information cases
// build a message with DriverInfo, send it with HostCommand, and check the reply's status and then
// the record that hostif() keeps. Refused messages are sent before and after the accepted one, to
// show that neither changes that record.
constexpr uint8_t kChip = 0xF8;

// The start value 0xEE matches no register value expected here, so a read that fails without
// storing anything cannot pass for a temperature. The check is an EXPECT because ASSERT macros
// cannot be used in a function that returns a value.
uint8_t At(I2cMaster &i2c, uint8_t reg) {
  uint8_t value = 0xEE;
  EXPECT_TRUE(i2c.ReadByteAt(kChip, reg, &value)) << std::hex << int(reg);
  return value;
}

TEST(ThermalSensorChip, DataRegistersShowTemperaturesLimitsKeepWrites) {
  Bench b("82599", 0x10FB);
  b.ctl().thermal()->set_temperature(0, 51);
  b.ctl().thermal()->set_temperature(3, 77);
  I2cMaster port0(&b, 0), port1(&b, 1);
  struct Reg {
    uint8_t reg, power_on;
  };
  for (Reg r : {Reg{0x00, 51}, Reg{0x01, 42}, Reg{0x23, 44}, Reg{0x2A, 77}, Reg{0x20, 85}, Reg{0x19, 85}, Reg{0x1A, 85},
                Reg{0x30, 85}, Reg{0x02, 0}})
    EXPECT_EQ(At(port0, r.reg), r.power_on) << std::hex << int(r.reg);

  ASSERT_TRUE(port0.WriteByteAt(kChip, 0x1A, 90));
  ASSERT_TRUE(port0.WriteByteAt(kChip, 0x00, 10)) << "a data register acknowledges";
  ASSERT_TRUE(port0.WriteByteAt(kChip, 0x05, 10));
  EXPECT_EQ(At(port1, 0x1A), 90) << "one chip on both wires";
  EXPECT_EQ(At(port1, 0x00), 51) << "and keeps showing the temperature";
  EXPECT_EQ(At(port1, 0x05), 0);
  EXPECT_EQ(b.ctl().thermal()->limit(2), 90);
  // Three writes were acknowledged, but only the one to 0x1A reached a limit register and is
  // counted.
  EXPECT_EQ(b.stats.extra["thermal_limit_writes"], 1u);

  b.PowerCycle();
  EXPECT_EQ(At(port0, 0x1A), 85) << "limits start again at power-on";
}

TEST(ThermalSensorChip, OnlyTheBoardOfThe82599HasOne) {
  Bench b("x540", 0x1528);
  EXPECT_EQ(b.ctl().thermal(), nullptr);
  I2cMaster i2c(&b, 0);
  uint8_t value = 0;
  // The missing chip has to show on the wire too, as a read that fails.
  EXPECT_FALSE(i2c.ReadByteAt(kChip, 0x00, &value));
}

// ---- driver information -------------------------------------------------------------------

// The 12-byte message: header, function, version from sub-version up, three
// pad bytes; the checksum byte makes the header and data bytes sum to 0.
std::vector<uint32_t> DriverInfo(uint8_t function, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub,
                                 int8_t sum_error = 0, uint8_t length = 5) {
  uint8_t m[12] = {0xDD, length, 0, 0, function, sub, build, minor, major, 0, 0, 0};
  uint8_t sum = 0;
  // The checksum byte is still zero here, so it adds nothing to its own sum.
  for (int i = 0; i < 4 + length; ++i) sum = static_cast<uint8_t>(sum + m[i]);
  m[3] = static_cast<uint8_t>(0x100 - sum + sum_error);
  std::vector<uint32_t> dwords;
  for (int i = 0; i < 12; i += 4) dwords.push_back(m[i] | m[i + 1] << 8 | m[i + 2] << 16 | uint32_t(m[i + 3]) << 24);
  return dwords;
}

struct FirmwareKind {
  const char *model;
  uint16_t device;
};

class DriverInformation : public ::testing::TestWithParam<FirmwareKind> {};

TEST_P(DriverInformation, AcceptedWithItsChecksumAndRecorded) {
  Bench b(GetParam().model, GetParam().device);
  // The wrong sum goes first, while nothing is recorded yet, so that told staying false proves the
  // refusal.
  Bench::HiResult r = b.HostCommand(1, DriverInfo(1, 4, 3, 2, 1, 1));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[0] & 0x00FFFFFF, 0x000000DDu) << "a wrong sum: status 0";
  EXPECT_FALSE(b.ctl().hostif()->driver_info().told);

  r = b.HostCommand(1, DriverInfo(1, 4, 3, 2, 1));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[0] & 0x00FFFFFF, 0x000100DDu) << "status 1, no reply data";
  const HostInterface::DriverInfo &info = b.ctl().hostif()->driver_info();
  EXPECT_TRUE(info.told);
  EXPECT_EQ(info.function, 1);
  EXPECT_EQ(info.major, 4);
  EXPECT_EQ(info.minor, 3);
  EXPECT_EQ(info.build, 2);
  EXPECT_EQ(info.sub, 1);
  EXPECT_EQ(b.stats.extra["driver_info"], 1u);

  // The checksum is right for four data bytes, which leaves the length as the reason for the
  // refusal.
  r = b.HostCommand(0, DriverInfo(0, 1, 1, 1, 1, 0, 4));
  ASSERT_TRUE(r.done);
  EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0u) << "fewer than five data bytes";
  EXPECT_EQ(info.function, 1) << "the refused message changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DriverInformation,
                         ::testing::Values(FirmwareKind{"82599", 0x10FB}, FirmwareKind{"x540", 0x1528},
                                           FirmwareKind{"x550", 0x1563}),
                         [](const auto &info) {
                           // GoogleTest takes only letters, digits and underscores in these names;
                           // 82599 gets a K in front, the others stay as they are.
                           return std::string(info.param.model[0] == '8' ? "K82599" : info.param.model);
                         });

TEST(DriverInformation, TheOlderFirmwareAnswersNoNvmCommand) {
  Bench b("82599", 0x10FB);
  // One word at address 0, the length 2 in big-endian. The firmware still completes the command,
  // and only the status tells of the refusal.
  Bench::HiResult r = b.HostCommand(0, {0xFF060031u, 0, 0x0200, 0});
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[0] & 0x00FF00FF, 0x00000031u) << "a shadow-RAM read refused";
}

}  // namespace
}  // namespace tengigtest
