// The devices on the 10-gigabit ports' I2C wires, driven bit by bit without
// the family code: the CS4227 retimer and its port expander of the X550EM_x
// SFP+ board (0x15AC), port 1's cage behind its mux, and the 82599 QSFP+
// cage (0x1558) that both ports share over a requested bus.
#include <gtest/gtest.h>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kSfpRetimerBoard = 0x15AC;
constexpr uint16_t kQsfpBoard = 0x1558;
// Device addresses in their 8-bit form with the read bit clear. The write phase sends them as they
// stand and the read phase ORs in 1, so the retimer is written at 0xBE and read at 0xBF.
constexpr uint8_t kRetimer = 0xBE, kExpander = 0xE0, kModule = 0xA0;

// The retimer's checksum byte: the complement of the one's-complement sum.
uint8_t Sum(std::initializer_list<uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) {
    sum += b;
    // The carry out of bit 7 is added back at the bottom: 0xFF + 0x02 = 0x101 becomes 0x01 + 1 =
    // 0x02. One fold per byte is enough, since 0xFF + 0xFF = 0x1FE folds to 0xFF.
    if (sum > 0xFF) sum = (sum & 0xFF) + 1;
  }
  return static_cast<uint8_t>(~sum);
}

// 16-bit retimer registers as the combined transfers carry them.
bool RetimerRead(I2cMaster &i2c, uint16_t reg, uint16_t *value) {
  // The first byte holds the register number from bit 8 up, with bit 0 set to mark a read; the
  // second holds bits 0 to 7. Register 0x0181 goes out as 0x03, 0x81 and the checksum 0x7B. Bit 15
  // has no place in the pair, so register numbers must stay below 0x8000.
  const uint8_t hi = static_cast<uint8_t>((reg >> 7) | 1), lo = static_cast<uint8_t>(reg);
  i2c.Start();
  bool ok = i2c.Byte(kRetimer) && i2c.Byte(hi) && i2c.Byte(lo) && i2c.Byte(Sum({hi, lo}));
  if (ok) {
    // A second start without a stop turns the same transfer round to reading, so the register just
    // addressed is the one that answers.
    i2c.Start();
    ok = i2c.Byte(kRetimer | 1);
  }
  if (ok) {
    // Separate declarators are evaluated left to right, which fixes the order on the wire: high
    // byte, low byte, checksum. The checksum byte is acknowledged as well, and the stop ends the
    // transfer.
    const uint8_t h = i2c.Read(true), l = i2c.Read(true), sum = i2c.Read(true);
    *value = static_cast<uint16_t>(h << 8 | l);
    // A bad checksum from the chip fails the test but leaves the return value true, which reports
    // acknowledgements only.
    EXPECT_EQ(sum, Sum({h, l}));
  }
  // The stop is sent after a refused byte too, so the next transfer starts from an idle bus.
  i2c.Stop();
  return ok;
}

bool RetimerWrite(I2cMaster &i2c, uint16_t reg, uint16_t value, bool good_sum = true) {
  // Bit 0 clear marks a write. Shifting by 7 puts register bit 7 there, so the mask has to remove
  // it: 0x12B0 gives 0x25, sent as 0x24, and bit 7 still travels in 0xB0.
  const uint8_t hi = static_cast<uint8_t>((reg >> 7) & 0xFE), lo = static_cast<uint8_t>(reg);
  const uint8_t dh = static_cast<uint8_t>(value >> 8), dl = static_cast<uint8_t>(value);
  // The sum covers the register and data bytes but not the device address. Writing 0x0009 to
  // 0x12B0 adds 0x24, 0xB0, 0x00 and 0x09 to 0xDD and sends 0x22. Flipping one bit is sure to make
  // it wrong.
  const uint8_t sum = static_cast<uint8_t>(Sum({hi, lo, dh, dl}) ^ (good_sum ? 0 : 0x01));
  i2c.Start();
  const bool ok = i2c.Byte(kRetimer) && i2c.Byte(hi) && i2c.Byte(lo) && i2c.Byte(dh) && i2c.Byte(dl) && i2c.Byte(sum);
  i2c.Stop();
  return ok;
}

