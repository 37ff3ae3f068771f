// The flash through the flash controller's registers, as the slots of debug
// firmware (flash mode 1) and of a blank flash (mode 4) reach it: transfers,
// sector erase and programming, the whole-image write, and on a blank flash
// the shadow-RAM checksum and the MAC-address writes; programming a blank
// flash and a power cycle leave an image the firmware serves.
#include <algorithm>
#include <functional>
#include <fstream>
#include <vector>

#include "adapters/module7/ice_flash_ctrl.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

namespace factory = sim::e810::factory;

constexpr uint32_t kFlashSize = 0x200000;
constexpr uint32_t kBank1 = 0x10000;
constexpr uint32_t kRegFlashCtl = 0xB7020;
constexpr uint32_t kRegFlashWriteWindow = 0xB7100;

// What the bench's flash holds when the test boots.
enum class Flash {
  kFactory,      // a valid image: firmware running (mode 0)
  kDebug,        // a valid image, debug firmware (mode 1)
  kNoSignature,  // an image whose banks lost their signature pieces: blank (mode 4)
  kErased,       // erased throughout: globally blank (mode 5)
};

std::vector<uint8_t> ControllerFactoryImage(uint8_t last_mac_byte = 0x55) {
  return FactoryFlashImage(kFlashSize, last_mac_byte);
}

uint16_t WordAt(std::span<const uint8_t> bytes, uint32_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

class FlashControllerTest : public E810Test {
 protected:
  void BootWith(Flash flash) {
    ControllerLayout layout = E810Layout();
    if (flash == Flash::kDebug) layout.extra["registers"] = {{"0x75750", "0x1"}};
    if (flash == Flash::kErased) layout.extra["nvm_blank"] = true;
    if (flash == Flash::kNoSignature) {
      std::vector<uint8_t> image = ControllerFactoryImage();
      std::fill(image.begin(), image.begin() + 64, 0xFF);
      std::fill(image.begin() + kBank1, image.begin() + kBank1 + 64, 0xFF);
      std::ofstream(dir_ / "e810.bin", std::ios::binary)
          .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    Boot(layout);
  }
  // A later run after the power was cut and restored.
  void PowerCycleAndReboot() {
    Model()->PowerCycle();
    Boot(layout_);
  }
  NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  sim::e810::Controller &Ctl() { return *static_cast<sim::e810::Controller *>(Model()); }
  std::span<const uint8_t> FlashBytes() { return Ctl().nvm().flash(); }
  std::vector<uint8_t> FlashCopy() {
    const std::span<const uint8_t> flash = FlashBytes();
    return std::vector<uint8_t>(flash.begin(), flash.end());
  }
  uint64_t Writes(uint32_t reg) { return Ctl().function(0).WriteCount(reg); }
  // The Ex form of the image write has no device-API wrapper: its slot.
  NAL_STATUS WriteImageEx(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &image, uint32_t size, uint32_t flags) {
    auto write = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, const uint8_t *, uint32_t, uint32_t, NAL_PROGRESS_CALLBACK))Slots(h)
                     .NalWriteFlashImageEx;
    return write ? write(h, image.data(), size, flags, nullptr) : NAL_NOT_IMPLEMENTED;
  }
};

