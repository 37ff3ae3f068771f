// The thermal-data slot on the 82599 board: the sensors the NVM's sensor
// block names, with the temperatures the sensor chip reads, in the NAL's
// record; no data when the sensors cannot be read.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kThermalBlock = 0x300;
using ReadThermalFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, NAL_IXGBE_THERMAL_SENSOR *);

class ThermalSlot : public TengigTest {
 protected:
  // The 82599's sensor block (word 0x26): three sensors, a caution-to-maximum
  // delta of 5; sensor words are caution | chip index << 8 | location << 10.
  NAL_ADAPTER_HANDLE BootAndOpen(const Kind &kind) {
    ControllerLayout layout = TengigLayout(kind);
    layout.extra = {{"nvm_size_code", 6}};
    Boot(layout);
    sim::tengig::Controller &c = *static_cast<sim::tengig::Controller *>(Model());
    const uint16_t words[] = {3 | 5 << 6, 80 | 0 << 8 | 1 << 10, 70 | 2 << 8, 90 | 3 << 8 | 2 << 10};
    EXPECT_TRUE(c.WriteNvmWord(0x26, kThermalBlock));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(c.WriteNvmWord(kThermalBlock + i, words[i]));
    if (c.thermal()) {
      c.thermal()->set_temperature(0, 51);
      c.thermal()->set_temperature(3, 77);
    }
    NAL_ADAPTER_HANDLE h = Open();
    EXPECT_NE(h, 0u);
    if (!h) return h;
    // The sensor operations of the 82599's set-up: the limits first, as a
    // start does, then the reads.
    ixgbe_hw *hw = _NalIxgbeGetHw(h);
    EXPECT_EQ(ixgbe_init_thermal_sensor_thresh_generic(hw),
              kind.mac_type == k82599.mac_type ? 0 : IXGBE_NOT_IMPLEMENTED);
    return h;
  }
  static ReadThermalFn Read(NAL_ADAPTER_HANDLE h) {
    return (ReadThermalFn)((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalReadThermalData;
  }
  static std::vector<int> Row(const NAL_IXGBE_THERMAL_SENSOR &s) {
    return {s.Location, s.Temperature, s.CautionThreshold, s.MaxOperatingThreshold};
  }
};

TEST_F(ThermalSlot, SensorsWithTheirTemperaturesAndLimits) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(k82599);
  ASSERT_NE(h, 0u);
  ASSERT_NE(Read(h), nullptr);
  NAL_IXGBE_THERMAL_SENSOR sensors[NAL_IXGBE_THERMAL_SENSORS] = {};
  ASSERT_EQ(Read(h)(h, sensors), 0u);
  EXPECT_EQ(Row(sensors[0]), (std::vector<int>{1, 51, 80, 75}));
  EXPECT_EQ(Row(sensors[1]), (std::vector<int>{0, 0, 0, 0})) << "a sensor without a location";
  EXPECT_EQ(Row(sensors[2]), (std::vector<int>{2, 77, 90, 85}));
  EXPECT_EQ(Read(h)(h, nullptr), NAL_NOT_IMPLEMENTED);
}

TEST_F(ThermalSlot, NoDataWhenTheSensorsCannotBeRead) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(k82599);
  ASSERT_NE(h, 0u);
  AddFault({{"kind", "no-i2c-ack"}});
  NAL_IXGBE_THERMAL_SENSOR sensors[NAL_IXGBE_THERMAL_SENSORS] = {};
  EXPECT_EQ(Read(h)(h, sensors), NAL_NOT_IMPLEMENTED);
  _NalIxgbeGetHw(h)->mac.ops.get_thermal_sensor_data = nullptr;
  EXPECT_EQ(Read(h)(h, sensors), NAL_NOT_IMPLEMENTED) << "no sensor operation";
}

// The X540 has the slot but no board sensors to read.
TEST_F(ThermalSlot, X540HasNoBoardSensors) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  ASSERT_NE(Read(h), nullptr);
  NAL_IXGBE_THERMAL_SENSOR sensors[NAL_IXGBE_THERMAL_SENSORS] = {};
  EXPECT_EQ(Read(h)(h, sensors), NAL_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace tengigtest
