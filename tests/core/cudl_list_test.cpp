// The adapter list on a simulated machine: which functions each discovery
// mode keeps, the order by location, regeneration, and that nothing stays
// allocated once the list and the OS layer are gone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bench.h"
#include "tests/support/test_adapter.h"
#include "src/cudl/cudlapi_i.h"
#include "src/adapter_i.h"

namespace {

using testsupport::TestFirmware;

using testsupport::Machine;

// Runs discovery, function-table set-up and opening against simulated machines. A test starts the
// firmware on a machine description, generates a list into head, looks at the records and frees
// the list. Where leaks are checked, the order is fixed: free the list, stop the firmware, then
// ask the platform what is left. Listing and set-up use bare PCI functions, while the opening
// tests use a two-port E810 with an NVM image and count the used entries of the global handle
// table.
nlohmann::json Pci(const std::string &location, uint16_t vendor, uint16_t device, uint32_t class_code = 0x020000) {
  return sim::bench::Function(location, "pci", vendor, device, vendor, 0x0001, 1, class_code);
}

// Turns the list into segment:bus:device.function strings in list order, so that one vector
// comparison checks both which functions were kept and how they were sorted.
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
// clang-format off
const std::vector<nlohmann::json> kMixed = {
    Pci("0001:00:00.0", 0x8086, 0x1592),
    Pci("0000:03:00.1", 0x8086, 0x1521),
    Pci("0000:00:00.0", 0x8086, 0x29C0, 0x060000),
    Pci("0000:03:00.0", 0x8086, 0x1521),
    Pci("0000:02:00.0", 0x1234, 0x5678),
};
// clang-format on

TEST(CudlList, SupportedModeKeepsClaimedFunctionsSortedByLocation) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  // Two of the five functions drop out, the 0x1234 device and the host bridge. The I350 ports were
  // described as function 1 before function 0 and come back in ascending order, and segment 1 goes
  // last although it was described first.
  EXPECT_EQ(Locations(head), (std::vector<std::string>{"0000:03:00.0", "0000:03:00.1", "0001:00:00.0"}));
  CUDL_ADAPTER *first = CudlGetAdapterFromList(head, 0);
  EXPECT_EQ(CudlGetNalAdapterHandle(first), 0u) << "listing opens nothing";
  // The stored configuration image has the device in the high half and the vendor in the low half,
  // so this is 0x8086:0x1521.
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
  // The counts follow from kMixed: all five functions, four once the host bridge with class
  // 0x060000 is dropped, and three once the 0x1234 device goes too. The bare 4 is a mode value
  // that matches nothing and so yields an empty list.
  for (Case c : {Case{CUDL_DISCOVER_ALL, 5}, Case{CUDL_DISCOVER_NETWORK_CLASS, 4}, Case{CUDL_DISCOVER_SUPPORTED, 3},
                 Case{CUDL_DISCOVER_MODE10, 1}, Case{4, 0}}) {
    // A fresh null head in each round means that generation has no earlier list to replace.
    CUDL_ADAPTER_NODE *head = nullptr;
    NAL_STATUS status = CudlGenerateAdapterList(c.mode, false, &head);
    EXPECT_EQ(CudlGetAdapterCount(head), c.count) << "mode " << c.mode;
    // An empty result is reported through the status as well, so a caller can't take success to
    // include a list without adapters.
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
  // Taken while the five-node list is allocated. The three-node list that replaces it needs fewer
  // blocks, so a count that is not lower would mean the old nodes were kept.
  size_t blocks = firmware.platform().PoolBlocksOutstanding();
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  EXPECT_EQ(CudlGetAdapterCount(head), 3u);
  EXPECT_LT(firmware.platform().PoolBlocksOutstanding(), blocks) << "the five old nodes are gone";
  CudlFreeAdapterList(&head);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

// The module set-ups by name: each takes its own module's devices only; the
// served families install their two opening operations, the others nothing;
// module 8's set-up is never offered a device, so its devices get no table,
// while module 9's get an empty one.
TEST(CudlSetups, EachModulesSetUpTakesItsOwnDevicesAndModuleEightIsNotTried) {
  // The buses ascend from 1 to 4, so after sorting a list index equals the position in this
  // description. The fixed indexes below depend on that.
  TestFirmware firmware(Machine({Pci("0000:01:00.0", 0x8086, 0x1592), Pci("0000:02:00.0", 0x8086, 0x1694),
                                 Pci("0000:03:00.0", 0x8086, 0x15FE), Pci("0000:04:00.0", 0x8086, 0x1229)}),
                        0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_ALL, false, &head), 0u);
  ASSERT_EQ(CudlGetAdapterCount(head), 4u);
  CUDL_ADAPTER *e810 = CudlGetAdapterFromList(head, 0);
  CUDL_ADAPTER *icex = CudlGetAdapterFromList(head, 1);
  CUDL_ADAPTER *ifc = CudlGetAdapterFromList(head, 2);
  CUDL_ADAPTER *i8255x = CudlGetAdapterFromList(head, 3);
  const CUDL_FUNCTION_TABLE empty = {};

  EXPECT_EQ(_CudlSetupModule0FunctionTable(CudlGetDeviceLocation(e810), e810), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_CudlSetupModule5FunctionTable(CudlGetDeviceLocation(e810), e810), NAL_WRONG_MODULE_FOR_DEVICE);
  // A set-up that refuses a device must leave its table alone, so the table is still all zero
  // after both refusals.
  EXPECT_EQ(memcmp(&e810->Functions, &empty, sizeof(empty)), 0);
  EXPECT_EQ(_CudlSetupModule7FunctionTable(CudlGetDeviceLocation(e810), e810), NAL_SUCCESS);
  EXPECT_NE(e810->Functions.AllocateFamilyData, nullptr);
  EXPECT_NE(e810->Functions.SetDefaultLoopbackMode, nullptr);

  EXPECT_EQ(_CudlSetupModule1FunctionTable(CudlGetDeviceLocation(i8255x), i8255x), NAL_SUCCESS);
  EXPECT_EQ(_CudlSetupModule7FunctionTable(CudlGetDeviceLocation(i8255x), i8255x), NAL_WRONG_MODULE_FOR_DEVICE);
  // Module 1 accepted this device with success and yet installed nothing, so success alone does
  // not mean that there are operations to call.
  EXPECT_EQ(memcmp(&i8255x->Functions, &empty, sizeof(empty)), 0);

  // Called directly, module 8's set-up accepts the device. The general initialisation two lines
  // below still fails for the same record, so the difference lies in which set-ups it tries.
  EXPECT_EQ(_CudlSetupModule8FunctionTable(CudlGetDeviceLocation(icex), icex), NAL_SUCCESS);
  EXPECT_EQ(_CudlSetupModule9FunctionTable(CudlGetDeviceLocation(icex), icex), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_CudlInitializeFunctionTable(CudlGetDeviceLocation(icex), icex), CUDL_FUNCTION_TABLE_INIT_FAILURE);
  EXPECT_EQ(_CudlSetupModule9FunctionTable(CudlGetDeviceLocation(ifc), ifc), NAL_SUCCESS);
  EXPECT_EQ(_CudlInitializeFunctionTable(CudlGetDeviceLocation(ifc), ifc), NAL_SUCCESS);
  // Unlike the module 8 device, this one initialises with success, and its table is empty all the
  // same. Callers have to test a slot before they use it.
  EXPECT_EQ(memcmp(&ifc->Functions, &empty, sizeof(empty)), 0);
  EXPECT_EQ(_CudlInitializeFunctionTable(CudlGetDeviceLocation(e810), e810), NAL_SUCCESS);
  EXPECT_NE(e810->Functions.AllocateFamilyData, nullptr);

  // Both arguments are required, and a null in either place gives the parameter error, not the
  // wrong-module status.
  EXPECT_EQ(_CudlSetupModule3FunctionTable(nullptr, e810), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_CudlSetupModule3FunctionTable(CudlGetDeviceLocation(e810), nullptr), NAL_INVALID_PARAMETER);
  CudlFreeAdapterList(&head);
}

TEST(CudlList, ReleasingAClosedRecordAnswersOne) {
  TestFirmware firmware(Machine(kMixed), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  CUDL_ADAPTER *record = CudlGetAdapterFromList(head, 0);
  // The record was listed but never opened, so there is no handle to give back. Asking twice gives
  // the same answer, which makes a repeated release harmless to the record.
  EXPECT_EQ(CudlReleaseAdapter(record), 1u);
  EXPECT_EQ(CudlReleaseAdapter(record), 1u);
  EXPECT_EQ(record->NalAdapterHandle, 0u);
  CudlFreeAdapterList(&head);
}

}  // namespace

namespace {

// A two-port E810 on the simulated machine.
nlohmann::json E810Machine() {
  // Both functions carry the same image and the same base address and differ only in the function
  // number, so a port's own MAC address has to be derived from its port number.
  return Machine({
      sim::bench::Function("0000:04:00.0", "e810", 0x8086, 0x1592, 0x8086, 0x0001, 2, 0x020000, "e810.bin",
                           "020000000400"),
      sim::bench::Function("0000:04:00.1", "e810", 0x8086, 0x1592, 0x8086, 0x0001, 2, 0x020000, "e810.bin",
                           "020000000400"),
  });
}

// Counts non-zero entries of the NAL's handle table. That table is shared by the whole process, so
// a handle left open by one test would show up in the counts of the next.
int OpenHandles() {
  int count = 0;
  for (NAL_ADAPTER_HANDLE entry : NalAdapterHandleTable) count += entry != 0;
  return count;
}

TEST(CudlOpen, OpeningWithTheToolsFlagsReadsTheMacAndSetsTheFamily) {
  TestFirmware firmware(E810Machine(), 0x200);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  ASSERT_EQ(CudlGetAdapterCount(head), 2u);
  // Port 1 is the telling one: its address ends in 04:01 while the image's base ends in 04:00, so
  // reading the base without the port offset would fail the comparison below.
  CUDL_ADAPTER *port1 = CudlGetAdapterFromList(head, 1);
  ASSERT_EQ(CudlInitializeListedAdapter(0x20000000, port1), 0u);
  ASSERT_NE(port1->NalAdapterHandle, 0u);
  EXPECT_EQ(OpenHandles(), 1);
  EXPECT_EQ(port1->DefaultLoopbackMode, 1u);
  ASSERT_NE(port1->FamilyData, nullptr);
  EXPECT_EQ(port1->FamilyData->ModuleNumber, 7u);
  EXPECT_NE(port1->Functions.AllocateFamilyData, nullptr);
  EXPECT_NE(port1->Functions.SetDefaultLoopbackMode, nullptr);
  const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x04, 0x01};  // port 1: the first port's address plus one
  EXPECT_EQ(std::memcmp(port1->MacAddress, mac, 6), 0);
  auto *record = _NalHandleToStructurePointer(port1->NalAdapterHandle);
  // The NAL structure points back at the list record, so the record must not move or be freed
  // while the handle is open.
  EXPECT_EQ(record->Context, port1);
  EXPECT_EQ(record->InitFlags & 0x20000000u, 0x20000000u);
  // The tag is computed from the handle's own value, so it differs between handles and can't be
  // compared with a constant.
  EXPECT_EQ(record->HandleTag, port1->NalAdapterHandle | 0xDEADBABAull);
  EXPECT_EQ(record->LinkSettings.StructureSize, 36u);
  EXPECT_EQ(record->VendorId, 0x8086);
  EXPECT_EQ(record->DeviceId, 0x1592);

