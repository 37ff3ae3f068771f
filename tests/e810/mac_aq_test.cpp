// The adapter's MAC address when the adapter is opened for neither NVM nor
// flash access (init flag bit 28 alone): read and set through the firmware's
// MAC commands on the admin queue, not the NVM. A set
// address is what the firmware reports afterwards, in the byte order the
// caller gave it; the NVM keeps its own, and a refused command is a hardware
// failure.
#include <vector>

#include "tests/e810/harness.h"

namespace e810test {
namespace mac_aq {
namespace {

constexpr NAL_INIT_FLAGS kStopDriversOnly = 0x10000000u;
constexpr NAL_STATUS kHardwareFailure = 0xC86A2019u;

using Mac = std::vector<uint8_t>;

class MacAqTest : public E810Test {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    Boot();
  }
  NAL_ADAPTER_HANDLE OpenPort(uint32_t port) {
    NAL_ADAPTER_HANDLE h = Open(port, kStopDriversOnly);
    EXPECT_NE(h, 0u);
    return h;
  }
  static Mac Read(NAL_ADAPTER_HANDLE h, NAL_STATUS expected = 0) {
    uint8_t mac[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(NalReadAdapterMacAddress(h, mac), expected);
    return Mac(mac, mac + 6);
  }
};

TEST_F(MacAqTest, EachPortReadsTheAddressTheFirmwareReports) {
  for (uint32_t port = 0; port < 2; ++port) {
    NAL_ADAPTER_HANDLE h = OpenPort(port);
    const uint64_t reads = Commands("0x0107");
    EXPECT_EQ(Read(h), (Mac{0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(0x55 + port)})) << port;
    EXPECT_EQ(Commands("0x0107"), reads + 1);
    EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
    Close(h);
  }
}

TEST_F(MacAqTest, ASetAddressIsTheOneReadBackAndTheNvmKeepsItsOwn) {
  NAL_ADAPTER_HANDLE h = OpenPort(0);
  const std::vector<uint16_t> nvm = Words(0, 0x8000, true);
  uint8_t mac[6] = {0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
  ASSERT_EQ(NalSetAdapterMacAddress(h, 0, mac), 0u);
  EXPECT_EQ(Mac(mac, mac + 6), (Mac{0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}));
  EXPECT_EQ(Commands("0x0108"), 1u);
  EXPECT_EQ(Read(h), (Mac{0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}));
  EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
  // The other port and the NVM are as they were.
  NAL_ADAPTER_HANDLE other = OpenPort(1);
  EXPECT_EQ(Read(other), (Mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x56}));
  EXPECT_EQ(Words(0, 0x8000, false), nvm);
  EXPECT_EQ(Words(0, 0x8000, true), nvm);
}

TEST_F(MacAqTest, ARefusedCommandIsAHardwareFailure) {
  NAL_ADAPTER_HANDLE h = OpenPort(0);
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0107"}, {"retval", 5}});
  EXPECT_EQ(Read(h, kHardwareFailure), (Mac{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0108"}, {"retval", 5}});
  uint8_t mac[6] = {0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
  EXPECT_EQ(NalSetAdapterMacAddress(h, 0, mac), kHardwareFailure);
  EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
  Model()->ClearFaults();
  EXPECT_EQ(Read(h), (Mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

}  // namespace
}  // namespace mac_aq
}  // namespace e810test
