// The I210's flash against the model: identification from the ID the
// controller read from the part, reads through the window beyond the shadow
// RAM's words, sector erases and region writes through the flash sequencer
// that outlast the run, the power faults cutting those writes, and the
// re-mapping of the force-flash and register-access-mode slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/flash/nalflash.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr NAL_INIT_FLAGS kFlashFlags = kNvmFlags | NAL_INIT_FLAG_FLASH;
constexpr uint32_t kFlashBytes = 0x20000;  // the model's part: JEDEC EF 40 11
constexpr uint16_t kWinbondW25q = 0xEF40;
constexpr uint32_t kRegion = 0x10000;      // far beyond the shadow RAM's 4 KiB
constexpr uint32_t kRegionBytes = 0x1800;  // one and a half sectors

using ForceFlash = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, NAL_INIT_FLAGS);

NAL_ADAPTER_STRUCTURE &Adapter(NAL_ADAPTER_HANDLE h) { return *(NAL_ADAPTER_STRUCTURE *)h; }

class OneGigFlash : public OneGigTest {
 protected:
  void BootI210(json extra = json::object()) {
    Controller c;
    c.model = "i210";
    c.device = kI210;
    c.ports = 1;
    c.extra = std::move(extra);
    Boot(c);
  }
  // The flash's bytes as the NVM file keeps them (low byte of each word first).
  std::vector<uint8_t> FlashBytes(uint32_t offset, uint32_t count) {
    const std::vector<uint16_t> words = Words(offset / 2, count / 2, true);
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
  }
};

TEST_F(OneGigFlash, TheI210IdentifiesItsPartAndReadsBeyondTheShadowRam) {
  BootI210();
  NAL_ADAPTER_HANDLE h = Open(0, 1, kFlashFlags);
  ASSERT_NE(h, 0u);
  NAL_FLASH_INFO info = {};
  ASSERT_EQ(NalGetFlashInfo(h, &info), 0u);
  EXPECT_EQ(info.FlashId, kWinbondW25q);
  EXPECT_EQ(info.DetectedSize, kFlashBytes);
  EXPECT_EQ(info.Identified, 1);
  uint32_t size = 0;
  EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, kFlashBytes);

  // The NVM's first words lie at the flash's start; beyond them it is erased.
  uint16_t word = 0;
  ASSERT_EQ(NalReadFlash16(h, 2 * 0x05, &word), 0u);
  EXPECT_EQ(word, CommittedWord(0x05));
  uint32_t dword = 0;
  ASSERT_EQ(NalReadFlash32(h, kRegion, &dword), 0u);
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  EXPECT_EQ(NalReadFlash8(h, kFlashBytes, reinterpret_cast<uint8_t *>(&dword)), 1u);
}

TEST_F(OneGigFlash, ARegionWrittenThroughTheSequencerOutlastsTheRunAndLeavesTheNvmAlone) {
  BootI210();
  const std::vector<uint16_t> nvm = Words(0, 0x40, true);
  NAL_ADAPTER_HANDLE h = Open(0, 1, kFlashFlags);
  ASSERT_NE(h, 0u);
  // Programs only clear bits: a region written twice must be erased first.
  std::vector<uint8_t> image(kRegionBytes);
  for (uint32_t i = 0; i < kRegionBytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(NalWriteFlashRegion(h, std::vector<uint8_t>(kRegionBytes, 0x0F).data(), kRegionBytes, kRegion, nullptr),
            0u);
  ASSERT_EQ(NalWriteFlashRegion(h, image.data(), kRegionBytes, kRegion, nullptr), 0u);
  uint8_t byte = 0;
  ASSERT_EQ(NalReadFlash8(h, kRegion + 0x123, &byte), 0u);
  EXPECT_EQ(byte, image[0x123]);

  Boot(controllers_);  // a later run: what the flash kept
  EXPECT_EQ(FlashBytes(kRegion, kRegionBytes), image);
  // The rest of the second sector was erased with it; the NVM is untouched.
  EXPECT_EQ(FlashBytes(kRegion + kRegionBytes, 0x800), std::vector<uint8_t>(0x800, 0xFF));
  EXPECT_EQ(Words(0, 0x40, true), nvm);
}

TEST_F(OneGigFlash, AnErasedSectorReadsErased) {
  BootI210();
  NAL_ADAPTER_HANDLE h = Open(0, 1, kFlashFlags);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteFlash32(h, kRegion + 0x1004, 0x12345678), 0u);
  uint32_t dword = 0;
  ASSERT_EQ(NalReadFlash32(h, kRegion + 0x1004, &dword), 0u);
  EXPECT_EQ(dword, 0x12345678u);
  ASSERT_EQ(NalEraseFlashRegion(h, kRegion + 0x1004, 4), 0u);
  ASSERT_EQ(NalReadFlash32(h, kRegion + 0x1004, &dword), 0u);
  EXPECT_EQ(dword, 0xFFFFFFFFu);
}

