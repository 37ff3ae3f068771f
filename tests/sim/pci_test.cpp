// Root bridges, PCI I/O and ECAM: the three ways to a function's
// configuration space answer alike, and BARs reach the model.
#include <cstring>

#include "sim/models/common/pci_model.h"
#include "tests/sim/sim_test_util.h"

namespace simtest {
namespace {

// These tests boot small machines described in JSON and compare what PCI I/O, the root bridge
// protocol and the ECAM window say about the same function. Each fixture test calls BootBare
// before it looks up a protocol, then picks functions by index, in the order of their locations.
// Config32 and Ecam give the two views of configuration space, and Walk decodes the resource lists
// that both root bridges and BARs return. Faults written into the JSON turn chosen calls into
// failures. The last test boots nothing and checks only the parsing of BAR lists.
class PciTest : public PlatformTest {
 protected:
  // Looks the protocols up afresh on each call and gives null past the end.
  EFI_PCI_IO_PROTOCOL *Function(size_t index) {
    std::vector<EFI_PCI_IO_PROTOCOL *> functions = All<EFI_PCI_IO_PROTOCOL>(kPciIoGuid);
    return index < functions.size() ? functions[index] : nullptr;
  }
  // A failed read marks the test as failed but does not stop it, because ASSERT cannot be used in
  // a function that returns a value.
  uint32_t Config32(EFI_PCI_IO_PROTOCOL *io, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, offset, 1, &value), EFI_SUCCESS);
    return value;
  }
  // Each function has 4 KiB, each device 32 KiB and each bus 1 MiB, counted from bus 0 of the
  // segment. Bus 3, device 0, function 1 lies at 0x300000 + 0x1000 = 0x301000.
  const uint8_t *Ecam(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
    return reinterpret_cast<const uint8_t *>(platform_->EcamBase(segment)) + (bus << 20) + (device << 15) +
           (function << 12);
  }
};

// Resource descriptors up to the end tag.
std::vector<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR> Walk(const void *resources) {
  std::vector<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR> out;
  const uint8_t *at = static_cast<const uint8_t *>(resources);
  // Nothing gives the length of the list: the first byte that is not an address space tag ends the
  // walk, and it must be the end tag.
  while (*at == ACPI_ADDRESS_SPACE_DESCRIPTOR) {
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor;
    // Copied out because the descriptors are packed one after another and need not be aligned.
    std::memcpy(&descriptor, at, sizeof descriptor);
    // Len leaves out the tag byte and its own two bytes: 46 - 3 = 43. The cast makes a copy, as
    // EXPECT_EQ takes references and a packed field may be unaligned.
    EXPECT_EQ(uint64_t(descriptor.Len), sizeof descriptor - 3);
    out.push_back(descriptor);
    at += sizeof descriptor;
  }
  EXPECT_EQ(*at, ACPI_END_TAG_DESCRIPTOR);
  return out;
}

