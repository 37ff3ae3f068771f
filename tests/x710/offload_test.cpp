// Offload modes, timesync, UDP tunnels, the X722 RSS commands and the UVL
// check on the X710 model.
#include "adapters/module5/i40e_switch.h"
#include "sim/models/x710/x710_controller.h"
#include "tests/support/process.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

// The two flag words share bit 29. This one adds bit 28 and the next adds bit 31, so neither
// equals the 0x60000000 that the open test finds in InitFlags after a default open.
constexpr NAL_INIT_FLAGS kOffloadNormalQueue = 0x30000000u;
constexpr NAL_INIT_FLAGS kOffloadStart = 0xA0000000u;

class OffloadTest : public X710Test {
 protected:
  // Gives the tests the model's own clock block, so that they can latch time stamps without
  // sending a frame. Now() supplies the microsecond time those latch calls take.
  sim::x710::Timesync &Clock() { return Ctl().ports().timesync(); }
  uint64_t Now() { return Ctl().now_us(); }
};

TEST_F(OffloadTest, TheClockRunsAdjustsAndStampsFrames) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kOffloadStart);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)h)->Functions;
  // The open configured the default clock: 1600 in the unit below.
  EXPECT_EQ(Reg(h, 0x1E4040) | (uint64_t)Reg(h, 0x1E4060) << 32, (1600ull << 33) / 1000);
  uint64_t t0 = 0, t1 = 0, stamp = 0;
  ASSERT_EQ(NalGetSystemTime(h, &t0), 0u);
  NalDelayMilliseconds(5);
  ASSERT_EQ(NalGetSystemTime(h, &t1), 0u);
  EXPECT_EQ(t1, t0);  // not running before the offload is on
  EXPECT_EQ(NalGetTxTimestamp(h, &stamp), NAL_NO_TIMESTAMP);
  EXPECT_EQ(NalGetRxTimestamp(h, &stamp), NAL_NO_TIMESTAMP);

  // Bit 16 of the mode word starts the clock. The same read, 5 ms delay and read that gave equal
  // values above must now differ by at least 5,000,000, so the system time counts nanoseconds.
  ASSERT_EQ(f.NalSetOffloadMode(h, 1u << 16), 0u);
  EXPECT_EQ(Reg(h, 0x1E4200) >> 31, 1u);
  EXPECT_EQ(Reg(h, 0x85020) >> 31, 1u);
  ASSERT_EQ(NalGetSystemTime(h, &t0), 0u);
  NalDelayMilliseconds(5);
  ASSERT_EQ(NalGetSystemTime(h, &t1), 0u);
  EXPECT_GE(t1 - t0, 5000000u);

  struct Adjust {
    int64_t by;
  };
  // The slot takes an unsigned 64-bit value, so a negative step travels as its two's complement
  // and the difference is cast back to signed below. The last two steps do not fit in 32 bits,
  // which exercises the upper half of the clock. Their order matters: adding 2^40 first leaves the
  // clock far enough above zero for 2^33 to be taken off.
  for (const Adjust a : {Adjust{1000}, Adjust{-250000}, Adjust{int64_t(1) << 40}, Adjust{-(int64_t(1) << 33)}}) {
    ASSERT_EQ(NalGetSystemTime(h, &t0), 0u);
    ASSERT_EQ(f.NalAdjustSystemTime(h, (uint64_t)a.by), 0u);
    ASSERT_EQ(NalGetSystemTime(h, &t1), 0u);
    // The clock runs between the reads: a few microseconds at most.
    EXPECT_NEAR((double)(int64_t)(t1 - t0), (double)a.by, 200000.0) << a.by;
  }

  // Both stamps are latched before the clock is read into t1, so a transmit stamp converted on the
  // same scale cannot be later than t1.
  Clock().LatchTx(1, Now());
  Clock().LatchRx(1, 2, Now());
  ASSERT_EQ(NalGetSystemTime(h, &t1), 0u);
  ASSERT_EQ(NalGetTxTimestamp(h, &stamp), 0u);
  EXPECT_LE(stamp, t1);
  EXPECT_EQ(NalGetTxTimestamp(h, &stamp), NAL_NO_TIMESTAMP);  // read once
  ASSERT_EQ(NalGetRxTimestamp(h, &stamp), 0u);
  EXPECT_EQ(NalGetRxTimestamp(h, &stamp), NAL_NO_TIMESTAMP);

  // The increment: adjusted by b / a, never above one and a half times the base.
  const uint64_t base = (1600ull << 33) / 1000;
  // The base is 1600 * 2^33 / 1000 = 0x333333333, wider than one register, so these checks compare
  // the low 32 bits. Here b / a is 400 / 4 = 100, giving 0x33333397 in the low register.
  ASSERT_EQ(f.NalAdjustTimeIncrement(h, 4, 400), 0u);
  EXPECT_EQ(Reg(h, 0x1E4040), (uint32_t)(base + 100));
  // This asks for an increase of the whole base, which would double the increment. The result
  // stops at 0x333333333 + 0x199999999 = 0x4CCCCCCCC, whose low half is 0xCCCCCCCC.
  ASSERT_EQ(f.NalAdjustTimeIncrement(h, 1, base), 0u);
  EXPECT_EQ(Reg(h, 0x1E4040), (uint32_t)(base + base / 2));
  auto period = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, const NAL_TIME_VALUE *))f.NalSetTimesyncClockPeriod;
  // Against the default of 1600, 1700 is a small change while 3000 is 1.875 times as much. A
  // period that is too long is refused with an error, unlike the increment above, which is cut to
  // its limit and still succeeds.
  NAL_TIME_VALUE in_range = {1700, 1}, too_far = {3000, 1};
  ASSERT_EQ(period(h, &in_range), 0u);
  EXPECT_EQ(Reg(h, 0x1E4040), (uint32_t)((1700ull << 33) / 1000));
  EXPECT_EQ(period(h, &too_far), NAL_INVALID_PARAMETER);

  // Off again: the control bits and the pending stamps go.
  Clock().LatchTx(1, Now());
  // The mode word replaces the whole set of modes, so 0 also drops bit 16. The stamp latched just
  // before gives the switch-off something to clear.
  ASSERT_EQ(f.NalSetOffloadMode(h, 0), 0u);
  EXPECT_EQ(Reg(h, 0x1E4200) >> 31, 0u);
  EXPECT_EQ(Reg(h, 0x1E4220) & 1, 0u);
}

