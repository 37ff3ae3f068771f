// DMA through the simulated IOMMU: device addresses are not host addresses,
// and a device reaches only what is mapped for it, while it may master.
#include <cstring>

#include "tests/sim/sim_test_util.h"

namespace simtest {
namespace {

// These tests play both sides of a DMA transfer: the driver side allocates, maps and frees through
// PCI I/O, and the device side reads and writes through the controller's Iommu object. SetUp boots
// three functions, and the tests take index N in functions_ and controller N to be the same
// device. A driver allocates, maps, unmaps and then frees, and some tests break that order on
// purpose. A transfer the device may not make returns false and adds to a fault list that the
// whole platform shares, so the expected counts depend on the order of the calls.
class IommuTest : public PlatformTest {
 protected:
  void SetUp() override {
    nlohmann::json faulty = PciFunction("0000:03:00.0", 0x1533);
    // Only the third function carries faults: one failing map, then maps that come out short. The
    // other two stay usable for the ordinary cases.
    faulty["faults"] = {{{"kind", "map-error"}, {"count", 1}}, {{"kind", "short-map"}}};
    BootBare(Machine({PciFunction("0000:01:00.0", 0x1533), PciFunction("0000:02:00.0", 0x1533), faulty}));
    functions_ = All<EFI_PCI_IO_PROTOCOL>(kPciIoGuid);
    ASSERT_EQ(functions_.size(), 3u);
  }
  void EnableBusMaster(EFI_PCI_IO_PROTOCOL *io) {
    ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, nullptr),
              EFI_SUCCESS);
  }
  sim::Iommu *DeviceSide(size_t controller) { return platform_->devices().controller(controller).iommu.get(); }

  // A common buffer of `pages` from AllocateBuffer, mapped whole for the device.
  struct CommonBuffer {
    // The address the CPU uses; FreeBuffer takes this one, not the device address.
    void *host = nullptr;
    EFI_PHYSICAL_ADDRESS device = 0;
    // The token Unmap takes, valid for one Unmap.
    void *mapping = nullptr;
  };
  // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well.
  void MapCommonBuffer(EFI_PCI_IO_PROTOCOL *io, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory, UINTN pages,
                       CommonBuffer *buffer) {
    ASSERT_EQ(io->AllocateBuffer(io, type, memory, pages, &buffer->host, 0), EFI_SUCCESS);
    // Map takes the wanted length here and writes back the length it mapped, which may be less;
    // hence the check after the call.
    UINTN bytes = pages * 4096;
    ASSERT_EQ(
        io->Map(io, EfiPciIoOperationBusMasterCommonBuffer, buffer->host, &bytes, &buffer->device, &buffer->mapping),
        EFI_SUCCESS);
    EXPECT_EQ(bytes, pages * 4096);
  }

  std::vector<EFI_PCI_IO_PROTOCOL *> functions_;
};

TEST_F(IommuTest, MappedBufferIsReachedAtItsDeviceAddressOnly) {
  EFI_PCI_IO_PROTOCOL *io = functions_[0];
  EnableBusMaster(io);
  CommonBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(MapCommonBuffer(io, AllocateMaxAddress, EfiRuntimeServicesData, 2, &buffer));
  void *const host = buffer.host;
  const EFI_PHYSICAL_ADDRESS device = buffer.device;
  const uintptr_t host_address = reinterpret_cast<uintptr_t>(host);
  EXPECT_LT(host_address + 2 * 4096, 0x100000000ull);
  std::memcpy(host, "descriptor", 11);  // the device sees what the host writes after the map
  EXPECT_NE(device, host_address);
  // The low 21 bits must agree, so an offset within 2 MiB is the same on both sides: host
  // 0x7F345000 needs a device address ending in 0x145000.
  EXPECT_EQ(device & 0x1FFFFF, host_address & 0x1FFFFF);  // alignment kept

  char seen[11] = {};
  EXPECT_TRUE(DeviceSide(0)->DmaRead(device, seen, sizeof seen));
  EXPECT_STREQ(seen, "descriptor");
  EXPECT_TRUE(DeviceSide(0)->DmaWrite(device + 4096, "written", 8));
  EXPECT_STREQ(static_cast<char *>(host) + 4096, "written");
  EXPECT_EQ(platform_->DmaFaultCount(), 0u);

  // The host address means nothing to the device; nor does a run past the end,
  // or another controller using this mapping.
  EXPECT_FALSE(DeviceSide(0)->DmaRead(host_address, seen, 4));
  // Four bytes from offset 8190 end at 8193, two past the mapping, and the whole read is refused.
  EXPECT_FALSE(DeviceSide(0)->DmaRead(device + 2 * 4096 - 2, seen, 4));
  // With mastering on, the refusal below can only come from the missing mapping.
  EnableBusMaster(functions_[1]);
  EXPECT_FALSE(DeviceSide(1)->DmaRead(device, seen, 4));
  EXPECT_EQ(platform_->DmaFaultCount(), 3u);

  // Unmap comes before FreeBuffer, since freeing a mapped buffer counts as a DMA fault.
  ASSERT_EQ(io->Unmap(io, buffer.mapping), EFI_SUCCESS);
  EXPECT_FALSE(DeviceSide(0)->DmaRead(device, seen, 4));  // stale address stays dead
  EXPECT_EQ(platform_->DmaFaultCount(), 4u);
  EXPECT_EQ(io->Unmap(io, buffer.mapping), EFI_INVALID_PARAMETER);
  ASSERT_EQ(io->FreeBuffer(io, 2, host), EFI_SUCCESS);
  EXPECT_TRUE(platform_->Leaks().empty());
}

