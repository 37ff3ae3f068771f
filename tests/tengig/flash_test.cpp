// The 10-gigabit flash through the core's generic flash operations and the
// family's hooks (FLA request and grant, flash ownership on SW/FW sync mask
// 1), against the SPI part of the X540 and X550 models: identification at
// open, region erase and write, verification, and the faults each reported.
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_controller.h"
#include "src/flash/nalflash.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kRegion = 0x10000;  // beyond the shadow RAM on both parts
constexpr uint32_t kRegionBytes = 0x1000;
constexpr uint32_t kFlashPartBytes = 0x80000;
constexpr uint16_t kFlashPartId = 0x1F44;  // the models' 512 KiB part
constexpr uint32_t kFlashRegFlop = 0x1013C;
constexpr uint32_t kX540ImageOffset = 8192;

using VerifyFlash = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint32_t, const uint8_t *, uint32_t, uint32_t *,
                                   NAL_PROGRESS_CALLBACK);

std::vector<uint8_t> Pattern(uint8_t seed) {
  std::vector<uint8_t> bytes(kRegionBytes);
  for (uint32_t i = 0; i < kRegionBytes; ++i) bytes[i] = static_cast<uint8_t>((seed + i * 7) % 0xF0);
  return bytes;
}

class TengigFlash : public TengigTest {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(const Kind &kind, json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kind);
    layout.faults = std::move(faults);
    Boot(layout);
    return Open();
  }
  sim::SpiFlashChip &Part() { return *static_cast<sim::tengig::Controller *>(Model())->flash(); }
  std::vector<uint8_t> PartBytes(uint32_t offset, uint32_t count) {
    const std::vector<uint8_t> &bytes = Part().bytes();
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + count);
  }
  // The SW/FW sync bits software holds now, seen from the model (a read of
  // the register would take REGSMP).
  uint32_t HeldSync() { return static_cast<sim::tengig::Controller *>(Model())->semaphores().sync(); }
  uint32_t Register(NAL_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(NalReadMacRegister32(h, offset, &value), 0u);
    return value;
  }
  // The core's verification through the family's slot: the image stands for
  // the flash from offset 0, and the X540 starts comparing past its first
  // 8 KiB, so the image is the flash up to the region followed by `region`.
  NAL_STATUS Verify(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &region, uint32_t *failed) {
    std::vector<uint8_t> image = PartBytes(0, kRegion);
    image.insert(image.end(), region.begin(), region.end());
    VerifyFlash verify = reinterpret_cast<VerifyFlash>(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalVerifyFlash);
    return verify(h, kRegion - kX540ImageOffset, image.data(), static_cast<uint32_t>(image.size()), failed, nullptr);
  }
};

class FlashIdentification : public TengigFlash, public ::testing::WithParamInterface<Kind> {};

TEST_P(FlashIdentification, TheOpenIdentifiesThePartAndProgramsTheOpcodeRegister) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam());
  ASSERT_NE(h, 0u);
  NAL_FLASH_INFO info = {};
  ASSERT_EQ(NalGetFlashInfo(h, &info), 0u);
  EXPECT_EQ(info.FlashId, kFlashPartId);
  EXPECT_EQ(info.DetectedSize, kFlashPartBytes);
  EXPECT_STREQ(info.Part.Name, "Atmel 25DF041A");
  uint32_t size = 0;
  ASSERT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, kFlashPartBytes);
  EXPECT_EQ(Register(h, kFlashRegFlop), 0xC720u) << "chip erase, then the sector erase from the X540 on";
  EXPECT_EQ(info.MappedAddress != 0, GetParam().mac_type == 0x30003) << "the X550's firmware keeps the window";
  EXPECT_EQ(HeldSync() & 0x1, 0u);
  EXPECT_EQ(Extra("flash_accesses_unheld"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Parts, FlashIdentification, ::testing::Values(kX540, kX550),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TengigFlash, X540RegionWriteEraseAndVerifyThroughTheHooks) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> nvm = Words(0, 0x1000, true);
  const std::vector<uint8_t> image = Pattern(3);
  ASSERT_EQ(NalWriteFlashRegion(h, image.data(), kRegionBytes, kRegion, nullptr), 0u);
  EXPECT_EQ(PartBytes(kRegion, kRegionBytes), image);
  EXPECT_EQ(Extra("flash_window_writes"), kRegionBytes);
  uint32_t failed = 0xFFFFFFFF;
  EXPECT_EQ(Verify(h, image, &failed), 0u);

  std::vector<uint8_t> other = image;
  other[0x123] ^= 0x0F;
  EXPECT_EQ(Verify(h, other, &failed), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, kRegion + 0x123);

  ASSERT_EQ(NalEraseFlashRegion(h, kRegion, kRegionBytes), 0u);
  EXPECT_EQ(PartBytes(kRegion, kRegionBytes), std::vector<uint8_t>(kRegionBytes, 0xFF));
  EXPECT_EQ(Words(0, 0x1000, true), nvm) << "nothing outside the region changed";
  EXPECT_EQ(Extra("flash_accesses_unheld"), 0u);
  EXPECT_EQ(HeldSync() & 0x1, 0u);
}