TEST_F(OffloadTest, ChecksumModesSetTheMacConfiguration) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0, kOffloadStart);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)h)->Functions;
  // Taken after the open, so that commands sent while opening do not count towards the total
  // checked below.
  const uint64_t configs = Commands("0x0603");
  ASSERT_EQ(f.NalSetOffloadMode(h, 1u << 2), 0u);
  EXPECT_EQ(Ctl().ports().port(0).mac_flags & 4, 4);  // CRC on
  EXPECT_EQ(Reg(h, 0x1E3560) & 8, 8u);
  // Bit 4 overrides bit 2 for the CRC: with both set, the flag that bit 2 alone had turned on goes
  // off again.
  ASSERT_EQ(f.NalSetOffloadMode(h, (1u << 2) | (1u << 4)), 0u);
  EXPECT_EQ(Ctl().ports().port(0).mac_flags & 4, 0);             // CRC off
  ASSERT_EQ(f.NalSetOffloadMode(h, (1u << 2) | (1u << 4)), 0u);  // nothing new
  // Three calls but two commands, because the last call repeats the modes already enabled. A
  // caller may therefore set the same modes again without reconfiguring the MAC.
  EXPECT_EQ(Commands("0x0603") - configs, 2u);
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->OffloadModesEnabled, (1u << 2) | (1u << 4));
}