TEST_F(PciTest, RootBridgesDescribeTheirBusRangesAndSegments) {
  nlohmann::json machine = Machine(
      {PciFunction("0000:05:00.0", 0x1533), PciFunction("0000:85:00.0", 0x1533), PciFunction("0001:02:00.0", 0x1533)});
  // Bus numbers may be hex strings or plain numbers. The first two bridges split segment 0 between
  // them; the third has a segment of its own.
  machine["root_bridges"] = {{{"segment", 0}, {"bus_min", "0x00"}, {"bus_max", "0x7F"}},
                             {{"segment", 0}, {"bus_min", "0x80"}, {"bus_max", "0xFF"}},
                             {{"segment", 1}, {"bus_min", 0}, {"bus_max", 2}}};
  BootBare(machine);
  std::vector<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *> bridges = All<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(kRootBridgeGuid);
  ASSERT_EQ(bridges.size(), 3u);
  // Segment, first bus and last bus of each bridge, in the order the bridges are found.
  const uint32_t expected[3][3] = {{0, 0x00, 0x7F}, {0, 0x80, 0xFF}, {1, 0, 2}};
  for (size_t i = 0; i < bridges.size(); ++i) {
    EXPECT_EQ(bridges[i]->SegmentNumber, expected[i][0]);
    void *resources = nullptr;
    ASSERT_EQ(bridges[i]->Configuration(bridges[i], &resources), EFI_SUCCESS);
    const std::vector<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR> list = Walk(resources);
    ASSERT_FALSE(list.empty());
    EXPECT_NE(uint64_t(list.front().ResType),
              uint64_t(ACPI_ADDRESS_SPACE_TYPE_BUS));  // the walk must look for the bus entry
    int buses = 0;
    for (const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR &d : list) {
      if (d.ResType != ACPI_ADDRESS_SPACE_TYPE_BUS) continue;
      ++buses;
      EXPECT_EQ(uint64_t(d.AddrRangeMin), expected[i][1]);
      EXPECT_EQ(uint64_t(d.AddrRangeMax), expected[i][2]);
      // Both ends belong to the range: 0x00 to 0x7F is 128 buses, and 0 to 2 is 3.
      EXPECT_EQ(uint64_t(d.AddrLen), expected[i][2] - expected[i][1] + 1);
    }
    EXPECT_EQ(buses, 1);
  }
  // A bus outside a bridge's range is not its to reach.
  uint32_t value = 0;
  EXPECT_EQ(bridges[0]->Pci.Read(bridges[0], EfiPciWidthUint32, EFI_PCI_ADDRESS(0x85, 0, 0, 0), 1, &value),
            EFI_INVALID_PARAMETER);
  // Bus 0x85 is in the same segment but falls in the range 0x80 to 0xFF, so the second bridge
  // answers where the first refused.
  EXPECT_EQ(bridges[1]->Pci.Read(bridges[1], EfiPciWidthUint32, EFI_PCI_ADDRESS(0x85, 0, 0, 0), 1, &value),
            EFI_SUCCESS);
  EXPECT_EQ(value, 0x15338086u);
}

TEST_F(PciTest, BridgeConfigurationFaultMakesConfigurationFail) {
  nlohmann::json machine = Machine({PciFunction("0000:01:00.0", 0x1533)});
  // This fault sits on the machine, not on a function. The bridge can still be found, and only its
  // Configuration call fails.
  machine["faults"] = {{{"kind", "root-bridge-configuration-error"}}};
  BootBare(machine);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = All<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(kRootBridgeGuid).at(0);
  void *resources = nullptr;
  EXPECT_EQ(bridge->Configuration(bridge, &resources), EFI_UNSUPPORTED);
}

TEST_F(PciTest, ConfigurationSpaceReadsAlikeThroughPciIoRootBridgeAndEcam) {
  BootBare(Machine({PciFunction("0000:00:00.0", 0x29C0),
                    PciFunction("0000:03:00.0", 0x1521, 0x0001, 1, "i350.bin", "020000000300"),
                    PciFunction("0000:03:00.1", 0x1521, 0x0001, 1, "i350.bin", "020000000300")}));
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = All<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(kRootBridgeGuid).at(0);
  // Bus and function of each entry; the device number is 0 throughout.
  const uint32_t where[3][2] = {{0, 0}, {3, 0}, {3, 1}};
  for (size_t f = 0; f < 3; ++f) {
    EFI_PCI_IO_PROTOCOL *io = Function(f);
    ASSERT_NE(io, nullptr);
    // 1024 dwords are the full 4096 bytes of extended configuration space.
    std::vector<uint32_t> through_io(1024), through_bridge(1024);
    ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 1024, through_io.data()), EFI_SUCCESS);
    for (uint32_t dword = 0; dword < 1024; ++dword) {
      // The register field in the low half of the address holds only 8 bits, enough for dwords 0
      // to 63. From offset 0x100 on, that field stays 0 and the offset goes into the upper 32
      // bits: dword 64 adds 0x100 << 32.
      const UINT64 address = dword < 64 ? EFI_PCI_ADDRESS(where[f][0], 0, where[f][1], dword * 4)
                                        : EFI_PCI_ADDRESS(where[f][0], 0, where[f][1], 0) | (UINT64(dword * 4) << 32);
      ASSERT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, address, 1, &through_bridge[dword]), EFI_SUCCESS);
    }
    EXPECT_EQ(through_io, through_bridge) << "function " << f;
    EXPECT_EQ(std::memcmp(Ecam(0, where[f][0], 0, where[f][1]), through_io.data(), 4096), 0) << "function " << f;
  }
  // Byte and word reads are slices of the dword.
  EFI_PCI_IO_PROTOCOL *io = Function(1);
  uint16_t device = 0;
  uint8_t revision = 0;
  // Offset 2 is the upper half of the first dword, 0x15218086, so the result is the device ID.
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint16, 2, 1, &device), EFI_SUCCESS);
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint8, 8, 1, &revision), EFI_SUCCESS);
  EXPECT_EQ(device, 0x1521);
  EXPECT_EQ(revision, 1);
  // An absent function on a bus that has devices reads all ones in ECAM.
  uint32_t absent;
  // Bus 3 has only device 0, so device 4 is a hole that the ECAM window must still cover.
  std::memcpy(&absent, Ecam(0, 3, 4, 0), 4);
  EXPECT_EQ(absent, 0xFFFFFFFFu);
}

