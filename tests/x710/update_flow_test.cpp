// Whole-NVM updates of an X710 against the model: an image checked against
// the device, the structured update module by module (the device's own words
// kept, the firmware restarted), the flash verified against an image, the
// OEM post-update step and the minimal security revisions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

constexpr uint32_t kModule1 = 0x150000;
constexpr uint32_t kUpdateModule3 = 0x154000;
constexpr NAL_STATUS kUpdateBadImage = NAL_FLASH_BAD_IMAGE;

class UpdateFlowTest : public X710Test {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(json extra = json::object(), json faults = json::array()) {
    extra["registers"] = {{"0xBE484", "0x188"}};  // the flash shows in BAR 0
    return X710Test::BootAndOpen(std::move(extra), std::move(faults));
  }
  // An image of this board: its flash as it is.
  std::vector<uint8_t> Image() { return FlashCopy(); }
};

// The whole-image update through the adapter's slot (no NAL core wrapper).
NAL_STATUS WriteSharedFlashImage(NAL_ADAPTER_HANDLE h, const uint8_t *image, uint32_t bytes, uint32_t flags,
                                 NAL_PROGRESS_CALLBACK progress) {
  return ((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalWriteSharedFlashImageEx(h, image, bytes, flags, progress);
}

void Put16(std::vector<uint8_t> *image, uint32_t at, uint16_t value) {
  (*image)[at] = static_cast<uint8_t>(value);
  (*image)[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST_F(UpdateFlowTest, UpdateTypeSecurityRevisionsAndOptIn) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  uint32_t type = 0;
  ASSERT_EQ(_NalI40eGetUpdateType(h, nullptr, 0, &type), 0u);
  EXPECT_EQ(type, 2u);  // always structured here
  uint32_t revision = 0;
  for (uint32_t module : {1u, 2u, 7u, 20u}) {
    ASSERT_EQ(_NalI40eGetMinimalSecurityRevision(h, module, &revision), 0u) << module;
    EXPECT_EQ(revision, factory::kMinimalRevision);
  }
  EXPECT_EQ(_NalI40eGetMinimalSecurityRevision(h, 3, &revision), NAL_NOT_SUPPORTED_IN_CURRENT_MODE);
  EXPECT_FALSE(NalIsOptInSupported(h));  // API 1.9
  EXPECT_EQ(_NalI40eUpdateMinimalSecurityRevision(h, 0x8), 1u);
  EXPECT_EQ(_NalI40eUpdateMinimalSecurityRevision(h, 0x86), NAL_NOT_IMPLEMENTED);
  Stop();
  h = BootAndOpen({{"api_version", "1.10"}});
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(NalIsOptInSupported(h));
}

struct PostUpdateCase {
  const char *name;
  json faults;
  NAL_STATUS status;
};

TEST_F(UpdateFlowTest, OemPostUpdate) {
  // clang-format off
  const PostUpdateCase cases[] = {
      {"done", json::array(), 0},
      {"not implemented by the firmware", {{{"kind", "aq-error"}, {"opcode", "0x0720"}, {"retval", 3}}}, 0},
      {"refused", {{{"kind", "aq-error"}, {"opcode", "0x0720"}, {"retval", 1}}}, NAL_AQ_COMMAND_FAILED},
  };
  // clang-format on
  for (const PostUpdateCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(json::object(), c.faults);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalOemPostUpdate(h), c.status);
    EXPECT_EQ(Commands("0x0720"), 1u);
    Stop();
  }
}

struct ValidationCase {
  const char *name;
  uint32_t flags;
  uint32_t at;  // flash offset of a byte the image has otherwise
  NAL_STATUS status;
};

// An image is checked against the flash: its signed modules' headers and
// the module sizes its shadow RAM gives.
TEST_F(UpdateFlowTest, AnImageIsCheckedAgainstTheDevice) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  // clang-format off
  const ValidationCase cases[] = {
      {"the board's own image", 0x3D, 0, 0},
      {"another module ID", 0x04, kModule1 + factory::kHeaderModuleIdOffset, kUpdateBadImage},
      {"another module ID, not checked", 0x39, kModule1 + factory::kHeaderModuleIdOffset, 0},
      {"another module size", 0x08, kModule1 + factory::kHeaderSizeOffset, kUpdateBadImage},
      {"another device", 0x10, kModule1 + factory::kHeaderDeviceIdOffset, kUpdateBadImage},
      {"another key", 0x20, kModule1 + 128 + 100, kUpdateBadImage},
      {"another container size", 0x00, 2 * 0x47, kUpdateBadImage},
      {"another container size, not checked", 0x02, 2 * 0x47, 0},
  };
  // clang-format on
  for (const ValidationCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = Image();
    if (c.at) image[c.at] ^= 0x01;
    EXPECT_EQ(NalValidateImageForUpdate(h, c.flags, image.data(), static_cast<uint32_t>(image.size())), c.status);
  }
}

TEST_F(UpdateFlowTest, ALowerSecurityRevisionIsRefusedWhereTheFirmwareOptsIn) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"api_version", "1.10"}});
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = Image();
  Put16(&image, kModule1 + factory::kHeaderSecurityRevisionOffset, 0);
  EXPECT_EQ(NalValidateImageForUpdate(h, 0x01, image.data(), static_cast<uint32_t>(image.size())),
            NAL_LOWER_SECURITY_REVISION);
  Put16(&image, kModule1 + factory::kHeaderSecurityRevisionOffset, 1);
  EXPECT_EQ(NalValidateImageForUpdate(h, 0x01, image.data(), static_cast<uint32_t>(image.size())), 0u);
}