TEST_F(OffloadTest, UdpTunnelsAreEntriesOfTheController) {
  Boot();
  NAL_ADAPTER_HANDLE a = Open(0), b = Open(1);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Neither 9 is a slot the test expects, so an index that was never written back cannot pass for
  // entry 0 or 1.
  uint8_t first = 9, second = 9;
  ASSERT_EQ(NalAddUdpTunnel(a, 4789, 0, (uint64_t)(uintptr_t)&first), 0u);
  ASSERT_EQ(NalAddUdpTunnel(b, 6081, 1, (uint64_t)(uintptr_t)&second), 0u);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Ctl().switch_model().udp_tunnels()[1].port, 6081);
  EXPECT_EQ(NalAddUdpTunnel(a, 4789, 0, 0), NAL_CONFIGURATION_FAILED);  // already there
  // Adapter b deletes the entry that adapter a added. The index is valid across functions, so a
  // second delete, even by the adapter that added it, finds the entry gone.
  ASSERT_EQ(NalDelUdpTunnel(b, first), 0u);
  EXPECT_FALSE(Ctl().switch_model().udp_tunnels()[0].used);
  EXPECT_EQ(NalDelUdpTunnel(a, first), NAL_CONFIGURATION_FAILED);
}

TEST_F(OffloadTest, RssKeyAndTableOfAVsiThroughTheFirmware) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0, kOffloadNormalQueue);
  ASSERT_NE(h, 0u);
  uint8_t key[52], lut[64];
  // The product passes 255 from i = 37 on (259 becomes 3), so the cast keeps its low byte.
  for (int i = 0; i < 52; ++i) key[i] = (uint8_t)(i * 7);
  for (int i = 0; i < 64; ++i) lut[i] = (uint8_t)(i & 7);
  i40e_status sc = 0;
  // 512 is the VSI of function 0. The helper that writes with 0x0B02 reads the key back with
  // 0x0B04, and 0x0B03 and 0x0B05 pair up in the same way for the table.
  _NalI40eOnToolsAq(
      h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b02(hw, 0x0B02, 512, false, key, nullptr); }, &sc);
  ASSERT_EQ(sc, 0);
  _NalI40eOnToolsAq(
      h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b03(hw, 0x0B03, 512, true, lut, 64, nullptr); }, &sc);
  ASSERT_EQ(sc, 0);
  // The buffers start as zeros, so a key or table that was not read back shows up as a mismatch
  // below.
  uint8_t key_back[52] = {}, lut_back[64] = {}, vsi_lut[64] = {};
  _NalI40eOnToolsAq(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b02(hw, 0x0B04, 512, false, key_back, nullptr); });
  _NalI40eOnToolsAq(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b03(hw, 0x0B05, 512, true, lut_back, 64, nullptr); });
  _NalI40eOnToolsAq(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b03(hw, 0x0B05, 512, false, vsi_lut, 64, nullptr); });
  EXPECT_EQ(std::vector<uint8_t>(key_back, key_back + 52), std::vector<uint8_t>(key, key + 52));
  EXPECT_EQ(std::vector<uint8_t>(lut_back, lut_back + 64), std::vector<uint8_t>(lut, lut + 64));
  // Entry 1 is the first that can tell the tables apart: the pattern written has 1 there, while
  // its entry 0 is 0 either way.
  EXPECT_EQ(vsi_lut[1], 0);  // the VSI's own table was not written
}

