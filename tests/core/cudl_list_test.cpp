// The adapter list on a simulated machine: which functions each discovery
// mode keeps, the order by location, regeneration, and that nothing stays
// allocated once the list and the OS layer are gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/nal_test_adapter.h"
#include "cudlapi.h"

namespace {

using nal_test::TestFirmware;

nlohmann::json Machine(const std::vector<nlohmann::json> &functions) {
  nlohmann::json machine = TestFirmware::EmptyMachine();
  for (const nlohmann::json &function : functions) machine["functions"].push_back(function);
  return machine;
}

nlohmann::json Pci(const std::string &location, uint16_t vendor, uint16_t device, uint32_t class_code = 0x020000) {
  return sim::bench::Function(location, "pci", vendor, device, vendor, 0x0001, 1, class_code);
}

std::vector<std::string> Locations(CUDL_ADAPTER_NODE *head) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < CudlGetAdapterCount(head); i++) {
    uint32_t a = CudlGetDeviceLocation(CudlGetAdapterFromList(head, i))->Address;
    char text[32];
    snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", NalLocationSegment(a), NalLocationBus(a), NalLocationDevice(a),
             NalLocationFunction(a));
    out.push_back(text);
  }
  return out;
}

// Supported controllers (an E810, an I350 port pair), a function no module
// claims and a host bridge, listed out of order across two segments.
const std::vector<nlohmann::json> kMixed = {
    Pci("0001:00:00.0", 0x8086, 0x1592),
    Pci("0000:03:00.1", 0x8086, 0x1521),
    Pci("0000:00:00.0", 0x8086, 0x29C0, 0x060000),
    Pci("0000:03:00.0", 0x8086, 0x1521),
    Pci("0000:02:00.0", 0x1234, 0x5678),
};

TEST(CudlList, SupportedModeKeepsClaimedFunctionsSortedByLocation) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  EXPECT_EQ(Locations(head), (std::vector<std::string>{"0000:03:00.0", "0000:03:00.1", "0001:00:00.0"}));
  CUDL_ADAPTER *first = CudlGetAdapterFromList(head, 0);
  EXPECT_EQ(CudlGetNalAdapterHandle(first), 0u) << "listing opens nothing";
  EXPECT_EQ(CudlGetPciDevice(first)->Dword[0], 0x15218086u);
  EXPECT_EQ(first->NalDevice.DeviceId, 0x1521);
  CudlFreeAdapterList(&head);
  EXPECT_EQ(head, nullptr);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

TEST(CudlList, ModesFilterTheScan) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  struct Case {
    CUDL_DISCOVERY_MODE mode;
    size_t count;
  };
  for (Case c : {Case{CUDL_DISCOVER_ALL, 5}, Case{CUDL_DISCOVER_NETWORK_CLASS, 4}, Case{CUDL_DISCOVER_SUPPORTED, 3},
                 Case{CUDL_DISCOVER_MODE10, 1}, Case{4, 0}}) {
    CUDL_ADAPTER_NODE *head = nullptr;
    NAL_STATUS status = CudlGenerateAdapterList(c.mode, false, &head);
    EXPECT_EQ(CudlGetAdapterCount(head), c.count) << "mode " << c.mode;
    EXPECT_EQ(status, c.count == 0 ? NAL_ADAPTER_LIST_NOT_GENERATED : 0u) << "mode " << c.mode;
    CudlFreeAdapterList(&head);
  }
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

TEST(CudlList, NoSupportedControllerGivesAnEmptyList) {
  TestFirmware firmware(Machine({Pci("0000:02:00.0", 0x1234, 0x5678)}), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  EXPECT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), NAL_ADAPTER_LIST_NOT_GENERATED);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(CudlGetAdapterCount(head), 0u);
}

TEST(CudlList, GeneratingAgainReplacesTheOldList) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_ALL, false, &head), 0u);
  size_t blocks = firmware.platform().PoolBlocksOutstanding();
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  EXPECT_EQ(CudlGetAdapterCount(head), 3u);
  EXPECT_LT(firmware.platform().PoolBlocksOutstanding(), blocks) << "the five old nodes are gone";
  CudlFreeAdapterList(&head);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

TEST(CudlList, ReleasingAClosedRecordAnswersOne) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  CUDL_ADAPTER *record = CudlGetAdapterFromList(head, 0);
  EXPECT_EQ(CudlReleaseAdapter(record), 1u);
  EXPECT_EQ(CudlReleaseAdapter(record), 1u);
  EXPECT_EQ(record->NalAdapterHandle, 0u);
  CudlFreeAdapterList(&head);
}

}  // namespace