// A failed read is recorded here and returns 0xDEAD. Callers that look only at bit 0 would find it
// set in that value, so the check inside this helper is what catches the failure for them.
uint16_t Reg(I2cMaster &i2c, uint16_t reg) {
  uint16_t value = 0xDEAD;
  EXPECT_TRUE(RetimerRead(i2c, reg, &value)) << std::hex << reg;
  return value;
}

TEST(Retimer, CombinedTransfersWithTheirChecksum) {
  Bench b("x550", kSfpRetimerBoard);
  I2cMaster i2c(&b, 0, I2cMaster::kX550);
  EXPECT_EQ(Reg(i2c, 0x0002), 0u) << "no driver has marked it yet";
  EXPECT_EQ(Reg(i2c, 0x0181), 1u) << "reset complete at power-on";
  EXPECT_EQ(Reg(i2c, 0x5001) & 1, 1u) << "EEPROM loaded";
  ASSERT_TRUE(RetimerWrite(i2c, 0x0002, 0x5AA5));
  ASSERT_TRUE(RetimerWrite(i2c, 0x12B0, 0x0009));
  EXPECT_EQ(Reg(i2c, 0x0002), 0x5AA5u);
  EXPECT_EQ(Reg(i2c, 0x12B0), 0x0009u) << "register bit 7 rides in the second byte";
  EXPECT_FALSE(RetimerWrite(i2c, 0x0002, 0x1234, false)) << "a wrong sum is not acknowledged";
  EXPECT_EQ(Reg(i2c, 0x0002), 0x5AA5u);
  // Port 1 reaches the same chip.
  I2cMaster other(&b, 1, I2cMaster::kX550);
  EXPECT_EQ(Reg(other, 0x0002), 0x5AA5u);
  // Only the two accepted writes count; the one with the wrong checksum and the reads do not.
  EXPECT_EQ(b.stats.extra["retimer_writes"], 2u);
}

TEST(Retimer, PortExpanderPinHoldsItInResetUntilLetGo) {
  Bench b("x550", kSfpRetimerBoard);
  I2cMaster i2c(&b, 0, I2cMaster::kX550);
  ASSERT_TRUE(RetimerWrite(i2c, 0x0002, 0x5AA5));
  uint8_t v = 0;
  // Expander register 3 holds the pin directions, a set bit meaning input, and register 1 the
  // output levels. 0xFD clears bit 1 alone and so touches just the retimer's reset pin.
  ASSERT_TRUE(i2c.ReadByteAt(kExpander, 3, &v));
  EXPECT_EQ(v, 0xFF) << "every pin an input at power-on";
  // Driving pin 1 low as an output asserts the reset.
  ASSERT_TRUE(i2c.WriteByteAt(kExpander, 1, 0xFD));
  uint16_t value = 0;
  EXPECT_TRUE(RetimerRead(i2c, 0x0002, &value)) << "an input pin does not reset it";
  ASSERT_TRUE(i2c.WriteByteAt(kExpander, 3, 0xFD));
  EXPECT_FALSE(RetimerRead(i2c, 0x0002, &value)) << "in reset it does not answer";
  // Raising the pin ends the reset and begins the start-up time. Until kResetUs has passed the
  // chip acknowledges transfers but shows neither reset complete nor EEPROM loaded.
  ASSERT_TRUE(i2c.WriteByteAt(kExpander, 1, 0xFF));
  EXPECT_EQ(Reg(i2c, 0x0181), 0u) << "still starting";
  EXPECT_EQ(Reg(i2c, 0x5001) & 1, 0u);
  b.Wait(Cs4227::kResetUs);
  EXPECT_EQ(Reg(i2c, 0x0181), 1u);
  EXPECT_EQ(Reg(i2c, 0x5001) & 1, 1u);
  EXPECT_EQ(Reg(i2c, 0x0002), 0u) << "the status word starts over";
  EXPECT_EQ(b.stats.extra["retimer_resets"], 1u);
}

