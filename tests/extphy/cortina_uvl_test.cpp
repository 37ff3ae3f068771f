// The Cortina detection over MDIO and I2C, the firmware version words of the
// Cortina and Coppervale PHYs, the UVL EEPROM behind its bridge and the
// external PHY's global reset, against the PHY models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/extphy/extphy_bench.h"

namespace extphy_test {
namespace {

using nlohmann::json;

// Full log mask for the benches in these tests that count messages.
constexpr uint32_t kUvlLogAll = 0x00FFFFFF;

struct MdioCase {
  const char *name;
  json phys;
  json faults;
  // Address the bench is set to before detection, which may or may not be where the PHY sits.
  uint32_t start_address;
  NAL_STATUS status;
  int address;  // the recorded address on success
};

class CortinaMdio : public ::testing::TestWithParam<MdioCase> {};

// Runs the detection through its slot and checks the three words it returns: word 0 is the address
// found, word 2 tells whether an EEPROM is present, and word 1 is 0xFFFF for this PHY. On failure
// the address word is left unchecked, as it means nothing without the flag.
TEST_P(CortinaMdio, DetectionFindsTheAddressThatAnswers997) {
  const MdioCase &c = GetParam();
  ExtPhyBench bench(c.phys, c.faults, kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.set_phy_address(c.start_address);
  bench.slots().NalDetectPhyEeprom = _NalCortinaDetectMdioPhyEeprom;

  uint32_t detection[3] = {};
  EXPECT_EQ(NalDetectPhyEeprom(bench.handle(), detection), c.status);
  if (c.status == NAL_SUCCESS) {
    EXPECT_EQ(detection[0], static_cast<uint32_t>(c.address));
    EXPECT_EQ(detection[1], 0xFFFFu);
    EXPECT_EQ(detection[2], 1u);
    char line[64];
    // The address is logged with at least four hex digits, so address 5 appears as 0x0005.
    snprintf(line, sizeof(line), "Detected Cortina PHY at address 0x%04X", c.address);
    EXPECT_EQ(bench.LogCount(line), 1u);
  } else {
    EXPECT_EQ(detection[2], 0u);
    EXPECT_EQ(bench.LogCount("Unable to detect Cortina PHY!"), 1u);
  }
}

// The PHY sits away from the default start address 0, so FoundByScan has to search for it.
const json kCortinaAt5 = json::array({{{"kind", "cortina"}, {"mdio", 5}}});

// The two failure statuses agree with the result of the last address tried. In OtherPhyOnly
// address 31, the end of the MDIO range, answers with a wrong word and the result is
// NAL_HARDWARE_FAILURE. In BadIdentification address 5 answers wrongly too, but nothing is
// attached at the addresses after it, and the result is kNoAnswer.
INSTANTIATE_TEST_SUITE_P(
    Mdio, CortinaMdio,
    ::testing::Values(MdioCase{"FoundByScan", kCortinaAt5, json::array(), 0, NAL_SUCCESS, 5},
                      MdioCase{"FoundAtCurrentAddress", kCortinaAt5, json::array(), 5, NAL_SUCCESS, 5},
                      // Address 31 answers with another word: no PHY, no stale address.
                      MdioCase{"OtherPhyOnly", json::array({{{"kind", "aquantia"}, {"mdio", 31}}}), json::array(), 0,
                               NAL_HARDWARE_FAILURE, 0},
                      MdioCase{"NothingAnswers", kCortinaAt5, json::array({{{"kind", "no-answer"}}}), 0, kNoAnswer, 0},
                      MdioCase{"BadIdentification", kCortinaAt5, json::array({{{"kind", "bad-id"}}}), 0, kNoAnswer, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CortinaMdio, RegistersAreReachedAtTheDetectedAddress) {
  ExtPhyBench bench(json::array({{{"kind", "cortina"}, {"mdio", 5}, {"firmware", 0x4321}}}));
  ASSERT_TRUE(bench.ok()) << bench.error();
  ASSERT_EQ(_NalCortinaDetectMdioPhyEeprom(bench.handle()), NAL_SUCCESS);
  // Moves the bench's current address away from the PHY. The accesses below still have to reach
  // address 5, so they must use the address that detection recorded and not the current one.
  bench.set_phy_address(0);
  uint16_t value = 0;
  EXPECT_EQ(_NalCortinaReadMdioPhyRegister16(bench.handle(), 36, &value), NAL_SUCCESS);
  EXPECT_EQ(value, 0x4321);
  EXPECT_EQ(_NalCortinaWriteMdioPhyRegister16(bench.handle(), 0x40, 0xBEEF), NAL_SUCCESS);
  // Checks the model itself, so a write that reported success without reaching the PHY would be
  // caught.
  EXPECT_EQ(bench.phy().Peek(0, 0x40), 0xBEEF);
}

struct I2cCase {
  const char *name;
  json phys;
  NAL_STATUS status;
  int address;
  size_t reads;  // I2C cycles the detection took
};

class CortinaI2c : public ::testing::TestWithParam<I2cCase> {};

// The cycle count pins down the search order, as one I2C cycle is spent per address tried. An
// exact count also catches an address tried twice or a search that runs on after a match.
TEST_P(CortinaI2c, DetectionTriesTheUsualAddressThenEveryEvenOne) {
  const I2cCase &c = GetParam();
  ExtPhyBench bench(c.phys);
  ASSERT_TRUE(bench.ok()) << bench.error();
  EXPECT_EQ(_NalCortinaDetectI2CPhyEeprom(bench.handle()), c.status);
  EXPECT_EQ(bench.firmware().platform().devices().controller(0).stats.extra["i2c_cycles"], c.reads);
  if (c.status == NAL_SUCCESS) {
    EXPECT_EQ(bench.phy_data().ExternalPhyAddress, c.address);
    EXPECT_EQ(bench.phy_data().PhyEepromPresent, 1);
  }
}

// At42 takes 35 cycles: one for 0xBE, then the 34 even addresses from 0x00 to 0x42. Absent takes
// 129: one for 0xBE and the 128 even addresses up to 0xFE, which include 0xBE a second time. Its
// PHY is on MDIO alone, so nothing answers on I2C.
INSTANTIATE_TEST_SUITE_P(
    I2c, CortinaI2c,
    ::testing::Values(
        I2cCase{"AtBE", json::array({{{"kind", "cortina"}, {"mdio", -1}, {"i2c", 0xBE}}}), NAL_SUCCESS, 0xBE, 1},
        I2cCase{"At42", json::array({{{"kind", "cortina"}, {"mdio", -1}, {"i2c", 0x42}}}), NAL_SUCCESS, 0x42,
                1 + 0x42 / 2 + 1},
        I2cCase{"Absent", json::array({{{"kind", "cortina"}, {"mdio", 3}}}), NAL_HARDWARE_FAILURE, 0, 1 + 128}),
    [](const auto &info) { return std::string(info.param.name); });

// The wiring of a board whose Cortina PHY sits on I2C.
void UseCortinaI2c(ExtPhyBench &bench) {
  NAL_ADAPTER_FUNCTIONS &f = bench.slots();
  f.NalDetectPhyEeprom = _NalCortinaDetectI2CPhyEeprom;
  // The version functions need this slot to learn the I2C address; when it is empty they stop with
  // NAL_NOT_IMPLEMENTED, as FailuresLeaveTheTextAsItWas shows.
  f.NalGetPhyAddress = _NalCortinaGetPhyAddress;
  f.NalReadPhyRegister16Ex = _NalCortinaReadI2CPhyRegister16Ex;
  f.NalWritePhyRegister16Ex = _NalCortinaWriteI2CPhyRegister16Ex;
}

TEST(CortinaVersion, VersionWordSplitsIntoThreeValidValues) {
  ExtPhyBench bench(json::array({{{"kind", "cortina"}, {"mdio", -1}, {"i2c", 0xBE}, {"firmware", 0x1234}}}));
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseCortinaI2c(bench);

  // No detection is run in this test, yet the address is already the usual 0xBE, so the version
  // can be read without one.
  EXPECT_EQ(_NalCortinaGetPhyAddress(bench.handle()), 0xBEu);
  uint16_t word = 0;
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersion(bench.handle(), &word), NAL_SUCCESS);
  EXPECT_EQ(word, 0x1234);
  // Bit 31 marks a value as valid. The word 0x1234 splits into 1, 2 and 0x34, each returned with
  // the bit set. The last two entries have no value for this PHY and merely lose the bit:
  // 0xFFFFFFFF becomes 0x7FFFFFFF and 0x80000005 becomes 5. Starting them with the bit set shows
  // that it is really cleared.
  uint32_t v[5] = {0, 0, 0, 0xFFFFFFFF, 0x80000005};
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersionEx(bench.handle(), 0, v), NAL_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 5),
            (std::vector<uint32_t>{0x80000001, 0x80000002, 0x80000034, 0x7FFFFFFF, 0x00000005}));
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersionEx(bench.handle(), 1, v), NAL_INVALID_PARAMETER);