// The sequencer's programs and erases are NVM writes under the power
// faults: each 16-bit word programmed and each sector erased counts one. A
// region write cut at any point leaves the flash, after a power cycle, with
// every word before the cut written and none after it; the power loss ends
// the write with the sequencer no longer answering, lost writes (an erase or
// a program the sequencer acknowledged) fail the write by its read-back.
TEST_F(OneGigFlash, PowerFaultsCutARegionWriteWhereTheyStrike) {
  constexpr uint32_t kBytes = 0x1008;           // a sector and two words: two erases
  constexpr uint32_t kWrites = 2 + kBytes / 2;  // the erases, then each word
  std::vector<uint8_t> image(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
  const struct {
    const char *kind;
    uint32_t writes;
    NAL_STATUS status;
    // clang-format off
  } rows[] = {
      {"lost-writes", 0, NAL_FLASH_WRITE_FAILED},  // the first erase
      {"lost-writes", 1, NAL_FLASH_WRITE_FAILED},  // the second erase
      // Inside a dword, between its words (the sequencer then never gets
      // ready again: ten virtual seconds of polls).
      {"power-loss", 2 + 0x301, NAL_TIMEOUT_ERROR},
      {"lost-writes", 2 + 0x301, NAL_FLASH_WRITE_FAILED},
      {"lost-writes", kWrites - 1, NAL_FLASH_WRITE_FAILED},  // the last word
      {"power-loss", kWrites, NAL_SUCCESS},         // enough for the whole write
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.writes));
    BootI210();
    const std::vector<uint16_t> nvm = Words(0, 0x40, true);
    // The region held a pattern before, so a lost erase shows too.
    NAL_ADAPTER_HANDLE h = Open(0, 1, kFlashFlags);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteFlashRegion(h, std::vector<uint8_t>(kBytes, 0x5A).data(), kBytes, kRegion, nullptr), 0u);
    AddFault({{"kind", row.kind}, {"writes", row.writes}});
    EXPECT_EQ(NalWriteFlashRegion(h, image.data(), kBytes, kRegion, nullptr), row.status);
    Stop();
    Boot(controllers_);  // a later run, after a power cycle
    Model()->PowerCycle();
    const int64_t words = static_cast<int64_t>(row.writes) - 2;  // words that went in
    std::vector<uint8_t> expected(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) {
      const bool erased = row.writes > (i < 0x1000 ? 0u : 1u);
      expected[i] = !erased ? 0x5A : static_cast<int64_t>(i / 2) < words ? image[i] : 0xFF;
    }
    EXPECT_EQ(FlashBytes(kRegion, kBytes), expected);
    EXPECT_EQ(Words(0, 0x40, true), nvm);
    Stop();
  }
}

// Without the flash flag, and on a part without flash, nothing reaches a
// flash; the force-flash slot maps and identifies it later.
TEST_F(OneGigFlash, TheFlashIsReachedOnlyOnceIdentified) {
  const struct {
    const char *name;
    json extra;
    NAL_INIT_FLAGS flags;
    NAL_STATUS forced;  // what the force-flash slot answers
    // clang-format off
  } rows[] = {
      {"no flash flag", json::object(), kNvmFlags, NAL_SUCCESS},
      {"flash-less", {{"flashless", true}}, kFlashFlags, NAL_FLASH_DOES_NOT_EXIST},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    BootI210(row.extra);
    NAL_ADAPTER_HANDLE h = Open(0, 1, row.flags);
    ASSERT_NE(h, 0u);
    uint8_t byte = 0;
    EXPECT_EQ(NalReadFlash8(h, 0, &byte), NAL_NOT_IMPLEMENTED);
    EXPECT_EQ(NalWriteFlashRegion(h, &byte, 1, kRegion, nullptr), NAL_NOT_IMPLEMENTED);
    const auto force = reinterpret_cast<ForceFlash>(Adapter(h).Functions.NalForceAccessToFlashByRegisters);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force(h, row.flags), row.forced);
    EXPECT_EQ(NalReadFlash8(h, 0, &byte), row.forced == NAL_SUCCESS ? NAL_SUCCESS : NAL_NOT_IMPLEMENTED);
    Stop();
  }
}

// Flash mode 1 of the register-access-mode slot reads through the
// sequencer instead of the window; access modes other than the memory BAR
// leave no way to the flash.
TEST_F(OneGigFlash, TheRegisterAccessModeChoosesTheFlashPath) {
  BootI210();
  NAL_ADAPTER_HANDLE h = Open(0, 1, kFlashFlags);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteFlash16(h, kRegion, 0xA55A), 0u);
  // A window read writes no register; the sequencer takes a count and a
  // command for each.
  const auto registerWrites = [this] { return ControllerStats().value("register_writes", uint64_t{0}); };
  uint16_t word = 0;
  uint64_t before = registerWrites();
  ASSERT_EQ(NalReadFlash16(h, kRegion, &word), 0u);
  EXPECT_EQ(word, 0xA55A);
  EXPECT_EQ(registerWrites(), before);
  ASSERT_EQ(_NalI8254xSetRegisterAccessMode(h, 0, 1), 0u);
  word = 0;
  before = registerWrites();
  ASSERT_EQ(NalReadFlash16(h, kRegion, &word), 0u);
  EXPECT_EQ(word, 0xA55A);
  EXPECT_EQ(registerWrites(), before + 2);
  ASSERT_EQ(_NalI8254xSetRegisterAccessMode(h, 1, 0), 0u);
  EXPECT_EQ(NalReadFlash16(h, kRegion, &word), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalI8254xSetRegisterAccessMode(0, 0, 0), NAL_INVALID_ADAPTER_HANDLE);
}

}  // namespace
}  // namespace onegigtest
