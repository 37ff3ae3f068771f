// The 82599's flash beside its EEPROM: identified over the FLA wire when the
// open asks for the flash, limited to what the configuration register allows,
// reached through the window of the register BAR, with no flash ownership to
// take, and keeping its contents from one run to the next.
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_controller.h"
#include "src/flash/nalflash.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr NAL_INIT_FLAGS kFlashFlags = 0x60000000u;
constexpr uint16_t kPartId = 0xEF12;  // the 82599 model's 512 KiB part
constexpr uint32_t kPartBytes = 0x80000;
constexpr uint32_t kConfiguredBytes = 0x20000;  // size code 1 in 0x110F4, bit 13 clear
constexpr uint32_t kRegFlop = 0x1013C;
constexpr uint32_t kBlock = 0x10000;

class Flash82599 : public TengigTest {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(NAL_INIT_FLAGS flags = kFlashFlags) {
    ControllerLayout layout = TengigLayout(k82599);
    Boot(layout);
    return Open(0, flags);
  }
  sim::SpiFlashChip &Part() { return *static_cast<sim::tengig::Controller *>(Model())->flash(); }
  uint32_t HeldSync() { return static_cast<sim::tengig::Controller *>(Model())->semaphores().sync(); }
};

TEST_F(Flash82599, TheOpenIdentifiesThePartAndLimitsItToTheConfiguration) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  NAL_FLASH_INFO info = {};
  ASSERT_EQ(NalGetFlashInfo(h, &info), 0u);
  EXPECT_EQ(info.FlashId, kPartId);
  EXPECT_STREQ(info.Part.Name, "Winbond W25P40");
  EXPECT_EQ(info.DetectedSize, kPartBytes);
  EXPECT_EQ(info.FlashSize, kConfiguredBytes);
  EXPECT_NE(info.MappedAddress, 0u) << "the 82599 is read through the window";
  uint32_t size = 0;
  ASSERT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, kConfiguredBytes);
  uint32_t flop = 0;
  ASSERT_EQ(NalReadMacRegister32(h, kRegFlop, &flop), 0u);
  EXPECT_EQ(flop, 0xC7D8u) << "chip erase, then the block erase below the X540";
  // The EEPROM road is unchanged beside it.
  uint32_t words = 0;
  ASSERT_EQ(NalGetEepromSize(h, &words), 0u);
  EXPECT_GT(words, 0u);
}

TEST_F(Flash82599, WithoutTheFlashFlagNothingIsIdentified) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kNvmFlags);
  ASSERT_NE(h, 0u);
  uint16_t id = 0;
  EXPECT_NE(_NalIxgbeGetFlashId(h, &id), 0u);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(Part().commands(), 0u) << "the part was never addressed";
}

TEST_F(Flash82599, ABlockWrittenThroughTheWindowSurvivesTheNextRun) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> data(0x800);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  ASSERT_EQ(NalEraseFlashRegion(h, kBlock, kBlock), 0u);
  ASSERT_EQ(NalWriteFlashRegion(h, data.data(), static_cast<uint32_t>(data.size()), kBlock, nullptr), 0u);
  EXPECT_EQ(std::vector<uint8_t>(Part().bytes().begin() + kBlock, Part().bytes().begin() + kBlock + data.size()), data);
  EXPECT_EQ(HeldSync() & 0x1, 0u) << "the 82599's flash ownership takes nothing";
  EXPECT_EQ(NalAcquireFlashOwnership(h, NAL_FLASH_OWNERSHIP_WRITE), 0u);
  EXPECT_EQ(HeldSync() & 0x1, 0u);
  EXPECT_EQ(NalReleaseFlashOwnership(h), 0u);

  // A later run on the same bench, after a power cycle: the flash kept it.
  ControllerLayout layout = TengigLayout(k82599);
  Boot(layout);
  Model()->PowerCycle();
  h = Open(0, kFlashFlags);
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> read(data.size());
  for (uint32_t i = 0; i < read.size(); ++i) ASSERT_EQ(NalReadFlash8(h, kBlock + i, &read[i]), 0u);
  EXPECT_EQ(read, data);
}

}  // namespace
}  // namespace tengigtest
