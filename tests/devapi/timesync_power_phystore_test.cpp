// The device API's time sync, wake-up, power, firmware, AltRAM, external-PHY
// store and DMA operations with logic of their own (the one-line wrappers
// are the slot templates' test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devapi/slot_recorder.h"

namespace devapi_test {
namespace {

char g_text[64];

// Gives the record a size query that answers 2048, the bound that the AltRAM read wrapper checks
// addresses against.
void AltRamOf2048(NAL_ADAPTER_STRUCTURE *a) {
  a->Functions.NalGetAltRamSize = [](NAL_ADAPTER_HANDLE, uint32_t *size) -> NAL_STATUS {
    *size = 2048;
    return NAL_SUCCESS;
  };
}

class TimesyncPowerPhyStore : public DeviceApiTest {
 protected:
  TimesyncPowerPhyStore() : DeviceApiTest(0x2 | 0x10000 | 0x800000 | 0x80000 | 0x100 | 0x200000) {}
};

// A time value is Value * 1000^Exponent. Both values are brought to the smaller exponent, in
// place: {5, 2} beside {7, 0} becomes 5 * 1000 * 1000 = 5000000 with exponent 0. If the scaled
// value does not fit in 64 bits, the answer is 1 and both stay as they were.
TEST_F(TimesyncPowerPhyStore, TimeValuesMeetInTheSmallerUnit) {
  // 18000000000000000 * 1000 is 1.8e19, just under the 64-bit limit of about 1.845e19, so it
  // passes. One unit at exponent 7 would be 1e21 and fails. Zero fits at any exponent, even across
  // a gap of 200.
  struct {
    NAL_TIME_VALUE a, b;
    NAL_STATUS status;
    NAL_TIME_VALUE a_after, b_after;
    // clang-format off
  } const cases[] = {
      {{5, 2}, {7, 0}, 0, {5000000, 0}, {7, 0}},
      {{7, 0}, {5, 2}, 0, {7, 0}, {5000000, 0}},
      {{3, -1}, {4, -1}, 0, {3, -1}, {4, -1}},
      {{9, 1}, {2, -2}, 0, {9000000000, -2}, {2, -2}},
      {{0, 100}, {1, -100}, 0, {0, -100}, {1, -100}},
      // 2^60 thousands do not fit in 64 bits: nothing changes.
      {{1ull << 60, 1}, {1, 0}, 1, {1ull << 60, 1}, {1, 0}},
      {{18000000000000000ull, 1}, {1, 0}, 0, {18000000000000000000ull, 0}, {1, 0}},
      {{1, 7}, {1, 0}, 1, {1, 7}, {1, 0}},
  };
  // clang-format on
  for (const auto &c : cases) {
    // The function changes its arguments, so it works on copies and the row stays intact for the
    // failure label.
    NAL_TIME_VALUE a = c.a, b = c.b;
    EXPECT_EQ(NalNormalizeTimeValues(&a, &b), c.status) << c.a.Value << "e" << c.a.Exponent;
    // All four fields are compared on failing rows too, which proves that a refused pair is left
    // unchanged.
    EXPECT_EQ(a.Value, c.a_after.Value);
    EXPECT_EQ(a.Exponent, c.a_after.Exponent);
    EXPECT_EQ(b.Value, c.b_after.Value);
    EXPECT_EQ(b.Exponent, c.b_after.Exponent);
  }
  NAL_TIME_VALUE v = {1, 0};
  EXPECT_EQ(NalNormalizeTimeValues(&v, nullptr), 1u);
  EXPECT_EQ(NalNormalizeTimeValues(nullptr, &v), 1u);
}

// The result is b / a, with a as the divisor: b is first converted to a's unit and then divided as
// an integer. For {10, 0} and {3, 1}, b becomes 3000 and 3000 / 10 = 300.
TEST_F(TimesyncPowerPhyStore, DividingTimeValues) {
  // The row with exponents two million apart has a zero dividend, so it needs no scaling to give
  // 0. In the last row, 1 becomes 1000^3 = 1000000000 in a's unit, and halving it gives 500000000.
  struct {
    NAL_TIME_VALUE a, b;
    uint64_t quotient;
    // clang-format off
  } const cases[] = {
      {{10, 0}, {3, 1}, 300},        // b in a's unit: 3000
      {{10, 1}, {30000, 0}, 3},      // b in a's unit: 30
      {{3, 0}, {10, 0}, 3},          // integer quotient
      {{0, 0}, {10, 0}, 0},          // no divisor
      {{1, 0}, {999, -1}, 0},        // less than one unit of a
      {{1, 0}, {1, 7}, 0},           // does not fit in a's unit
      {{7, -1000000}, {0, 1000000}, 0},
      {{2, -3}, {1, 0}, 500000000},
  };
  // clang-format on
  for (const auto &c : cases) {
    // Both operands are passed as pointers to const, so unlike the normalization this leaves them
    // unchanged.
    EXPECT_EQ(NalDivideTimeValues(&c.a, &c.b), c.quotient) << c.a.Value << "e" << c.a.Exponent;
  }
  // A null pointer gives 0, the same as a missing divisor, an overflow or a true quotient of 0.
  // The caller cannot tell these apart from the result.
  EXPECT_EQ(NalDivideTimeValues(nullptr, &cases[0].b), 0u);
}

TEST_F(TimesyncPowerPhyStore, TimesyncSettingsAreCopiedIntoTheRecord) {
  uint8_t settings[NAL_TIMESYNC_SETTINGS_SIZE];
  // Counting bytes make a shifted or shortened copy show up in the comparison below.
  for (uint32_t i = 0; i < sizeof(settings); i++) settings[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(NalSetTimesyncConfiguration(h(), settings), 0u);
  EXPECT_EQ(std::memcmp(adapter_.record()->TimesyncSettings, settings, sizeof(settings)), 0);
  EXPECT_EQ(NalSetTimesyncConfiguration(h(), nullptr), 1u);
  // A bad handle and missing settings both answer 1.
  EXPECT_EQ(NalSetTimesyncConfiguration(0x1000, settings), 1u);
}

TEST_F(TimesyncPowerPhyStore, FirmwareQueriesLogTheirOutcome) {
  adapter_.slots().NalGetFirmwareStatus = [](NAL_ADAPTER_HANDLE, uint8_t *v) -> NAL_STATUS {
    *v = 0;
    return NAL_SUCCESS;
  };
  adapter_.slots().NalGetFirmwareRecoveryMode = [](NAL_ADAPTER_HANDLE, uint8_t *) -> NAL_STATUS {
    return NAL_HARDWARE_FAILURE;
  };
  // Starting from 9 makes the 0 written by the family visible.
  uint8_t value = 9;
  char version[32];
  EXPECT_EQ(NalGetFirmwareStatus(h(), &value), 0u);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(NalGetFirmwareRecoveryMode(h(), &value), NAL_HARDWARE_FAILURE);
  // The version slot is still empty, and that counts as a failed read with its own log line. It is
  // filled further down to get the success line from the same wrapper.
  EXPECT_EQ(NalGetFirmwareVersion(h(), version), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalGetFwLockdownStatus(h(), nullptr), 1u) << "a NULL output is refused before the family";
  // This call and the one before it are refused for their arguments, and neither leaves a line in
  // the log.
  EXPECT_EQ(NalGetFwLockdownSupport(0x1000, &value), NAL_INVALID_ADAPTER_HANDLE);
  adapter_.slots().NalGetFirmwareVersion = [](NAL_ADAPTER_HANDLE, char *) -> NAL_STATUS { return NAL_SUCCESS; };
  adapter_.slots().NalGetFwLockdownStatus = [](NAL_ADAPTER_HANDLE, uint8_t *) -> NAL_STATUS { return NAL_SUCCESS; };
  adapter_.slots().NalGetFwLockdownSupport = [](NAL_ADAPTER_HANDLE, uint8_t *) -> NAL_STATUS { return NAL_SUCCESS; };
  EXPECT_EQ(NalGetFirmwareVersion(h(), version), 0u);
  EXPECT_EQ(NalGetFwLockdownStatus(h(), &value), 0u);
  EXPECT_EQ(NalGetFwLockdownSupport(h(), &value), 0u);
  // Eight calls give six lines. Status codes are printed as signed decimals: -932577277 is
  // 0xC86A0003 read as a signed 32-bit number.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Firmware status read successfully.",
                            "Firmware recovery mode read failed with status code -932569063: Hardware Failure",
                            "Firmware version read failed with status code -932577277: Not Implemented",
                            "Firmware version read successfully",
                            "Firmware lockdown status read successfully.",
                            "Firmware lockdown support read successfully.",
                        }));
}