  char text[16] = "unchanged";
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersionString(bench.handle(), 0, text, sizeof(text)), NAL_SUCCESS);
  // Valid values are printed in hex and joined by dots, so 0x34 appears as 34 and not as 52.
  EXPECT_STREQ(text, "1.2.34");
  char small[4] = "abc";
  // Four bytes hold three characters and the terminator. The text is cut to fit and the call still
  // reports success, so a caller who needs the whole version must bring a larger buffer.
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersionString(bench.handle(), 0, small, sizeof(small)), NAL_SUCCESS);
  EXPECT_STREQ(small, "1.2");
}

// The string function returns success even when the version can't be read. A caller can notice
// this by the untouched buffer, which is why the text starts with a known content.
TEST(CortinaVersion, FailuresLeaveTheTextAsItWas) {
  ExtPhyBench bench(json::array({{{"kind", "cortina"}, {"mdio", -1}, {"i2c", 0xBE}}}),
                    json::array({{{"kind", "no-answer"}}}), kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseCortinaI2c(bench);
  char text[16] = "unchanged";
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersionString(bench.handle(), 0, text, sizeof(text)), NAL_SUCCESS);
  EXPECT_STREQ(text, "unchanged");

  bench.slots().NalGetPhyAddress = nullptr;
  uint16_t word = 0;
  EXPECT_EQ(_NalCortinaGetPhyFirmwareVersion(bench.handle(), &word), NAL_NOT_IMPLEMENTED);
  // One message from the string call above and one from the direct call: the missing address slot
  // is logged in the same words as a failed read.
  EXPECT_EQ(bench.LogCount("ERROR: Can't read PHY global control 2 register."), 2u);
}

