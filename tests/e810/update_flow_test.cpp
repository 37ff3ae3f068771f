// A whole NVM update against the simulated E810's firmware on both
// Tools-queue transports: the image is checked against the device's signed
// headers and minimal security revisions, written into the inactive banks,
// activated with the firmware's EMP reset, reported pending and rolled back;
// the reset wait is bounded; the early-firmware workaround, the minimal
// security revisions and the end-of-manufacturing mark.
#include <algorithm>
#include <fstream>

#include "adapters/module7/ice_update.h"
#include "sim/models/e810/e810_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

namespace factory = sim::e810::factory;

constexpr uint32_t kUpdateNvm = 14;
constexpr uint16_t kUpdateNvmBankBit = 1u << 5;
constexpr uint16_t kOromBankBit = 1u << 3;
constexpr uint16_t kUpdateNetlistBankBit = 1u << 4;
constexpr uint32_t kUpdateFlashSize = 0x200000;
constexpr uint32_t kNvmHeader = factory::kNvmModuleFlash;
constexpr uint32_t kOromHeader = factory::kOromModuleFlash + 0x40000 - factory::kHeaderFromEnd;
// Update flags: skip the option ROM and the netlist; no reset; rollback.
constexpr uint32_t kOnlyNvm = 0x4 | 0x800;
constexpr uint32_t kNoReset = 0x20000;
constexpr uint32_t kAllowRollback = 0x40000;
constexpr uint32_t kCheckAll = 0xFFFFFFFF;

void PutU32(std::vector<uint8_t> *image, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An update image for the bench's board: the factory layout with a new NVM
// module (a new security revision and new bytes after its header).
std::vector<uint8_t> UpdateImage(uint32_t nvm_sec_rev = factory::kNvmSecRev + 1) {
  std::vector<uint8_t> image = FactoryFlashImage(kUpdateFlashSize);
  PutU32(&image, kNvmHeader + factory::kHdrSecRev, nvm_sec_rev);
  for (uint32_t i = 0x1000; i < 0x3000; ++i) image[kNvmHeader + i] = static_cast<uint8_t>(i * 3 + 1);
  return image;
}

class UpdateFlowTest : public E810TransportTest {
 protected:
  uint32_t Pending(NAL_ADAPTER_HANDLE h) {
    uint32_t flags = 0;
    EXPECT_EQ(_NalIceIsPendingUpdate(h, &flags), 0u);
    return flags;
  }
  NAL_STATUS Validate(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &image, uint32_t checks = kCheckAll) {
    return NalValidateImageForUpdate(h, checks, image.data(), static_cast<uint32_t>(image.size()));
  }
  NAL_STATUS WriteImage(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> &image, uint32_t flags) {
    return _NalIceWriteSharedFlashImageEx(h, image.data(), static_cast<uint32_t>(image.size()), flags, nullptr);
  }
  // The minimal-security-revision words of the NVM (valid flags, NVM minimum,
  // option-ROM minimum).
  std::vector<uint16_t> MinSecRev(bool committed) {
    return Words(factory::MinSecRevTlv(2) + 2, factory::kMinSecRevWords, committed);
  }
  std::vector<uint8_t> FlashHead(uint32_t module_offset, const std::vector<uint8_t> &image) {
    return std::vector<uint8_t>(image.begin() + kNvmHeader + module_offset,
                                image.begin() + kNvmHeader + module_offset + 0x3000);
  }
};

TEST_P(UpdateFlowTest, AnActivatedUpdateIsPendingAcrossTheEmpResetAndRollsBack) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  const std::vector<uint8_t> old_image = FactoryFlashImage(kUpdateFlashSize);
  const std::vector<uint8_t> image = UpdateImage();
  ASSERT_EQ(Validate(h, image), 0u);
  EXPECT_EQ(Pending(h), 0u);

  const uint64_t before = Now();
  EXPECT_EQ(WriteImage(h, image, kOnlyNvm), NAL_POWER_CYCLE_NEEDED);
  EXPECT_EQ(Extra("emp_resets"), 1u);
  // The wait saw the reset through, then let the firmware settle 5 s.
  EXPECT_GE(Now() - before, 200000u + 5000000u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord | kUpdateNvmBankBit);
  EXPECT_EQ(ReadModule(h, kUpdateNvm, 0x3000), FlashHead(0, image));
  // The new NVM module needs a power-on reset: the EMP reset left it pending.
  EXPECT_EQ(Pending(h), 0x200000u);

  // Without the rollback flag nothing changes.
  EXPECT_EQ(_NalIceCheckAndPerformRollback(h, 0), 0u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord | kUpdateNvmBankBit);

  // A later run still sees the update pending, and rolls it back.
  Close(h);
  Stop();
  h = BootAndOpen(Layout());
  EXPECT_EQ(Pending(h), 0x200000u);
  EXPECT_EQ(_NalIceCheckAndPerformRollback(h, kAllowRollback), 0u);
  EXPECT_EQ(Pending(h), 0u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord);
  EXPECT_EQ(ReadModule(h, kUpdateNvm, 0x3000), FlashHead(0, old_image));
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));

  PowerCycle();
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord);
  EXPECT_EQ(ReadModule(h, kUpdateNvm, 0x3000), FlashHead(0, old_image));
  EXPECT_EQ(Pending(h), 0u);
  ExpectValidChecksum(true);
}