// Valid addresses run from 0 to size - 1, so with a size of 2048 the address 2047 is read and 2048
// is refused before the family sees it.
TEST_F(TimesyncPowerPhyStore, AltRamReadsStayBelowItsSize) {
  AltRamOf2048(adapter_.record());
  Install<&F::NalReadAltRam32>(adapter_.slots());
  uint32_t value = 0;
  EXPECT_EQ(NalReadAltRam32(h(), 0, &value), 0u);
  EXPECT_EQ(NalReadAltRam32(h(), 2047, &value), 0u);
  EXPECT_EQ(NalReadAltRam32(h(), 2048, &value), 1u);
  EXPECT_EQ(NalReadAltRam32(h(), 0xFFFFFFFF, &value), 1u);
  EXPECT_EQ(g_calls.size(), 2u);
  // Address 0 was readable before; once the size cannot be asked for, it is refused as well.
  adapter_.slots().NalGetAltRamSize = nullptr;
  EXPECT_EQ(NalReadAltRam32(h(), 0, &value), 1u) << "an AltRAM of unknown size has no address in range";
  std::vector<std::string> messages = Messages();
  // Five reads, five lines: the entry is logged before the range check, so refused reads appear
  // too.
  ASSERT_EQ(messages.size(), 5u);
  // The third read used address 2048, printed in hex without a prefix: 0x800.
  EXPECT_EQ(messages[2], "Entering NalReadAltRam32 function, Address: 800");
}