// The first word gives two bytes, 0x12 and 0x34; the second gives two nibbles of its low byte, 0xA
// and 0xB; the third gives its low byte, so 0x0167 yields 0x67 and the 01 is dropped. Unlike the
// Cortina case, all five values are marked valid.
TEST(CoppervaleVersion, FiveValuesFromThreeWords) {
  ExtPhyBench bench(json::array(
      {{{"kind", "coppervale"}, {"mdio", 0}, {"firmware", 0x1234}, {"build", 0x00AB}, {"build2", 0x0167}}}));
  ASSERT_TRUE(bench.ok()) << bench.error();
  uint32_t v[5] = {};
  EXPECT_EQ(_NalCoppervaleGetPhyFirmwareVersionEx(bench.handle(), 0, v), NAL_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 5),
            (std::vector<uint32_t>{0x80000012, 0x80000034, 0x8000000A, 0x8000000B, 0x80000067}));
  EXPECT_EQ(_NalCoppervaleGetPhyFirmwareVersionEx(bench.handle(), 2, v), NAL_INVALID_PARAMETER);
  char text[32] = "unchanged";
  EXPECT_EQ(_NalCoppervaleGetPhyFirmwareVersionString(bench.handle(), 0, text, sizeof(text)), NAL_SUCCESS);
  EXPECT_STREQ(text, "12.34.A.B.67");

  // Nothing answers at address 7. The string function hides the failure and leaves the text alone,
  // while the Ex function passes the read status on.
  bench.set_phy_address(7);
  std::strcpy(text, "unchanged");
  EXPECT_EQ(_NalCoppervaleGetPhyFirmwareVersionString(bench.handle(), 0, text, sizeof(text)), NAL_SUCCESS);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(_NalCoppervaleGetPhyFirmwareVersionEx(bench.handle(), 0, v), kNoAnswer);
}

