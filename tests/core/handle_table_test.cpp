// The handle table: first-free allocation, the 128-handle limit, validity
// after release, the handle tag, and opening a location no module claims.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_adapter.h"
#include "src/adapter_i.h"
#include "src/module_i.h"

namespace {

using testsupport::TestAdapter;
using testsupport::TestFirmware;

// A handle is the record's address held as an integer, so a table entry can be compared directly
// with the record pointer an allocation handed back. The step through uintptr_t is needed because
// static_cast alone does not turn a pointer into an integer.
NAL_ADAPTER_HANDLE HandleOf(NAL_ADAPTER_STRUCTURE *record) {
  return static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(record));
}

// Zero marks a free slot. The whole table is walked instead of stopping at the first zero, because
// a release in the middle leaves a hole with listed handles after it.
int ListedCount() {
  int count = 0;
  for (NAL_ADAPTER_HANDLE entry : NalAdapterHandleTable) {
    count += entry != 0;
  }
  return count;
}

// The log's lines that are among `wanted`, in log order: lines of other
// layers under the same mask are not the business of these tests.
std::vector<std::string> LinesAmong(const TestFirmware &firmware, const std::vector<std::string> &wanted) {
  std::vector<std::string> ours;
  for (const std::string &line : firmware.LogMessages()) {
    for (const std::string &w : wanted) {
      if (line == w) {
        ours.push_back(line);
        // One match is enough. The callers' lists repeat lines such as "Entering
        // NalInitializeAdapter" once per case, and without the break a single log line would be
        // collected once for each repeat.
        break;
      }
    }
  }
  return ours;
}

// The handle table is global and outlives a single test, so the fixture insists on an empty table
// at both ends. A test may leave raw records listed, since TearDown releases them, while a
// TestAdapter local to the test body is destroyed before TearDown runs.
class HandleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
    ASSERT_EQ(ListedCount(), 0);
  }
  void TearDown() override {
    // The entry is a copy of the slot, so the handle stays usable for the call even though the
    // release sets that slot to zero.
    for (NAL_ADAPTER_HANDLE entry : NalAdapterHandleTable) {
      if (entry != 0) NalReleaseAdapter(entry);
    }
    EXPECT_EQ(ListedCount(), 0);
    firmware_.Stop();
    // Counted after the records are released and the firmware is stopped, so a number above zero
    // means a block that neither step gave back.
    EXPECT_EQ(firmware_.platform().PoolBlocksOutstanding(), 0u);
  }
  TestFirmware firmware_;
};

TEST_F(HandleTable, EntriesAreTakenFirstFreeUpToTheLimit) {
  // One location serves for all the allocations: the allocator does not refuse a location that is
  // already listed, so the limit can be reached without 128 devices.
  NAL_DEVICE_LOCATION location = {NalMakeLocationAddress(0, 2, 0, 0), 0, nullptr};
  std::vector<NAL_ADAPTER_STRUCTURE *> records;
  for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
    NAL_ADAPTER_STRUCTURE *record = nullptr;
    ASSERT_EQ(_NalAllocateAdapterHandle(location, &record), 0u) << i;
    ASSERT_NE(record, nullptr);
    // The table started empty, so first-free allocation must put record i in slot i.
    EXPECT_EQ(NalAdapterHandleTable[i], HandleOf(record));
    EXPECT_EQ(record->Location.Address, location.Address);
    ASSERT_NE(record->PrivateFunctions, nullptr);
    records.push_back(record);
  }
  // Starts as a non-null pointer so that the null check below proves the failing call cleared the
  // output instead of leaving it untouched. It is compared but not dereferenced.
  NAL_ADAPTER_STRUCTURE *extra = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(1);
  EXPECT_EQ(_NalAllocateAdapterHandle(location, &extra), NAL_ADAPTER_INITIALIZATION_FAILED);
  EXPECT_EQ(extra, nullptr);
  // The literal pins the limit itself: the loop would follow a changed NAL_MAX_ADAPTERS, this
  // check would not. It also shows that the refused allocation disturbed no entry.
  EXPECT_EQ(ListedCount(), 128);

  // Slot 5 becomes the one hole in a full table, so the next allocation has to land there. From
  // here on records[5] points to a released record, which is why the last check uses the new
  // pointer.
  EXPECT_EQ(NalReleaseAdapter(HandleOf(records[5])), 0u);
  EXPECT_EQ(NalAdapterHandleTable[5], 0u);
  NAL_ADAPTER_STRUCTURE *again = nullptr;
  ASSERT_EQ(_NalAllocateAdapterHandle(location, &again), 0u);
  EXPECT_EQ(NalAdapterHandleTable[5], HandleOf(again));
}