// A PHY flash found by the family's detection: maker, ID and size as the
// detection of an 512 KiB part leaves them.
uint32_t g_detections = 0;
NAL_STATUS DetectHalfMegabyte(NAL_ADAPTER_HANDLE handle) {
  g_detections++;
  // The handle is the address of the adapter record, so the fake can fill in the fields a family's
  // detection would set. The wrappers take their answers from these fields, as the slot returns
  // only a status.
  NAL_EXTERNAL_PHY_DATA &phy = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(handle)->ExternalPhy;
  phy.PhyFlashMaker = 0x1F;
  phy.PhyFlashId = 0x0400;
  // 512 * 1024 = 524288 = 0x80000, which makes 0x7FFFF the last valid offset.
  phy.PhyFlashSize = 0x80000;
  phy.PhyFlashPresent = 1;
  return NAL_SUCCESS;
}
// Leaves the record untouched, so the next access finds no store and runs the detection again.
NAL_STATUS DetectNothing(NAL_ADAPTER_HANDLE) {
  g_detections++;
  return NAL_FLASH_DOES_NOT_EXIST;
}

TEST_F(TimesyncPowerPhyStore, PhyFlashIsDetectedOnceAndBoundsEveryByteAccess) {
  // The counter is global, so it is set back here to keep the counts right when the test is
  // repeated in one process.
  g_detections = 0;
  adapter_.slots().NalDetectPhyFlash = DetectNothing;
  Install<&F::NalReadPhyFlash8>(adapter_.slots());
  Install<&F::NalWritePhyFlash8>(adapter_.slots());
  uint8_t value = 0;
  EXPECT_EQ(NalReadPhyFlash8(h(), 0, &value), NAL_FLASH_DOES_NOT_EXIST) << "the detection's failure comes back";
  EXPECT_EQ(NalWritePhyFlash8(h(), 0, 1), NAL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(g_detections, 2u) << "a store not found is looked for again";

  adapter_.slots().NalDetectPhyFlash = DetectHalfMegabyte;
  NAL_PHY_FLASH_INFO info = {};
  // This third detection succeeds. From here on, the size query and the byte accesses use what it
  // left in the record.
  EXPECT_EQ(NalDetectPhyFlash(h(), &info), 0u);
  EXPECT_EQ(info.Maker, 0x1Fu);
  EXPECT_EQ(info.Id, 0x0400u);
  EXPECT_EQ(info.Size, 0x80000u);
  EXPECT_EQ(info.Present, 1);
  uint32_t size = 0;
  EXPECT_EQ(NalGetPhyFlashSize(h(), &size), 0u);
  EXPECT_EQ(size, 0x80000u);
  EXPECT_EQ(NalReadPhyFlash8(h(), 0x7FFFF, &value), 0u);
  EXPECT_EQ(NalReadPhyFlash8(h(), 0x80000, &value), 1u);
  EXPECT_EQ(NalWritePhyFlash8(h(), 0x80000, 1), 1u);
  EXPECT_EQ(NalWritePhyFlash8(h(), 0, 1), 0u);
  EXPECT_EQ(g_detections, 3u) << "a store found is not detected again";
  // The read at 0x7FFFF and the write at 0 are the two. The accesses made while no flash was found
  // did not reach the byte slots either.
  EXPECT_EQ(g_calls.size(), 2u) << "out-of-range offsets never reach the family";
  EXPECT_EQ(NalGetPhyFlashSize(h(), nullptr), 1u);
  // One line for each of the two offsets at 0x80000. The failed detections and the null size
  // pointer log nothing here.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Specified offset is not in range of FLASH.",
                                                  "Specified offset is not in range of FLASH."}));
}