TEST_P(UpdateFlowTest, APowerCycleRunsTheActivatedBanks) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  const std::vector<uint8_t> image = UpdateImage();
  // Every module: the three banks switch; the EMP reset loads the netlist.
  EXPECT_EQ(WriteImage(h, image, 0), NAL_POWER_CYCLE_NEEDED);
  EXPECT_EQ(Commands("0x0702"), 3u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord | kUpdateNvmBankBit | kOromBankBit | kUpdateNetlistBankBit);
  EXPECT_EQ(Pending(h), 0x200000u | 0x80000u);

  PowerCycle();
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Pending(h), 0u);
  EXPECT_EQ(CommittedWord(0), factory::kControlWord | kUpdateNvmBankBit | kOromBankBit | kUpdateNetlistBankBit);
  EXPECT_EQ(ReadModule(h, kUpdateNvm, 0x3000), FlashHead(0, image));
  ExpectValidChecksum(true);
  // Nothing is pending: a rollback has nothing to undo.
  EXPECT_EQ(_NalIceCheckAndPerformRollback(h, kAllowRollback), 0u);
  EXPECT_EQ(CommittedWord(0) & kUpdateNvmBankBit, kUpdateNvmBankBit);

  // Without a reset the activated banks wait; a rollback before the next
  // update puts them back (the update with the rollback flag does it itself).
  EXPECT_EQ(WriteImage(h, UpdateImage(factory::kNvmSecRev + 2), kOnlyNvm | kNoReset), NAL_POWER_CYCLE_NEEDED);
  EXPECT_EQ(Extra("emp_resets"), 0u);
  EXPECT_EQ(Pending(h), 0x200000u);
  std::vector<uint8_t> part(16, 0x5A);
  // Another module without the rollback flag: both wait.
  EXPECT_EQ(_NalIceUpdateFlashModule(h, 13, 0, part.data(), 16), 0u);
  EXPECT_EQ(Pending(h), 0x200000u | 0x100000u);
  uint32_t size = 16;
  EXPECT_EQ(_NalIceUpdateFlashModuleEx(h, 13, 0, part.data(), &size, 0x4080 | kAllowRollback), 0u);
  EXPECT_EQ(Pending(h), 0x100000u);  // the NVM bank went back; the new netlist waits
  EXPECT_EQ(CommittedWord(0) & kUpdateNvmBankBit, kUpdateNvmBankBit);
}

