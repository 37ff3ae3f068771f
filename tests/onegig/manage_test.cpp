// The manageability host interface of the 1-gigabit shared code against the
// simulated firmware (HICR, its RAM and windows, FWSM modes, MANC, the DHCP
// cookie), and the maximum packet size the module reports.
#include "adapters/module0/e1000_api.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kHicr = 0x8F00;

class Manageability : public OneGigTest {
 protected:
  // An I210 whose firmware runs in `mode` with the given extra keys.
  e1000_hw *BootWith(json manageability, json faults = json::array()) {
    Controller c;
    c.model = "i210";
    c.device = kI210;
    c.ports = 1;
    c.extra = {{"manageability", std::move(manageability)}};
    c.faults = std::move(faults);
    Boot(c);
    h_ = Open();
    EXPECT_NE(h_, 0u);
    return _NalI8254xGetHw(h_);
  }
  NAL_ADAPTER_HANDLE h_ = 0;
};

// The 16-byte DHCP cookie: signature, status byte 4, checksum byte 15.
json Cookie(uint8_t status, bool good_sum) {
  uint8_t bytes[16] = {0x49, 0x41, 0x4D, 0x54, status};
  uint8_t sum = 0;
  for (int i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  // The checksum makes all 16 bytes add up to 0 modulo 256: with status 1 the first 15 give 0x12C,
  // cut to 0x2C, so byte 15 is 0xD4, or 0xD5 for a bad sum.
  bytes[15] = static_cast<uint8_t>(0 - sum + (good_sum ? 0 : 1));
  json dwords = json::array();
  // The dwords are little-endian; the top byte is widened to unsigned first, since 0xD4 << 24 does
  // not fit an int and could reach the JSON as a negative number.
  for (int i = 0; i < 4; ++i)
    dwords.push_back(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | (uint32_t)bytes[4 * i + 3] << 24);
  return dwords;
}

TEST(ManageChecksum, IsTheTwosComplementOfTheByteSum) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03};
  // 1 + 2 + 3 = 6, and 0x100 - 6 = 0xFA; a null buffer or a length of 0 gives 0.
  EXPECT_EQ(e1000_calculate_checksum(bytes, 3), 0xFA);
  EXPECT_EQ(e1000_calculate_checksum(nullptr, 3), 0);
  EXPECT_EQ(e1000_calculate_checksum(bytes, 0), 0);
}

