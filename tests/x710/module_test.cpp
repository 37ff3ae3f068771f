// The flash modules of the X710 family against the model's module layout:
// which modules the device has, where its pointer words put them, their
// reads through the firmware, a module's place inside a combo image (never
// past the image's end), and the update-flow bracket.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

constexpr NAL_STATUS kRefused = 1;
constexpr NAL_STATUS kBadImage = NAL_FLASH_BAD_IMAGE;
constexpr NAL_STATUS kBadPointer = NAL_FLASH_BAD_INDEX;

class ModuleTest : public X710Test {
 protected:
  NAL_ADAPTER_HANDLE OpenOn(uint16_t device) {
    ControllerLayout layout = X710Layout();
    layout.device = device;
    Boot(layout);
    return Open();
  }
};

// Modules the X710 has (the firmware in the flash is 8.3, new enough for the
// metadata and the read-only update modules), and which of them are signed.
TEST_F(ModuleTest, SupportedAndSignedModules) {
  NAL_ADAPTER_HANDLE h = OpenOn(0x1572);
  ASSERT_NE(h, 0u);
  const std::vector<uint32_t> supported = {0, 1, 2, 3, 5, 6, 7, 11, 12, 20, 29, 30, 31, 32, 37};
  const std::vector<uint32_t> signed_modules = {1, 2, 7, 20, 37};
  for (uint32_t m = 0; m <= 37; ++m) {
    const bool want = std::find(supported.begin(), supported.end(), m) != supported.end();
    EXPECT_EQ(NalIsFlashModuleSupported(h, m), want) << "module " << m;
    const bool want_signed = std::find(signed_modules.begin(), signed_modules.end(), m) != signed_modules.end();
    EXPECT_EQ(NalIsFlashModuleSigned(h, m), want_signed) << "module " << m;
  }
  uint32_t version = 0;
  ASSERT_EQ(_NalI40eGetFlashFwVersion(h, &version), 0u);
  EXPECT_EQ(version, 0x80003u);
  uint8_t flat = 9;
  ASSERT_EQ(_NalI40eIsFlatNvm(h, &flat, nullptr, 0), 0u);
  EXPECT_EQ(flat, 0);
}

TEST_F(ModuleTest, TheOptionRomModuleIsOnlyOnSomeDevices) {
  NAL_ADAPTER_HANDLE h = OpenOn(0x158B);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(NalIsFlashModuleSupported(h, 9));
  uint32_t word = 0, size = 0;
  ASSERT_EQ(NalGetFlashModulePointerOffset(h, 9, &word), 0u);
  EXPECT_EQ(word, 0x4Fu);
  ASSERT_EQ(NalGetFlashModuleSize(h, 9, &size), 0u);
  EXPECT_EQ(size, 0x20000u);
  EXPECT_EQ(_NalI40eGetFlashModuleContainer(h, 9), 31u);
}

struct Place {
  uint32_t module, pointer_word, offset, size, container;
};