  // Opening it again releases the first handle: one handle stays.
  ASSERT_EQ(CudlInitializeListedAdapter(0x20000000, port1), 0u);
  EXPECT_EQ(OpenHandles(), 1);

  // A release clears both the handle and the family data. The cleared handle is how the second
  // release can tell that nothing is open.
  EXPECT_EQ(CudlReleaseAdapter(port1), 0u);
  EXPECT_EQ(port1->NalAdapterHandle, 0u);
  EXPECT_EQ(port1->FamilyData, nullptr);
  EXPECT_EQ(CudlReleaseAdapter(port1), 1u) << "the second release finds no adapter";
  EXPECT_EQ(OpenHandles(), 0);
  CudlFreeAdapterList(&head);
  firmware.Stop();
  int released_first = 0;
  // Only the second opening found an open handle, so the message has to appear exactly once. A
  // count of two would mean that the first opening also thought it had something to release.
  for (const std::string &line : firmware.LogMessages()) {
    released_first += line == "Adapter needs to be released first";
  }
  EXPECT_EQ(released_first, 1);
  EXPECT_TRUE(firmware.platform().Leaks().empty());
  EXPECT_EQ(firmware.platform().DmaFaultCount(), 0u);
}

TEST(CudlOpen, WithoutTheNvmFlagTheMacIsNotRead) {
  TestFirmware firmware(E810Machine(), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  CUDL_ADAPTER *port0 = CudlGetAdapterFromList(head, 0);
  // The 0xAB filler tells an untouched address from one that was read or zeroed. Checking the
  // first and last bytes is enough to notice a write over the whole field.
  std::memset(port0->MacAddress, 0xAB, 6);
  ASSERT_EQ(CudlInitializeListedAdapter(0, port0), 0u);
  EXPECT_EQ(port0->MacAddress[0], 0xAB);
  EXPECT_EQ(port0->MacAddress[5], 0xAB);
  // The port is still open here. Freeing the list has to release it, or the leak check after Stop
  // would fail.
  CudlFreeAdapterList(&head);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

TEST(CudlOpen, FreeingTheListReleasesOpenRecords) {
  TestFirmware firmware(E810Machine(), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, false, &head), 0u);
  ASSERT_EQ(CudlInitializeListedAdapter(0x20000000, CudlGetAdapterFromList(head, 0)), 0u);
  ASSERT_EQ(CudlInitializeListedAdapter(0x20000000, CudlGetAdapterFromList(head, 1)), 0u);
  EXPECT_EQ(OpenHandles(), 2);
  // Neither record was released by hand, so the drop from two handles to none comes from this call
  // alone.
  CudlFreeAdapterList(&head);
  EXPECT_EQ(OpenHandles(), 0);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

TEST(CudlOpen, ListingWithTheOpenFlagOpensEveryRecord) {
  TestFirmware firmware(E810Machine(), 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  CUDL_ADAPTER_NODE *head = nullptr;
  // With true, generation opens each record itself, and no CudlInitializeListedAdapter call
  // follows.
  ASSERT_EQ(CudlGenerateAdapterList(CUDL_DISCOVER_SUPPORTED, true, &head), 0u);
  ASSERT_EQ(CudlGetAdapterCount(head), 2u);
  for (uint32_t i = 0; i < 2; i++) {
    CUDL_ADAPTER *record = CudlGetAdapterFromList(head, i);
    ASSERT_NE(record->NalAdapterHandle, 0u);
    // The NAL's context names the record where it lives now, in the list.
    EXPECT_EQ(_NalHandleToStructurePointer(record->NalAdapterHandle)->Context, record);
  }
  CudlFreeAdapterList(&head);
  EXPECT_EQ(OpenHandles(), 0);
  firmware.Stop();
  EXPECT_TRUE(firmware.platform().Leaks().empty());
}

}  // namespace