TEST_F(Manageability, ACommandIsAnsweredThroughTheRamWithStatusValid) {
  // The reply is configured under the command's first byte, 0x30, and its dwords come back in
  // little-endian order over the caller's own buffer: 0x12345678 becomes 78 56 34 12.
  e1000_hw *hw = BootWith({{"mode", 2}, {"replies", {{"0x30", {"0x01000030", "0x12345678"}}}}});
  ASSERT_TRUE(hw->mac.arc_subsystem_valid);
  uint8_t buffer[8] = {0x30, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_EQ(e1000_host_interface_command(hw, buffer, sizeof buffer), 0);
  const uint8_t reply[8] = {0x30, 0, 0, 0x01, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(reply, reply + 8));
  // A command without a configured reply comes back marked done.
  uint8_t other[4] = {0x44, 1, 2, 0};
  ASSERT_EQ(e1000_host_interface_command(hw, other, 4), 0);
  EXPECT_EQ(other[3], 1);
  // 1792 bytes is the largest block: 1796 is a multiple of 4 and fails on size alone, 6 is small
  // enough but not whole dwords, and 1792 itself still goes through.
  uint8_t big[1796] = {};
  EXPECT_EQ(e1000_host_interface_command(hw, big, 1796), E1000_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_EQ(e1000_host_interface_command(hw, big, 6), E1000_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_EQ(e1000_host_interface_command(hw, big, 1792), 0);
  EXPECT_EQ(e1000_mng_enable_host_if_generic(hw), 0);
}

TEST_F(Manageability, AFirmwareThatNeverAnswersFailsTheCommand) {
  e1000_hw *hw = BootWith({{"mode", 2}}, json::array({{{"kind", "hang"}, {"register", "0x8F00"}}}));
  uint8_t buffer[4] = {0x30};
  const uint64_t start = Now();
  EXPECT_EQ(e1000_host_interface_command(hw, buffer, 4), E1000_ERR_HOST_INTERFACE_COMMAND);
  // Now() counts microseconds: the command must have waited at least 500 ms before giving up.
  EXPECT_GE(Now() - start, 500000u);
  // The command bit is still set: the next enable check times out too.
  EXPECT_EQ(e1000_mng_enable_host_if_generic(hw), E1000_ERR_HOST_INTERFACE_COMMAND);
}

TEST_F(Manageability, WithoutManageabilityFirmwareNothingIsSent) {
  Boot(Controller{"i210", kI210, 1});
  h_ = Open();
  e1000_hw *hw = _NalI8254xGetHw(h_);
  EXPECT_FALSE(hw->mac.arc_subsystem_valid);
  uint8_t buffer[4] = {0x30};
  // Without firmware the command answers success though nothing is sent, so this answer alone does
  // not prove delivery; the enable check is the one that fails.
  EXPECT_EQ(e1000_host_interface_command(hw, buffer, 4), 0);
  EXPECT_EQ(e1000_mng_enable_host_if_generic(hw), E1000_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_FALSE(e1000_check_mng_mode_generic(hw));
  // No firmware to load: the host interface is off.
  uint8_t image[1024] = {};
  EXPECT_EQ(e1000_load_firmware(hw, image, sizeof image), E1000_ERR_CONFIG);
}

TEST_F(Manageability, TheModeAndManageabilityControlDecidePassThrough) {
  struct Case {
    uint32_t mode;
    uint32_t manc;
    uint32_t factps;
    bool pass;
  };
  // Only the first row passes; each other row changes one value of it: bit 17 of MANC cleared, bit
  // 29 of FACTPS set, or mode 3 instead of 2.
  for (const Case &c : {Case{2, 1u << 17, 0, true}, Case{2, 0, 0, false}, Case{2, 1u << 17, 1u << 29, false},
                        Case{3, 1u << 17, 0, false}}) {
    SCOPED_TRACE(c.mode);
    e1000_hw *hw = BootWith({{"mode", c.mode}, {"manc", c.manc}, {"factps", c.factps}});
    EXPECT_EQ(e1000_enable_mng_pass_thru(hw), c.pass);
    EXPECT_EQ(e1000_check_mng_mode_generic(hw), c.mode == 3);
  }
}

TEST_F(Manageability, TheDhcpCookieDecidesTransmitFiltering) {
  struct Case {
    const char *name;
    json cookie;
    uint8_t answer;
  };
  // A bad checksum answers 1 even with the status bit clear: a cookie that does not add up turns
  // filtering on.
  for (const Case &c : {Case{"status bit set", Cookie(1, true), 1}, Case{"status bit clear", Cookie(0, true), 0},
                        Case{"bad checksum", Cookie(0, false), 1}}) {
    SCOPED_TRACE(c.name);
    e1000_hw *hw = BootWith({{"mode", 3}, {"cookie", c.cookie}});
    // The filtering code asks for the mode through this pointer; of the modes booted here, the
    // generic check accepts only 3.
    hw->mac.ops.check_mng_mode = e1000_check_mng_mode_generic;
    EXPECT_EQ(e1000_enable_tx_pkt_filtering_generic(hw), c.answer);
    EXPECT_EQ(hw->mac.tx_pkt_filtering, c.answer);
  }
  // A firmware in another mode turns filtering off.
  e1000_hw *hw = BootWith({{"mode", 2}, {"cookie", Cookie(1, true)}});
  hw->mac.ops.check_mng_mode = e1000_check_mng_mode_generic;
  EXPECT_EQ(e1000_enable_tx_pkt_filtering_generic(hw), 0);
}

TEST_F(Manageability, AFirmwareImageIsLoadedWindowByWindowAndStarted) {
  e1000_hw *hw = BootWith({{"mode", 2}, {"memory_base", true}});
  std::vector<uint8_t> image(1280);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(e1000_load_firmware(hw, image.data(), static_cast<uint32_t>(image.size())), 0);
  uint32_t hicr = 0;
  ASSERT_EQ(NalReadMacRegister32(h_, kHicr, &hicr), 0u);
  EXPECT_EQ(hicr & 2u, 0u);
  uint32_t window = 0;
  ASSERT_EQ(NalReadMacRegister32(h_, 0x8F40, &window), 0u);
  // 1280 bytes are 320 dwords; a window holds 256, so the last 64 need a second one, and the
  // register moves by 1024 (1 << 10) from 64 << 10 to 65 << 10.
  EXPECT_EQ(window, 65u << 10);  // the second window held dwords 256-319
  EXPECT_EQ(e1000_load_firmware(hw, image.data(), 1026), E1000_ERR_INVALID_ARGUMENT);
}

TEST_F(Manageability, LoadingNeedsTheMemoryBase) {
  // Firmware is present here, unlike in the no-firmware test, so the missing memory base alone
  // causes the failure.
  e1000_hw *hw = BootWith({{"mode", 2}});
  uint8_t image[16] = {};
  EXPECT_EQ(e1000_load_firmware(hw, image, sizeof image), E1000_ERR_CONFIG);
}

TEST_F(Manageability, TheMaximumPacketSizeIsTheMacsLargestFrameCappedFromType50) {
  struct Case {
    Controller controller;
    uint32_t size;
  };
  // Both parts are NAL type 50 or later: 9216.
  for (const Case &c : {Case{Controller{"i210", kI210, 1}, 9216}, Case{Controller{}, 9216}}) {
    Boot(c.controller);
    NAL_ADAPTER_HANDLE h = Open();
    // Starts at zero, so a call that answers success without storing a size still fails the
    // comparison.
    uint32_t size = 0;
    ASSERT_EQ(NalGetMaxPacketSize(h, &size), 0u);
    EXPECT_EQ(size, c.size);
  }
}

}  // namespace
}  // namespace onegigtest