TEST_F(TimesyncPowerPhyStore, PhyEepromDetectionGivesAddressSizeAndPresence) {
  static uint32_t detections = 0;
  // The initializer of a static runs only once, so a repeated test needs this assignment to count
  // from zero.
  detections = 0;
  adapter_.slots().NalDetectPhyEeprom = [](NAL_ADAPTER_HANDLE handle) -> NAL_STATUS {
    detections++;
    NAL_EXTERNAL_PHY_DATA &phy = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(handle)->ExternalPhy;
    phy.ExternalPhyAddress = 5;
    phy.PhyEepromSize = 0xFFFF;
    phy.PhyEepromPresent = 1;
    return NAL_SUCCESS;
  };
  // The 9s differ from every expected result, so an element that was not written would be noticed.
  uint32_t detection[3] = {9, 9, 9};
  EXPECT_EQ(NalDetectPhyEeprom(h(), detection), 0u);
  EXPECT_EQ(detection[0], 5u);
  EXPECT_EQ(detection[1], 0xFFFFu);
  EXPECT_EQ(detection[2], 1u);
  EXPECT_EQ(NalDetectPhyEeprom(h(), detection), 0u);
  // The second call is answered from the record: the results are the same and the family is not
  // asked again.
  EXPECT_EQ(detections, 1u);
}

