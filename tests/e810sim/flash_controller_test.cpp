// The flash controller's registers of the simulated E810 as a driver drives
// them: transfers inside one 64-byte block, programming that only clears
// bits, sector erases, what the hardware finds in the flash at power-on
// (blank, globally blank), and the faults that cut programming short.
#include <algorithm>
#include <functional>

#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

constexpr uint32_t kStartRead = 0x80000003u;
constexpr uint32_t kStartWrite = 0xC0000003u;
constexpr uint32_t kScratch = 0x1F0000;  // a sector of the 2 MiB flash the factory image leaves erased

struct Ctl {
  Bench &b;
  // One transfer; returns the result register.
  uint32_t Read(uint32_t address, uint32_t count, uint32_t *out) {
    b.Wr(0, kRegFlashCommand, kFlashCmdRead);
    b.Wr(0, kRegFlashAddress, address);
    b.Wr(0, kRegFlashCount, count);
    b.Wr(0, kRegFlashCtl, kStartRead + 256 * (count / 4));
    for (uint32_t i = 0; i < count / 4; ++i) out[i] = b.Rd(0, kRegFlashReadWindow + 4 * i);
    return b.Rd(0, kRegFlashResult);
  }
  uint32_t Write(uint32_t address, const std::vector<uint32_t> &dwords) {
    b.Wr(0, kRegFlashCommand, kFlashCmdWrite);
    b.Wr(0, kRegFlashAddress, address);
    b.Wr(0, kRegFlashCount, static_cast<uint32_t>(4 * dwords.size()));
    for (size_t i = 0; i < dwords.size(); ++i) b.Wr(0, kRegFlashWriteWindow + 4 * static_cast<uint32_t>(i), dwords[i]);
    b.Wr(0, kRegFlashCtl, kStartWrite);
    return b.Rd(0, kRegFlashResult);
  }
  uint32_t Erase(uint32_t address, uint32_t count = kFlashEraseCount) {
    b.Wr(0, kRegFlashCommand, kFlashCmdErase);
    b.Wr(0, kRegFlashAddress, address);
    b.Wr(0, kRegFlashCount, count);
    b.Wr(0, kRegFlashCtl, kStartWrite);
    return b.Rd(0, kRegFlashResult);
  }
  uint32_t Byte(uint32_t at) { return b.ctl().nvm().flash()[at]; }
};

TEST(FlashController, ProgramsClearBitsAndErasesSetThem) {
  Bench b;
  Ctl c{b};
  EXPECT_EQ(c.Write(kScratch, {0x12345678, 0xF0F0F0F0}), 0u);
  EXPECT_EQ(c.Byte(kScratch), 0x78u);
  EXPECT_EQ(c.Byte(kScratch + 7), 0xF0u);
  // A second program only clears bits: 0x78 & 0x0F.
  EXPECT_EQ(c.Write(kScratch, {0xFFFFFF0F}), 0u);
  EXPECT_EQ(c.Byte(kScratch), 0x08u);
  uint32_t back[2] = {};
  EXPECT_EQ(c.Read(kScratch, 8, back), 0u);
  EXPECT_EQ(back[0], 0x12345608u);
  EXPECT_EQ(back[1], 0xF0F0F0F0u);
  EXPECT_EQ(c.Erase(kScratch), 0u);
  EXPECT_EQ(c.Byte(kScratch), 0xFFu);
  EXPECT_EQ(c.Byte(kScratch + 4095), 0xFFu);
}