// Where the factory layout puts each module (sector pointers), and its size.
TEST_F(ModuleTest, PointerWordsOffsetsSizesAndContainers) {
  NAL_ADAPTER_HANDLE h = OpenOn(0x1572);
  ASSERT_NE(h, 0u);
  // clang-format off
  const Place places[] = {
      {1, 0x03, 0x150000, 8192, 30},   {2, 0x04, 0x152000, 8192, 30},
      {3, 0x09, 0x154000, 8192, 30},   {5, 0x0E, 0x156000, 8192, 30},
      {6, 0x0F, 0x158000, 8192, 30},   {20, 0x0B, factory::kFirmwareOffset, 0x122000, 29},
      {29, 0x40, factory::kFirmwareOffset, factory::kFirmwareContainerSectors * 4096u, 29},
      {30, 0x46, 0x150000, factory::kSmallContainerSectors * 4096u, 30},
  };
  // clang-format on
  for (const Place &p : places) {
    uint32_t word = 0, offset = 0xDEAD, size = 0;
    EXPECT_EQ(NalGetFlashModulePointerOffset(h, p.module, &word), 0u) << p.module;
    EXPECT_EQ(word, p.pointer_word) << p.module;
    EXPECT_EQ(NalGetFlashModuleOffset(h, p.module, &offset), 0u) << p.module;
    EXPECT_EQ(offset, p.offset) << p.module;
    EXPECT_EQ(NalGetFlashModuleSize(h, p.module, &size), 0u) << p.module;
    EXPECT_EQ(size, p.size) << p.module;
    EXPECT_EQ(_NalI40eGetFlashModuleContainer(h, p.module), p.container) << p.module;
  }
  uint32_t offset = 0xDEAD, size = 0, word = 0;
  EXPECT_EQ(NalGetFlashModuleOffset(h, 0, &offset), 0u);  // the valid shadow-RAM bank
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(NalGetFlashModuleSize(h, 0, &size), 0u);
  EXPECT_EQ(size, 0x10000u);
  EXPECT_EQ(NalGetFlashModulePointerOffset(h, 8, &word), kRefused);  // not on this device
  EXPECT_EQ(NalGetFlashModuleSize(h, 4, &size), kRefused);
}

TEST_F(ModuleTest, ReadsComeFromTheModuleAcrossSectorsAndStayInsideIt) {
  NAL_ADAPTER_HANDLE h = OpenOn(0x1572);
  ASSERT_NE(h, 0u);
  // Module 3 (the third in its container, no header) holds 0x33 + i at byte i.
  std::vector<uint8_t> bytes(200, 0);
  ASSERT_EQ(NalReadFlashModule(h, 3, 4000, bytes.data(), 200), 0u);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(0x33 + 4000 + i)) << i;
  // A signed module's header: its module ID and the device's ID.
  uint8_t header[4] = {};
  ASSERT_EQ(NalReadFlashModule(h, 2, factory::kHeaderModuleIdOffset, header, 4), 0u);
  EXPECT_EQ(header[0] | header[1] << 8, 2);
  ASSERT_EQ(NalReadFlashModule(h, 1, factory::kHeaderDeviceIdOffset, header, 2), 0u);
  EXPECT_EQ(header[0] | header[1] << 8, 0x1572);
  // Module 0 is the bank: its control word.
  ASSERT_EQ(NalReadFlashModule(h, 0, 0, header, 2), 0u);
  EXPECT_EQ(header[0] | header[1] << 8, factory::kControlWord);
  // Past the module's end: refused; from beyond it: nothing read.
  std::memset(header, 0xA5, sizeof header);
  EXPECT_EQ(NalReadFlashModule(h, 3, 8190, header, 4), kRefused);
  EXPECT_EQ(NalReadFlashModule(h, 3, 8192, header, 4), 0u);
  EXPECT_EQ(header[0], 0xA5);
  EXPECT_EQ(NalReadFlashModule(h, 37, 0, header, 4), NAL_NOT_SUPPORTED_IN_CURRENT_MODE);
}

// A combo image of the family's layout, made here: bank 0 valid, module 1 at
// 0x150000, the firmware at 0x20000, module 3's pointer erased.
std::vector<uint8_t> ComboImage(uint32_t bytes, uint32_t bank = 0) {
  std::vector<uint8_t> image(bytes, 0xFF);
  auto put = [&](uint32_t word, uint16_t value) {
    image[bank + 2 * word] = static_cast<uint8_t>(value);
    image[bank + 2 * word + 1] = static_cast<uint8_t>(value >> 8);
  };
  put(0x00, 0x0040);
  put(0x03, 0x8150);
  put(0x0B, 0x8020);
  put(0x09, 0xFFFF);
  return image;
}

struct ComboCase {
  const char *name;
  uint32_t image_bytes, bank, module;
  NAL_STATUS status;
  uint32_t offset, size;
};

