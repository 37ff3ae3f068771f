// The shared code's board services against the simulated controllers: the
// 82599 board's thermal sensors as the NVM's sensor block describes them
// (limits programmed into the sensor chip, temperatures read back from it)
// and the driver version told to the management firmware with command 0xDD.
#include <gtest/gtest.h>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "sim/models/tengig/tengig_hostif.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

// Lays out a sensor block in the simulated NVM, opens a port and calls the generic thermal and
// driver-version functions on its hardware structure. Thresholds travel from the NVM block into
// both the chip's limits and the driver's sensor entries; temperatures travel the other way, from
// values planted in the chip model into the entries. The two sides are indexed differently: limits
// by the chip's sensor index, entries by the position of the word in the block. The version tests
// compare what the firmware model recorded, how many commands it saw and how long the call took.
constexpr uint32_t kSensorSizeCode = 6;  // 4096 words
constexpr uint32_t kSensorWords = 1u << (kSensorSizeCode + 6);
constexpr uint32_t kSensorBlock = 0x300;

// A sensor word: caution threshold, the chip's sensor index, the location.
constexpr uint16_t SensorWord(uint8_t caution, uint8_t index, uint8_t location) {
  // The fields are not masked, so an index above 3 would spill into the location bits.
  // SensorWord(90, 3, 2) gives 0x5A | 0x300 | 0x800 = 0xB5A.
  return static_cast<uint16_t>(caution | index << 8 | location << 10);
}
// Count sits in bits 0-2, the reserved field in bits 3-5 and the delta from bit 6 up. Header(3, 5)
// gives 3 | 0x140 = 0x143.
constexpr uint16_t Header(uint8_t count, uint8_t delta, uint8_t reserved = 0) {
  return static_cast<uint16_t>(count | reserved << 3 | delta << 6);
}

class Board : public TengigTest {
 protected:
  void Boot(const Kind &kind, json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kind);
    layout.extra = {{"nvm_size_code", kSensorSizeCode}};
    layout.faults = std::move(faults);
    TengigTest::Boot(layout);
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
  void Set(uint32_t word, uint16_t value) { ASSERT_TRUE(Ctl().WriteNvmWord(word, value)) << std::hex << word; }
  // Four sensor words: sensor 0 at location 1, one without a location
  // (index 2), sensor 3 at location 2, sensor 1 at location 3; the header
  // says how many count.
  void WriteSensorBlock(uint16_t header, uint32_t at = kSensorBlock) {
    // NVM word 0x26 points to the block, and its first word is the header. All four sensor words
    // are written whatever the header's count, so a test can show that words beyond the count are
    // ignored.
    Set(0x26, static_cast<uint16_t>(at));
    Set(at, header);
    Set(at + 1, SensorWord(80, 0, 1));
    Set(at + 2, SensorWord(70, 2, 0));
    Set(at + 3, SensorWord(90, 3, 2));
    Set(at + 4, SensorWord(95, 1, 3));
  }
  ixgbe_hw *Hw(uint32_t function = 0) {
    NAL_ADAPTER_HANDLE h = Open(function);
    EXPECT_NE(h, 0u);
    return h ? _NalIxgbeGetHw(h) : nullptr;
  }
  // Ordered by the chip's sensor index. It uses the thermal model without a check, so a controller
  // that may lack one has to be tested for it first.
  std::vector<uint8_t> Limits() {
    std::vector<uint8_t> limits;
    for (size_t i = 0; i < 4; ++i) limits.push_back(Ctl().thermal()->limit(i));
    return limits;
  }
};

// Flattens an entry to location, temperature, caution threshold and maximum operating threshold,
// so one comparison covers all four.
std::vector<uint8_t> Entry(const ixgbe_thermal_diode_data &d) {
  return {d.location, d.temp, d.caution_thresh, d.max_op_thresh};
}