// Which way the flash is reached follows the flash mode: running firmware
// serves flash reads and the checksum update with its NVM commands; debug
// firmware leaves the flash to the flash controller, but still keeps the
// shadow RAM; a blank flash has no firmware at all, so its checksum goes
// straight to the flash as well. Either way the word read is the flash's.
TEST_F(FlashControllerTest, FlashModeChoosesTheWayToTheFlash) {
  struct Case {
    Flash flash;
    uint32_t mode;
    bool controller;  // flash reads go through the flash controller
    bool blank;       // the checksum update too
    // clang-format off
  } cases[] = {
      {Flash::kFactory, NAL_FLASH_MODE_NORMAL, false, false},
      {Flash::kDebug, NAL_FLASH_MODE_DEBUG, true, false},
      {Flash::kNoSignature, NAL_FLASH_MODE_BLANK, true, true},
  };
  // clang-format on
  constexpr uint32_t kWordAt = factory::kNvmModuleFlash + 0x102;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    BootWith(c.flash);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetFlashMode(h), c.mode);
    uint32_t size = 0;
    EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
    EXPECT_EQ(size, kFlashSize);

    uint64_t transfers = Writes(kRegFlashCtl), reads = Commands("0x0701");
    uint16_t word = 0;
    ASSERT_EQ(NalReadFlash16(h, kWordAt, &word), 0u);
    EXPECT_EQ(word, WordAt(FlashBytes(), kWordAt));
    EXPECT_EQ(Writes(kRegFlashCtl) > transfers, c.controller);
    EXPECT_EQ(Commands("0x0701") > reads, !c.controller);

    transfers = Writes(kRegFlashCtl);
    NalUpdateEepromChecksum(h);
    EXPECT_EQ(Writes(kRegFlashCtl) > transfers, c.blank);
    EXPECT_EQ(Commands("0x0706") > 0, !c.blank);
    Stop();
  }
}

TEST_F(FlashControllerTest, TransfersOutsideOneBlockTouchNoRegister) {
  BootWith(Flash::kDebug);
  NAL_ADAPTER_HANDLE h = Open();
  uint32_t data[16] = {};
  uint16_t word = 0;
  const uint64_t starts = Writes(kRegFlashCtl);
  EXPECT_EQ(_NalIceFlashCtrlRead(h, 0x3C, data, 8), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalIceFlashCtrlWrite(h, 0x3C, data, 8), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalIceFlashCtrlWrite(h, 0x40, data, 6), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalIceFlashCtrlWrite(h, 0x40, data, 68), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalIceSpiReadFlash16(h, 0x101, &word), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Writes(kRegFlashCtl), starts);
  EXPECT_EQ(_NalIceSpiEraseFlashSector(h, kFlashSize / 4096), NAL_INVALID_PARAMETER);
}

// Each controller transfer is tried four times before the failure is given.
TEST_F(FlashControllerTest, RefusedTransfersFailAfterFourAttempts) {
  struct Case {
    const char *what;
    json fault;
    std::function<NAL_STATUS(NAL_ADAPTER_HANDLE)> run;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"program", {{"kind", "spi-error"}},
       [](NAL_ADAPTER_HANDLE h) {
         uint32_t zeros[16] = {};
         return _NalIceFlashCtrlWrite(h, 0x1F0000, zeros, 64);
       },
       NAL_FLASH_WRITE_FAILED},
      {"erase", {{"kind", "spi-error"}},
       [](NAL_ADAPTER_HANDLE h) { return _NalIceSpiEraseFlashSector(h, 0x1F0); }, NAL_FLASH_ERASE_FAILED},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BootWith(Flash::kDebug);
    NAL_ADAPTER_HANDLE h = Open();
    uint32_t size = 0;
    ASSERT_EQ(NalGetFlashSize(h, &size), 0u);  // debug firmware sizes the flash again on first use
    AddFault(c.fault);
    const uint64_t starts = Writes(kRegFlashCtl);
    EXPECT_EQ(c.run(h), c.status);
    EXPECT_EQ(Writes(kRegFlashCtl) - starts, 4u);
    Stop();
  }
}