TEST(FlashController, TransfersOutOfBoundsAnswerTheErrorBits) {
  Bench b;
  Ctl c{b};
  uint32_t out[16] = {};
  struct Case {
    const char *what;
    uint32_t result;
    std::function<uint32_t()> run;
    // clang-format off
  } cases[] = {
      {"read across a 64-byte block", kFlashResultError, [&] { return c.Read(0x3C, 8, out); }},
      {"read past the flash", kFlashResultError, [&] { return c.Read(0x200000, 4, out); }},
      {"a write of no bytes", kFlashResultSizeMismatch, [&] { return c.Write(kScratch, {}); }},
      {"erase not on a sector", kFlashResultError, [&] { return c.Erase(kScratch + 64); }},
      {"erase with another count", kFlashResultError, [&] { return c.Erase(kScratch, 4); }},
      {"erase past the flash", kFlashResultError, [&] { return c.Erase(0x200000); }},
  };
  // clang-format on
  for (const Case &k : cases) EXPECT_EQ(k.run(), k.result) << k.what;
  // A read whose start word names another dword count than the count register.
  b.Wr(0, kRegFlashCommand, kFlashCmdRead);
  b.Wr(0, kRegFlashAddress, 0);
  b.Wr(0, kRegFlashCount, 8);
  b.Wr(0, kRegFlashCtl, kStartRead + 256);
  EXPECT_EQ(b.Rd(0, kRegFlashResult), kFlashResultSizeMismatch);
}

// What the hardware finds in the flash at power-on.
TEST(FlashController, BlankAndGloballyBlankFlashAtPowerOn) {
  struct Case {
    const char *what;
    std::function<void(std::span<uint8_t>)> change;
    uint32_t access;  // 0xB6108
    bool reads;       // the controller reaches the chip
    bool answers;     // the firmware answers a command
    // clang-format off
  } cases[] = {
      {"factory image", [](std::span<uint8_t>) {}, 0x40, true, true},
      {"no valid bank, first sector written",
       [](std::span<uint8_t> f) { std::fill(f.begin(), f.begin() + 64, 0xFF); }, 0, true, false},
      {"erased throughout", [](std::span<uint8_t> f) { std::fill(f.begin(), f.end(), 0xFF); }, 0, false, false},
  };
  // clang-format on
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Bench b;
    k.change(b.ctl().nvm().mutable_flash());
    b.PowerCycle();
    EXPECT_EQ(b.Rd(0, kRegFlashAccess), k.access);
    Ctl c{b};
    uint32_t first = 0;
    EXPECT_EQ(c.Read(0, 4, &first) == 0, k.reads);
    Ring ring(&b, 0);
    ring.BringUp();
    EXPECT_EQ(ring.Send(Direct(kOpGetVersion), {}, 0, 1000).done, k.answers);
  }
}

TEST(FlashController, NvmBlankBenchIsErasedThroughout) {
  nlohmann::json extra = kSmallFlash;
  extra["nvm_blank"] = true;
  Bench b(Functions(1), extra);
  const std::span<const uint8_t> flash = b.ctl().nvm().flash();
  EXPECT_EQ(flash.size(), 0x200000u);
  EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t v) { return v == 0xFF; }));
  EXPECT_EQ(b.Rd(0, kRegFlashAccess), 0u);
}

TEST(FlashController, FaultsCutProgrammingShort) {
  {
    Bench b;
    Ctl c{b};
    std::string error;
    ASSERT_TRUE(b.ctl().SetFault({{"kind", "spi-error"}, {"after", 1}}, &error)) << error;
    EXPECT_EQ(c.Write(kScratch, {0}), 0u);
    EXPECT_EQ(c.Write(kScratch + 4, {0}), kFlashResultError);
    EXPECT_EQ(c.Byte(kScratch + 4), 0xFFu);
    EXPECT_EQ(c.Erase(kScratch), kFlashResultError);
    EXPECT_EQ(c.Byte(kScratch), 0x00u);
  }
  {
    // Writes lost after two words: the rest of the program is acknowledged
    // but never reaches the chip, and neither does a later erase.
    Bench b;
    Ctl c{b};
    std::string error;
    ASSERT_TRUE(b.ctl().SetFault({{"kind", "lost-writes"}, {"writes", 2}}, &error)) << error;
    EXPECT_EQ(c.Write(kScratch, {0, 0}), 0u);
    EXPECT_EQ(c.Byte(kScratch + 3), 0x00u);
    EXPECT_EQ(c.Byte(kScratch + 4), 0xFFu);
    EXPECT_EQ(c.Erase(kScratch), 0u);
    EXPECT_EQ(c.Byte(kScratch), 0x00u);
  }
}

}  // namespace
}  // namespace e810test