TEST_F(IommuTest, WithoutBusMasteringNothingMoves) {
  EFI_PCI_IO_PROTOCOL *io = functions_[0];
  CommonBuffer buffer;
  // Map itself succeeds without bus mastering; only the transfer is refused.
  ASSERT_NO_FATAL_FAILURE(MapCommonBuffer(io, AllocateAnyPages, EfiBootServicesData, 1, &buffer));
  uint32_t word = 0;
  EXPECT_FALSE(DeviceSide(0)->DmaRead(buffer.device, &word, 4));
  ASSERT_EQ(platform_->DmaFaults().size(), 1u);
  EXPECT_NE(platform_->DmaFaults()[0].find("bus mastering"), std::string::npos);
  io->Unmap(io, buffer.mapping);
  io->FreeBuffer(io, 1, buffer.host);
}

TEST_F(IommuTest, FreeingAMappedBufferIsRecordedAndKillsTheMapping) {
  EFI_PCI_IO_PROTOCOL *io = functions_[0];
  EnableBusMaster(io);
  CommonBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(MapCommonBuffer(io, AllocateAnyPages, EfiBootServicesData, 1, &buffer));
  ASSERT_EQ(io->FreeBuffer(io, 1, buffer.host), EFI_SUCCESS);
  // FreeBuffer reports success all the same, so the fault count is the only sign of the mistake.
  // It is checked before the read below can add to it.
  EXPECT_EQ(platform_->DmaFaultCount(), 1u);
  uint32_t word = 0;
  EXPECT_FALSE(DeviceSide(0)->DmaRead(buffer.device, &word, 4));
  EXPECT_EQ(io->FreeBuffer(io, 1, buffer.host), EFI_INVALID_PARAMETER);
  // A second free of the same buffer is counted here, apart from the DMA faults.
  EXPECT_EQ(platform_->BadFrees(), 1u);
}

TEST_F(IommuTest, BufferRulesOfTheProtocolHold) {
  EFI_PCI_IO_PROTOCOL *io = functions_[0];
  void *host = nullptr;
  EXPECT_EQ(io->AllocateBuffer(io, AllocateAnyPages, EfiLoaderData, 1, &host, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(io->AllocateBuffer(io, AllocateAnyPages, EfiBootServicesData, 1, &host, EFI_PCI_IO_ATTRIBUTE_IO),
            EFI_UNSUPPORTED);
  // A common buffer must come from AllocateBuffer.
  static uint8_t ordinary[4096];
  UINTN bytes = sizeof ordinary;
  EFI_PHYSICAL_ADDRESS device = 0;
  void *mapping = nullptr;
  EXPECT_EQ(io->Map(io, EfiPciIoOperationBusMasterCommonBuffer, ordinary, &bytes, &device, &mapping), EFI_UNSUPPORTED);
  // The same memory is accepted for a one-way transfer, so the refusal above is about the
  // operation, not the address.
  ASSERT_EQ(io->Map(io, EfiPciIoOperationBusMasterRead, ordinary, &bytes, &device, &mapping), EFI_SUCCESS);
  EXPECT_EQ(io->Unmap(io, mapping), EFI_SUCCESS);
}

TEST_F(IommuTest, MapFaultsFailOnceThenMapShort) {
  EFI_PCI_IO_PROTOCOL *io = functions_[2];
  void *host = nullptr;
  ASSERT_EQ(io->AllocateBuffer(io, AllocateAnyPages, EfiBootServicesData, 2, &host, 0), EFI_SUCCESS);
  UINTN bytes = 8192;
  EFI_PHYSICAL_ADDRESS device = 0;
  void *mapping = nullptr;
  EXPECT_EQ(io->Map(io, EfiPciIoOperationBusMasterCommonBuffer, host, &bytes, &device, &mapping), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(io->Map(io, EfiPciIoOperationBusMasterCommonBuffer, host, &bytes, &device, &mapping), EFI_SUCCESS);
  // Half of the 8192 bytes asked for, with a success status: a caller must go by the returned
  // length.
  EXPECT_EQ(bytes, 4096u);
  io->Unmap(io, mapping);
  io->FreeBuffer(io, 2, host);
}

}  // namespace
}  // namespace simtest
