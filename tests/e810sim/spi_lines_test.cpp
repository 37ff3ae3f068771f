// The flash's SPI lines of the simulated E810 driven by hand, bit by bit: the
// request and grant, the chip's identification, page programs and sector
// erases that reach the flash, and the faults and power cycles on the way.
#include <algorithm>

#include "sim/models/e810/e810_spi_pins.h"
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

constexpr uint32_t kSpiScratch = 0x1F0000;

// A software SPI master on the pin register: mode 0, most significant bit
// first, the chip's bit sampled before the rising edge.
struct Wire {
  Bench &b;
  bool request = true;
  void Set(uint32_t pins) { b.Wr(0, kRegSpiPins, pins | (request ? kSpiPinRequest : 0)); }
  uint8_t Byte(uint8_t out) {
    uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t data = ((out >> bit) & 1) ? kSpiPinDataIn : 0;
      Set(data);
      in = static_cast<uint8_t>((in << 1) | ((b.Rd(0, kRegSpiPins) & kSpiPinDataOut) ? 1 : 0));
      Set(data | kSpiPinClock);
      Set(data);
    }
    return in;
  }
  std::vector<uint8_t> Frame(const std::vector<uint8_t> &out, size_t answer = 0) {
    Set(0);  // chip select low
    for (uint8_t v : out) Byte(v);
    std::vector<uint8_t> in;
    for (size_t i = 0; i < answer; ++i) in.push_back(Byte(0xFF));
    Set(kSpiPinChipSelect);
    return in;
  }
  void Program(uint32_t address, const std::vector<uint8_t> &data) {
    Frame({0x06});
    std::vector<uint8_t> out = {0x02, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address)};
    out.insert(out.end(), data.begin(), data.end());
    Frame(out);
    b.Wait(1000);
  }
  void EraseSector(uint32_t address) {
    Frame({0x06});
    Frame(
        {0x20, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
    b.Wait(100000);
  }
};

TEST(SpiLines, TheGrantFollowsTheRequestAndTheChipNamesItsSize) {
  Bench b;
  Wire w{b};
  EXPECT_EQ(b.Rd(0, kRegSpiPins) & (kSpiPinRequest | kSpiPinGrant), 0u);
  w.Set(kSpiPinChipSelect);
  EXPECT_EQ(b.Rd(0, kRegSpiPins) & kSpiPinGrant, kSpiPinGrant);
  // The third JEDEC byte is log2 of the flash size: 2 MiB.
  EXPECT_EQ(w.Frame({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x15}));
}

TEST(SpiLines, ProgramsAndErasesReachTheFlashOnlyWhileRequested) {
  Bench b;
  Wire w{b};
  const std::span<const uint8_t> flash = b.ctl().nvm().flash();
  w.Program(kSpiScratch, {0x12, 0x34});
  EXPECT_EQ(flash[kSpiScratch], 0x12);
  EXPECT_EQ(flash[kSpiScratch + 1], 0x34);
  EXPECT_EQ(w.Frame({0x03, 0x1F, 0x00, 0x00}, 2), (std::vector<uint8_t>{0x12, 0x34}));
  w.EraseSector(kSpiScratch);
  EXPECT_EQ(flash[kSpiScratch], 0xFF);
  // Without the request the lines stay with the flash controller.
  w.request = false;
  w.Program(kSpiScratch, {0x00});
  EXPECT_EQ(flash[kSpiScratch], 0xFF);
  EXPECT_EQ(b.Rd(0, kRegSpiPins) & kSpiPinGrant, 0u);
}

TEST(SpiLines, ProgramsSurviveThePowerCycleAndTheLatchDoesNot) {
  Bench b;
  Wire w{b};
  w.Program(kSpiScratch, {0x5A});
  w.Frame({0x06});  // a write enable the power cycle forgets
  b.PowerCycle();
  Wire again{b};
  EXPECT_EQ(b.ctl().nvm().flash()[kSpiScratch], 0x5A);
  again.Frame({0x02, 0x1F, 0x00, 0x01, 0x00});
  b.Wait(1000);
  EXPECT_EQ(b.ctl().nvm().flash()[kSpiScratch + 1], 0xFF);
}

TEST(SpiLines, SpiErrorLosesProgramsPastTheBudget) {
  Bench b;
  Wire w{b};
  std::string error;
  ASSERT_TRUE(b.ctl().SetFault({{"kind", "spi-error"}, {"after", 2}}, &error)) << error;
  w.Program(kSpiScratch, {0x00, 0x00, 0x00, 0x00});
  const std::span<const uint8_t> flash = b.ctl().nvm().flash();
  EXPECT_EQ(std::vector<uint8_t>(flash.begin() + kSpiScratch, flash.begin() + kSpiScratch + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace e810test