// The structured update end to end: every module of the image reaches the
// flash, the shadow RAM keeps the device's own words, the firmware restarts
// on its new image, and the flash then verifies against the image.
TEST_F(UpdateFlowTest, AStructuredUpdateWritesEveryModuleAndVerifies) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = Image();
  const std::vector<uint8_t> before = image;
  for (uint32_t i = 100; i < 200; ++i) image[kUpdateModule3 + i] = static_cast<uint8_t>(i);
  Put16(&image, factory::kFirmwareOffset + factory::kFirmwareVersionOffset, 9);
  Put16(&image, 2 * 0x1234, 0x4321);               // a word of the new shadow RAM
  Put16(&image, 2 * factory::MacWord(0), 0x0A0A);  // another board's address
  EXPECT_EQ(WriteSharedFlashImage(h, image.data(), 0x200000, 0, nullptr), kUpdateBadImage);  // too small

  ASSERT_EQ(WriteSharedFlashImage(h, image.data(), static_cast<uint32_t>(image.size()), 0, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin() + kUpdateModule3, image.begin() + kUpdateModule3 + 8192,
                         Flash().begin() + kUpdateModule3));
  EXPECT_EQ(CommittedWord(0x1234), 0x4321);
  EXPECT_EQ(CommittedWord(factory::MacWord(0)),
            before[2 * factory::MacWord(0)] | before[2 * factory::MacWord(0) + 1] << 8);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(Extra("emp_resets_after_update"), 1u);
  uint32_t version = 0;
  ASSERT_EQ(_NalI40eGetFlashFwVersion(h, &version), 0u);
  EXPECT_EQ(version, 0x90003u);

  uint32_t failed = 0, detail = 0;
  EXPECT_EQ(_NalI40eVerifyNvm(h, image.data(), static_cast<uint32_t>(image.size()), &failed, &detail, nullptr), 0u);
  image[kUpdateModule3 + 300] ^= 0xFF;
  EXPECT_EQ(_NalI40eVerifyNvm(h, image.data(), static_cast<uint32_t>(image.size()), &failed, &detail, nullptr),
            kUpdateBadImage);
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(detail, 300u);
}

// Writes the firmware drops: the update says it failed and the modules it
// did not prove stay as they were.
TEST_F(UpdateFlowTest, AStructuredUpdateWhoseWritesAreLostFails) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = Image();
  for (uint32_t i = 0; i < 8192; ++i) image[kUpdateModule3 + i] = static_cast<uint8_t>(i * 5);
  const std::vector<uint8_t> module3(Flash().begin() + kUpdateModule3, Flash().begin() + kUpdateModule3 + 8192);
  AddFault({{"kind", "lost-writes"}, {"writes", 0}});
  EXPECT_NE(WriteSharedFlashImage(h, image.data(), static_cast<uint32_t>(image.size()), 0, nullptr), 0u);
  EXPECT_TRUE(std::equal(module3.begin(), module3.end(), Flash().begin() + kUpdateModule3));
}

// The metadata module is written only with an image that has adaptive NVM
// (words 0x49, 0x4D and 0x4E all name something): a device that runs it,
// given an image without it, is updated whole instead of refused after its
// first modules were written.
TEST_F(UpdateFlowTest, TheImageDecidesWhetherTheMetadataModuleIsWritten) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = Image();  // words 0x4D and 0x4E name nothing
  for (uint32_t i = 100; i < 200; ++i) image[kUpdateModule3 + i] = static_cast<uint8_t>(i);
  Put16(&image, 2 * 0x1234, 0x4321);
  ASSERT_EQ(NalWriteEeprom16(h, 0x4D, 0x0700), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x4E, 0x0710), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  ASSERT_EQ(WriteSharedFlashImage(h, image.data(), static_cast<uint32_t>(image.size()), 0, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin() + kUpdateModule3, image.begin() + kUpdateModule3 + 8192,
                         Flash().begin() + kUpdateModule3));
  EXPECT_EQ(CommittedWord(0x1234), 0x4321);
  EXPECT_TRUE(CommittedChecksumValid());
}