TEST_F(OffloadTest, NvmConfigurationElementsReadAndWritten) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)h)->Functions;
  // The buffer holds pairs of field number and value, so element n starts at index 2 * n. Sizes
  // are passed in bytes but the count comes back in elements: the four read first take 16 of the
  // 32 bytes.
  uint16_t elements[16] = {};
  uint32_t count = 0;
  ASSERT_EQ(f.NalReadNvmConfiguration(h, 0, elements, sizeof elements, &count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(elements[4], 3);       // field 3
  EXPECT_EQ(elements[5], 0x0100);  // its value
  const uint16_t update[] = {3, 0x0200, 9, 0x0042};
  // Field 3 is replaced and field 9, which was not there, is added, so the configuration grows
  // from four elements to five.
  ASSERT_EQ(f.NalWriteNvmConfigurationWithFlag(h, (void *)update, sizeof update, 2), 0u);
  EXPECT_EQ(Ctl().nvm_config().fields().at(9), 0x0042);
  ASSERT_EQ(f.NalReadNvmConfigurationWithFlag(h, 3, elements, 4, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(elements[1], 0x0200);
  // Field 7 is not among 1, 2, 3, 4 and 9. In the next read five elements need 20 bytes, and a
  // buffer of 8 makes the whole read fail instead of returning the first two.
  EXPECT_EQ(f.NalReadNvmConfiguration(h, 7, elements, 4, &count), NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(f.NalReadNvmConfiguration(h, 0, elements, 8, &count), NAL_AQ_COMMAND_FAILED);  // 5 elements
}

TEST_F(OffloadTest, NvmConfigurationElementsOutliveThePowerAndTheProcess) {
  // An ASSERT inside the lambda leaves the lambda alone, not the test. The output vector then
  // keeps its old content, and the comparison after the call fails.
  const auto read_all = [&](std::vector<uint16_t> *out) {
    NAL_ADAPTER_HANDLE h = Open(0);
    ASSERT_NE(h, 0u);
    uint16_t elements[16] = {};
    uint32_t count = 0;
    ASSERT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalReadNvmConfiguration(h, 0, elements, sizeof elements, &count),
              0u);
    out->assign(elements, elements + 2 * count);
    Close(h);
  };
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const uint16_t update[] = {3, 0x0200, 9, 0x0042};
  ASSERT_EQ(
      ((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalWriteNvmConfigurationWithFlag(h, (void *)update, sizeof update, 2),
      0u);
  Close(h);
  const std::vector<uint16_t> written = {1, 0x0001, 2, 0x0000, 3, 0x0200, 4, 0x0003, 9, 0x0042};
  // The run ends; another process power-cycles the bench, a third run reads.
  Stop();
  // The child process gets nothing but the directory, so whatever survives must already be in the
  // files there once the bench has stopped.
  const testsupport::ProcessResult cycle =
      testsupport::RunProcess(testsupport::BuildProgram("tessaline-sim"), {"power-cycle", dir_.string()}, dir_);
  ASSERT_EQ(cycle.exit_code, 0) << cycle.err;
  Boot();
  std::vector<uint16_t> seen;
  read_all(&seen);
  EXPECT_EQ(seen, written);

  // A new NVM file (a board made afresh) starts from the factory configuration.
  Stop();
  std::filesystem::remove(dir_ / "x710.bin");
  Boot();
  read_all(&seen);
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 0x0001, 2, 0x0000, 3, 0x0100, 4, 0x0003}));
}

struct UvlCase {
  uint16_t device;
  uint16_t word4d;
  bool supported;
};

class Uvl : public OffloadTest, public ::testing::WithParamInterface<UvlCase> {};

// The three words are written without a checksum update, so they stay uncommitted in the shadow
// RAM. Words 0x49 and 0x4E are the same in every case, leaving the device and word 0x4D as the
// inputs that vary.
TEST_P(Uvl, ByDeviceAndTheNvmWords) {
  const UvlCase c = GetParam();
  Boot(X710Layout().WithDevice(c.device));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x49, 0x0100), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x4D, c.word4d), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x4E, 0x0300), 0u);
  auto uvl = (bool (*)(NAL_ADAPTER_HANDLE))((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalIsUvlPhySupported;
  EXPECT_EQ(uvl(h), c.supported);
}

// The two 0x1583 cases differ in word 0x4D alone, so that word decides between them. The 0x1572
// case repeats the value that 0x1583 accepts and is still refused, so the device counts as well.
INSTANTIATE_TEST_SUITE_P(Devices, Uvl,
                         ::testing::Values(UvlCase{0x1583, 0x0200, true}, UvlCase{0x1583, 0x7FFF, false},
                                           UvlCase{0x1585, 0xFFFF, false}, UvlCase{0x1572, 0x0200, false}));

}  // namespace
}  // namespace x710test