TEST_F(ModuleTest, ModulesOfAComboImageStayInsideIt) {
  NAL_ADAPTER_HANDLE h = OpenOn(0x1572);
  ASSERT_NE(h, 0u);
  // clang-format off
  const ComboCase cases[] = {
      {"the bank", 0x200000, 0, 0, 0, 0, 0x10000},
      {"the second bank", 0x200000, 0x10000, 0, 0, 0x10000, 0x10000},
      {"module 1", 0x200000, 0, 1, 0, 0x150000, 8192},
      {"the firmware", 0x200000, 0, 20, 0, 0x20000, 0x122000},
      {"an erased pointer", 0x200000, 0, 3, kBadPointer, 0, 0},
      {"a module beyond the image", 0x100000, 0, 1, kRefused, 0, 0},
      {"a module running past the image's end", 0x100000, 0, 20, kBadImage, 0, 0},
      {"a module ending one byte short", 0x141FFF, 0, 20, kBadImage, 0, 0},
      {"a module ending at the image's end", 0x142000, 0, 20, 0, 0x20000, 0x122000},
      {"a bank cut short", 0x8000, 0, 0, kBadImage, 0, 0},
  };
  // clang-format on
  for (const ComboCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = ComboImage(c.image_bytes, c.bank);
    uint8_t *start = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(NalGetModuleFromComboImage(h, c.module, image.data(), c.image_bytes, &start, &size), c.status);
    if (c.status) continue;
    EXPECT_EQ(start, image.data() + c.offset);
    EXPECT_EQ(size, c.size);
  }
  std::vector<uint8_t> no_bank(0x200000, 0xFF);
  uint8_t *start = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(NalGetModuleFromComboImage(h, 1, no_bank.data(), 0x200000, &start, &size), kBadImage);
}

// A module erase the firmware refuses is named in the operator's debug log
// by what refused it, the admin queue's error, and fails.
TEST_F(ModuleTest, ARefusedEraseIsNamedInTheDebugLog) {
  setenv("QV_DEBUG_LOG", "0x00080000", 1);
  ControllerLayout layout = X710Layout();
  layout.faults = json::array({{{"kind", "aq-error"}, {"opcode", "0x0702"}, {"retval", 1}}});
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = FlashCopy();
  EXPECT_EQ(_NalI40eEraseFlashModule(h, 3), NAL_FLASH_ERASE_FAILED);
  EXPECT_TRUE(FlashCopy() == before);
  Stop();
  const std::string log = testsupport::ReadFile("DEDAD.LOG");
  EXPECT_NE(log.find("Error: the erase of module 3 was refused: Admin Queue error\n"), std::string::npos) << log;
}

struct FlowCase {
  const char *name;
  json extra;
  NAL_STATUS prepare;
  uint64_t commands;  // "NVM update in process" commands for a nested start and its end
};

// The update flow tells the firmware its start and end only where the
// firmware has lock-down support, and refuses to start while it is locked.
TEST_F(ModuleTest, UpdateFlowBracket) {
  // clang-format off
  const FlowCase cases[] = {
      {"no lock-down support", json::object(), 0, 0},
      {"supported, not locked", {{"api_version", "1.11"}, {"lockdown", 1}}, 0, 3},
      {"locked down", {{"api_version", "1.11"}, {"lockdown", 3}}, NAL_FW_LOCKDOWN, 0},
  };
  // clang-format on
  for (const FlowCase &c : cases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = X710Layout();
    layout.extra = c.extra;
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    const uint64_t before = Commands("0x0706");
    ASSERT_EQ(_NalI40ePrepareUpdate(h), c.prepare);
    if (c.prepare == 0) {
      EXPECT_EQ(_NalI40ePrepareUpdate(h), 0u);
      EXPECT_EQ(_NalI40eCompleteUpdate(h), 0u);
      EXPECT_EQ(_NalI40eCompleteUpdate(h), 0u);
    }
    EXPECT_EQ(_NalI40eCompleteUpdate(h), NAL_NVM_UPDATE_FAILED);  // nothing left to end
    EXPECT_EQ(Commands("0x0706") - before, c.commands);
    Close(h);
    Stop();
  }
}

}  // namespace
}  // namespace x710test
