// Opening and releasing an E810 adapter: MAC type, access level, the Tools
// queue decision, the firmware API check, recovery mode, the slot table, and
// that neither a release nor a failed opening leaves hardware on freed
// memory or memory behind.
#include "adapters/module7/ice_common.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

TEST(MacTypeTest, DeviceIdsMapToTheModulesMacTypes) {
  struct Case {
    uint16_t vendor, device;
    NAL_MAC_TYPE nal;
    uint32_t hw_type;
    uint8_t slow, multi;
    // clang-format off
  } cases[] = {
      {0x8086, 0x1592, 0x70002, 2, 0, 0}, {0x8086, 0x1590, 0x70002, 2, 0, 0}, {0x8086, 0x159B, 0x70002, 2, 0, 0},
      {0x8086, 0x1594, 0, 0, 0, 0},       {0x8086, 0x1888, 0x70001, 1, 1, 0}, {0x8086, 0x188A, 0x70001, 3, 0, 1},
      {0x8086, 0x1895, 0x70001, 3, 0, 1}, {0x8086, 0x1897, 0x70001, 3, 0, 0}, {0x8086, 0x124C, 0x70001, 3, 0, 0},
      {0x8086, 0x151D, 0x70001, 3, 0, 0}, {0x8086, 0x1889, 0, 0, 0, 0},       {0x8087, 0x1592, 0, 0, 0, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    NAL_DEVICE_IDS ids = {c.vendor, c.device, 0x8086, 0x0001, 0};
    EXPECT_EQ(_NalIceGetNalMacType(&ids), c.nal) << std::hex << c.device;
    ice_hw hw = {};
    hw.vendor_id = c.vendor;
    hw.device_id = c.device;
    EXPECT_EQ(ice_set_mac_type(&hw), c.vendor == 0x8086 ? ICE_SUCCESS : ICE_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac_type, c.hw_type) << std::hex << c.device;
    EXPECT_EQ(hw.slow_mode, c.slow) << std::hex << c.device;
    EXPECT_EQ(hw.multi_lport, c.multi) << std::hex << c.device;
  }
}

class OpenTest : public E810TransportTest {
 protected:
  uint32_t Register(uint32_t function, uint32_t offset) {
    return static_cast<uint32_t>(Model()->Function(function)->MemRead(0, offset, 4));
  }
  // The firmware's view after the tool let go: no Tools ring enabled on
  // memory of ours, no sideband ring, the mailbox free.
  void ExpectHardwareLetGo() {
    EXPECT_EQ(Register(0, 0x80240) & 0x80000000u, 0u);
    EXPECT_EQ(Register(0, 0x802C0) & 0x80000000u, 0u);
    EXPECT_EQ(Register(0, 0x22FD00) & 0x80000000u, 0u);
    EXPECT_EQ(Register(0, 0x22FF80) & 0x80000000u, 0u);
    EXPECT_EQ(Register(0, 0x82000), 0xFFFFFFFFu);
  }
};

TEST_P(OpenTest, AccessThroughConfigurationSpaceOrPortsIsRefusedUpFront) {
  Boot(Layout());
  for (NAL_INIT_FLAGS flags : {0x20000002u, 0x20000004u}) {
    size_t blocks = platform_->PoolBlocksOutstanding();
    NAL_STATUS status = 0;
    EXPECT_EQ(Open(0, flags, &status), 0u);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks);
  }
}

TEST_P(OpenTest, TheNvmAccessLevelServesTheToolsOperations) {
  Boot(Layout());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  // The MAC address is the NVM's first MAC-block entry.
  uint8_t mac[6] = {};
  ASSERT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  // There is no buffer write: the tool writes word by word.
  uint16_t word = 1;
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x1020, 1, &word), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(LiveWord(0x1020), CommittedWord(0x1020));
  // A written word reaches the flash with a valid checksum through the
  // checksum update, which also commits.
  const uint16_t changed = static_cast<uint16_t>(~CommittedWord(0x1020));
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, changed), 0u);
  EXPECT_NE(CommittedWord(0x1020), changed);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(CommittedWord(0x1020), changed);
  ExpectValidChecksum(true);
  EXPECT_EQ(NalGetFlashMode(h), 0u);
  EXPECT_EQ(NalGetModuleNumber(h), 7u);
}

TEST_P(OpenTest, FlashSizeIsFoundByTheHalvingSearch) {
  for (uint32_t size : {0x1000000u, 0x200000u}) {
    ControllerLayout layout = Layout();
    layout.extra["flash_size"] = size;
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Hw(h)->nvm.flash_size, size);
    EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->FlashInfo.FlashSize, size);
    EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->FlashInfo.FlashId, 0xFAFA);
    Stop();
    std::error_code ignored;
    fs::remove(dir_ / "e810.bin", ignored);
  }
}