TEST_F(PciTest, HeaderCarriesTheBenchIdentity) {
  nlohmann::json entry = sim::bench::Function("0000:02:00.0", "pci", 0x8086, 0x1563, 0x1028, 0x1FA8, 0x03, 0x020000);
  BootBare(Machine({entry}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  EXPECT_EQ(Config32(io, 0x00), 0x15638086u);
  // The class code fills the upper three bytes and the revision the lowest: 0x020000 << 8 | 0x03.
  EXPECT_EQ(Config32(io, 0x08), 0x02000003u);
  // The subsystem ID is the upper half and the subsystem vendor the lower.
  EXPECT_EQ(Config32(io, 0x2C), 0x1FA81028u);
  // The shift binds tighter than the mask: the status register is the upper half of this dword,
  // and its bit 4 is tested.
  EXPECT_EQ(Config32(io, 0x04) >> 16 & 0x10, 0x10u);  // capability list
}

TEST_F(PciTest, CapabilityChainsEndAndSerialNumberFollowsTheMac) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533, 1, 1, "a.bin", "0A1B2C3D4E00"),
                    PciFunction("0000:01:00.1", 0x1533, 1, 1, "a.bin", "0A1B2C3D4E00")}));
  EFI_PCI_IO_PROTOCOL *io = Function(1);
  std::vector<uint8_t> ids;
  // The low two bits of a capability pointer are reserved and are masked off.
  uint32_t pointer = Config32(io, 0x34) & 0xFC;
  // A pointer below 0x40 would lie in the standard header and ends the chain. The 192 bytes above
  // it hold at most 48 dword-aligned entries, so the hop limit also stops a chain that loops.
  for (int hops = 0; pointer >= 0x40 && hops < 48; ++hops) {
    const uint32_t header = Config32(io, pointer);
    ids.push_back(header & 0xFF);
    pointer = (header >> 8) & 0xFC;
  }
  // Power management, MSI, MSI-X and PCI Express, in chain order.
  EXPECT_EQ(ids, (std::vector<uint8_t>{0x01, 0x05, 0x11, 0x10}));
  std::vector<uint16_t> extended;
  for (uint32_t at = 0x100, hops = 0; at != 0 && hops < 48; ++hops) {
    const uint32_t header = Config32(io, at);
    extended.push_back(header & 0xFFFF);
    // An extended header keeps the next offset in its top 12 bits, and 0 ends the list.
    at = header >> 20;
  }
  // Advanced error reporting, device serial number and alternative routing-ID interpretation.
  EXPECT_EQ(extended, (std::vector<uint16_t>{0x0001, 0x0003, 0x000E}));
  // Port 1 has the controller's MAC address plus one, as EUI-64.
  EXPECT_EQ(Config32(io, sim::PciConfigSpace::kDeviceSerialNumber + 4), 0xFE3D4E01u);
  // 0A1B2C3D4E00 plus one is 0A1B2C3D4E01; with FFFE put in the middle it becomes
  // 0A1B2CFFFE3D4E01. The lower dword is stored first, at +4, and the upper one here.
  EXPECT_EQ(Config32(io, sim::PciConfigSpace::kDeviceSerialNumber + 8), 0x0A1B2CFFu);
  // MSI-X: the table lies in BAR 0.
  const uint32_t table = Config32(io, sim::PciConfigSpace::kMsiX + 4);
  // The low three bits name the BAR and the rest is the offset within it, so the table starts
  // 0x10000 bytes into BAR 0.
  EXPECT_EQ(table & 7, 0u);
  EXPECT_EQ(table & ~7u, 0x10000u);
}