// Each check of the image against the device: what it compares and the
// status a mismatch gives.
TEST_P(UpdateFlowTest, TheImageIsCheckedAgainstTheSignedHeadersAndTheMinimalRevisions) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  struct Case {
    const char *name;
    uint32_t at;     // image byte changed
    uint32_t value;  // new value there (low byte first)
    uint32_t bytes;  // its width
    uint32_t checks;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"the same image", 0, 0, 0, kCheckAll, 0},
      {"a higher NVM revision", kNvmHeader + factory::kHdrSecRev, factory::kNvmSecRev + 1, 4, kCheckAll, 0},
      {"the same NVM revision", kNvmHeader + factory::kHdrSecRev, factory::kNvmSecRev, 4, 0x1, 0},
      {"a lower NVM revision", kNvmHeader + factory::kHdrSecRev, factory::kNvmSecRev - 1, 4, 0x1,
       NAL_LOWER_SECURITY_REVISION},
      {"a lower option-ROM revision", kOromHeader + factory::kHdrSecRev, 0, 4, 0x41, NAL_LOWER_SECURITY_REVISION},
      {"a lower option-ROM revision unchecked", kOromHeader + factory::kHdrSecRev, 0, 4, 0x1, 0},
      {"another device", kNvmHeader + factory::kHdrDeviceId, 0x1593, 2, 0x10, NAL_FLASH_BAD_IMAGE},
      {"another device, unchecked", kNvmHeader + factory::kHdrDeviceId, 0x1593, 2, 0x2D, 0},
      {"another LAD module", kNvmHeader + factory::kHdrLadId, 0xA10F, 4, 0x4, NAL_FLASH_BAD_IMAGE},
      {"another module size", kNvmHeader + factory::kHdrModuleSize, 0x70000, 4, 0x8, NAL_FLASH_BAD_IMAGE},
      {"another signing key (last byte)", kNvmHeader + factory::kHdrSigningKey + 259,
       static_cast<uint8_t>(~factory::SigningKeyByte(259)), 1, 0x20, NAL_FLASH_BAD_IMAGE},
      {"another option-ROM key", kOromHeader + factory::kHdrSigningKey, 0, 1, 0x60, NAL_FLASH_BAD_IMAGE},
      {"another option-ROM key, ROM unchecked", kOromHeader + factory::kHdrSigningKey, 0, 1, 0x20, 0},
  };
  // clang-format on
  const std::vector<uint16_t> nvm_before = Words(0, 0x8000, true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = FactoryFlashImage(kUpdateFlashSize);
    for (uint32_t i = 0; i < c.bytes; ++i) image[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(Validate(h, image, c.checks), c.status);
  }
  // Checking writes nothing and gives everything back.
  EXPECT_EQ(Commands("0x0703") + Commands("0x0702") + Commands("0x0707"), 0u);
  EXPECT_EQ(Words(0, 0x8000, true), nvm_before);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
  EXPECT_EQ(Hw(h)->nvm_owned, 0);
}

// Where the image's revision is compared: with the valid minimum of the
// device when the firmware has opt-in (2.1 and later), else with the device
// module's own header; and not at all when the firmware says it does not check.
TEST_P(UpdateFlowTest, TheRevisionComparedDependsOnTheFirmware) {
  struct Case {
    const char *name;
    json extra;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"opt-in: the raised minimum", {{"fw_version", "2.1"}}, NAL_LOWER_SECURITY_REVISION},
      {"no opt-in: the header", {{"fw_version", "2.0"}}, 0},
      {"the firmware does not check", {{"sec_rev_check", false}}, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = Layout();
    layout.extra.update(c.extra);
    NAL_ADAPTER_HANDLE h = BootAndOpen(layout);
    // The device's NVM minimum raised to 5, above its module's revision 3.
    const uint32_t minimum = factory::MinSecRevTlv(2) + 2 + 1;
    ASSERT_EQ(NalWriteEeprom16(h, minimum, 5), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Validate(h, UpdateImage(4), 0x1), c.status);
    EXPECT_EQ(Validate(h, UpdateImage(factory::kNvmSecRev - 1), 0x1),
              c.extra.contains("sec_rev_check") ? 0u : NAL_LOWER_SECURITY_REVISION);
    Stop();
  }
}

