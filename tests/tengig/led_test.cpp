// The LED slots through the device API: which LED a port drives, and a blink
// that toggles it for the time asked and leaves the LEDs as it found them.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tengig/mac_harness.h"

namespace tengigtest {
namespace {

// LEDCTL with LED 0 showing link up, 1 activity, 2 link and activity, 3 link
// at 10 Gb/s: the port's power-on modes.
constexpr uint32_t kPowerOnLeds = 0x05040100;

struct LedCase {
  const char *name;
  Kind kind;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t phy_id;   // the PHY identification found, 0: as the port has it
  uint32_t on, off;  // LEDCTL after the LED was switched on, then off
};

void PrintTo(const LedCase &c, std::ostream *os) { *os << c.name; }

// The X550EM parts wire LED 0, except the X550EM_a ports of the quad-port PHY.
// clang-format off
const LedCase kLedCases[] = {
    {"K82599", k82599, 0, 0, 0, 0x050E0100, 0x050F0100},
    {"X540", kX540, 0, 0, 0, 0x050E0100, 0x050F0100},
    {"X550", kX550, 0, 0, 0, 0x050E0100, 0x050F0100},
    {"X550EmX", kX550, 0x15AB, 0x30005, 0, 0x0504010E, 0x0504010F},
    {"X550EmA", kX550, 0x15C4, 0x30006, 0, 0x0504010E, 0x0504010F},
    {"X550EmAQuadPhy", kX550, 0x15C4, 0x30006, 0x1540241, 0x050E0100, 0x050F0100},
};
// clang-format on

class Leds : public MacTest, public ::testing::WithParamInterface<LedCase> {};

TEST_P(Leds, SwitchesTheBoardsLedAndNoOther) {
  const LedCase &c = GetParam();
  ixgbe_hw *hw = OpenPort(c.kind, 0, c.device, c.mac_type);
  ASSERT_NE(hw, nullptr);
  if (c.phy_id) hw->phy.id = c.phy_id;
  SetReg(IXGBE_LEDCTL, kPowerOnLeds);
  EXPECT_EQ(NalSetAdapterLed(handle_, true), 0u);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), c.on);
  EXPECT_EQ(NalSetAdapterLed(handle_, false), 0u);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), c.off);
}

INSTANTIATE_TEST_SUITE_P(Ports, Leds, ::testing::ValuesIn(kLedCases),
                         [](const ::testing::TestParamInfo<LedCase> &info) { return std::string(info.param.name); });

using BlinkFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint32_t);

BlinkFn Blink(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalBlinkLeds; }

struct BlinkCase {
  const char *name;
  Kind kind;
  uint16_t device;
  uint32_t seconds;
  std::vector<uint32_t> writes;  // LEDCTL as each write of the blink left it
};

void PrintTo(const BlinkCase &c, std::ostream *os) { *os << c.name; }

// The X540 gives LED 0 the blink mode and the 82599 0x154A LED 1, for the
// blink's duration; LED 2 toggles on, off, ... every half second, ends off,
// and LEDCTL gets its first value back.
// clang-format off
const BlinkCase kBlinkCases[] = {
    {"X540TwoSeconds", kX540, 0, 2,
     {0x0504014E, 0x050E014E, 0x050F014E, 0x050E014E, 0x050F014E, 0x050F014E, kPowerOnLeds}},
    {"K82599Board154A", k82599, 0x154A, 1, {0x05044E00, 0x050E4E00, 0x050F4E00, 0x050F4E00, kPowerOnLeds}},
    {"K82599NoOwnBlinkMode", k82599, 0, 1, {0x050E0100, 0x050F0100, 0x050F0100, kPowerOnLeds}},
    {"X550NoTime", kX550, 0, 0, {0x050F0100, kPowerOnLeds}},
};
// clang-format on

class BlinkTable : public MacTest, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(BlinkTable, TogglesForTheTimeAskedAndGivesTheLedsBack) {
  const BlinkCase &c = GetParam();
  ASSERT_NE(OpenPort(c.kind, 0, c.device), nullptr);
  SetReg(IXGBE_LEDCTL, kPowerOnLeds);
  Ctl().set_tracing(true);
  const uint64_t start = Now();
  ASSERT_NE(Blink(handle_), nullptr);
  EXPECT_EQ(Blink(handle_)(handle_, c.seconds), 0u);
  EXPECT_GE(Now() - start, uint64_t{c.seconds} * 1000000u);
  std::vector<uint32_t> writes;
  for (const sim::tengig::TraceEntry &e : Ctl().trace())
    if (e.kind == 'w' && e.offset == IXGBE_LEDCTL) writes.push_back(e.value);
  EXPECT_EQ(writes, c.writes);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), kPowerOnLeds);
}

INSTANTIATE_TEST_SUITE_P(Ports, BlinkTable, ::testing::ValuesIn(kBlinkCases),
                         [](const ::testing::TestParamInfo<BlinkCase> &info) { return std::string(info.param.name); });

struct IntervalCase {
  const char *name;
  uint32_t seconds, interval_ms;
  std::vector<bool> toggles;  // LED 2 on or off at each interval, from the start
};

void PrintTo(const IntervalCase &c, std::ostream *os) { *os << c.name; }