TEST(Retimer, Faults) {
  {
    Bench b("x550", kSfpRetimerBoard);
    b.AddFault({{"kind", "retimer-silent"}});
    I2cMaster i2c(&b, 0, I2cMaster::kX550);
    uint16_t value = 0;
    EXPECT_FALSE(RetimerRead(i2c, 0x0002, &value));
    uint8_t v = 0;
    EXPECT_TRUE(i2c.ReadByteAt(kExpander, 1, &v)) << "the expander still answers";
    EXPECT_TRUE(i2c.ReadByteAt(kModule, 0, &v)) << "and so does the module";
  }
  {
    Bench b("x550", kSfpRetimerBoard);
    // The fault lasts for two reads of the status word, so the third read sees the final value
    // without any write from this side.
    b.AddFault({{"kind", "retimer-resetting"}, {"count", 2}});
    I2cMaster i2c(&b, 0, I2cMaster::kX550);
    EXPECT_EQ(Reg(i2c, 0x0002), 0x1357u);
    EXPECT_EQ(Reg(i2c, 0x0002), 0x1357u);
    EXPECT_EQ(Reg(i2c, 0x0002), 0x5AA5u) << "the other agent finished";
  }
  {
    Bench b("x550", kSfpRetimerBoard);
    b.AddFault({{"kind", "retimer-eeprom-not-loaded"}});
    I2cMaster i2c(&b, 0, I2cMaster::kX550);
    // The direction is set first here, so the following low and high writes form the reset pulse.
    // The reset then completes while the EEPROM bit stays clear, which shows the two bits are
    // independent.
    ASSERT_TRUE(i2c.WriteByteAt(kExpander, 3, 0xFD));
    ASSERT_TRUE(i2c.WriteByteAt(kExpander, 1, 0xFD));
    ASSERT_TRUE(i2c.WriteByteAt(kExpander, 1, 0xFF));
    b.Wait(Cs4227::kResetUs);
    EXPECT_EQ(Reg(i2c, 0x0181), 1u);
    EXPECT_EQ(Reg(i2c, 0x5001) & 1, 0u);
  }
}

TEST(Retimer, OnlyTheRetimerBoardHasIt) {
  Bench b("x550", 0x15C4);
  I2cMaster i2c(&b, 0, I2cMaster::kX550);
  uint16_t value = 0;
  EXPECT_FALSE(RetimerRead(i2c, 0x0002, &value));
  uint8_t v = 0;
  EXPECT_TRUE(i2c.ReadByteAt(kModule, 0, &v));
  EXPECT_EQ(v, 0x03);
}

// Port 1's cage answers only while port 1 drives its pin SDP1 high.
TEST(Retimer, PortOneModuleSitsBehindTheMux) {
  Bench b("x550", kSfpRetimerBoard);
  I2cMaster i2c(&b, 1, I2cMaster::kX550);
  uint8_t v = 0;
  EXPECT_FALSE(i2c.ReadByteAt(kModule, 0, &v));
  b.Wr(1, kRegEsdp, kEsdpPin1Output);
  EXPECT_FALSE(i2c.ReadByteAt(kModule, 0, &v)) << "driven low";
  b.Wr(1, kRegEsdp, kEsdpPin1Output | kEsdpPin1);
  ASSERT_TRUE(i2c.ReadByteAt(kModule, 0, &v));
  EXPECT_EQ(v, 0x03);
  EXPECT_EQ(Reg(i2c, 0x0181), 1u) << "the retimer is not behind the mux";
  I2cMaster port0(&b, 0, I2cMaster::kX550);
  EXPECT_TRUE(port0.ReadByteAt(kModule, 0, &v)) << "port 0's cage needs no mux";
}