TEST(Opening, AFullTableIsRefusedAfterTheModuleCheck) {
  nlohmann::json machine = TestFirmware::EmptyMachine();
  // An E810 function: a module claims it, so the opening reaches the table.
  machine["functions"].push_back(sim::bench::Function("0000:03:00.0", "pci", 0x8086, 0x1592, 0x8086, 0x0002, 2));
  TestFirmware firmware(machine, 0);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  NAL_DEVICE_LOCATION locations[2] = {};
  // The count goes in as the capacity of the array and comes back as the number of locations
  // found, here 2 in and 1 out.
  uint32_t count = 2;
  ASSERT_EQ(NalScanPciBus(locations, &count), 0u);
  ASSERT_EQ(count, 1u);
  // A precondition of the test: for an unclaimed location the opening ends with
  // NAL_WRONG_MODULE_FOR_DEVICE, and the full table would not be what refused it.
  ASSERT_TRUE(_NalFindModuleForLocation(locations[0], nullptr));
  {
    // The inner scope closes the adapters before the table is checked for emptiness and the
    // firmware is stopped. They are held by pointer because a record's interface is the address of
    // its TestAdapter, which must not move when the vector grows.
    std::vector<std::unique_ptr<TestAdapter>> open;
    for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
      open.push_back(std::make_unique<TestAdapter>(4));
      ASSERT_TRUE(open.back()->ok());
    }
    TestAdapter one_more(4);
    EXPECT_FALSE(one_more.ok());
    NAL_ADAPTER_HANDLE handle = 0x5555;
    // The opening reports a full table as 0xFFFFFFFF, not as the NAL_ADAPTER_INITIALIZATION_FAILED
    // that the allocator returns when called directly. The handle, preset to 0x5555, must come
    // back as zero.
    EXPECT_EQ(NalInitializeAdapter(locations[0], nullptr, &handle, 0x20000000), 0xFFFFFFFFu);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(ListedCount(), 128);
  }
  EXPECT_EQ(ListedCount(), 0);
  firmware.Stop();
  EXPECT_EQ(firmware.platform().PoolBlocksOutstanding(), 0u);
}