TEST_P(UpdateFlowTest, MinimalSecurityRevisionsFollowTheDeviceModules) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  auto update = [h](uint32_t mask) {
    return ((NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t))((NAL_ADAPTER_STRUCTURE *)h)
                ->Functions.NalUpdateMinimalSecurityRevision)(h, mask);
  };
  EXPECT_EQ(update(0x1), NAL_INVALID_PARAMETER);
  EXPECT_EQ(update(0x4080 | 0x1), NAL_INVALID_PARAMETER);
  EXPECT_EQ(update(0), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Commands("0x0703"), 0u);

  // The option ROM's revision 1 becomes its valid minimum.
  ASSERT_EQ(update(0x80), 0u);
  EXPECT_EQ(MinSecRev(true), (std::vector<uint16_t>{0x0003, 3, 0, 1, 0}));
  ExpectValidChecksum(true);
  // Both again: equal revisions are stored again.
  ASSERT_EQ(update(0x4080), 0u);
  EXPECT_EQ(MinSecRev(true), (std::vector<uint16_t>{0x0003, 3, 0, 1, 0}));

  // A minimum above the module's revision is kept: nothing to write.
  ASSERT_EQ(NalWriteEeprom16(h, factory::MinSecRevTlv(2) + 2 + 3, 7), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  const uint64_t writes = Commands("0x0703");
  EXPECT_EQ(update(0x80), NAL_MIN_SREV_NOT_UPDATED);
  EXPECT_EQ(Commands("0x0703"), writes);
  EXPECT_EQ(MinSecRev(true), (std::vector<uint16_t>{0x0003, 3, 0, 7, 0}));
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

// A minimal-security-revision TLV longer than its five known words goes back
// whole: the firmware takes a TLV as one record, and the words after the
// revisions keep their values.
TEST_P(UpdateFlowTest, MinimalSecurityRevisionsGoBackAsTheWholeTlv) {
  std::vector<uint8_t> flash = FactoryFlashImage(kUpdateFlashSize);
  std::vector<uint16_t> sr(sim::e810::kSrWords);
  for (uint32_t w = 0; w < sr.size(); ++w) sr[w] = static_cast<uint16_t>(flash[2 * w] | (flash[2 * w + 1] << 8));
  // The TLV is the PFA's last: three more data words after its five.
  const uint32_t tlv = factory::MinSecRevTlv(2);
  ASSERT_EQ(sr[tlv], factory::kTlvMinSecRev);
  sr[tlv + 1] = factory::kMinSecRevWords + 3;
  sr[factory::kPfaPointer] = static_cast<uint16_t>(sr[factory::kPfaPointer] + 3);
  const uint32_t extra = tlv + 2 + factory::kMinSecRevWords;
  sr[extra] = 0x1111;
  sr[extra + 1] = 0x2222;
  sr[extra + 2] = 0x3333;
  sr[sim::e810::kWordChecksum] = ExpectedChecksum(sr);
  for (uint32_t w = 0; w < sr.size(); ++w) {
    flash[2 * w] = static_cast<uint8_t>(sr[w]);
    flash[2 * w + 1] = static_cast<uint8_t>(sr[w] >> 8);
  }
  std::ofstream(dir_ / "e810.bin", std::ios::binary)
      .write(reinterpret_cast<const char *>(flash.data()), static_cast<std::streamsize>(flash.size()));
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  auto update = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t))((NAL_ADAPTER_STRUCTURE *)h)
                    ->Functions.NalUpdateMinimalSecurityRevision;
  ASSERT_EQ(update(h, 0x80), 0u);
  EXPECT_EQ(Words(tlv + 2, factory::kMinSecRevWords + 3, true),
            (std::vector<uint16_t>{0x0003, 3, 0, 1, 0, 0x1111, 0x2222, 0x3333}));
  ExpectValidChecksum(true);
}

TEST_P(UpdateFlowTest, TheResetWaitIsBounded) {
  struct Case {
    const char *name;
    json faults;
    NAL_STATUS status;
    uint64_t least_us, most_us;
    // clang-format off
  } cases[] = {
      {"completes", json::array(), 0, 200000 + 5000000, 200000 + 5800000},
      {"completes late",
       json::array({{{"kind", "reset-hang"}, {"ms", 12000}}}),
       0,
       12200000 + 5000000,
       12200000 + 5800000},
      {"never completes", json::array({{{"kind", "reset-hang"}}}), NAL_ADAPTER_RESET_FAILED, 35000000, 36000000},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(Layout(c.faults));
    const uint64_t before = Now();
    EXPECT_EQ(((NAL_STATUS(*)(NAL_ADAPTER_HANDLE))Slots(h).NalActivateNewFirmware)(h), c.status);
    const uint64_t took = Now() - before;
    EXPECT_GE(took, c.least_us);
    EXPECT_LE(took, c.most_us);
    EXPECT_EQ(Extra("emp_resets"), 1u);
    // A success means the reset is over.
    const uint32_t in_progress = static_cast<uint32_t>(Model()->Function(0)->MemRead(0, 0xB8188, 4));
    EXPECT_EQ(in_progress == 0, c.status == 0);
    Stop();
  }
}