// The LED changes at every interval until the seconds asked have passed, the
// last interval running past them when it does not divide them; then it is
// switched off.
// clang-format off
const IntervalCase kIntervalCases[] = {
    {"FifthOfASecond", 1, 200, {true, false, true, false, true}},
    {"NotDividingTheTime", 1, 300, {true, false, true, false}},
    {"LongerThanTheTime", 1, 1500, {true}},
    {"ThreeSecondsEverySecond", 3, 1000, {true, false, true}},
};
// clang-format on

class BlinkInterval : public MacTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(BlinkInterval, TogglesAtTheIntervalForTheSecondsAsked) {
  const IntervalCase &c = GetParam();
  ASSERT_NE(OpenPort(kX540), nullptr);
  SetReg(IXGBE_LEDCTL, kPowerOnLeds);
  Ctl().set_tracing(true);
  EXPECT_EQ(_NalIxgbeBlinkLeds(handle_, c.seconds, c.interval_ms), 0u);
  // The LED 2 writes after the blink mode was set, and when each came.
  std::vector<uint32_t> values;
  std::vector<uint64_t> times;
  for (const sim::tengig::TraceEntry &e : Ctl().trace()) {
    if (e.kind != 'w' || e.offset != IXGBE_LEDCTL) continue;
    values.push_back(e.value);
    times.push_back(e.time_us);
  }
  // Blink mode, each toggle, off at the end, LEDCTL given back.
  ASSERT_EQ(values.size(), c.toggles.size() + 3);
  EXPECT_EQ(values.front(), 0x0504014Eu);
  for (size_t i = 0; i < c.toggles.size(); ++i) {
    EXPECT_EQ(values[1 + i], c.toggles[i] ? 0x050E014Eu : 0x050F014Eu) << "toggle " << i;
    if (i > 0) EXPECT_EQ(times[1 + i] - times[i], uint64_t{c.interval_ms} * 1000u) << "toggle " << i;
  }
  const size_t off = 1 + c.toggles.size();
  EXPECT_EQ(values[off], 0x050F014Eu);
  EXPECT_EQ(times[off] - times[1], uint64_t{c.interval_ms} * 1000u * c.toggles.size());
  EXPECT_GE(times[off] - times[1], uint64_t{c.seconds} * 1000000u);
  EXPECT_EQ(values.back(), kPowerOnLeds);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), kPowerOnLeds);
}

INSTANTIATE_TEST_SUITE_P(Intervals, BlinkInterval, ::testing::ValuesIn(kIntervalCases),
                         [](const ::testing::TestParamInfo<IntervalCase> &info) {
                           return std::string(info.param.name);
                         });

// An interval of 0 could never let time pass: the blink is refused before an
// LED or a PHY register changes.
TEST_F(MacTest, BlinkWithoutAnIntervalIsRefused) {
  ASSERT_NE(OpenPort(kX550, 0, 0x15AD, 0x30005), nullptr);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 30, 0xC430, 0x00C3), 0u);
  SetReg(IXGBE_LEDCTL, kPowerOnLeds);
  Ctl().set_tracing(true);
  const uint64_t start = Now();
  EXPECT_EQ(_NalIxgbeBlinkLeds(handle_, 3, 0), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Now(), start);
  for (const sim::tengig::TraceEntry &e : Ctl().trace()) EXPECT_NE(e.kind, 'w') << "offset " << e.offset;
  uint16_t value = 0;
  EXPECT_EQ(NalReadPhyRegister16Ex(handle_, 30, 0xC430, &value), 0u);
  EXPECT_EQ(value, 0x00C3);
}

// A closed handle reaches nothing.
TEST_F(MacTest, LedSlotsRefuseAClosedHandle) {
  ASSERT_NE(OpenPort(kX540), nullptr);
  NAL_ADAPTER_HANDLE h = handle_;
  BlinkFn blink = Blink(h);
  Close(h);
  EXPECT_EQ(blink(h, 1), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalIxgbeSetLed(h, true), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalSetAdapterLed(h, true), NAL_INVALID_ADAPTER_HANDLE);
}

// The external copper PHY's own LED is silenced for the blink and then gets
// its setting back.
TEST_F(MacTest, BlinkGivesTheCopperPhyItsLedBack) {
  ASSERT_NE(OpenPort(kX550, 0, 0x15AD, 0x30005), nullptr);
  ASSERT_EQ(NalWritePhyRegister16Ex(handle_, 30, 0xC430, 0x00C3), 0u);
  EXPECT_EQ(Blink(handle_)(handle_, 1), 0u);
  uint16_t value = 0;
  EXPECT_EQ(NalReadPhyRegister16Ex(handle_, 30, 0xC430, &value), 0u);
  EXPECT_EQ(value, 0x00C3);
}

// An LED the hardware code cannot switch is reported, and a blink over it
// stops at once.
TEST_F(MacTest, LedWithoutItsOperationIsNotImplemented) {
  ixgbe_hw *hw = OpenPort(kX540);
  ASSERT_NE(hw, nullptr);
  hw->mac.ops.led_on = nullptr;
  const uint64_t start = Now();
  EXPECT_EQ(NalSetAdapterLed(handle_, true), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Blink(handle_)(handle_, 5), NAL_NOT_IMPLEMENTED);
  EXPECT_LT(Now() - start, 500000u);
  EXPECT_EQ(Reg(IXGBE_LEDCTL), kPowerOnLeds) << "the blink gave back what it changed";
}

}  // namespace
}  // namespace tengigtest