TEST_F(PciTest, BarsAreAssignedSizedAndReachedByIndexOrAbsoluteAddress) {
  nlohmann::json entry = PciFunction("0000:01:00.0", 0x1533);
  // The 64-bit BAR also takes index 1 for its upper half, so the next free index is 2.
  entry["bars"] = {{{"index", 0}, {"type", "mem64"}, {"size", "0x100000"}},
                   {{"index", 2}, {"type", "io"}, {"size", 32}},
                   {{"index", 3}, {"type", "mem32"}, {"size", "0x4000"}}};
  BootBare(Machine({entry, PciFunction("0000:02:00.0", 0x1533)}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  const uint32_t bar0 = Config32(io, 0x10), bar1 = Config32(io, 0x14), bar2 = Config32(io, 0x18);
  uint32_t bar3 = Config32(io, 0x1C);
  EXPECT_EQ(bar0 & 0xF, 0x4u);  // 64-bit memory
  EXPECT_EQ(bar2 & 0x3, 0x1u);  // I/O
  // The low four bits of a memory BAR are flags, not address, and must go before the halves are
  // joined.
  const uint64_t base0 = (uint64_t(bar1) << 32) | (bar0 & ~0xFu);
  EXPECT_NE(base0, 0u);
  // A BAR is aligned to its own size, which the sizing method below depends on.
  EXPECT_EQ(base0 % 0x100000, 0u);
  EXPECT_EQ((bar3 & ~0xFu) % 0x4000, 0u);

  // Sizing: all ones reads back the size mask, then the base is restored.
  uint32_t ones = 0xFFFFFFFF;
  ASSERT_EQ(io->Pci.Write(io, EfiPciIoWidthUint32, 0x1C, 1, &ones), EFI_SUCCESS);
  // For 0x4000 bytes the low 14 bits stay 0: ~0x3FFF is 0xFFFFC000. The flag bits are 0 too, as
  // this is 32-bit memory.
  EXPECT_EQ(Config32(io, 0x1C), 0xFFFFC000u);
  // Without this the BAR would keep the sizing value, and the accesses below, which use the old
  // base, would miss it.
  ASSERT_EQ(io->Pci.Write(io, EfiPciIoWidthUint32, 0x1C, 1, &bar3), EFI_SUCCESS);
  EXPECT_EQ(Config32(io, 0x1C), bar3);

  // The same register through the BAR index and through the absolute address.
  uint32_t value = 0x12345678;
  ASSERT_EQ(io->Mem.Write(io, EfiPciIoWidthUint32, 3, 0x100, 1, &value), EFI_SUCCESS);
  uint32_t back = 0;
  // With the pass-through index the offset argument is a full address, so the flag bits must be
  // stripped from the BAR value first.
  ASSERT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, EFI_PCI_IO_PASS_THROUGH_BAR, (bar3 & ~0xFu) + 0x100, 1, &back),
            EFI_SUCCESS);
  EXPECT_EQ(back, 0x12345678u);
  // Through another function's PCI I/O too: pass-through is by address.
  EFI_PCI_IO_PROTOCOL *other = Function(1);
  back = 0;
  ASSERT_EQ(other->Mem.Read(other, EfiPciIoWidthUint32, EFI_PCI_IO_PASS_THROUGH_BAR, (bar3 & ~0xFu) + 0x100, 1, &back),
            EFI_SUCCESS);
  EXPECT_EQ(back, 0x12345678u);
  uint16_t port = 0xBEEF;
  ASSERT_EQ(io->Io.Write(io, EfiPciIoWidthUint16, 2, 4, 1, &port), EFI_SUCCESS);
  uint16_t port_back = 0;
  // An I/O BAR has two flag bits where a memory BAR has four, hence the smaller mask.
  ASSERT_EQ(io->Io.Read(io, EfiPciIoWidthUint16, EFI_PCI_IO_PASS_THROUGH_BAR, (bar2 & ~3u) + 4, 1, &port_back),
            EFI_SUCCESS);
  EXPECT_EQ(port_back, 0xBEEF);

  // Out of range, wrong kind, absent BAR.
  EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 3, 0x4000, 1, &back), EFI_INVALID_PARAMETER);
  // BAR 2 exists but holds ports, so Mem refuses the index that Io accepted above.
  EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 2, 0, 1, &back), EFI_INVALID_PARAMETER);
  EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 5, 0, 1, &back), EFI_INVALID_PARAMETER);
  // Nobody at an address: all ones.
  ASSERT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, EFI_PCI_IO_PASS_THROUGH_BAR, 0xEFFFF000ull, 1, &back), EFI_SUCCESS);
  // The call still succeeds, so only the value shows that nothing answered.
  EXPECT_EQ(back, 0xFFFFFFFFu);

  const nlohmann::json stats = platform_->StatsJson();
  // The memory write and the port write make two. The three reads are the two pass-through memory
  // reads and the port read; the one made through the other function counts for the controller
  // that owns the BAR. Refused calls, the unclaimed address and configuration accesses are not
  // counted.
  EXPECT_EQ(stats["controllers"][0]["register_writes"], 2);
  EXPECT_EQ(stats["controllers"][0]["register_reads"], 3);
}