TEST(QsfpCage, BothPortsShareOneModuleOverARequestedBus) {
  Bench b("82599", kQsfpBoard);
  I2cMaster port0(&b, 0), port1(&b, 1);
  uint8_t v = 0;
  EXPECT_FALSE(port0.ReadByteAt(kModule, 0, &v)) << "not without the bus";
  // Pin 0 is the port's request for the bus and pin 1, read back, is the grant. Port 1 asks second
  // and must wait.
  b.Wr(0, kRegEsdp, kEsdpPin0 | 0x100);
  EXPECT_EQ(b.Rd(0, kRegEsdp) & kEsdpPin1, kEsdpPin1) << "granted";
  b.Wr(1, kRegEsdp, kEsdpPin0 | 0x100);
  EXPECT_EQ(b.Rd(1, kRegEsdp) & kEsdpPin1, 0u) << "port 0 holds it";
  ASSERT_TRUE(port0.ReadByteAt(kModule, 0, &v));
  EXPECT_EQ(v, 0x0D) << "QSFP+";
  ASSERT_TRUE(port0.ReadByteAt(kModule, 131, &v));
  EXPECT_EQ(v, 0x10) << "40GBASE-SR4";
  EXPECT_FALSE(port1.ReadByteAt(kModule, 0, &v));
  // Dropping pin 0 releases the bus. Port 1 is granted it on the request it already made, with no
  // new write.
  b.Wr(0, kRegEsdp, 0x100);
  EXPECT_EQ(b.Rd(1, kRegEsdp) & kEsdpPin1, kEsdpPin1) << "the waiting port gets it";
  ASSERT_TRUE(port1.ReadByteAt(kModule, 165, &v));
  EXPECT_EQ(v, 0x00);
  ASSERT_TRUE(port1.ReadByteAt(kModule, 166, &v));
  EXPECT_EQ(v, 0x1B);
  // Software cannot write the grant.
  b.Wr(0, kRegEsdp, kEsdpPin1 | 0x100);
  EXPECT_EQ(b.Rd(0, kRegEsdp) & kEsdpPin1, 0u);
}

TEST(QsfpCage, EmptyCageAndWithheldGrant) {
  {
    Bench b("82599", kQsfpBoard, {{"module", "none"}});
    I2cMaster port0(&b, 0);
    b.Wr(0, kRegEsdp, kEsdpPin0);
    uint8_t v = 0;
    EXPECT_FALSE(port0.ReadByteAt(kModule, 0, &v));
  }
  {
    Bench b("82599", kQsfpBoard);
    b.AddFault({{"kind", "i2c-grant-withheld"}});
    b.Wr(0, kRegEsdp, kEsdpPin0);
    EXPECT_EQ(b.Rd(0, kRegEsdp) & kEsdpPin1, 0u);
  }
}

struct ModuleCase {
  const char *module;
  uint8_t offset, value;
};
// clang-format off
constexpr ModuleCase kModuleCases[] = {
    {"qsfp-da", 131, 0x08},     {"qsfp-active", 130, 0x23}, {"qsfp-active", 146, 0x01},
    {"qsfp-lr4", 134, 0x02},    {"qsfp-lr4", 167, 0x65},    {"sfp-da", 8, 0x04},
    {"sfp-1g-sx", 6, 0x01},     {"sfp-lr", 3, 0x20},
};
// clang-format on

TEST(ModuleKinds, IdentificationBytesByKind) {
  // Every row gets a bench of its own, and the trace names the module when a check fails.
  for (const ModuleCase &c : kModuleCases) {
    SCOPED_TRACE(c.module);
    const bool qsfp = c.module[0] == 'q';
    Bench b("82599", qsfp ? kQsfpBoard : 0x10FB, {{"module", c.module}});
    I2cMaster i2c(&b, 0);
    // The QSFP+ cage answers only to a port that holds the bus; the SFP+ board needs no request.
    if (qsfp) b.Wr(0, kRegEsdp, kEsdpPin0);
    uint8_t v = 0;
    ASSERT_TRUE(i2c.ReadByteAt(kModule, 0, &v));
    EXPECT_EQ(v, qsfp ? 0x0D : 0x03);
    ASSERT_TRUE(i2c.ReadByteAt(kModule, c.offset, &v));
    EXPECT_EQ(v, c.value);
  }
}

TEST(ModuleKinds, UnknownKindOrNoCageIsRefused) {
  // The first pair is a board with a cage but an unknown kind, the second a known kind on a board
  // without a cage. Both must give no controller and an error that names the key.
  for (const auto &[device, module] : {std::pair<uint16_t, const char *>{0x10FB, "qsfp-xx"}, {0x10FA, "sfp-sr"}}) {
    std::string error;
    sim::ModelContext context;
    context.error = &error;
    sim::FunctionConfig f;
    f.model = "82599";
    f.device_id = device;
    f.raw = {{"module", module}};
    EXPECT_EQ(sim::Create82599Controller({f}, context), nullptr);
    EXPECT_NE(error.find("\"module\""), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tengigtest