TEST_F(Board, SensorLimitsProgrammedAndTemperaturesRead) {
  Boot(k82599);
  WriteSensorBlock(Header(3, 5));
  Ctl().thermal()->set_temperature(0, 51);
  Ctl().thermal()->set_temperature(3, 77);
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw), IXGBE_SUCCESS);
  // Index 1 keeps the chip's initial 85 because its word is the fourth and the header counts
  // three. Index 2 gets 70 although its word has no location.
  EXPECT_EQ(Limits(), (std::vector<uint8_t>{80, 85, 70, 90})) << "every sensor word's limit, located or not";
  const ixgbe_thermal_sensor_data &data = hw->mac.thermal_sensor_data;
  // The maximum operating threshold is the caution threshold less the header's delta: 80 - 5 = 75
  // here, and 90 - 5 = 85 for the third entry.
  EXPECT_EQ(Entry(data.sensor[0]), (std::vector<uint8_t>{1, 0, 80, 75}));
  EXPECT_EQ(Entry(data.sensor[1]), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Entry(data.sensor[2]), (std::vector<uint8_t>{2, 0, 90, 85}));

  ASSERT_EQ(ixgbe_get_thermal_sensor_data_generic(hw), IXGBE_SUCCESS);
  EXPECT_EQ(data.sensor[0].temp, 51);
  EXPECT_EQ(data.sensor[1].temp, 0) << "no location, not read";
  EXPECT_EQ(data.sensor[2].temp, 77) << "index 3 is the chip's fourth data register";
}

TEST_F(Board, MoreThanThreeSensorWordsProgramEveryLimitButKeepThreeEntries) {
  Boot(k82599);
  WriteSensorBlock(Header(4, 0));
  // Chip index 1 belongs to the fourth word, so 60 would turn up in an entry only if that word
  // were read as well.
  Ctl().thermal()->set_temperature(1, 60);
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw), IXGBE_SUCCESS);
  EXPECT_EQ(Limits(), (std::vector<uint8_t>{80, 95, 70, 90}));
  ASSERT_EQ(ixgbe_get_thermal_sensor_data_generic(hw), IXGBE_SUCCESS);
  EXPECT_EQ(hw->mac.thermal_sensor_data.sensor[2].max_op_thresh, 90) << "delta 0";
  for (const auto &d : hw->mac.thermal_sensor_data.sensor) EXPECT_NE(d.temp, 60) << "the fourth is not read";
}

TEST_F(Board, ADeltaAboveTheCautionThresholdBottomsOutAtZero) {
  Boot(k82599);
  WriteSensorBlock(Header(1, 31));
  // Replaces the first sensor word. 20 - 31 would be -11, which in an unsigned byte would wrap to
  // 245 instead of stopping at 0.
  Set(kSensorBlock + 1, SensorWord(20, 0, 1));
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw), IXGBE_SUCCESS);
  EXPECT_EQ(Entry(hw->mac.thermal_sensor_data.sensor[0]), (std::vector<uint8_t>{1, 0, 20, 0}));
}

// Where the sensors are not served: both operations answer "not supported"
// and the chip's limits stay as they were.
struct Unserved {
  const char *name;
  Kind kind;
  uint32_t function;
  uint16_t pointer;
  uint16_t header;
};

// gtest prints the case's name through this instead of dumping the structure's bytes.
void PrintTo(const Unserved &c, std::ostream *os) { *os << c.name; }

class NoSensors : public Board, public ::testing::WithParamInterface<Unserved> {};

TEST_P(NoSensors, BothOperationsAnswerNotSupported) {
  const Unserved &c = GetParam();
  Boot(c.kind);
  WriteSensorBlock(c.header, kSensorBlock);
  // Has to follow WriteSensorBlock, which points word 0x26 at the valid block. For 0 and 0xFFFF no
  // header is written, as those values stand for the absence of a block.
  Set(0x26, c.pointer);
  if (c.pointer != 0 && c.pointer != 0xFFFF) Set(c.pointer, c.header);
  ixgbe_hw *hw = Hw(c.function);
  ASSERT_NE(hw, nullptr);
  // A planted value, so that the clearing can be seen even though the call is refused.
  hw->mac.thermal_sensor_data.sensor[0].location = 7;
  EXPECT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw), IXGBE_NOT_IMPLEMENTED);
  EXPECT_EQ(hw->mac.thermal_sensor_data.sensor[0].location, 0) << "the entries are cleared first";
  EXPECT_EQ(ixgbe_get_thermal_sensor_data_generic(hw), IXGBE_NOT_IMPLEMENTED);
  if (Ctl().thermal()) EXPECT_EQ(Limits(), (std::vector<uint8_t>{85, 85, 85, 85}));
}