TEST_F(FlashControllerTest, ASectorIsErasedThenProgrammed) {
  BootWith(Flash::kDebug);
  NAL_ADAPTER_HANDLE h = Open();
  const uint32_t sector = 0x1F0;  // the last 64 KiB hold nothing the open reads
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  ASSERT_EQ(_NalIceSpiWriteFlashSector(h, sector, data.data(), 4096), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), FlashBytes().begin() + sector * 4096));
  std::vector<uint8_t> back(4096);
  uint32_t size = 4096;
  ASSERT_EQ(_NalIceSpiReadFlashSector(h, sector, back.data(), &size), 0u);
  EXPECT_EQ(back, data);
  size = 4095;
  EXPECT_EQ(_NalIceSpiReadFlashSector(h, sector, back.data(), &size), NAL_FLASH_READ_FAILED);
  EXPECT_EQ(_NalIceSpiWriteFlashSector(h, sector, data.data(), 4095), NAL_INVALID_PARAMETER);
}

TEST_F(FlashControllerTest, AWholeImageReplacesTheFlashInDebugMode) {
  BootWith(Flash::kDebug);
  NAL_ADAPTER_HANDLE h = Open();
  std::vector<uint8_t> image = FlashCopy();
  ASSERT_EQ(image.size(), kFlashSize);
  image[2 * 0x2D] = 0x34;  // another ETrack in the valid bank
  image[2 * 0x2D + 1] = 0x12;
  const uint64_t pieces = Writes(kRegFlashWriteWindow);
  ASSERT_EQ(WriteImageEx(h, image, kFlashSize, 2), 0u);
  EXPECT_EQ(FlashCopy(), image);
  // Only pieces that hold something are programmed.
  uint64_t programmed = 0;
  for (uint32_t at = 0; at < kFlashSize; at += 64)
    programmed += std::any_of(image.begin() + at, image.begin() + at + 64, [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(Writes(kRegFlashWriteWindow) - pieces, programmed);
  // An image larger than the flash writes nothing.
  std::vector<uint8_t> big(kFlashSize + 64, 0);
  EXPECT_EQ(WriteImageEx(h, big, static_cast<uint32_t>(big.size()), 2), NAL_FLASH_TOO_SMALL);
  EXPECT_EQ(FlashCopy(), image);
}

// Over an image in flash the write keeps the device's MAC addresses; an image
// the addresses cannot be put into (this one has no HLP entries) is refused
// before anything is erased.
TEST_F(FlashControllerTest, AnImageWithoutRoomForTheDevicesAddressesChangesNothing) {
  BootWith(Flash::kDebug);
  NAL_ADAPTER_HANDLE h = Open();
  const std::vector<uint8_t> before = FlashCopy();
  const std::vector<uint8_t> image = ControllerFactoryImage(0x99);
  EXPECT_EQ(NalWriteFlashImage(h, image.data(), kFlashSize, nullptr), NAL_EEPROM_PRESERVATION_FAILED);
  EXPECT_EQ(FlashCopy(), before);
}

// Programming a blank flash (and a debug one) through the controller, then a
// power cycle: the firmware starts from the new image and serves it.
TEST_F(FlashControllerTest, ProgrammedFlashServesAfterAPowerCycle) {
  for (Flash flash : {Flash::kNoSignature, Flash::kDebug}) {
    SCOPED_TRACE(static_cast<int>(flash));
    BootWith(flash);
    NAL_ADAPTER_HANDLE h = Open();
    const std::vector<uint8_t> image = ControllerFactoryImage(0x77);
    ASSERT_EQ(WriteImageEx(h, image, kFlashSize, 2), 0u);
    EXPECT_EQ(FlashCopy(), image);
    PowerCycleAndReboot();
    h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetFlashMode(h), flash == Flash::kDebug ? NAL_FLASH_MODE_DEBUG : NAL_FLASH_MODE_NORMAL);
    EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
    uint16_t word = 0;
    const uint32_t mac_word = factory::MacData() + 2;
    ASSERT_EQ(NalReadEeprom16(h, mac_word, &word), 0u);
    EXPECT_EQ(word, WordAt(image, 2 * mac_word));
    Stop();
  }
}

// A programming cut short is a failure, and leaves no bank marked valid over
// partial contents: after the power cycle the flash is still blank (globally
// blank when the first sector was left erased).
TEST_F(FlashControllerTest, ProgrammingCutShortIsAFailureAndStaysBlank) {
  struct Case {
    const char *what;
    json fault;
    NAL_STATUS status;
    uint32_t mode_after;
    // clang-format off
  } cases[] = {
      {"program fails half-way", {{"kind", "spi-error"}, {"after", 600}}, NAL_FLASH_WRITE_FAILED, NAL_FLASH_MODE_BLANK},
      {"erase fails", {{"kind", "spi-error"}, {"after", 3}}, NAL_FLASH_ERASE_FAILED, NAL_FLASH_MODE_GLOBAL_BLANK},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BootWith(Flash::kNoSignature);
    NAL_ADAPTER_HANDLE h = Open();
    AddFault(c.fault);
    const std::vector<uint8_t> image = ControllerFactoryImage();
    EXPECT_EQ(NalWriteFlashImage(h, image.data(), kFlashSize, nullptr), c.status);
    Ctl().ClearFaults();
    PowerCycleAndReboot();
    h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetFlashMode(h), c.mode_after);
    EXPECT_EQ(WordAt(FlashBytes(), 0) & 0xC0, 0xC0);
    EXPECT_EQ(WordAt(FlashBytes(), kBank1) & 0xC0, 0xC0);
    Stop();
  }
}

