// The adapter's OS record on the simulated firmware: binding to the function's
// PCI I/O, register and port access through it, DMA memory with device
// addresses, and the generic MSI/MSI-X operations.
#include "src/adapter_i.h"
#include "tests/os/os_platform.h"

namespace ostest {
namespace {

// The PCI I/O pointer of a (packed) location, read without a misaligned reference.
void *InterfaceOf(const NAL_DEVICE_LOCATION &location) {
  void *pointer = nullptr;
  // EXPECT_EQ takes its arguments by const reference, which must not bind to a packed, possibly
  // unaligned member. Copying the bytes at the member's offset gives the tests an ordinary,
  // aligned pointer to compare.
  memcpy(&pointer, reinterpret_cast<const uint8_t *>(&location) + offsetof(NAL_DEVICE_LOCATION, PciIo),
         sizeof(pointer));
  return pointer;
}

json Controller() {
  // Two windows, so one machine serves both register and port tests: 128 KiB (0x20000) of memory
  // at BAR index 0 and 32 bytes of I/O ports at BAR index 2.
  json bars =
      json::array({{{"index", 0}, {"type", "mem32"}, {"size", 0x20000}}, {{"index", 2}, {"type", "io"}, {"size", 32}}});
  return Machine({PciFunction("0000:02:00.0", 0x1572, bars)});
}

// Fixture for a single adapter bound to a booted machine. A non-null adapter_ means the record is
// owned here, and TearDown then releases and frees it, also when a test allocated it without Open.
// Handle, OsData and Bar read what Open filled in, so they are meaningful after it has succeeded.
class AdapterOsTest : public OsLayerTest {
 protected:
  // A zero-filled adapter record as the NAL core allocates it, bound to the
  // first scanned function.
  bool Open(const json &machine, NAL_INIT_FLAGS flags = 0x20000000) {
    if (!Boot(machine)) return false;
    location_ = Scanned(0);
    adapter_ = static_cast<NAL_ADAPTER_STRUCTURE *>(NAL_ALLOC(sizeof(NAL_ADAPTER_STRUCTURE)));
    if (adapter_ == nullptr) return false;
    // The initialization call below reaches this record through Handle(), so location and flags
    // are stored before it runs.
    adapter_->Location = location_;
    adapter_->InitFlags = flags;
    // An ASSERT macro returns void and cannot be used in a function returning bool, so a failure
    // here is recorded and the binding is still tried.
    EXPECT_EQ(NalGetDeviceInformation(location_, &device_), 0u);
    return _NalInitializeAdapterOs(location_, &device_, Handle(), flags) == 0;
  }

  // The OS record goes back before the base class stops the firmware, which then checks what was
  // returned to it. OsData is inspected before NAL_FREE because it lives in the freed record.
  void TearDown() override {
    if (adapter_ != nullptr) {
      EXPECT_EQ(_NalReleaseAdapterOs(Handle()), 0u);
      EXPECT_EQ(adapter_->OsData, nullptr);
      NAL_FREE(adapter_);
      adapter_ = nullptr;
    }
    OsLayerTest::TearDown();
  }

  // The handle is the record's own address, so without a record it is 0, the value the OS calls
  // refuse as invalid.
  NAL_ADAPTER_HANDLE Handle() const { return reinterpret_cast<NAL_ADAPTER_HANDLE>(adapter_); }
  // The function's MSI capability as the generic look-up finds it: present,
  // where the model keeps it.
  void ExpectMsiCapability() {
    // Both outputs start at values other than the expected ones, so a look-up that returns 0
    // without writing them still fails the test.
    uint32_t offset = 0;
    uint8_t present = 0;
    EXPECT_EQ(_NalGenericGetMsiCapability(Handle(), &offset, &present), 0u);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(offset, 0x50u);
  }
  NAL_ADAPTER_OS_DATA *OsData() const { return static_cast<NAL_ADAPTER_OS_DATA *>(adapter_->OsData); }
  uint64_t Bar(uint32_t index, uint32_t type) { return NalGetDeviceBarAddress(&device_, index, type); }