// Each case departs in one respect from a setting that is served: port 0 of an 82599 with
// Header(3, 5) at 0x300. For BlockPastTheNvmEnd the header lies at 4093 and its three sensor words
// would be 4094 to 4096, one past the last word, 4095.
INSTANTIATE_TEST_SUITE_P(Cases, NoSensors,
                         ::testing::Values(Unserved{"SecondPort", k82599, 1, kSensorBlock, Header(3, 5)},
                                           Unserved{"NoBlock", k82599, 0, 0x0000, Header(3, 5)},
                                           Unserved{"ErasedPointer", k82599, 0, 0xFFFF, Header(3, 5)},
                                           Unserved{"ReservedBitsSet", k82599, 0, kSensorBlock, Header(3, 5, 1)},
                                           Unserved{"AllReservedBitsSet", k82599, 0, kSensorBlock, Header(3, 5, 7)},
                                           Unserved{"BlockPastTheNvmEnd", k82599, 0, kSensorWords - 3, Header(3, 5)},
                                           Unserved{"NotAn82599", kX540, 0, kSensorBlock, Header(3, 5)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Board, ASilentChipFailsTheReadButNotTheLimits) {
  Boot(k82599);
  WriteSensorBlock(Header(3, 5));
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  // Added once the port is open, so only the two thermal calls meet the silent chip.
  AddFault({{"kind", "no-i2c-ack"}});
  EXPECT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw), IXGBE_SUCCESS) << "the limit writes' answers are not used";
  EXPECT_EQ(hw->mac.thermal_sensor_data.sensor[2].location, 2);
  const int32_t status = ixgbe_get_thermal_sensor_data_generic(hw);
  // The error must differ from "not supported", which would mean that the board has no sensors
  // rather than that the chip failed to answer.
  EXPECT_NE(status, IXGBE_SUCCESS);
  EXPECT_NE(status, IXGBE_NOT_IMPLEMENTED);
  EXPECT_EQ(Ctl().semaphores().sync() & 0x1806u, 0u) << "the I2C semaphore is given back";
}

// ---- driver version ---------------------------------------------------------------------

class DriverVersion : public Board, public ::testing::WithParamInterface<Kind> {};

TEST_P(DriverVersion, ToldToTheFirmwareOfEachPort) {
  Boot(GetParam());
  for (uint32_t function = 0; function < 2; ++function) {
    ixgbe_hw *hw = Hw(function);
    ASSERT_NE(hw, nullptr);
    // The last version number is 1 for port 0 and 2 for port 1, so a record left over from the
    // first port cannot pass for the second's.
    ASSERT_EQ(ixgbe_set_fw_drv_ver_generic(hw, 4, 3, 2, static_cast<uint8_t>(1 + function), 0, nullptr), IXGBE_SUCCESS);
    const sim::tengig::HostInterface::DriverInfo &info = Ctl().hostif()->driver_info();
    EXPECT_TRUE(info.told);
    EXPECT_EQ(info.function, function);
    EXPECT_EQ(std::vector<int>({info.major, info.minor, info.build, info.sub}),
              std::vector<int>({4, 3, 2, static_cast<int>(1 + function)}));
  }
  // The count covers both ports, hence two.
  EXPECT_EQ(Commands("0xDD"), 2u) << "one command each, none repeated";
  EXPECT_EQ(Ctl().semaphores().sync() & 0x400u, 0u);
}

// The firmware does answer here, with a failing status, so the call must fail without using its
// retries.
TEST_P(DriverVersion, AFirmwareRefusalIsAFailure) {
  Boot(GetParam(), json::array({{{"kind", "fw-status"}, {"command", "0xDD"}, {"status", 2}}}));
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(ixgbe_set_fw_drv_ver_generic(hw, 4, 3, 2, 1, 0, nullptr), IXGBE_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_EQ(Commands("0xDD"), 1u) << "an answered command is not sent again";
}

TEST_P(DriverVersion, AFirmwareThatNeverAnswersIsTriedFourTimes) {
  Boot(GetParam(), json::array({{{"kind", "hang"}, {"register", "0x15F00"}}}));
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  const uint64_t start = Now();
  EXPECT_EQ(ixgbe_set_fw_drv_ver_generic(hw, 4, 3, 2, 1, 0, nullptr), IXGBE_ERR_HOST_INTERFACE_COMMAND);
  const uint64_t elapsed = Now() - start;
  // Four tries of 500,000 us each make 2 s; staying below 2.5 s rules out a fifth.
  EXPECT_GE(elapsed, 4u * 500000u);
  EXPECT_LT(elapsed, 5u * 500000u);
  EXPECT_FALSE(Ctl().hostif()->driver_info().told);
  // Giving up must also release the semaphore bit 0x400.
  EXPECT_EQ(Ctl().semaphores().sync() & 0x400u, 0u);
}

INSTANTIATE_TEST_SUITE_P(Controllers, DriverVersion, ::testing::Values(k82599, kX540, kX550),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