TEST_F(PciTest, AFixedBaseAbove4GiBShowsInBothHalves) {
  nlohmann::json entry = PciFunction("0000:01:00.0", 0x1533);
  entry["bars"] = {{{"index", 0}, {"type", "mem64"}, {"size", "0x20000"}, {"base", "0x380000000000"}}};
  BootBare(Machine({entry}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  // The low 32 bits of 0x380000000000 are all 0, so only the 64-bit memory flag, 0x4, is left. The
  // upper half is 0x3800.
  EXPECT_EQ(Config32(io, 0x10), 0x00000004u);
  EXPECT_EQ(Config32(io, 0x14), 0x00003800u);
}

TEST_F(PciTest, DisabledDecodingFloatsReadsAndDropsWrites) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533)}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  uint32_t value = 0x5A5A5A5A;
  // Made while decoding is still on, so it is not part of the count of one at the end.
  ASSERT_EQ(io->Mem.Write(io, EfiPciIoWidthUint32, 0, 0, 1, &value), EFI_SUCCESS);
  uint16_t command = 0;
  ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint16, 4, 1, &command), EFI_SUCCESS);
  EXPECT_EQ(command & 0x7, 0x2);  // memory decoding on, bus mastering off
  command &= ~0x2;
  // Written as 16 bits so that the status register, the other half of the dword, is left alone.
  ASSERT_EQ(io->Pci.Write(io, EfiPciIoWidthUint16, 4, 1, &command), EFI_SUCCESS);
  uint32_t back = 0;
  ASSERT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 0, 0, 1, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 0xFFFFFFFFu);
  // The read returned success, so this counter is what gives the mistake away.
  EXPECT_EQ(platform_->DecodeDisabledAccesses(), 1u);
}

