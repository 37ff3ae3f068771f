// Module erases, writes and updates of the X710 family against the model's
// firmware, which keeps the old module active until the update's last
// command: an update is a success only when the flash holds the new module,
// and a new firmware image brings an EMP reset the adapter comes back from.
#include <algorithm>
#include <vector>

#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

constexpr uint32_t kModule3 = 0x154000;  // flash offset of module 3 (word 0x09)
constexpr uint32_t kModuleBytes = 8192;

class ModuleUpdateTest : public X710Test {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(json faults = json::array()) {
    return X710Test::BootAndOpen({{"registers", {{"0xBE484", "0x188"}}}}, std::move(faults));  // flash in BAR 0
  }
  std::vector<uint8_t> Flash(uint32_t offset, uint32_t bytes) {
    return std::vector<uint8_t>(X710Test::Flash().begin() + offset, X710Test::Flash().begin() + offset + bytes);
  }
};

std::vector<uint8_t> Pattern(uint32_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 8));
  return data;
}

// A part of a module at an offset keeps the rest of it; the whole module is
// replaced without being merged with the old bytes.
TEST_F(ModuleUpdateTest, PartialAndWholeUpdatesLeaveTheModuleAsAsked) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> expect = Flash(kModule3, kModuleBytes);
  const std::vector<uint8_t> neighbour = Flash(kModule3 - kModuleBytes, kModuleBytes);
  const std::vector<uint8_t> part = Pattern(300, 0x21);
  ASSERT_EQ(NalUpdateFlashModule(h, 3, part.data(), 0), 1u);  // nothing to write
  ASSERT_EQ(_NalI40eUpdateFlashModule(h, 3, 4000, part.data(), 300), 0u);
  std::copy(part.begin(), part.end(), expect.begin() + 4000);
  EXPECT_EQ(Flash(kModule3, kModuleBytes), expect);

  const std::vector<uint8_t> whole = Pattern(kModuleBytes, 0x90);
  ASSERT_EQ(NalUpdateFlashModule(h, 3, whole.data(), kModuleBytes), 0u);
  EXPECT_EQ(Flash(kModule3, kModuleBytes), whole);
  EXPECT_EQ(Flash(kModule3 - kModuleBytes, kModuleBytes), neighbour);
  EXPECT_EQ(Extra("modules_activated"), 2u);
}

struct RefusalCase {
  const char *name;
  uint32_t module, offset, size;
  NAL_STATUS status;
};

TEST_F(ModuleUpdateTest, RequestsOutsideAModuleAreRefusedBeforeAnyCommand) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> data(kModuleBytes + 1, 0);
  // clang-format off
  const RefusalCase cases[] = {
      {"the shadow RAM", 0, 0, 16, 1},
      {"a module the device lacks", 8, 0, 16, NAL_WRONG_MODULE_FOR_DEVICE},
      {"past the module's end", 3, 8000, 200, NAL_FLASH_BAD_IMAGE},
      {"larger than the module", 3, 0, kModuleBytes + 1, NAL_FLASH_BAD_IMAGE},
      {"a part of the read-only update module", 37, 16, 16, NAL_NOT_SUPPORTED_IN_CURRENT_MODE},
  };
  // clang-format on
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_NalI40eUpdateFlashModuleEx(h, c.module, 2, c.offset, data.data(), c.size), c.status);
  }
  uint32_t size = kModuleBytes + 1;
  EXPECT_EQ(_NalI40eWriteFlashModule(h, 3, 0, data.data(), &size), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(Commands("0x0702") + Commands("0x0703"), 0u);
}

struct FaultCase {
  const char *name;
  json fault;
  NAL_STATUS status;
};

// Whatever stops an update, the old module stays active and the update says
// it failed: a lost activation is found by reading the module back.
TEST_F(ModuleUpdateTest, AnUpdateCutShortFailsAndKeepsTheOldModule) {
  // clang-format off
  const FaultCase cases[] = {
      {"writes lost", {{"kind", "lost-writes"}, {"writes", 100}}, NAL_FLASH_WRITE_FAILED},
      {"erase refused", {{"kind", "aq-error"}, {"opcode", "0x0702"}, {"retval", 1}}, NAL_FLASH_ERASE_FAILED},
      {"erase never completes", {{"kind", "erase-fails"}}, NAL_FLASH_ERASE_FAILED},
      {"update refused", {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}, NAL_FLASH_WRITE_FAILED},
      {"update fails in its event",
       {{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 2}},
       NAL_FLASH_WRITE_FAILED},
      // Last: the controller stays without power for the rest of the bench.
      {"power lost", {{"kind", "power-loss"}, {"writes", 100}}, NAL_FLASH_WRITE_FAILED},
  };
  // clang-format on
  const std::vector<uint8_t> whole = Pattern(kModuleBytes, 0x44);
  for (const FaultCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    ASSERT_NE(h, 0u);
    const std::vector<uint8_t> before = Flash(kModule3, kModuleBytes);
    AddFault(c.fault);
    EXPECT_EQ(NalUpdateFlashModule(h, 3, whole.data(), kModuleBytes), c.status);
    EXPECT_EQ(Flash(kModule3, kModuleBytes), before);
    EXPECT_EQ(Extra("modules_activated"), 0u);
    Stop();
  }
}

// A new firmware image restarts the firmware through an EMP reset; the
// adapter comes back on its own and reads the new image's version.
TEST_F(ModuleUpdateTest, ANewFirmwareImageBringsAnEmpResetAndTheAdapterComesBack) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetFlashModuleSize(h, 20, &size), 0u);
  std::vector<uint8_t> image(size, 0xFF);
  image[0] = 0x00;
  const uint8_t version_bytes[4] = {9, 0, 1, 0};  // 9.1, halves swapped
  std::copy(version_bytes, version_bytes + 4, image.begin() + factory::kFirmwareVersionOffset);
  ASSERT_EQ(NalUpdateFlashModule(h, 20, image.data(), size), 0u);
  EXPECT_EQ(Extra("emp_resets_after_update"), 1u);
  uint32_t version = 0;
  ASSERT_EQ(_NalI40eGetFlashFwVersion(h, &version), 0u);
  EXPECT_EQ(version, 0x90001u);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
  EXPECT_EQ(word, factory::kNvmVersion);
  EXPECT_EQ(Hw(h)->tools_aq_refs, 0);
}

}  // namespace
}  // namespace x710test