  NAL_DEVICE_LOCATION location_ = {};
  NAL_DEVICE device_ = {};
  NAL_ADAPTER_STRUCTURE *adapter_ = nullptr;
};

TEST_F(AdapterOsTest, BindsToTheFunctionAndEnablesDecodingAndBusMastering) {
  // The function has no I/O BAR: the firmware refuses I/O decoding, and what it
  // supports (memory, bus mastering) is enabled all the same.
  ASSERT_TRUE(Open(Machine({PciFunction("0000:02:00.0", 0x1572)})));
  // Open never sets this field, so the -1 comes from the initialization.
  EXPECT_EQ(adapter_->OsReserved, -1);
  ASSERT_NE(OsData(), nullptr);
  EXPECT_EQ(static_cast<void *>(OsData()->PciIo), InterfaceOf(location_));
  uint16_t command = 0;
  // Offset 4 is the PCI command register. Mask 0x6 covers bit 1 (memory decoding, 0x2) and bit 2
  // (bus mastering, 0x4); bit 0, I/O decoding, is left out because this function has no I/O BAR.
  ASSERT_EQ(NalReadPciConfigWord(location_, 4, &command), 0u);
  EXPECT_EQ(command & 0x6, 0x6);

  // These fields change after binding, and the OS record holds its own copies of them.
  // _NalUpdateAdapterOs carries the new values over, so the checks on OsData() have to follow it.
  adapter_->MacType = 0x70001;
  adapter_->RegisterSetPhysicalAddress = 0xF0000000;
  adapter_->RegisterSetAddress = 0xF0000000;
  adapter_->IoPortBase = 0x2000;
  EXPECT_EQ(_NalUpdateAdapterOs(Handle()), 0u);
  EXPECT_EQ(OsData()->MacType, 0x70001u);
  EXPECT_EQ(OsData()->PhysicalRegisterAddress, 0xF0000000u);
  EXPECT_EQ(OsData()->RegisterAddress, 0xF0000000u);
  EXPECT_EQ(OsData()->IoAddress, 0x2000u);
  EXPECT_EQ(memcmp(&OsData()->DeviceLocation, &location_, sizeof(location_)), 0);
}

TEST_F(AdapterOsTest, RefusesWhatItCannotBind) {
  ASSERT_TRUE(Boot(Controller()));
  NAL_DEVICE device = {};
  EXPECT_EQ(_NalInitializeAdapterOs(Scanned(0), &device, 0, 0), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalReleaseAdapterOs(0), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalUpdateAdapterOs(0), NAL_INVALID_ADAPTER_HANDLE);

  // Kept in the member rather than a local so that TearDown frees it. No binding succeeds in this
  // test, so TearDown also shows that releasing an adapter without an OS record answers 0.
  adapter_ = static_cast<NAL_ADAPTER_STRUCTURE *>(NAL_ALLOC(sizeof(NAL_ADAPTER_STRUCTURE)));
  ASSERT_NE(adapter_, nullptr);
  // A bare location carries no PCI I/O interface to bind to.
  EXPECT_EQ(_NalInitializeAdapterOs(BareLocation(0, 2, 0, 0), &device, Handle(), 0), NAL_INITIALIZATION_FAILED);
  EXPECT_EQ(adapter_->OsData, nullptr);
  // Unlike the bare location, this one has been resolved by the scan and loses just its interface
  // pointer, which shows that a correct address alone is not enough to bind.
  NAL_DEVICE_LOCATION hollow = Scanned(0);
  hollow.PciIo = nullptr;
  EXPECT_EQ(_NalInitializeAdapterOs(hollow, &device, Handle(), 0), NAL_INITIALIZATION_FAILED);
  EXPECT_EQ(adapter_->OsData, nullptr);
}

TEST_F(AdapterOsTest, RegistersAndPortsThroughThePciIoOfTheFunction) {
  ASSERT_TRUE(Open(Controller()));
  const uint64_t registers = Bar(0, NAL_BAR_TYPE_MEMORY);
  // The index counts BARs of the requested type: the I/O BAR sits at BAR index 2 of the function
  // but is number 0 among its I/O BARs.
  const uint64_t ports = Bar(0, NAL_BAR_TYPE_IO);
  ASSERT_NE(registers, 0u);
  ASSERT_NE(ports, 0u);

  EXPECT_TRUE(NalWriteMappedMemory32(Handle(), registers + 0x100, 0x89ABCDEF));
  EXPECT_EQ(NalReadMappedMemory32(Handle(), registers + 0x100), 0x89ABCDEFu);
  // Registers are little-endian: 0x89ABCDEF lies in memory as EF CD AB 89, so the word at +0x102
  // is 0x89AB and the byte at +0x101 is 0xCD.
  EXPECT_EQ(NalReadMappedMemory16(Handle(), registers + 0x102), 0x89ABu);
  EXPECT_EQ(NalReadMappedMemory8(Handle(), registers + 0x101), 0xCDu);
  EXPECT_TRUE(NalWriteMappedMemory16(Handle(), registers + 0x100, 0x1234));
  EXPECT_TRUE(NalWriteMappedMemory8(Handle(), registers + 0x103, 0x56));
  // The word write turned the bytes into 34 12 AB 89 and the byte write replaced the last one with
  // 56. AB is untouched, so narrow writes must not spill into their neighbours.
  EXPECT_EQ(NalReadMappedMemory32(Handle(), registers + 0x100), 0x56AB1234u);

  // The three port writes cover offsets 4 to 7, 8 to 9 and 10, so they do not overlap and stay
  // inside the 32-byte BAR.
  EXPECT_TRUE(NalWritePort32(Handle(), ports + 4, 0x00C0FFEE));
  EXPECT_EQ(NalReadPort32(Handle(), ports + 4), 0x00C0FFEEu);
  EXPECT_TRUE(NalWritePort16(Handle(), ports + 8, 0xABCD));
  EXPECT_EQ(NalReadPort16(Handle(), ports + 8), 0xABCDu);
  EXPECT_TRUE(NalWritePort8(Handle(), ports + 10, 0x7E));
  EXPECT_EQ(NalReadPort8(Handle(), ports + 10), 0x7Eu);
}

// A PCI I/O whose register access fails after scribbling on the caller's buffer.
EFI_STATUS EFIAPI FailingAccess(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8, UINT64, UINTN,
                                VOID *buffer) {
  // Fills exactly one element of the requested width. A read that passed the buffer on despite the
  // error would give 0x42424242 instead of all ones.
  memset(buffer, 0x42, width == EfiPciIoWidthUint8 ? 1 : width == EfiPciIoWidthUint16 ? 2 : 4);
  return EFI_DEVICE_ERROR;
}

TEST_F(AdapterOsTest, ReadsThatFailAnswerAllOnesAndWritesFalse) {
  ASSERT_TRUE(Open(Controller()));
  EFI_PCI_IO_PROTOCOL failing = {};
  failing.Mem.Read = failing.Io.Read = failing.Mem.Write = failing.Io.Write = FailingAccess;
  // The real interface is put back before the test ends: `failing` is a local with all its other
  // members null, and TearDown releases the adapter through this same record.
  EFI_PCI_IO_PROTOCOL *bound = OsData()->PciIo;
  OsData()->PciIo = &failing;
  EXPECT_EQ(NalReadMappedMemory32(Handle(), 0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(NalReadMappedMemory16(Handle(), 0x1000), 0xFFFFu);
  EXPECT_EQ(NalReadMappedMemory8(Handle(), 0x1000), 0xFFu);
  EXPECT_EQ(NalReadPort32(Handle(), 0x2000), 0xFFFFFFFFu);
  EXPECT_FALSE(NalWriteMappedMemory32(Handle(), 0x1000, 1));
  EXPECT_FALSE(NalWritePort8(Handle(), 0x2000, 1));
  OsData()->PciIo = bound;

  // No adapter, or an adapter without an OS record: all ones as well.
  EXPECT_EQ(NalReadMappedMemory32(0, 0x1000), 0xFFFFFFFFu);
  NAL_ADAPTER_STRUCTURE bare = {};
  EXPECT_EQ(NalReadMappedMemory32(reinterpret_cast<NAL_ADAPTER_HANDLE>(&bare), 0x1000), 0xFFFFFFFFu);
  EXPECT_FALSE(NalWriteMappedMemory32(reinterpret_cast<NAL_ADAPTER_HANDLE>(&bare), 0x1000, 1));
}

TEST_F(AdapterOsTest, DmaBlocksHaveDeviceAddressesTheDeviceReaches) {
  ASSERT_TRUE(Open(Controller()));
  NAL_PHYSICAL_ADDRESS first_device = 0, second_device = 0;
  // 4097 bytes is one more than a 4096-byte page, so the block is rounded up to two pages, 8192
  // bytes.
  uint8_t *first = static_cast<uint8_t *>(_NalAllocateDeviceDmaMemoryOs(Handle(), 4097, 0, &first_device));
  uint8_t *second = static_cast<uint8_t *>(_NalAllocateDeviceDmaMemoryOs(Handle(), 4097, 0, &second_device));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first_device, reinterpret_cast<uintptr_t>(first));  // a device address is never a host address
  EXPECT_NE(first_device, second_device);

  // Two pages each: the last byte of the second page translates, the next does not.
  EXPECT_EQ(NalGetPhysicalAddress(first), first_device);
  EXPECT_EQ(NalGetPhysicalAddress(first + 100), first_device + 100);
  EXPECT_EQ(NalGetPhysicalAddress(first + 8191), first_device + 8191);
  // If the allocator placed the second block directly behind the first, this address belongs to it
  // and rightly translates, so the check is skipped.
  if (first + 8192 != second) EXPECT_EQ(NalGetPhysicalAddress(first + 8192), 0u);
  uint8_t unrelated = 0;
  EXPECT_EQ(NalGetPhysicalAddress(&unrelated), 0u);

  // What the host writes, the device reads at the device address.
  memcpy(first + 4000, "descriptor", 10);
  char seen[10] = {};
  // Reading by device address goes through the simulated mapping rather than the host pointer, so
  // it fails if the block is not really mapped for the device.
  ASSERT_TRUE(platform_->devices().dma().Read(0, first_device + 4000, seen, sizeof(seen)));
  EXPECT_EQ(std::string(seen, 10), "descriptor");

  // Freed: no translation any more; the next allocation works again.
  _NalFreeDeviceDmaMemoryOs(Handle(), first);
  // An address inside the block is used, so the whole range has to be forgotten and not just its
  // start.
  EXPECT_EQ(NalGetPhysicalAddress(first + 100), 0u);
  _NalFreeDeviceDmaMemoryOs(Handle(), first);  // unknown now: nothing happens
  NAL_PHYSICAL_ADDRESS again_device = 0;
  void *again = _NalAllocateDeviceDmaMemoryOs(Handle(), 64, 0, &again_device);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(NalGetPhysicalAddress(again), again_device);
  _NalFreeDeviceDmaMemoryOs(Handle(), again);
  _NalFreeDeviceDmaMemoryOs(Handle(), second);
  // Counted while the adapter is still bound: each free must give its buffer and mapping back at
  // once, not leave them for the adapter's release.
  EXPECT_EQ(platform_->devices().dma().LiveBuffers(), 0u);
  EXPECT_EQ(platform_->devices().dma().LiveMappings(), 0u);
}

TEST_F(AdapterOsTest, DmaAlignmentHoldsOnBothSides) {
  ASSERT_TRUE(Open(Controller()));
  // The last value, 64 KiB, exceeds the 4096-byte page, so page-aligned memory alone would not
  // satisfy it. The host and device addresses are checked separately because they differ.
  for (uint32_t alignment : {16u, 128u, 4096u, 0x10000u}) {
    NAL_PHYSICAL_ADDRESS device = 0;
    uint8_t *host = static_cast<uint8_t *>(_NalAllocateDeviceDmaMemoryOs(Handle(), 1000, alignment, &device));
    ASSERT_NE(host, nullptr) << alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(host) % alignment, 0u) << alignment;
    EXPECT_EQ(device % alignment, 0u) << alignment;
    EXPECT_EQ(NalGetPhysicalAddress(host), device) << alignment;
    EXPECT_EQ(NalGetPhysicalAddress(host + 999), device + 999) << alignment;
    _NalFreeDeviceDmaMemoryOs(Handle(), host);
  }
}

TEST_F(AdapterOsTest, DmaBlockWithoutDeviceMappingHasNoDeviceAddress) {
  ASSERT_TRUE(Open(Controller()));
  // A null output pointer asks for host memory without a device mapping. The block must still be
  // accepted by the free call below.
  uint8_t *host = static_cast<uint8_t *>(_NalAllocateDeviceDmaMemoryOs(Handle(), 256, 0, nullptr));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(NalGetPhysicalAddress(host), 0u);
  EXPECT_EQ(NalGetPhysicalAddress(host + 100), 0u);
  EXPECT_EQ(platform_->devices().dma().LiveMappings(), 0u);
  _NalFreeDeviceDmaMemoryOs(Handle(), host);
}

TEST_F(AdapterOsTest, DmaRefusalsGiveEverythingBack) {
  struct Case {
    const char *name;
    json fault;
  };
  // clang-format off
  const Case cases[] = {
      {"map fails", {{"kind", "map-error"}, {"count", 1}}},
      {"short map", {{"kind", "short-map"}}},
  };
  // clang-format on
  for (const Case &c : cases) {
    json machine = Controller();
    // The fault is part of the machine description, so it has to be in place before Open boots it,
    // and each case needs a machine of its own.
    machine["functions"][0]["faults"] = json::array({c.fault});
    ASSERT_TRUE(Open(machine));
    // A recognizable value that a refused allocation must leave as it was.
    NAL_PHYSICAL_ADDRESS device = 0x77;
    EXPECT_EQ(_NalAllocateDeviceDmaMemoryOs(Handle(), 4096, 0, &device), nullptr) << c.name;
    EXPECT_EQ(device, 0x77u) << c.name;
    EXPECT_EQ(platform_->devices().dma().LiveBuffers(), 0u) << c.name;
    EXPECT_EQ(platform_->devices().dma().LiveMappings(), 0u) << c.name;
    // Same order as TearDown, repeated by hand because each pass opens a new adapter. Clearing
    // adapter_ keeps TearDown from releasing the freed record again.
    EXPECT_EQ(_NalReleaseAdapterOs(Handle()), 0u);
    NAL_FREE(adapter_);
    adapter_ = nullptr;
    Stop();
  }
  // No adapter, or one without an OS record.
  ASSERT_TRUE(Boot(Controller()));
  NAL_PHYSICAL_ADDRESS device = 0;
  EXPECT_EQ(_NalAllocateDeviceDmaMemoryOs(0, 64, 0, &device), nullptr);
  NAL_ADAPTER_STRUCTURE bare = {};
  EXPECT_EQ(_NalAllocateDeviceDmaMemoryOs(reinterpret_cast<NAL_ADAPTER_HANDLE>(&bare), 64, 0, &device), nullptr);
}

TEST_F(AdapterOsTest, MsiAndMsiXCapabilitiesOfTheFunction) {
  json machine = Controller();
  machine["functions"][0]["msix_vectors"] = 16;
  ASSERT_TRUE(Open(machine));
  ExpectMsiCapability();

  // The outputs start at 1 so that the zero expected in the mask has to be written by the call.
  uint32_t mask = 1, table_offset = 1, capability = 1;
  uint64_t table_bar = 1;
  uint8_t present = 0;
  EXPECT_EQ(_NalGenericGetMsiXCapability(Handle(), &mask, &table_bar, &table_offset, &capability, &present), 0u);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(capability, 0x70u);
  EXPECT_EQ(table_bar, Bar(0, NAL_BAR_TYPE_MEMORY));  // BIR 0
  EXPECT_EQ(table_offset, 0x10000u);                  // the upper half of the 128 KiB BAR
  EXPECT_EQ(mask, 0u);                                // no family slot answers it here

  // The table itself, once the family has mapped its BAR.
  uint32_t value = 0;
  // Refused because MsixBarAddress is not set yet; having the capability is not enough to reach
  // the table.
  EXPECT_EQ(_NalGenericReadMsiXBar32(Handle(), 0, &value), NAL_FEATURE_NOT_ENABLED_IN_HW);
  EXPECT_EQ(_NalGenericWriteMsiXBar32(Handle(), 0, 1), NAL_FEATURE_NOT_ENABLED_IN_HW);
  adapter_->MsixBarAddress = table_bar + table_offset;
  EXPECT_EQ(_NalGenericWriteMsiXBar32(Handle(), 5, 0xFEE00000), 0u);
  EXPECT_EQ(_NalGenericReadMsiXBar32(Handle(), 5, &value), 0u);
  EXPECT_EQ(value, 0xFEE00000u);
  // The index counts 32-bit words, so entry 5 lies 5 * 4 = 20 bytes into the table. Reading it by
  // plain address confirms the scaling independently of the MSI-X read.
  EXPECT_EQ(NalReadMappedMemory32(Handle(), table_bar + table_offset + 20), 0xFEE00000u);
}

TEST_F(AdapterOsTest, CapabilitiesAreFoundWithoutAnEcamWindow) {
  json machine = Controller();
  // MCFG is the ACPI table that announces the memory-mapped (ECAM) configuration window. Without
  // it the look-up must still find the same capability offset.
  machine["firmware"] = json{{"mcfg", false}};
  ASSERT_TRUE(Open(machine));
  ExpectMsiCapability();
}

TEST_F(AdapterOsTest, FunctionWithoutMsiXReportsNone) {
  json machine = Controller();
  machine["functions"][0]["msix_vectors"] = 0;
  ASSERT_TRUE(Open(machine));
  uint32_t mask = 1, table_offset = 1, capability = 1;
  uint64_t table_bar = 1;
  uint8_t present = 1;
  // A missing capability is not an error: the call answers 0, and `present` tells the caller. The
  // outputs start at 1, so they must really be cleared.
  EXPECT_EQ(_NalGenericGetMsiXCapability(Handle(), &mask, &table_bar, &table_offset, &capability, &present), 0u);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(table_bar, 0u);
  EXPECT_EQ(table_offset, 0u);
}

// The PHY slot a family would fill, recording the register number it is given.
uint32_t g_phy_register = 0;
// The slots are plain function pointers and cannot carry state, so what they receive is kept at
// namespace scope for the test to read.
uint16_t g_phy_value = 0;
NAL_STATUS RecordPhyRead(NAL_ADAPTER_HANDLE, uint32_t Register, uint16_t *Value) {
  g_phy_register = Register;
  *Value = 0x1234;
  return 0;
}
NAL_STATUS RecordPhyWrite(NAL_ADAPTER_HANDLE, uint32_t Register, uint16_t Value) {
  g_phy_register = Register;
  g_phy_value = Value;
  return 0;
}

TEST_F(AdapterOsTest, PagedPhyAccessComposesPageAndRegister) {
  ASSERT_TRUE(Open(Controller()));
  // Listed as an open handle, with the family's PHY slots filled.
  NalAdapterHandleTable[0] = Handle();
  adapter_->Functions.NalReadPhyRegister16 = RecordPhyRead;
  adapter_->Functions.NalWritePhyRegister16 = RecordPhyWrite;
  struct Case {
    uint32_t page, reg, expected;
  };
  // The page is shifted left by 5 and joined with the register: 1/2 gives 0x20 + 2 = 0x22, and
  // 3/0x10 gives 0x60 + 0x10 = 0x70. For 0x801/0x25 the shifted page is 0x10020; the result is
  // held to 16 bits, leaving 0x20, and the register's bit 5 is not added on top, so 0x25 results
  // rather than 0x45.
  const Case cases[] = {{0, 0, 0}, {1, 2, 0x22}, {0x7FF, 31, 0xFFFF}, {0x801, 0x25, 0x25}, {3, 0x10, 0x70}};
  for (const Case &c : cases) {
    uint16_t value = 0;
    EXPECT_EQ(_NalGenericReadPhyRegisterPage16(Handle(), c.page, c.reg, &value), 0u);
    EXPECT_EQ(g_phy_register, c.expected) << c.page << "/" << c.reg;
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(_NalGenericWritePhyRegisterPage16(Handle(), c.page, c.reg, 0xABCD), 0u);
    EXPECT_EQ(g_phy_register, c.expected) << c.page << "/" << c.reg;
    EXPECT_EQ(g_phy_value, 0xABCD);
  }
  // The table is global and outlasts this test, while TearDown frees the adapter, so the entry
  // must not keep pointing at it.
  NalAdapterHandleTable[0] = 0;
}

}  // namespace
}  // namespace ostest