TEST_F(PciTest, AttributesFollowWhatTheFunctionDecodes) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533)}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  UINT64 supported = 0, current = 0;
  ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationSupported, 0, &supported), EFI_SUCCESS);
  EXPECT_EQ(supported,
            EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE);
  // No I/O BAR: asking for I/O decoding is refused and changes nothing.
  EXPECT_EQ(io->Attributes(io, EfiPciIoAttributeOperationEnable, 0x700, nullptr), EFI_UNSUPPORTED);
  ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationGet, 0, &current), EFI_SUCCESS);
  EXPECT_EQ(current, EFI_PCI_IO_ATTRIBUTE_MEMORY);
  // Masking with 0x700 leaves memory and bus mastering, 0x600, which appear as bits 1 and 2 of the
  // command register: 0x6.
  ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationEnable, supported & 0x700, nullptr), EFI_SUCCESS);
  uint16_t command = 0;
  ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint16, 4, 1, &command), EFI_SUCCESS);
  EXPECT_EQ(command & 0x7, 0x6);
  ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationDisable, EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint16, 4, 1, &command), EFI_SUCCESS);
  EXPECT_EQ(command & 0x7, 0x2);
  EXPECT_EQ(io->Attributes(io, EfiPciIoAttributeOperationGet, 0, nullptr), EFI_INVALID_PARAMETER);

  UINT64 supports = 0;
  void *resources = nullptr;
  ASSERT_EQ(io->GetBarAttributes(io, 0, &supports, &resources), EFI_SUCCESS);
  const std::vector<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR> list = Walk(resources);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(uint64_t(list[0].ResType), uint64_t(ACPI_ADDRESS_SPACE_TYPE_MEM));
  EXPECT_EQ(uint64_t(list[0].AddrLen), 0x20000ull);
  // The descriptor holds the bare address, so the flags are masked off the BAR before comparing.
  EXPECT_EQ(uint64_t(list[0].AddrRangeMin), Config32(io, 0x10) & ~0xFu);
  // The list comes from pool and belongs to the caller.
  EXPECT_EQ(bs_->FreePool(resources), EFI_SUCCESS);
  // The resource pointer may be null when only the attributes are wanted.
  EXPECT_EQ(io->GetBarAttributes(io, 1, &supports, nullptr), EFI_UNSUPPORTED);
}

TEST_F(PciTest, EcamWritesReachTheModelAndPciIoWritesReachEcam) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533)}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  // Bus 1, device 0, function 0 starts 1 MiB into the window.
  uint8_t *ecam = reinterpret_cast<uint8_t *>(platform_->EcamBase(0)) + (1 << 20);
  // Interrupt line is writable; the vendor ID is not.
  ecam[0x3C] = 0x42;
  // A plain store into memory cannot be refused at once, so the byte may differ from the device
  // until the next protocol call. That is why the ECAM byte is checked only after the PCI I/O
  // reads.
  ecam[0x00] = 0x00;
  EXPECT_EQ(Config32(io, 0x3C) & 0xFF, 0x42u);
  EXPECT_EQ(Config32(io, 0x00), 0x15338086u);
  EXPECT_EQ(ecam[0x00], 0x86);  // rewritten from the device on return
  uint8_t line = 0x17;
  ASSERT_EQ(io->Pci.Write(io, EfiPciIoWidthUint8, 0x3C, 1, &line), EFI_SUCCESS);
  EXPECT_EQ(ecam[0x3C], 0x17);
}