TEST_F(TimesyncPowerPhyStore, DmaAllocationsLogTheirCallerOncePerLine) {
  uint64_t physical = 0x77;
  // The test adapter has no PCI I/O behind it: every allocation fails.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(NalAllocateDeviceDmaMemory(h(), 4096, 4096, &physical, "ring.cpp", 42), nullptr);
  }
  // A new line number makes the caller's line appear again. The address output is optional, so
  // null is accepted.
  EXPECT_EQ(NalAllocateDeviceDmaMemory(h(), 64, 0, nullptr, "ring.cpp", 43), nullptr);
  EXPECT_EQ(physical, 0x77u) << "a failed allocation gives no address";
  // A zero handle gives null without any log line, not even the caller's.
  EXPECT_EQ(NalAllocateDeviceDmaMemory(0, 64, 0, nullptr, "ring.cpp", 44), nullptr);
  // Freeing null leaves no line in the log.
  NalFreeDeviceDmaMemory(h(), nullptr, "ring.cpp", 50);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Device DMA memory allocation called from file ring.cpp line 42",
                            "Allocation failed",
                            "Allocation failed",
                            "Device DMA memory allocation called from file ring.cpp line 43",
                            "Allocation failed",
                        }));
}

// On an adapter bound to a PCI function the firmware gives DMA memory: each
// allocation logs its addresses, the caller's line only when it changes.
TEST(DmaWrappers, SuccessfulAllocationsLogTheirAddresses) {
  // This test builds its own firmware instead of using the fixture, because the PCI function has
  // to be in the machine description before the firmware starts.
  nlohmann::json machine = TestFirmware::EmptyMachine();
  machine["functions"].push_back(sim::bench::Function("0000:01:00.0", "pci", 0x8086, 0x1533, 0x8086, 0, 0));
  TestFirmware firmware(machine, 0x200000);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  TestAdapter adapter(16);
  // The location names the function added above, bus 1, device 0, function 0. Without this binding
  // the allocations would fail as in the test before.
  ASSERT_TRUE(adapter.BindToFunction(NalMakeLocationAddress(0, 1, 0, 0)));
  const NAL_ADAPTER_HANDLE h = adapter.handle();
  uint64_t physical = 0;
  void *first = NalAllocateDeviceDmaMemory(h, 4096, 4096, &physical, "ring.cpp", 60);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(physical, 0u);
  // The returned address must be a multiple of the requested alignment of 4096.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4096, 0u);
  // The same file and line as the first allocation, so no second caller line is expected. With no
  // address output given, the log shows the physical address as zero.
  void *second = NalAllocateDeviceDmaMemory(h, 100, 0, nullptr, "ring.cpp", 60);
  ASSERT_NE(second, nullptr);
  NalFreeDeviceDmaMemory(h, first, "ring.cpp", 70);
  NalFreeDeviceDmaMemory(h, second, "ring.cpp", 71);
  // The addresses are known only at run time, so the expected lines are formatted from the
  // pointers the calls returned.
  char line[4][160];
  // The 64-bit physical address is printed as two halves of eight hex digits: 0x123456789 would
  // read 0x00000001'23456789.
  snprintf(line[0], sizeof(line[0]), "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: 4096, Alignment: 4096",
           static_cast<uint32_t>(physical >> 32), static_cast<uint32_t>(physical), first);
  snprintf(line[1], sizeof(line[1]), "Physical: 0x00000000'00000000, Virtual: 0x%p, bytes: 100, Alignment: 0", second);
  // The memory is already freed here; only the pointer's value is printed and nothing is read
  // through it.
  snprintf(line[2], sizeof(line[2]), "File ring.cpp, Line 70, Freeing virtual address %p", first);
  snprintf(line[3], sizeof(line[3]), "File ring.cpp, Line 71, Freeing virtual address %p", second);
  firmware.Stop();
  EXPECT_EQ(firmware.LogMessages(), (std::vector<std::string>{
                                        "Device DMA memory allocation called from file ring.cpp line 60",
                                        line[0],
                                        line[1],
                                        line[2],
                                        line[3],
                                    }));
}

}  // namespace
}  // namespace devapi_test