TEST_F(FlashControllerTest, BlankFlashChecksumAndMacAddressGoStraightToTheFlash) {
  BootWith(Flash::kNoSignature);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_BLANK);
  const std::vector<uint8_t> image = ControllerFactoryImage();
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), kFlashSize, nullptr), 0u);
  // Port 1's address is entry 1 of the MAC block.
  const uint8_t mac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 0, mac, 1), 0u);
  const uint32_t entry = 2u * (factory::MacData() + factory::kMacEntryWords * 1);
  EXPECT_EQ(WordAt(FlashBytes(), entry), 0xAA02);
  EXPECT_EQ(WordAt(FlashBytes(), entry + 2), 0xCCBB);
  EXPECT_EQ(WordAt(FlashBytes(), entry + 4), 0xEEDD);
  // The alternate-load pointer is unset (0xFFFF): it names no area.
  ASSERT_EQ(WordAt(FlashBytes(), 2 * 0x3E), 0xFFFF);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  std::vector<uint16_t> sr(0x8000);
  for (uint32_t i = 0; i < sr.size(); ++i) sr[i] = WordAt(FlashBytes(), 2 * i);
  EXPECT_EQ(sr[0x3F], ExpectedChecksum(sr));
  // A pointer whose area would reach past the shadow RAM is refused.
  std::vector<uint8_t> sector(FlashBytes().begin(), FlashBytes().begin() + 4096);
  sector[2 * 0x3E] = 0x00;
  sector[2 * 0x3E + 1] = 0x7F;
  ASSERT_EQ(_NalIceSpiWriteFlashSector(h, 0, sector.data(), 4096), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_SHADOW_RAM_POINTERS_CORRUPTED);
}