// Firmware 1.7 with API 1.3 in debug mode keeps the device's MAC block in the
// new NVM module's shadow RAM, and the checksum is made again afterwards.
TEST_P(UpdateFlowTest, EarlyFirmwareKeepsTheDeviceMacAddresses) {
  ControllerLayout layout = Layout();
  layout.extra.update({{"fw_version", "1.7.0"}, {"api_version", "1.3.0"}, {"registers", {{"0x75750", "0x1"}}}});
  NAL_ADAPTER_HANDLE h = BootAndOpen(layout);
  // The image's NVM module carries a shadow RAM 704 bytes in, with other addresses.
  std::vector<uint8_t> image = UpdateImage();
  const std::vector<uint8_t> other = FactoryFlashImage(kUpdateFlashSize, 0x99);
  constexpr uint32_t kModuleSr = 704;
  std::copy(other.begin(), other.begin() + 0x10000, image.begin() + kNvmHeader + kModuleSr);
  const uint32_t mac_at = kNvmHeader + kModuleSr + 2 * factory::MacData();
  ASSERT_EQ(image[mac_at + 5], 0x99);

  const std::vector<uint8_t> as_built = image;
  const uint64_t commits = Commands("0x0707");
  EXPECT_EQ(WriteImage(h, image, kOnlyNvm | kNoReset | 0x100), NAL_POWER_CYCLE_NEEDED);
  // The activation, and the commit of the checksum made again.
  EXPECT_EQ(Commands("0x0707") - commits, 2u);
  ExpectValidChecksum(true);
  const std::vector<uint8_t> written = ReadModule(h, kUpdateNvm, kModuleSr + 0x10000);
  const uint8_t device_mac[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00};
  EXPECT_TRUE(std::equal(device_mac, device_mac + 8, written.begin() + kModuleSr + 2 * factory::MacData()));
  // Port 1's entry too; the rest of the image's shadow RAM is the image's.
  EXPECT_EQ(written[kModuleSr + 2 * factory::MacData() + 8 + 5], 0x56);
  EXPECT_EQ(written[kModuleSr + 2 * factory::PbaTlv(2)], image[kNvmHeader + kModuleSr + 2 * factory::PbaTlv(2)]);

  // Later firmware writes the image as it is.
  Stop();
  h = BootAndOpen(Layout());
  EXPECT_EQ(WriteImage(h, as_built, kOnlyNvm | kNoReset | 0x100), NAL_POWER_CYCLE_NEEDED);
  EXPECT_EQ(Commands("0x0707"), 1u);
  EXPECT_EQ(ReadModule(h, kUpdateNvm, kModuleSr + 0x10000)[kModuleSr + 2 * factory::MacData() + 5], 0x99);
}

TEST_P(UpdateFlowTest, EndOfManufacturingIsTheMarkTheFactorySettingsPointTo) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  uint8_t done = 9;
  auto eom = [h](uint8_t *out) {
    return ((NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint8_t *))((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalIsEomDone)(h, out);
  };
  // The factory settings point at sector 0x1A0 (the netlist): no mark there.
  ASSERT_EQ(NalWriteEeprom16(h, 0x61, 0x01A0), 0u);
  EXPECT_EQ(eom(&done), 0u);
  EXPECT_EQ(done, 0);
  // A sector whose word 2 holds the mark 0x4D45 ("EM").
  std::vector<uint8_t> part = {0xFF, 0xFF, 0xFF, 0xFF, 0x45, 0x4D};
  ASSERT_EQ(_NalIceUpdateFlashModule(h, 13, 0x1000, part.data(), static_cast<uint32_t>(part.size())), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x61, 0x81A0 + 0x20 + 1), 0u);  // the active netlist copy's second sector
  EXPECT_EQ(eom(&done), 0u);
  EXPECT_EQ(done, 1);
}

// A flash the controller exposes in its BAR is read there, without the
// firmware; a flash it keeps to itself through the firmware's NVM read.
TEST_P(UpdateFlowTest, AnExposedFlashIsReadThroughTheBar) {
  for (bool exposed : {true, false}) {
    SCOPED_TRACE(exposed ? "exposed" : "protected");
    ControllerLayout layout = Layout();
    layout.extra["flash_exposed"] = exposed;
    NAL_ADAPTER_HANDLE h = BootAndOpen(layout);
    const uint64_t reads = Commands("0x0701");
    uint16_t word = 0;
    uint32_t dword = 0;
    uint8_t byte = 0;
    ASSERT_EQ(NalReadFlash16(h, 0, &word), 0u);
    ASSERT_EQ(NalReadFlash32(h, kNvmHeader + factory::kHdrSecRev, &dword), 0u);
    ASSERT_EQ(NalReadFlash8(h, kNvmHeader + factory::kHdrDeviceId + 1, &byte), 0u);
    EXPECT_EQ(word, factory::kControlWord);
    EXPECT_EQ(dword, factory::kNvmSecRev);
    EXPECT_EQ(byte, 0x15);
    EXPECT_EQ(Commands("0x0701") == reads, exposed);
    Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, UpdateFlowTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