TEST_P(OpenTest, EachPortReadsItsOwnMacAddressFromTheNvm) {
  Boot(Layout());
  for (uint32_t port = 0; port < 2; ++port) {
    NAL_ADAPTER_HANDLE h = Open(port);
    ASSERT_NE(h, 0u);
    uint8_t mac[6] = {};
    ASSERT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
    const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(0x55 + port)};
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(expected, expected + 6)) << port;
    EXPECT_EQ(Hw(h)->pf_id, port);
    Close(h);
  }
}

TEST_P(OpenTest, RepeatedOpenAndReleaseLeavesNothingBehind) {
  Boot(Layout());
  NAL_ADAPTER_HANDLE first = Open();
  ASSERT_NE(first, 0u);
  Close(first);
  size_t blocks = platform_->PoolBlocksOutstanding();
  for (int i = 0; i < 20; ++i) {
    NAL_ADAPTER_HANDLE h = Open(i % 2);
    ASSERT_NE(h, 0u);
    uint16_t v = 0;
    ASSERT_EQ(NalReadEeprom16(h, 0x18, &v), 0u);
    Close(h);
  }
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks);
  ExpectHardwareLetGo();
}

TEST_P(OpenTest, FirmwareApiVersionDecidesTheOpening) {
  struct Case {
    const char *api;
    NAL_STATUS status;
  } cases[] = {{"1.7", 0},
               {"1.3", 0},
               {"1.8", NAL_ADAPTER_INITIALIZATION_FAILED},
               {"1.2", NAL_ADAPTER_INITIALIZATION_FAILED},
               {"2.0", NAL_ADAPTER_INITIALIZATION_FAILED}};
  for (const Case &c : cases) {
    ControllerLayout layout = Layout();
    layout.extra["api_version"] = c.api;
    Boot(layout);
    size_t blocks = platform_->PoolBlocksOutstanding();
    NAL_STATUS status = 0xFFFFFFFF;
    NAL_ADAPTER_HANDLE h = Open(0, kNvmFlags, &status);
    EXPECT_EQ(status, c.status) << c.api;
    if (h) Close(h);
    EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks) << c.api;
    ExpectHardwareLetGo();
  }
}

TEST_P(OpenTest, AFailedBringUpDisablesEveryRingItProgrammed) {
  ControllerLayout layout = Layout();
  layout.faults = json::array({json{{"kind", "aq-error"}, {"opcode", "0x0107"}, {"retval", 5}}});
  Boot(layout);
  size_t blocks = platform_->PoolBlocksOutstanding();
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, kNvmFlags, &status), 0u);
  EXPECT_EQ(status, NAL_ADAPTER_INITIALIZATION_FAILED);
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks);
  ExpectHardwareLetGo();
}

TEST_P(OpenTest, RecoveryModeOpensOnlyTheFirstFunction) {
  ControllerLayout layout = Layout();
  layout.extra["registers"] = json{{"0x83048", "0x00310000"}};  // state 49: recovery code 2
  Boot(layout);
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(1, kNvmFlags, &status), 0u);
  EXPECT_EQ(status, NAL_RECOVERY_MODE_PF_NOT_ZERO);
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Hw(h)->nvm_only_init, 1);
  uint8_t code = 0;
  ASSERT_EQ(_NalIceGetFirmwareRecoveryMode(h, &code), 0u);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Commands("0x000B"), 0u);  // the bring-up stopped after the NVM
}

TEST_P(OpenTest, FirmwareThatNeverAnswersEndsTheOpeningInBoundedTime) {
  ControllerLayout layout = Layout();
  layout.faults = json::array({json{{"kind", "critical"}}});
  Boot(layout);
  uint64_t start = Now();
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, kNvmFlags, &status), 0u);
  const uint64_t waited = Now() - start;
  // The bring-up meets the critical error on every admin-queue attempt, 100 ms
  // apart, and gives up: the adapter does not open. On the ring the critical
  // bit in the Tools length register is not taken for another agent's queue.
  EXPECT_EQ(status, NAL_ADAPTER_INITIALIZATION_FAILED);
  EXPECT_GE(waited, 10u * 100 * 1000);
  EXPECT_LT(waited, 3600ull * 1000 * 1000);
}

INSTANTIATE_TEST_SUITE_P(Transports, OpenTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

class RingOwnershipTest : public OpenTest {};

TEST_F(RingOwnershipTest, AnotherAgentsLiveToolsRingIsNotTakenOver) {
  Boot(E810Layout());
  // Another agent's ring on the Tools register set, enabled.
  sim::FunctionModel *fn = Model()->Function(0);
  fn->MemWrite(0, 0x80040, 4, 0x12345000);
  fn->MemWrite(0, 0x80140, 4, 0);
  fn->MemWrite(0, 0x80240, 4, 0x80000020);
  NAL_STATUS status = 0;
  EXPECT_EQ(Open(0, kNvmFlags, &status), 0u);
  EXPECT_EQ(status, NAL_RESOURCE_UNAVAILABLE);
  EXPECT_EQ(Register(0, 0x80040), 0x12345000u);
  EXPECT_EQ(Register(0, 0x80240), 0x80000020u);
}

}  // namespace
}  // namespace e810test