TEST_F(HandleTable, ValidityFollowsTheTable) {
  TestAdapter adapter(4);
  ASSERT_TRUE(adapter.ok());
  NAL_ADAPTER_HANDLE handle = adapter.handle();
  EXPECT_TRUE(_NalIsAdapterHandleValid(handle, "any.c", 1));
  // The file name and line do not decide validity, and a null name is accepted.
  EXPECT_TRUE(_NalIsAdapterHandleValid(handle, nullptr, 0));
  EXPECT_FALSE(_NalIsAdapterHandleValid(0, "any.c", 1));
  // An address inside the record is not a handle: the value must equal a table entry, so being 8
  // bytes off is enough to be refused.
  EXPECT_FALSE(_NalIsAdapterHandleValid(handle + 8, "any.c", 1));
  EXPECT_EQ(_NalHandleToStructurePointer(handle), adapter.record());
  adapter.Close();
  // The number in handle is unchanged, but its table entry is gone. Operations therefore refuse
  // it, and a second release returns an error instead of freeing the record twice.
  EXPECT_FALSE(_NalIsAdapterHandleValid(handle, "any.c", 1));
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(handle, 0, &value), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalReleaseAdapter(handle), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_F(HandleTable, EverySlotIsEmptyAfterAllocation) {
  NAL_DEVICE_LOCATION location = {NalMakeLocationAddress(0, 2, 0, 0), 0, nullptr};
  NAL_ADAPTER_STRUCTURE *record = nullptr;
  ASSERT_EQ(_NalAllocateAdapterHandle(location, &record), 0u);
  // Reads the function structure as a plain array of pointers, so a newly added slot is covered
  // without editing the test. This relies on the structure holding nothing but pointer-sized
  // members.
  const auto *slots = reinterpret_cast<const void *const *>(&record->Functions);
  for (size_t i = 0; i < sizeof(NAL_ADAPTER_FUNCTIONS) / sizeof(void *); i++) {
    EXPECT_EQ(slots[i], nullptr) << "slot " << i;
  }
  NAL_ADAPTER_HANDLE handle = HandleOf(record);
  uint32_t size = 0;
  uint16_t word = 0;
  uint32_t value = 0;
  // The handle is listed, so these calls pass the validity check and find an empty slot. That is
  // why they answer NAL_NOT_IMPLEMENTED and not NAL_INVALID_ADAPTER_HANDLE.
  EXPECT_EQ(NalGetEepromSize(handle, &size), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalReadEeprom16(handle, 0, &word), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalWriteMacRegister32(handle, 0, 0), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalReadMacRegister32(handle, 0, &value), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalUpdateEepromChecksum(handle), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalStartAdapter(handle), NAL_NOT_IMPLEMENTED);
  // These two return a value rather than a status, so an empty slot is reported through a reserved
  // result of their own.
  EXPECT_EQ(NalGetFlashMode(handle), NAL_FLASH_MODE_NO_SLOT);
  EXPECT_EQ(NalGetModuleNumber(handle), 0xFFFFFFFFu);
  // The family's release is "Not Implemented" too, yet the record goes.
  EXPECT_EQ(NalReleaseAdapter(handle), 0u);
  EXPECT_FALSE(_NalIsAdapterHandleValid(handle, __FILE__, __LINE__));
}

TEST_F(HandleTable, TagIsTheAddressWithTheMagic) {
  TestAdapter adapter(4);
  ASSERT_TRUE(adapter.ok());
  // The magic is ORed into the address, which leaves the upper 32 bits as they were:
  // 0x7F0000000040 gives 0x7F00DEADBAFA. A null record gives 0, not the bare magic.
  EXPECT_EQ(_NalMakeAdapterHandleTag(adapter.record()), adapter.handle() | 0xDEADBABAull);
  EXPECT_EQ(_NalMakeAdapterHandleTag(nullptr), 0u);
  EXPECT_TRUE(_NalCheckAdapterHandleTag(adapter.handle(), "file.c", 123));
  EXPECT_FALSE(_NalCheckAdapterHandleTag(0, "file.c", 123));
}

TEST(HandleTag, OverwrittenTagIsRefusedAndLogged) {
  TestFirmware firmware(0x800000);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  {
    TestAdapter adapter(4);
    ASSERT_TRUE(adapter.ok());
    // The handle stays in the table, so the refusal that follows comes from comparing the stored
    // tag and not from the look-up.
    adapter.record()->HandleTag = 0x1234;
    EXPECT_FALSE(_NalCheckAdapterHandleTag(adapter.handle(), "file.c", 123));
  }
  firmware.Stop();
  std::vector<std::string> expected = {"file.c:123 ERROR - Adapter handle is not valid"};
  // The entire log is compared, without LinesAmong, so opening and closing the adapter must add no
  // line of their own here. The prefix is built from the file name and line given to the check.
  EXPECT_EQ(firmware.LogMessages(), expected);
}

// The check has to consult the table before it follows the handle to HandleTag, because after
// Close the handle is the address of memory that has been given back.
TEST(HandleTag, AReleasedRecordIsNotReadForItsTag) {
  TestFirmware firmware;
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  TestAdapter adapter(4);
  NAL_ADAPTER_HANDLE handle = adapter.handle();
  adapter.Close();
  // Under ASan, reading the freed record would be reported here.
  EXPECT_FALSE(_NalCheckAdapterHandleTag(handle, "file.c", 7));
}

TEST(Accessors, AnswerForABadHandle) {
  TestFirmware firmware;
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  NAL_DEVICE_IDS ids;
  uint32_t parameters[3] = {1, 2, 3};
  // The table is empty, so 0x1000 is not listed. The fallback depends on the accessor: zero or
  // null where a value is returned, NAL_INVALID_ADAPTER_HANDLE from the device IDs, and a plain 1
  // from the diagnostic parameters.
  EXPECT_EQ(NalGetMacType(0x1000), 0u);
  EXPECT_EQ(NalGetAdapterInterface(0x1000), nullptr);
  EXPECT_EQ(NalGetAdapterDeviceIds(0x1000, &ids), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalGetResourceCalculationMethod(0x1000, 1), 0u);
  EXPECT_EQ(NalSetDiagnosticParameters(0x1000, parameters), 1u);
  EXPECT_EQ(_NalGetSbIosfAccessFlag(0x1000), 0);
  EXPECT_EQ(NalGetEepromInfo(0x1000), nullptr);
  NalSetAdapterContext(0x1000, &ids);  // nothing to store into

  TestAdapter adapter(4);
  adapter.SetIds(0x8086, 0x1592, 0x8086, 0x0002, 2);
  adapter.SetMacType(0x70002);
  // With a good handle the missing output is what gets reported, as 1, which keeps it distinct
  // from the bad-handle status above.
  EXPECT_EQ(NalGetAdapterDeviceIds(adapter.handle(), nullptr), 1u);
  ASSERT_EQ(NalGetAdapterDeviceIds(adapter.handle(), &ids), 0u);
  EXPECT_EQ(ids.VendorId, 0x8086);
  EXPECT_EQ(ids.DeviceId, 0x1592);
  EXPECT_EQ(ids.SubsystemVendorId, 0x8086);
  EXPECT_EQ(ids.SubsystemId, 0x0002);
  EXPECT_EQ(ids.RevisionId, 2);
  EXPECT_EQ(NalGetMacType(adapter.handle()), 0x70002u);
  EXPECT_EQ(NalGetAdapterInterface(adapter.handle()), &adapter);
  NalSetAdapterContext(adapter.handle(), &ids);
  // The context is kept as the caller's pointer, not as a copy, so what it points to must outlive
  // its use.
  EXPECT_EQ(adapter.record()->Context, &ids);
  EXPECT_EQ(NalSetDiagnosticParameters(adapter.handle(), parameters), 0u);
  // Checking the last of the three elements would expose a copy that stopped early.
  EXPECT_EQ(adapter.record()->DiagnosticParameters[2], 3u);
  // Two different values, so that swapped directions would show: an argument of 1 selects the
  // transmit method, 0 the receive method.
  adapter.record()->TransmitResourceMethod = 4;
  adapter.record()->ReceiveResourceMethod = 7;
  EXPECT_EQ(NalGetResourceCalculationMethod(adapter.handle(), 1), 4u);
  EXPECT_EQ(NalGetResourceCalculationMethod(adapter.handle(), 0), 7u);
}

TEST(Opening, ALocationNoModuleClaimsLeavesTheTableAlone) {
  nlohmann::json machine = TestFirmware::EmptyMachine();
  // A network function of a vendor no module knows.
  machine["functions"].push_back(sim::bench::Function("0000:03:00.0", "pci", 0x1234, 0x5678, 0x1234, 0x0001, 1));
  TestFirmware firmware(machine, 0x200);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  NAL_DEVICE_LOCATION locations[4] = {};
  uint32_t count = 4;
  ASSERT_EQ(NalScanPciBus(locations, &count), 0u);
  ASSERT_EQ(count, 1u);
  NAL_ADAPTER_HANDLE handle = 0x5555;
  EXPECT_EQ(NalInitializeAdapter(locations[0], nullptr, &handle, 0x20000000), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(ListedCount(), 0);
  // A missing handle pointer is refused before the device information is looked at, so the second
  // half of the expected log has no "DeviceInfo was NULL" line.
  EXPECT_EQ(NalInitializeAdapter(locations[0], nullptr, nullptr, 0x20000000), 1u);
  firmware.Stop();
  // clang-format off
  std::vector<std::string> expected = {
      "Entering NalInitializeAdapter",
      "DeviceInfo was NULL - read device from location.",
      "Returning Early. Device is not supported; returns NAL_WRONG_MODULE_FOR_DEVICE",
      "NalInitializeAdapter returning c86a201f",
      "Entering NalInitializeAdapter",
      "Returning early, parameter invalid",
      "NalInitializeAdapter returning 1",
  };
  // clang-format on
  EXPECT_EQ(firmware.LogMessages(), expected);
  EXPECT_EQ(firmware.platform().PoolBlocksOutstanding(), 0u);
}

}  // namespace

namespace {

// A failure after the record was listed and the platform access opened: the
// function below is claimed by a module but cannot be brought up (its model
// has configuration space only and no BAR), whatever the family's
// initialiser does.
TEST(Opening, AFailedFamilyOpeningLeavesNothingBehind) {
  nlohmann::json machine = TestFirmware::EmptyMachine();
  machine["functions"].push_back(sim::bench::Function("0000:05:00.0", "pci", 0x8086, 0x10FB, 0x8086, 0x000C, 1));
  machine["functions"][0]["bars"] = nlohmann::json::array();
  TestFirmware firmware(machine, 0x200);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  NAL_DEVICE_LOCATION locations[2] = {};
  uint32_t count = 2;
  ASSERT_EQ(NalScanPciBus(locations, &count), 0u);
  ASSERT_TRUE(_NalFindModuleForLocation(locations[0], nullptr));

  struct Case {
    NAL_INIT_FLAGS flags;
    bool forced;
  };
  std::vector<std::string> expected;
  // The second case adds bit 0x2000, which brings the "Forced base driver mode" line. The expected
  // InitFlags line is the same for both cases: 0x20002000 is logged as 0x20000000, with that bit
  // removed.
  for (Case c : {Case{0x20000000, false}, Case{0x20002000, true}}) {
    NAL_ADAPTER_HANDLE handle = 0x5555;
    NAL_STATUS status = NalInitializeAdapter(locations[0], nullptr, &handle, c.flags);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(handle, 0u) << "no handle survives a failed opening";
    EXPECT_EQ(ListedCount(), 0);
    char returning[64];
    // Which error the family returns is left open. The status received is formatted into the
    // expected line, so the log must agree with the return value.
    snprintf(returning, sizeof(returning), "NalInitializeAdapter returning %x", status);
    expected.insert(expected.end(), {"Entering NalInitializeAdapter",
                                     "DeviceInfo was NULL - read device from location.", "InitFlags: 0x20000000"});
    if (c.forced) expected.push_back("Forced base driver mode");
    expected.push_back("Driver mode: QV driver");
    expected.push_back(returning);
  }
  firmware.Stop();
  // The list is both filter and expectation: lines the family logs by itself are dropped, and the
  // remaining ones must match in number and order.
  EXPECT_EQ(LinesAmong(firmware, expected), expected);
  EXPECT_EQ(firmware.platform().Leaks(), std::vector<std::string>{});
}

}  // namespace

namespace {

TEST(Opening, AnE810OpensFromEachFormOfDeviceInformation) {
  nlohmann::json machine = TestFirmware::EmptyMachine();
  machine["functions"].push_back(sim::bench::Function("0000:04:00.0", "e810", 0x8086, 0x1592, 0x8086, 0x0001, 2,
                                                      0x020000, "e810.bin", "020000000400"));
  TestFirmware firmware(machine, 0x200);
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  NAL_DEVICE_LOCATION locations[2] = {};
  uint32_t count = 2;
  ASSERT_EQ(NalScanPciBus(locations, &count), 0u);
  // Both forms derive from the scanned location, first the NAL_DEVICE and then the PCI_DEVICE made
  // from it, so the three openings must yield records with the same IDs.
  NAL_DEVICE device;
  ASSERT_EQ(NalGetDeviceInformation(locations[0], &device), 0u);
  PCI_DEVICE image;
  ASSERT_EQ(NalGetPciDeviceFromNalDevice(&device, &image), 0u);

  struct Case {
    // The pointer carries no type, and location and flags are the same in all three cases, so the
    // opening must recognise the form from the data. The expected log line shows which one it
    // settled on.
    void *information;
    const char *detected;
  };
  std::vector<std::string> expected;
  for (Case c : {Case{nullptr, "DeviceInfo was NULL - read device from location."},
                 Case{&device, "NAL_DEVICE detected"}, Case{&image, "PCI_DEVICE detected"}}) {
    NAL_ADAPTER_HANDLE handle = 0;
    ASSERT_EQ(NalInitializeAdapter(locations[0], c.information, &handle, 0x20000000), 0u) << c.detected;
    ASSERT_TRUE(_NalIsAdapterHandleValid(handle, __FILE__, __LINE__));
    NAL_ADAPTER_STRUCTURE *record = _NalHandleToStructurePointer(handle);
    EXPECT_EQ(record->DeviceId, 0x1592);
    EXPECT_EQ(record->SubsystemId, 0x0001);
    EXPECT_EQ(record->RevisionId, 2);
    EXPECT_EQ(record->HandleTag, handle | 0xDEADBABAull);
    EXPECT_TRUE(_NalCheckAdapterHandleTag(handle, __FILE__, __LINE__));
    EXPECT_NE(record->OsData, nullptr);
    // Released inside the loop so that the next form starts from an empty table.
    EXPECT_EQ(NalReleaseAdapter(handle), 0u);
    EXPECT_EQ(ListedCount(), 0);
    expected.insert(expected.end(), {"Entering NalInitializeAdapter", c.detected, "InitFlags: 0x20000000",
                                     "Driver mode: QV driver", "NalInitializeAdapter returning 0"});
  }
  firmware.Stop();
  EXPECT_EQ(LinesAmong(firmware, expected), expected);
  EXPECT_EQ(firmware.platform().Leaks(), std::vector<std::string>{});
}

}  // namespace