const json kUvl = json::array({{{"kind", "uvl"}, {"mdio", 0}}});

struct UvlReadCase {
  uint32_t address;
  uint16_t control;  // the bridge control value the read starts with
};

// The EEPROM has two pages of 0x10000 bytes, and bit 16 of the address decides the control value:
// 0x0100 for the first page, 0x0900 for the second, so 0x1ABCD needs 0x0900. The rows take both
// ends of the first page and the start of the second, and the last row returns to the first page
// to show that the page bit doesn't stick.
TEST(Uvl, ReadsReachEveryByteOfBothPages) {
  ExtPhyBench bench(kUvl, json::array(), kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  const std::vector<uint8_t> &eeprom = bench.phy().eeprom();
  for (const UvlReadCase &c : {UvlReadCase{0x00000, 0x0100}, UvlReadCase{0x0FFFF, 0x0100}, UvlReadCase{0x10000, 0x0900},
                               UvlReadCase{0x1ABCD, 0x0900}, UvlReadCase{0x00123, 0x0100}}) {
    SCOPED_TRACE(c.address);
    // Limits the list to the current read, so the control value of an earlier address can't be
    // mistaken for this one.
    bench.phy().ClearAccesses();
    uint8_t value = 0;
    EXPECT_EQ(_NalUvlReadPhyEeprom8WithOwnership(bench.handle(), c.address, &value), NAL_SUCCESS);
    EXPECT_EQ(value, eeprom[c.address]);
    // Without this flag a read that never wrote the control register would pass, since the check
    // in the loop would not run.
    bool started = false;
    for (const sim::extphy::Access &a : bench.phy().accesses()) {
      if (a.write && a.device == 0x1E && a.reg == 0xF848) {
        EXPECT_EQ(a.value, c.control);
        started = true;
      }
    }
    EXPECT_TRUE(started);
  }
  // Ownership is taken and given back once per read, here for five addresses.
  EXPECT_EQ(bench.acquires(), 5);
  EXPECT_EQ(bench.releases(), 5);
  char line[64];
  // The text has to match the logged message letter by letter. %04X sets a minimum width, so this
  // address is printed with its five digits.
  snprintf(line, sizeof(line), "Successful read reom address 0x%04X.", 0x1ABCD);
  EXPECT_EQ(bench.LogCount(line), 1u);
}

// 0x20000 is the first address past the two pages. The range check must come before the ownership
// and before any register access, and the caller's byte must keep its 0x5A.
TEST(Uvl, ReadsOutsideTheEepromTouchNothing) {
  ExtPhyBench bench(kUvl);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  uint8_t value = 0x5A;
  for (uint32_t address : {0x20000u, 0x20001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(_NalUvlReadPhyEeprom8WithOwnership(bench.handle(), address, &value), NAL_INVALID_PARAMETER);
  }
  EXPECT_EQ(value, 0x5A);
  EXPECT_TRUE(bench.phy().accesses().empty());
  EXPECT_EQ(bench.acquires(), 0);
}

// With the flag already up, the read uses the caller's ownership and leaves it in place. The one
// acquire counted is the caller's own.
TEST(Uvl, HeldOwnershipIsNotTakenAgain) {
  ExtPhyBench bench(kUvl);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  ASSERT_EQ(NalAcquirePhyFlashOwnership(bench.handle()), NAL_SUCCESS);
  uint8_t value = 0;
  EXPECT_EQ(_NalUvlReadPhyEeprom8WithOwnership(bench.handle(), 7, &value), NAL_SUCCESS);
  EXPECT_EQ(bench.acquires(), 1);
  EXPECT_EQ(bench.releases(), 0);
  EXPECT_EQ(bench.phy_data().PhyFlashOwnershipHeld, 1);
}

struct UvlFaultCase {
  const char *name;
  json faults;
  NAL_STATUS status;
  uint64_t min_us, max_us;
};

class UvlFault : public ::testing::TestWithParam<UvlFaultCase> {};

// Ownership must be given back on failure as well as on success, hence one release in every row.
TEST_P(UvlFault, BridgeWaitIsBounded) {
  const UvlFaultCase &c = GetParam();
  ExtPhyBench bench(kUvl, c.faults, kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  uint8_t value = 0;
  const uint64_t start = bench.now_us();
  EXPECT_EQ(_NalUvlReadPhyEeprom8WithOwnership(bench.handle(), 0x42, &value), c.status);
  EXPECT_GE(bench.now_us() - start, c.min_us);
  EXPECT_LE(bench.now_us() - start, c.max_us);
  EXPECT_EQ(bench.releases(), 1);
  if (c.status != NAL_SUCCESS) EXPECT_EQ(bench.LogCount("Read fgailed at address 0x0042."), 1u);
}

// Minimum and maximum are equal, so the virtual time has to match exactly. 200 busy reads take 100
// + 200 * 200 = 40100 us; with 199 the last read finds the bridge ready and no wait follows it,
// giving 39900 us. NoAnswer expects zero, so the failure must come before the first delay.
INSTANTIATE_TEST_SUITE_P(Faults, UvlFault,
                         ::testing::Values(
                             // 100 us, then 200 reads with 200 us after each busy one.
                             UvlFaultCase{"BusyForEver", json::array({{{"kind", "hang"}, {"register", "0x1EF84A"}}}),
                                          NAL_TIMEOUT_ERROR, 100 + 200 * 200, 100 + 200 * 200},
                             UvlFaultCase{"BusyFor199Reads",
                                          json::array({{{"kind", "hang"}, {"register", "0x1EF84A"}, {"count", 199}}}),
                                          NAL_SUCCESS, 100 + 199 * 200, 100 + 199 * 200},
                             UvlFaultCase{"NoAnswer", json::array({{{"kind", "no-answer"}}}), kNoAnswer, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct DetectCase {
  const char *name;
  bool no_probe;
  json faults;
  NAL_STATUS status;
  // Whether detection is expected to read byte zero as a probe.
  bool byte_read;
};

class UvlDetect : public ::testing::TestWithParam<DetectCase> {};

// Reading a byte takes ownership and looking at the status does not, so the acquire count tells
// which way detection went. The declared size 0x20000 covers both pages; on failure it must stay
// 0.
TEST_P(UvlDetect, DetectionDeclaresTheEeprom) {
  const DetectCase &c = GetParam();
  ExtPhyBench bench(json::array({{{"kind", "uvl"}, {"mdio", 0}, {"eeprom_no_probe", c.no_probe}}}), c.faults);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  bench.slots().NalDetectPhyEeprom = _NalUvlDetectPhyEeprom;
  uint32_t detection[3] = {};
  EXPECT_EQ(NalDetectPhyEeprom(bench.handle(), detection), c.status);
  EXPECT_EQ(detection[1], c.status == NAL_SUCCESS ? 0x20000u : 0u);
  EXPECT_EQ(detection[2], c.status == NAL_SUCCESS ? 1u : 0u);
  EXPECT_EQ(bench.acquires(), c.byte_read ? 1 : 0);
}

// ByteZeroFails gets past the status and then times out in the bridge, so ownership was taken
// once. NoAnswer fails earlier, at the status, and never gets to the probe.
INSTANTIATE_TEST_SUITE_P(
    Detect, UvlDetect,
    ::testing::Values(DetectCase{"ProbesByteZero", false, json::array(), NAL_SUCCESS, true},
                      DetectCase{"StatusSaysPresent", true, json::array(), NAL_SUCCESS, false},
                      DetectCase{"ByteZeroFails", false, json::array({{{"kind", "hang"}, {"register", "0x1EF84A"}}}),
                                 NAL_TIMEOUT_ERROR, true},
                      DetectCase{"NoAnswer", false, json::array({{{"kind", "no-answer"}}}), kNoAnswer, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct ResetCase {
  const char *name;
  uint32_t reset_reads;
  json faults;
  NAL_STATUS status;
  int done_ms;  // the logged time, or -1
};

class GlobalReset : public ::testing::TestWithParam<ResetCase> {};

// The four register writes are the same whether the reset completes or times out, so polling must
// add no write of its own. The time is checked exactly, as 250 ms before polling plus the logged
// time.
TEST_P(GlobalReset, WaitsForTheResetBitAndSaysHowLong) {
  const ResetCase &c = GetParam();
  ExtPhyBench bench(json::array({{{"kind", "aquantia"}, {"mdio", 0}, {"reset_reads", c.reset_reads}}}), c.faults,
                    kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  // A start value other than zero shows that the first write replaces the register: the expected
  // 0x0001 doesn't carry bit 1 over.
  bench.phy().Write(0x1E, 0xC452, 0x0002);
  bench.phy().ClearAccesses();
  const uint64_t start = bench.now_us();

  EXPECT_EQ(_NalExternalPhyGlobalReset(bench.handle()), c.status);

  std::vector<std::pair<uint32_t, uint16_t>> writes;
  for (const sim::extphy::Access &a : bench.phy().accesses()) {
    // Device and register are packed into one number, the same form the fault descriptions use:
    // device 0x1E, register 0xC452 becomes 0x1EC452.
    if (a.write) writes.push_back({a.device << 16 | a.reg, a.value});
  }
  EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint16_t>>{
                        {0x1EC452, 0x0001}, {0x1EC001, 0x8000}, {0x1EC452, 0x0000}, {0x1E0000, 0x8000}}));
  if (c.done_ms >= 0) {
    char line[96];
    snprintf(line, sizeof(line), "GlobalControlRegister check: PHY reset is done after %d ms.", c.done_ms);
    EXPECT_EQ(bench.LogCount(line), 1u);
    EXPECT_EQ(bench.now_us() - start, 250000u + c.done_ms * 1000u);
  } else {
    // Fifteen reads that find the bit set, 100 ms after each.
    EXPECT_EQ(bench.now_us() - start, 250000u + 15 * 100000u);
  }
}

// The logged time is 500 ms plus 100 ms for each read that finds the bit set: three reads give
// 800, fourteen give 1900. The 500 ms is spent on success alone, so NeverDone ends after 250 +
// 1500 ms, sooner than the fourteen-read case. Its fault sits on device 1, register 0, which is
// the register polled, not the one on device 0x1E that starts the reset.
INSTANTIATE_TEST_SUITE_P(Resets, GlobalReset,
                         ::testing::Values(ResetCase{"DoneAtOnce", 0, json::array(), NAL_SUCCESS, 500},
                                           ResetCase{"SetForThreeReads", 3, json::array(), NAL_SUCCESS, 800},
                                           ResetCase{"SetForFourteenReads", 14, json::array(), NAL_SUCCESS, 1900},
                                           ResetCase{"NeverDone", 0,
                                                     json::array({{{"kind", "hang"}, {"register", "0x010000"}}}),
                                                     NAL_TIMEOUT_ERROR, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// A read that fails ends the wait with its own status and one message; it is not taken for a reset
// still in progress, which would end in NAL_TIMEOUT_ERROR.
TEST(GlobalReset, NoAnswerEndsWithTheReadFailure) {
  ExtPhyBench bench(json::array({{{"kind", "aquantia"}, {"mdio", 0}}}), json::array({{{"kind", "no-answer"}}}),
                    kUvlLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  EXPECT_EQ(_NalExternalPhyGlobalReset(bench.handle()), kNoAnswer);
  EXPECT_EQ(bench.LogCount("Can't read control register."), 1u);
}

}  // namespace
}  // namespace extphy_test