// A byte or a single bit the part cannot change: the write reports the
// failure, and the verification names the offset.
class StuckFlash : public TengigFlash, public ::testing::WithParamInterface<json> {};

TEST_P(StuckFlash, TheWriteFailsAndTheVerifyNamesTheOffset) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540, json::array({GetParam()}));
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> image = Pattern(5);
  EXPECT_EQ(NalWriteFlashRegion(h, image.data(), kRegionBytes, kRegion, nullptr), NAL_FLASH_WRITE_FAILED);
  uint32_t failed = 0;
  EXPECT_EQ(Verify(h, image, &failed), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(failed, kRegion + 0x800);
  EXPECT_EQ(HeldSync() & 0x1, 0u);
}

INSTANTIATE_TEST_SUITE_P(X540, StuckFlash,
                         ::testing::Values(json{{"kind", "stuck-byte"}, {"offset", "0x10800"}},
                                           json{
                                               {"kind", "stuck-bit"}, {"offset", "0x10800"}, {"bit", 6}, {"level", 1}}),
                         [](const auto &info) { return info.param["kind"] == "stuck-byte" ? "Byte" : "Bit"; });

// A part that never finishes an erase, and a flash the firmware keeps busy
// (the ownership is never granted): the write fails, the region keeps what
// it held, nothing stays taken, and the time spent is bounded.
struct FaultCase {
  const char *name;
  json fault;
  NAL_STATUS status;
};

class FlashFaults : public TengigFlash, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FlashFaults, TheWriteFailsAndTheRegionKeepsItsContents) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = PartBytes(kRegion, kRegionBytes);
  AddFault(GetParam().fault);
  const uint64_t start = Now();
  const std::vector<uint8_t> image = Pattern(9);
  EXPECT_EQ(NalWriteFlashRegion(h, image.data(), kRegionBytes, kRegion, nullptr), GetParam().status);
  EXPECT_LT(Now() - start, 200'000'000u) << "virtual microseconds";
  EXPECT_EQ(PartBytes(kRegion, kRegionBytes), before);
  EXPECT_EQ(HeldSync() & 0x1, 0u);
}

INSTANTIATE_TEST_SUITE_P(X540, FlashFaults,
                         ::testing::Values(FaultCase{"FlashBusyForEver", {{"kind", "flash-busy"}}, NAL_TIMEOUT_ERROR},
                                           FaultCase{"OwnershipRefused", {{"kind", "fla-busy"}}, NAL_TIMEOUT_ERROR}),
                         [](const auto &info) { return std::string(info.param.name); });

// The flash size the NVM's own words allow: a size code in bits 8-10 (of
// word 0 from the X540 on, of the word 7 after word 6's pointer on the
// 82599), less the 128 KiB shadow copy unless that word's bit 13 says the
// flash is used whole.
struct EepromSizeCase {
  const char *name;
  Kind kind;
  uint16_t word0, flash_word;
  uint32_t bytes;
};

class FlashSizeFromNvm : public TengigFlash, public ::testing::WithParamInterface<EepromSizeCase> {};