// An image the update would refuse at one of its later modules (that
// module's place runs past the image's end) is refused before the first
// module is written: the shadow RAM and the modules before it stay as they
// were, committed and live.
TEST_F(UpdateFlowTest, ARefusalComesBeforeAnyModuleIsWritten) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> image = Image();
  const std::vector<uint8_t> before = FlashCopy();
  const std::vector<uint16_t> shadowRam = ShadowRam(false);
  for (uint32_t i = 100; i < 200; ++i) image[kUpdateModule3 + i] = static_cast<uint8_t>(i);
  Put16(&image, 2 * 0x1234, 0x4321);
  Put16(&image, 2 * 0x3D, 0x83FF);  // the last module: its 8 KiB from the image's last 4 KiB on
  EXPECT_EQ(WriteSharedFlashImage(h, image.data(), static_cast<uint32_t>(image.size()), 0, nullptr), kUpdateBadImage);
  EXPECT_TRUE(FlashCopy() == before);
  EXPECT_TRUE(ShadowRam(false) == shadowRam);
}

struct RearrangeCase {
  const char *name;
  json faults;
  NAL_STATUS status;
  uint64_t commands, rearranges;
};

// A rearrangement waits for the firmware's completion and leaves the flash
// in the layout asked for; one the firmware refuses, fails or drops is tried
// three times and ends as a failure, with nothing rearranged.
TEST_F(UpdateFlowTest, RearrangementsAreAwaitedAndRefusalsFail) {
  // clang-format off
  const RearrangeCase cases[] = {
      {"done", json::array(), 0, 1, 1},
      {"refused", {{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}}, NAL_FLASH_WRITE_FAILED, 3, 0},
      {"failed in its event",
       {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 2}}},
       NAL_FLASH_WRITE_FAILED,
       3,
       0},
      {"acknowledged and dropped", {{{"kind", "lost-writes"}, {"writes", 0}}}, NAL_FLASH_WRITE_FAILED, 3, 0},
      {"done, back to the structured layout", json::array(), 0, 1, 1},
  };
  // clang-format on
  for (const RearrangeCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(json::object(), c.faults);
    ASSERT_NE(h, 0u);
    // The bench keeps its flash from row to row: each row asks for the
    // other layout than the one it finds.
    const std::vector<uint8_t> before = FlashCopy();
    const bool flat = (before[1] & 0x10) != 0;
    EXPECT_EQ(_NalI40eRearrangeNvm(h, flat ? 0x40 : 0x20), c.status);
    EXPECT_EQ(Commands("0x0703"), c.commands);
    EXPECT_EQ(Extra("rearranges"), c.rearranges);
    // Done, the control word shows the other layout (bit 12), a flat one
    // has its modules' pointer words and an empty PFA, and the checksum
    // still holds; refused, the flash is as it was.
    std::vector<uint8_t> expected = before;
    if (c.rearranges) expected[1] ^= 0x10;
    if (c.rearranges && !flat) {
      std::vector<std::pair<uint32_t, uint16_t>> words = {{0x40, factory::kFlatPfaPointer},
                                                          {0x42, factory::kNvmBankPointer},
                                                          {0x43, factory::kNvmBankSectors},
                                                          {0x44, factory::kFlatSettingsPointer},
                                                          {0x45, factory::kFlatSettingsSectors}};
      const std::vector<uint16_t> pfa = factory::EmptyFlatPfa();
      for (uint32_t i = 0; i < pfa.size(); ++i) words.emplace_back(factory::kFlatPfaPointer + i, pfa[i]);
      for (const auto &[word, value] : words) {
        expected[2 * word] = static_cast<uint8_t>(value);
        expected[2 * word + 1] = static_cast<uint8_t>(value >> 8);
      }
    }
    EXPECT_EQ(Flash()[1], expected[1]);
    EXPECT_TRUE(CommittedChecksumValid());
    expected[2 * 0x3F] = Flash()[2 * 0x3F];
    expected[2 * 0x3F + 1] = Flash()[2 * 0x3F + 1];
    EXPECT_TRUE(FlashCopy() == expected);
    Stop();
  }
}

}  // namespace
}  // namespace x710test