TEST_F(PciTest, ConfigReadFaultFailsReadsOfThatFunctionOnEveryPath) {
  nlohmann::json broken = PciFunction("0000:01:00.0", 0x1533);
  // With no offset, count or status given, the fault hits reads at offset 0 on each path, again
  // and again, with a device error.
  broken["faults"] = {{{"kind", "config-read-error"}}};
  nlohmann::json partly = PciFunction("0000:02:00.0", 0x1533);
  // This one is narrowed to a single read at 0x2C and has its own status.
  partly["faults"] = {{{"kind", "config-read-error"}, {"offset", "0x2C"}, {"count", 1}, {"status", "unsupported"}}};
  BootBare(Machine({broken, partly, PciFunction("0000:03:00.0", 0x1533)}));
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = All<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(kRootBridgeGuid).at(0);
  uint32_t value = 0;
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 1, &value), EFI_DEVICE_ERROR);
  EXPECT_EQ(bridge->Pci.Read(bridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(1, 0, 0, 0), 1, &value), EFI_DEVICE_ERROR);
  uint32_t ecam;
  std::memcpy(&ecam, reinterpret_cast<const void *>(platform_->EcamBase(0) + (1 << 20)), 4);
  // A memory read has no status to return, so the failure shows as all ones.
  EXPECT_EQ(ecam, 0xFFFFFFFFu);

  EFI_PCI_IO_PROTOCOL *second = Function(1);
  // A read at another offset succeeds and does not use up the single count.
  EXPECT_EQ(second->Pci.Read(second, EfiPciIoWidthUint32, 0, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(second->Pci.Read(second, EfiPciIoWidthUint32, 0x2C, 1, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(second->Pci.Read(second, EfiPciIoWidthUint32, 0x2C, 1, &value), EFI_SUCCESS);  // once only

  EFI_PCI_IO_PROTOCOL *third = Function(2);
  EXPECT_EQ(third->Pci.Read(third, EfiPciIoWidthUint32, 0, 1, &value), EFI_SUCCESS);
}

TEST_F(PciTest, MisalignedOrOversizedConfigAccessIsRefused) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533)}));
  EFI_PCI_IO_PROTOCOL *io = Function(0);
  uint32_t value[2];
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 2, 1, value), EFI_UNSUPPORTED);
  // Two dwords from 4092 end at 4100, past the 4096 bytes of the space. The first alone would fit,
  // but the call is refused as a whole.
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 4092, 2, value), EFI_UNSUPPORTED);
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 1, nullptr), EFI_INVALID_PARAMETER);
  // EfiPciIoWidthMaximum only marks the end of the enum and is not a width. Bad arguments like
  // this give a different status from a bad offset.
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthMaximum, 0, 1, value), EFI_INVALID_PARAMETER);
}

// Each case breaks one rule. The index must be 0 to 5; the size must be a power of two, which 3000
// is not. A 64-bit BAR needs the next index as well, so it cannot sit at 5, and index 1 is taken
// once one sits at 0. 4096 ports are too many for an I/O BAR, and a fixed base must be a multiple
// of the size, which 0x1800 is not for 4096.
TEST(PciModelTest, BadBarListsAreRefused) {
  // clang-format off
  const char *cases[] = {
      R"({"location": "0000:01:00.0", "bars": [{"index": 6, "size": 4096}]})",
      R"({"location": "0000:01:00.0", "bars": [{"index": 0, "size": 3000}]})",
      R"({"location": "0000:01:00.0", "bars": [{"index": 5, "type": "mem64", "size": 4096}]})",
      R"({"location": "0000:01:00.0", "bars": [{"index": 0, "type": "mem64", "size": 4096}, {"index": 1, "size": 4096}]})",
      R"({"location": "0000:01:00.0", "bars": [{"index": 0, "type": "io", "size": 4096}]})",
      R"({"location": "0000:01:00.0", "bars": [{"index": 0, "size": 4096, "base": "0x1800"}]})",
  };
  // clang-format on
  for (const char *text : cases) {
    sim::MachineConfig machine;
    std::string error;
    nlohmann::json json = {{"functions", {nlohmann::json::parse(text)}}};
    // The machine parser must accept each text, so that the refusal below comes from the BAR rules
    // and not from malformed input.
    ASSERT_TRUE(sim::ParseMachine(json, &machine, &error)) << error;
    std::vector<sim::BarRequest> bars;
    EXPECT_FALSE(sim::ParseBarRequests(machine.functions[0], &bars, &error)) << text;
  }
}

}  // namespace
}  // namespace simtest