TEST_P(FlashSizeFromNvm, FollowsTheSizeWords) {
  const EepromSizeCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c.kind);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0, c.word0), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 6, 0x0100), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x107, c.flash_word), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x100, 0), 0u);  // an empty block: the checksum stays computable
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(_NalIxgbeGetFlashSizeFromEeprom(h), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Words, FlashSizeFromNvm,
                         ::testing::Values(EepromSizeCase{"K82599Whole", k82599, 0x0600, 0x2300, 0x80000},
                                           EepromSizeCase{"K82599LessShadowCopy", k82599, 0x0600, 0x0300, 0x60000},
                                           EepromSizeCase{"K82599Smallest", k82599, 0x0600, 0x0000, 0x10000},
                                           EepromSizeCase{"X540Whole", kX540, 0x0300, 0x2000, 0x80000},
                                           EepromSizeCase{"X540LessShadowCopy", kX540, 0x0300, 0x0000, 0x60000},
                                           EepromSizeCase{"X550FlashConfiguredWhole", kX550, 0x0300, 0x0000, 0x80000}),
                         [](const auto &info) { return std::string(info.param.name); });

// The flash size the X550's configuration register allows, as a blank
// flash (no valid firmware) keeps it: the size code's window, less the
// first 256 KiB without the full-size bit, never less than nothing.
struct ConfiguredLimitCase {
  const char *name;
  uint32_t config;
  uint32_t size;
};

void PrintTo(const ConfiguredLimitCase &c, std::ostream *os) { *os << c.name; }

class X550ConfiguredLimit : public TengigFlash, public ::testing::WithParamInterface<ConfiguredLimitCase> {};

TEST_P(X550ConfiguredLimit, CutsTheDetectedSize) {
  ControllerLayout layout = TengigLayout(kX550);
  layout.extra = {{"fw_valid", false}, {"flash_config", GetParam().config}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalGetFlashMode(h), 4u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Codes, X550ConfiguredLimit,
                         ::testing::Values(ConfiguredLimitCase{"Code3FullSize", (3u << 6) | 0x4, kFlashPartBytes},
                                           ConfiguredLimitCase{"Code3LessTheFirst256KiB", 3u << 6, 0x40000},
                                           ConfiguredLimitCase{"Code1KeepsItsSize", 1u << 6, 0x20000},
                                           ConfiguredLimitCase{"Code2KeepsItsSize", 2u << 6, 0x40000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TengigFlash, ATransactionInsideAnOwnedOperationKeepsTheOwnership) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalAcquireFlashOwnership(h, NAL_FLASH_OWNERSHIP_WRITE), 0u);
  uint8_t byte = 0;
  ASSERT_EQ(NalReadFlash8(h, 2 * 0x2F, &byte), 0u);
  EXPECT_EQ(byte, static_cast<uint8_t>(Words(0x2F, 1, true)[0]));
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->FlashInfo.WriteOwnershipHeld, 1);
  EXPECT_EQ(HeldSync() & 0x1, 0x1u) << "still held for the owner";
  ASSERT_EQ(NalReleaseFlashOwnership(h), 0u);
  EXPECT_EQ(HeldSync() & 0x1, 0u);
}

TEST_F(TengigFlash, X550WholeImageOverTheWireInFlashModeOne) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetFlashMode(h), 1u);
  const std::vector<uint8_t> image = Pattern(11);
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), kRegionBytes, nullptr), 0u);
  EXPECT_EQ(PartBytes(0, kRegionBytes), image);
  EXPECT_EQ(Extra("flash_window_writes"), 0u) << "the window is the firmware's";
  EXPECT_EQ(NalWriteFlashRegion(h, image.data(), kRegionBytes, kRegion, nullptr), NAL_NOT_IMPLEMENTED)
      << "region writes go through the firmware";
  EXPECT_EQ(HeldSync() & 0x1, 0u);
}

TEST_F(TengigFlash, X550InFlashModeZeroLeavesTheFlashToTheFirmware) {
  ControllerLayout layout = TengigLayout(kX550);
  layout.extra = {{"flash_mode_zero", true}};
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetFlashMode(h), 0u);
  // The part and its size as the firmware tells them (command 0x37).
  NAL_FLASH_INFO info = {};
  ASSERT_EQ(NalGetFlashInfo(h, &info), 0u);
  EXPECT_EQ(info.FlashId, kFlashPartId);
  EXPECT_EQ(info.DetectedSize, kFlashPartBytes);
  const std::vector<uint8_t> before = PartBytes(0, kRegionBytes);
  const std::vector<uint8_t> image = Pattern(13);
  EXPECT_EQ(NalWriteFlashImage(h, image.data(), kRegionBytes, nullptr), NAL_NOT_IMPLEMENTED);
  uint8_t byte = 0;
  EXPECT_EQ(NalReadFlash8(h, 0, &byte), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(PartBytes(0, kRegionBytes), before);
}

}  // namespace
}  // namespace tengigtest