// Both banks of a blank flash marked valid, bank 1 a copy of bank 0 with one
// word changed: one VPD write apart (the VPD TLV's data, the checksum word)
// bank 0 is the copy, as after a bank switch cut between its two marks;
// differing anywhere else neither bank is, and the committed read says why.
TEST_F(FlashControllerTest, BlankFlashWithTwoValidBanksHasACopyOnlyWhenOneWriteApart) {
  std::vector<uint8_t> factory = ControllerFactoryImage();
  std::vector<uint16_t> sr(0x8000);
  for (uint32_t i = 0; i < sr.size(); ++i) sr[i] = WordAt(factory, 2 * i);
  const sim::e810::PfaTlv vpd = sim::e810::FindPfaTlv(sr.data(), 0x8000, factory::kTlvVpd);
  ASSERT_NE(vpd.at, 0u);
  struct Case {
    const char *what;
    uint32_t word;  // of bank 1, changed; 0: none
    bool copy;
    // clang-format off
  } cases[] = {
      {"the same words", 0, true},
      {"a word of the VPD area", vpd.data() + 5, true},
      {"the checksum word", 0x3F, true},
      {"a word outside them", 0x2000, false},
      {"the word past the VPD area", vpd.data() + vpd.length, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BootWith(Flash::kNoSignature);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_BLANK);
    std::vector<uint8_t> image = factory;
    std::copy(image.begin(), image.begin() + kBank1, image.begin() + kBank1);
    if (c.word) image[kBank1 + 2 * c.word] ^= 0x01;
    ASSERT_EQ(NalWriteFlashImage(h, image.data(), kFlashSize, nullptr), 0u);
    uint32_t bank = 7;
    EXPECT_EQ(_NalIceSpiGetShadowRamValidBankOffset(h, &bank), c.copy ? NAL_SUCCESS : NAL_FLASH_BAD_INDEX);
    if (c.copy) EXPECT_EQ(bank, 0u);
    bank = 7;
    EXPECT_EQ(_NalIceGetShadowRamValidBankOffsetFromImage(h, image.data(), kFlashSize, &bank),
              c.copy ? NAL_SUCCESS : NAL_FLASH_BAD_INDEX);
    std::vector<uint16_t> words(4, 0xDEAD);
    EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 4, words.data()),
              c.copy ? NAL_SUCCESS : NAL_SHADOW_RAM_BOTH_BANKS_VALID);
    Stop();
  }
}

// On a blank flash the flash is the only copy: its committed words are the
// valid bank's, read through the flash controller; with no bank valid there
// is no copy to read, and the read says which.
TEST_F(FlashControllerTest, BlankFlashCommittedCopyIsTheValidBankThroughTheController) {
  BootWith(Flash::kNoSignature);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_EQ(NalGetFlashMode(h), NAL_FLASH_MODE_BLANK);
  std::vector<uint16_t> words(0x8000, 0xDEAD);
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 4, words.data()), NAL_SHADOW_RAM_NO_VALID_BANK);

  const std::vector<uint8_t> image = ControllerFactoryImage();
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), kFlashSize, nullptr), 0u);
  const uint32_t bank = ((WordAt(FlashBytes(), 0) >> 6) & 3) == 1 ? 0 : kBank1;
  auto flash_words = [&](uint32_t offset, uint32_t count) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(WordAt(FlashBytes(), bank + 2 * (offset + i)));
    return out;
  };
  const uint8_t mac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 0, mac, 1), 0u);
  const uint32_t entry = factory::MacData() + factory::kMacEntryWords * 1;
  struct Case {
    uint32_t offset, count;
  } cases[] = {{0, 0x8000}, {0x1F, 3}, {entry, 3}, {0x7FFF, 1}};
  const uint64_t commands = Commands("0x0701");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    const uint64_t transfers = Writes(kRegFlashCtl);
    std::vector<uint16_t> got(c.count, 0xDEAD);
    ASSERT_EQ(NalReadCommittedEepromBuffer16(h, c.offset, c.count, got.data()), 0u);
    EXPECT_EQ(got, flash_words(c.offset, c.count));
    EXPECT_GT(Writes(kRegFlashCtl), transfers);
  }
  EXPECT_EQ(Commands("0x0701"), commands);
  std::vector<uint16_t> mac_words(3);
  ASSERT_EQ(NalReadCommittedEepromBuffer16(h, entry, 3, mac_words.data()), 0u);
  EXPECT_EQ(mac_words, (std::vector<uint16_t>{0xAA02, 0xCCBB, 0xEEDD}));
  EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0x7FFF, 2, mac_words.data()), NAL_INVALID_PARAMETER);
}

}  // namespace
}  // namespace e810test
