// Link, PHY, LEDs, loopback, firmware queries and start on the X710 model,
// through the device API.
#include <cstring>

#include "adapters/module5/i40e_phy.h"
#include "sim/models/x710/x710_controller.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

constexpr NAL_INIT_FLAGS kLinkNormalQueue = 0x30000000u;  // NVM with the normal admin queue
constexpr NAL_INIT_FLAGS kStart = 0xA0000000u;            // transmit and receive

// The tests drive the adapter through its handle and judge the result on the model. Slots and Phy
// give the two ends: one the adapter's own function table, the other the simulated PHY behind a
// port.
class X710Device : public X710Test {
 protected:
  // The cast reads the handle as a pointer to the adapter structure, so a handle of 0 must be
  // ruled out first; the tests assert that right after Open.
  static NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  sim::extphy::ExternalPhy &Phy(uint32_t port) { return Ctl().ports().phy(port); }
};

// Only the value "0x0629" in counter is tested for; "mdio" merely marks the case in which no
// firmware command is expected.
struct PhyPath {
  const char *api;
  const char *counter;  // what carries the access
};

class PhyAccess : public X710Device, public ::testing::WithParamInterface<PhyPath> {};

TEST_P(PhyAccess, ReadsTheIdentifierAndWritesThroughTheSamePath) {
  const PhyPath p = GetParam();
  Boot(X710Layout().WithDevice(0x1586).WithExtra({{"api_version", p.api}}));
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  // The address differs by port: port 1 answers at 0x11 here, while the clause 22 test below
  // reaches port 0 at 0x10.
  EXPECT_EQ(NalGetPhyAddress(h), 0x11u);
  uint32_t id = 0;
  ASSERT_EQ(NalGetPhyId(h, &id), 0u);
  EXPECT_EQ(id, 0x03A1B4A0u);
  // Opening the adapter and reading the identifier may already have issued commands, so the counts
  // are taken here and only the differences are judged.
  const uint64_t reads = Commands("0x0629"), writes = Commands("0x0628");
  ASSERT_EQ(NalWritePhyRegister16Ex(h, 7, 0x20, 0x1234), 0u);
  EXPECT_EQ(Phy(1).Peek(7, 0x20), 0x1234);
  // The same register on port 0 must stay 0, which shows that the write went to port 1's PHY
  // alone.
  EXPECT_EQ(Phy(0).Peek(7, 0x20), 0);
  uint16_t value = 0;
  ASSERT_EQ(NalReadPhyRegister16Ex(h, 7, 0x20, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  // One write and one read follow the snapshot, so the firmware path must add exactly 1 to each
  // counter and the direct path 0.
  const uint64_t by_firmware = std::strcmp(p.counter, "0x0629") == 0 ? 1 : 0;
  EXPECT_EQ(Commands("0x0629") - reads, by_firmware);
  EXPECT_EQ(Commands("0x0628") - writes, by_firmware);
}

INSTANTIATE_TEST_SUITE_P(Paths, PhyAccess, ::testing::Values(PhyPath{"1.7", "mdio"}, PhyPath{"1.9", "0x0629"}));

TEST_F(X710Device, Clause22CyclesReachThePhy) {
  Boot(X710Layout().WithDevice(0x1586).WithExtra({{"api_version", "1.7"}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  i40e_hw *hw = Hw(h);
  ASSERT_EQ(i40e_write_phy_register_clause22(hw, 5, 0x10, 0xBEEF), 0);
  // A clause 22 access carries no device number; the model files register 5 under device 0.
  EXPECT_EQ(Phy(0).Peek(0, 5), 0xBEEF);
  uint16_t value = 0;
  ASSERT_EQ(i40e_read_phy_register_clause22(hw, 5, 0x10, &value), 0);
  EXPECT_EQ(value, 0xBEEF);
  // Nobody answers at another address.
  ASSERT_EQ(i40e_read_phy_register_clause45(hw, 1, 2, 0x1F, &value), 0);
  // The read itself reports success, so all ones in the value is the only sign that no PHY
  // answered at 0x1F.
  EXPECT_EQ(value, 0xFFFF);
}

TEST_F(X710Device, ThePhyLedBlinksAndIsGivenBackItsValue) {
  Boot(X710Layout().WithDevice(0x1586).WithExtra({{"api_version", "1.7"}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  Phy(0).Write(30, 0xC431, 0x00F0);
  // The seeding write above is logged too; without this it would head the list of writes compared
  // below.
  Phy(0).ClearAccesses();
  ASSERT_EQ(Slots(h).NalBlinkLeds(h, 2), 0u);
  std::vector<uint16_t> writes;
  for (const auto &a : Phy(0).accesses())
    if (a.write && a.device == 30) writes.push_back(a.value);
  // The order matters: the LED register is first set to 0, then alternates between 0x100 and 0,
  // and last gets back the 0x00F0 seeded above.
  EXPECT_EQ(writes, (std::vector<uint16_t>{0, 0x100, 0, 0x100, 0, 0xF0}));
}

TEST_F(X710Device, LinkStateFromTheRegisterAndFromTheFirmware) {
  Boot(X710Layout().WithPorts(2));
  NAL_ADAPTER_HANDLE tools = Open(0);
  NAL_ADAPTER_HANDLE normal = Open(1, kLinkNormalQueue);
  ASSERT_NE(tools, 0u);
  ASSERT_NE(normal, 0u);
  NAL_LINK_STATE s = {};
  ASSERT_EQ(NalGetLinkState(tools, &s), 0u);
  EXPECT_EQ(s.LinkUp, 1u);
  EXPECT_EQ(s.Speed, 0x80u);  // 10 Gb/s
  ASSERT_EQ(NalGetLinkState(normal, &s), 0u);
  EXPECT_EQ(s.LinkUp, 1u);
  EXPECT_EQ(s.Speed, 0x80u);
  EXPECT_EQ(s.MediaType, 1u);  // fibre
  EXPECT_EQ(NalGetMediaType(normal), 1u);
  uint32_t speeds = 0;
  ASSERT_EQ(NalGetLinkCapabilities(normal, &speeds), 0u);
  EXPECT_EQ(speeds, 0x80u);
  uint64_t layers = 0;
  ASSERT_EQ(NalGetSupportedPhysicalLayer(normal, &layers), 0u);
  EXPECT_EQ(layers, 0x40u);  // 10GBASE-SR
  EXPECT_EQ(NalGetLinkMode(normal), 35u);

  // Only port 1 loses its partner. The structure still holds LinkUp 1 from the earlier query, so a
  // query that left it untouched would fail here.
  Ctl().ports().port(1).partner = false;
  ASSERT_EQ(NalGetLinkState(normal, &s), 0u);
  EXPECT_EQ(s.LinkUp, 0u);
  ASSERT_EQ(NalGetLinkState(tools, &s), 0u);
  EXPECT_EQ(s.LinkUp, 1u);  // port 0 keeps its partner
}

TEST_F(X710Device, LedsOfThisPortOnlyAndBlinkGivesThemBack) {
  Boot(X710Layout().WithPorts(2));
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  // The registers lie 4 bytes apart from 0x88100, so 0x88108 is pin 2 and 0x8810C pin 3. Port 1
  // drives those two, and pin 0 is kept to show that a pin outside them is left alone.
  const uint32_t pin2 = Reg(h, 0x88108), pin0 = Reg(h, 0x88100);
  ASSERT_EQ(NalSetAdapterLed(h, true), 0u);
  EXPECT_EQ(Reg(h, 0x88108), pin2 | 0x1F000);
  EXPECT_EQ(Reg(h, 0x8810C) & 0x1F000, 0x1F000u);
  EXPECT_EQ(Reg(h, 0x88100), pin0);
  ASSERT_EQ(NalSetAdapterLed(h, false), 0u);
  EXPECT_EQ(Reg(h, 0x88108), pin2);
  // The register is changed before the blink, so the blink has to restore the value it finds when
  // it starts, not one remembered from the open.
  ASSERT_EQ(NalWriteMacRegister32(h, 0x88108, pin2 | 0xC00), 0u);
  ASSERT_EQ(Slots(h).NalBlinkLeds(h, 1), 0u);
  EXPECT_EQ(Reg(h, 0x88108), pin2 | 0xC00);
}

// by_firmware says where the loopback must show up: in the port state the firmware commands
// change, or in bit 15 of register 0x1E2000.
struct LoopbackCase {
  const char *fw;
  bool by_firmware;
};

class MacLoopback : public X710Device, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(MacLoopback, IsSetAndClearedByTheFirmwareOrTheRegister) {
  Boot(X710Layout().WithExtra({{"fw_version", GetParam().fw}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  // This call returns true for success, unlike the status calls around it, where 0 is success.
  ASSERT_TRUE(_NalI40eSetLoopbackMode(h, 1));
  uint32_t mode = 0;
  ASSERT_EQ(_NalI40eGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(Ctl().ports().port(0).loopback, GetParam().by_firmware ? 1 : 0);
  // Together with the line above, this proves that just one of the two places changed: with
  // firmware 8.3 the bit stays 0, with 5.0 the port state does.
  EXPECT_EQ((Reg(h, 0x1E2000) >> 15) & 1, GetParam().by_firmware ? 0u : 1u);
  ASSERT_TRUE(_NalI40eSetLoopbackMode(h, 0));
  ASSERT_EQ(_NalI40eGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, 0u);
  EXPECT_FALSE(_NalI40eSetLoopbackMode(h, 2));  // the Coppervale PHY loopback is not served
}

INSTANTIATE_TEST_SUITE_P(Firmware, MacLoopback,
                         ::testing::Values(LoopbackCase{"8.3", true}, LoopbackCase{"5.0", false}));

struct PhyOwnershipCase {
  uint16_t device;
  NAL_STATUS acquired;
};

class PhyFlashOwnership : public X710Device, public ::testing::WithParamInterface<PhyOwnershipCase> {};

// Most boards have no PHY flash to share and give the ownership at once (the
// constant answers); the boards whose PHY interface changes hands by their
// own protocol never claim an ownership that was not taken.
TEST_P(PhyFlashOwnership, IsGivenOnlyWhereThereIsNothingToTake) {
  Boot(X710Layout().WithDevice(GetParam().device));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalAcquirePhyFlashOwnership(h), GetParam().acquired);
  // The release answers 0 even though the acquire before it was turned down.
  EXPECT_EQ(NalReleasePhyFlashOwnership(h), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, PhyFlashOwnership,
                         ::testing::Values(PhyOwnershipCase{0x37D1, NAL_NOT_IMPLEMENTED},
                                           PhyOwnershipCase{0x37D3, NAL_NOT_IMPLEMENTED}));

TEST_F(X710Device, FirmwareQueries) {
  // Lockdown 3 means both supported and locked, so both queries below answer 1; they also need API
  // 1.11, as the next test shows.
  Boot(X710Layout().WithExtra({{"api_version", "1.11"}, {"lockdown", 3}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  char text[64] = {};
  ASSERT_EQ(NalGetFirmwareVersion(h, text), 0u);
  // The trailing space is part of the text the adapter returns.
  EXPECT_STREQ(text, "FW:8.3 API:1.11 ");
  // The start value 9 is neither answer, so a query that succeeds without writing its output is
  // caught.
  uint8_t value = 9;
  ASSERT_EQ(NalGetFirmwareRecoveryMode(h, &value), 0u);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(NalGetFwLockdownSupport(h, &value), 0u);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(NalGetFwLockdownStatus(h, &value), 0u);
  EXPECT_EQ(value, 1);
  uint32_t size = 0;
  ASSERT_EQ(NalGetAltRamSize(h, &size), 0u);
  EXPECT_EQ(size, 2048u);
  ASSERT_EQ(Slots(h).NalWriteAltRam32(h, 100, 0xCAFEF00D), 0u);
  uint32_t word = 0;
  ASSERT_EQ(NalReadAltRam32(h, 100, &word), 0u);
  EXPECT_EQ(word, 0xCAFEF00Du);
  EXPECT_EQ(Ctl().device_commands().altram()[100], 0xCAFEF00Du);
  // Index 2048 equals the size reported above, which makes it the first one past the end; read and
  // write each refuse it with their own status.
  EXPECT_EQ(Slots(h).NalReadAltRam32(h, 2048, &word), NAL_ALTRAM_READ_FAILED);
  EXPECT_EQ(Slots(h).NalWriteAltRam32(h, 2048, 1), NAL_ALTRAM_WRITE_FAILED);
}

TEST_F(X710Device, LockdownIsUnknownBeforeApi111) {
  Boot(X710Layout().WithExtra({{"lockdown", 3}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  uint8_t value = 9;
  ASSERT_EQ(NalGetFwLockdownSupport(h, &value), 0u);
  // The model is set to 3 as before, yet with the layout's default API version the queries succeed
  // and answer 0 instead of failing.
  EXPECT_EQ(value, 0);
  ASSERT_EQ(NalGetFwLockdownStatus(h, &value), 0u);
  EXPECT_EQ(value, 0);
}

TEST_F(X710Device, RecoveryModeRefusesAStartButNotTheNvmRoad) {
  Boot(X710Layout().WithExtra({{"registers", {{"0x83048", "0x000B0000"}}}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  // An open with the default flags must still succeed in recovery mode; only the open with the
  // start flags below is refused.
  ASSERT_NE(h, 0u);
  uint8_t mode = 0;
  ASSERT_EQ(NalGetFirmwareRecoveryMode(h, &mode), 0u);
  EXPECT_EQ(mode, 1);
  NAL_STATUS status = 0;
  // A refused open returns handle 0 and gives the reason through status, which starts at 0 and so
  // must have been written.
  EXPECT_EQ(Open(1, kStart, &status), 0u);
  EXPECT_EQ(status, NAL_ADAPTER_IN_RECOVERY_MODE);
}

TEST_F(X710Device, StartWithTransmitAndReceiveBringsTheLinkUp) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kStart);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalStartAdapter(h), 0u);
  sim::x710::PortLink &port = Ctl().ports().port(1);
  EXPECT_EQ(port.max_frame, 9728);
  EXPECT_EQ(port.event_mask, 128);
  EXPECT_TRUE(port.lse);
  const uint32_t index = Hw(h)->per_port_index;
  EXPECT_EQ(index, 129u - 1);
  // The register is one of an array with a 4-byte stride: index 128 gives 0x347FC + 0x200 =
  // 0x349FC.
  EXPECT_EQ(Reg(h, 0x347FC + 4 * index), 27u);
  NAL_LINK_STATE s = {};
  ASSERT_EQ(NalGetLinkState(h, &s), 0u);
  EXPECT_EQ(s.LinkUp, 1u);
  // The loopback is left on through the stop so that the check after Close has something to find
  // cleared; it would otherwise pass without any release work.
  ASSERT_TRUE(_NalI40eSetLoopbackMode(h, 1));
  ASSERT_EQ(NalStopAdapter(h), 0u);
  EXPECT_EQ(Hw(h)->stopped, 1);
  Close(h);
  EXPECT_EQ(Ctl().ports().port(1).loopback, 0);  // release takes the loopback away
}

}  // namespace
}  // namespace x710test
