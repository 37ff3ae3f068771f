// Start-up and shutdown of the OS layer on the simulated firmware: the two
// firmware paths, root bridges and their bus ranges, failures, memory and time.
#include "tests/os/os_platform.h"

namespace ostest {
namespace {

// The tests vary the bridge layout, firmware revision and injected faults, start the layer and
// check what its accessors then answer. Boot's result and init_status_ are separate: Boot can
// succeed while the layer's own start-up fails, and several tests need just that state. A
// configuration access picks the bridge by segment and bus range, so a location outside every
// range fails before any device is reached. Loops call Stop after each case so that the next one
// starts afresh.
TEST_F(OsLayerTest, ConfigurationAccessGoesThroughTheBridgeThatCoversTheLocation) {
  struct Case {
    const char *name;
    json bridges;
    uint32_t bus;
    uint32_t bridge_index;
  };
  // clang-format off
  const Case cases[] = {
      {"bus 0x85 through the second of 0-0x7F and 0x80-0xFF", json::array({Bridge(0, 0x00, 0x7F), Bridge(0, 0x80, 0xFF)}),
       0x85, 1},
      {"bus 0x40 through the second of 0-0x3F and 0x40-0xFF", json::array({Bridge(0, 0x00, 0x3F), Bridge(0, 0x40, 0xFF)}),
       0x40, 1},
      {"bus 0x02 through the first", json::array({Bridge(0, 0x00, 0x7F), Bridge(0, 0x80, 0xFF)}), 0x02, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02X:00.0", c.bus);
    // The function on bus 1 sits behind the first bridge with another device ID. The final read
    // must give 0x2222, so an access that reached the wrong function would show.
    ASSERT_TRUE(Boot(Machine({PciFunction("0000:01:00.0", 0x1111), PciFunction(location, 0x2222)},
                             json{{"root_bridges", c.bridges}})));
    ASSERT_EQ(init_status_, 0u) << c.name;
    // 99 is no valid index, so an expected 0 must have been stored by the call.
    uint32_t index = 99;
    EXPECT_EQ(_NalGetRootBridgeIndex(0, c.bus, &index), 0u) << c.name;
    EXPECT_EQ(index, c.bridge_index) << c.name;
    uint32_t ids = 0;
    EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, c.bus, 0, 0), 0, &ids), 0u) << c.name;
    EXPECT_EQ(ids, 0x22228086u) << c.name;
    Stop();
  }
}

TEST_F(OsLayerTest, LocationThatNoBridgeCoversIsRefused) {
  // Segment 0 has a gap from 0x40 to 0x7F, and segment 1 ends at 0x0F. Bus 0x85 exists in segment
  // 0, so a look-up that ignored the segment would find a bridge for the segment 1 request instead
  // of refusing it.
  ASSERT_TRUE(Boot(Machine(
      {PciFunction("0000:85:00.0", 0x2222), PciFunction("0001:02:00.0", 0x3333)},
      json{{"root_bridges", json::array({Bridge(0, 0x00, 0x3F), Bridge(0, 0x80, 0xFF), Bridge(1, 0x00, 0x0F)})}})));
  ASSERT_EQ(init_status_, 0u);
  uint32_t value = 0x5A5A5A5A;
  // Bus 0x50 of segment 0 and bus 0x85 of segment 1 lie under no bridge.
  EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, 0x50, 0, 0), 0, &value), NAL_PCI_INVALID_SLOT);
  EXPECT_EQ(NalReadPciConfigDword(BareLocation(1, 0x85, 0, 0), 0, &value), NAL_PCI_INVALID_SLOT);
  EXPECT_EQ(NalWritePciConfigDword(BareLocation(1, 0x85, 0, 0), 3, 0), NAL_PCI_INVALID_SLOT);
  EXPECT_EQ(value, 0x5A5A5A5Au);
  // The segment picks the bridge: bus 2 of segment 1 is the second segment's.
  EXPECT_EQ(NalReadPciConfigDword(BareLocation(1, 0x02, 0, 0), 0, &value), 0u);
  EXPECT_EQ(value, 0x33338086u);
}

TEST_F(OsLayerTest, BridgeWithoutBusDescriptorCoversEveryBus) {
  // The bridges are described with ranges 0-0x7F and 0x80-0xFF, but the fault keeps the layer from
  // reading them. Without it, bus 0x85 would belong to index 1.
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:85:00.0", 0x2222)},
                           json{{"root_bridges", json::array({Bridge(0, 0x00, 0x7F), Bridge(0, 0x80, 0xFF)})},
                                {"faults", json::array({{{"kind", "root-bridge-configuration-error"}}})}})));
  ASSERT_EQ(init_status_, 0u);
  uint32_t index = 99;
  EXPECT_EQ(_NalGetRootBridgeIndex(0, 0x85, &index), 0u);
  EXPECT_EQ(index, 0u);  // both answer 0-255: the first wins
  // With no bridge the answer is the full range 0 to 255. The seeds of 1 match neither end, so
  // both outputs must be written.
  uint16_t lowest = 1, highest = 1;
  _NalGetRootBridgeBusRange(nullptr, &lowest, &highest);
  EXPECT_EQ(lowest, 0u);
  EXPECT_EQ(highest, 255u);
}

TEST_F(OsLayerTest, FirmwareRevisionChoosesThePath) {
  // 0x1000A (EFI 1.10) is the first revision with the root-bridge path; this
  // firmware has no Device I/O protocol, so anything older cannot start.
  struct Case {
    // The upper 16 bits hold the major revision and the lower 16 the minor: 0x0001000A is 1.10,
    // and 0x00010009 is the value just below the boundary.
    uint32_t revision;
    NAL_STATUS status;
  };
  const Case cases[] = {{0x0001000A, 0},
                        {0x00020046, 0},
                        {0x00010009, NAL_INITIALIZATION_FAILED},
                        {0x00010002, NAL_INITIALIZATION_FAILED}};
  for (const Case &c : cases) {
    ASSERT_TRUE(
        Boot(Machine({PciFunction("0000:02:00.0", 0x1111)}, json{{"firmware", json{{"revision", c.revision}}}})));
    EXPECT_EQ(init_status_, c.status) << std::hex << c.revision;
    uint32_t value = 0;
    NAL_STATUS read = NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 0, &value);
    if (c.status == 0) {
      EXPECT_EQ(read, 0u);
      EXPECT_EQ(value, 0x11118086u);
    } else {
      // The status differs from the one after a failed bridge listing, where the read answers
      // NAL_PCI_INVALID_SLOT.
      EXPECT_EQ(read, NAL_PCI_CONFIG_NOT_AVAILABLE) << std::hex << c.revision;
    }
    Stop();
  }
}

TEST_F(OsLayerTest, FailedStartUpLeavesAccessorsThatFail) {
  ASSERT_TRUE(Boot(
      Machine({PciFunction("0000:02:00.0", 0x1111)}, json{{"faults", json::array({{{"kind", "locate-handle-error"},
                                                                                   {"service", "LocateHandle"},
                                                                                   {"protocol", "root-bridge"}}})}})));
  EXPECT_EQ(init_status_, NAL_INITIALIZATION_FAILED);
  // Memory and port reads have no status to return, so failure shows as all ones in the width of
  // the access: 0xFFFFFFFF here, 0xFF for the port byte. A caller cannot tell that from a register
  // that really holds all ones. Writes report failure as false.
  EXPECT_EQ(NalReadPhysicalMemory32(0x1000), 0xFFFFFFFFu);
  EXPECT_FALSE(NalWritePhysicalMemory32(0x1000, 1));
  EXPECT_EQ(_NalRootBridgeReadPort8(0x80), 0xFFu);
  EXPECT_FALSE(_NalRootBridgeWritePort32(0x80, 1));
  uint32_t value = 0;
  EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 0, &value), NAL_PCI_INVALID_SLOT);
}

TEST_F(OsLayerTest, ReleaseTwiceAnswersSuccessAndLeavesNoBridge) {
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:02:00.0", 0x1111)})));
  ASSERT_EQ(init_status_, 0u);
  // The first release drops the bridges and the second finds nothing left to do, yet both answer
  // 0. Afterwards the accessors behave as they do after a start-up that found no bridges.
  EXPECT_EQ(NalReleaseOsLayer(), 0u);
  EXPECT_EQ(NalReleaseOsLayer(), 0u);
  uint32_t value = 0;
  EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 0, &value), NAL_PCI_INVALID_SLOT);
  EXPECT_EQ(NalReadPhysicalMemory32(0x1000), 0xFFFFFFFFu);
}

TEST_F(OsLayerTest, PlatformMemoryAccessReachesBarsThroughTheRootBridge) {
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:02:00.0", 0x1111)})));
  ASSERT_EQ(init_status_, 0u);
  uint32_t bar0 = 0;
  ASSERT_EQ(NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 4, &bar0), 0u);
  // The low four bits of a memory BAR are flags and have to be cleared before the value can serve
  // as an address.
  uint64_t base = bar0 & 0xFFFFFFF0u;
  ASSERT_NE(base, 0u);
  EXPECT_TRUE(NalWritePhysicalMemory32(base + 0x20, 0xCAFEF00D));
  EXPECT_EQ(NalReadPhysicalMemory32(base + 0x20), 0xCAFEF00Du);
  // The narrower reads check the byte order of the dword just written: in little-endian order 0x0D
  // is at +0x20 and 0xCAFE starts at +0x22.
  EXPECT_EQ(_NalRootBridgeReadMemory16(base + 0x22), 0xCAFEu);
  EXPECT_EQ(_NalRootBridgeReadMemory8(base + 0x20), 0x0Du);
}

TEST_F(OsLayerTest, TimeStampIsCalibratedOnTheVirtualClockAndDelaysAdvanceIt) {
  // Without firmware nothing is calibrated.
  EXPECT_EQ(NalInitializeOsLayer(nullptr, nullptr), NAL_INITIALIZATION_FAILED);
  EXPECT_EQ(NalGetTimeStampTicksPerMillisecond(), 0u);

  ASSERT_TRUE(Boot(Machine({})));
  ASSERT_EQ(init_status_, 0u);
  // The host counter runs at 1 GHz of virtual time.
  EXPECT_EQ(NalGetTimeStampTicksPerMillisecond(), 1000000u);
  // Now counts microseconds, so 5 ms is 5000. The start is not taken again for the second delay,
  // which makes 5007 the sum of both, with no overshoot allowed.
  uint64_t start = Now();
  NalDelayMilliseconds(5);
  EXPECT_EQ(Now() - start, 5000u);
  NalDelayMicroseconds(7);
  EXPECT_EQ(Now() - start, 5007u);
  uint64_t stamp = NalReadTimeStamp();
  NalDelayMicroseconds(3);
  // One million ticks per millisecond is 1000 per microsecond, so 3 microseconds are 3000 ticks.
  EXPECT_EQ(NalReadTimeStamp() - stamp, 3000u);
}

TEST_F(OsLayerTest, AllocatorGivesZeroedDistinctBlocksAndTakesThemBack) {
  ASSERT_TRUE(Boot(Machine({})));
  // The baseline is taken after Boot, so blocks that start-up may still hold are not counted as
  // leaks.
  size_t baseline = platform_->PoolBlocksOutstanding();

  void *empty1 = NAL_ALLOC(0);
  void *empty2 = NAL_ALLOC(0);
  ASSERT_NE(empty1, nullptr);
  ASSERT_NE(empty2, nullptr);
  EXPECT_NE(empty1, empty2);

  // Dirty a block, give it back, and ask again: every byte comes back zero.
  for (int round = 0; round < 2; ++round) {
    // The second round is the one that matters: if the pool hands back the block just filled with
    // 0xA5, it must have been cleared again.
    uint8_t *block = static_cast<uint8_t *>(NAL_ALLOC(257));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 257; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    memset(block, 0xA5, 257);
    NAL_FREE(block);
  }
  NAL_FREE(nullptr);

  // Sizes whose 8-byte header would wrap are refused, not under-allocated.
  EXPECT_EQ(NAL_ALLOC(SIZE_MAX), nullptr);
  // SIZE_MAX - 7 is the smallest size that wraps: adding 8 gives exactly 0. SIZE_MAX itself would
  // wrap to 7.
  EXPECT_EQ(NAL_ALLOC(SIZE_MAX - 7), nullptr);

  NAL_FREE(empty1);
  NAL_FREE(empty2);
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), baseline);

  // An aligned block honours the alignment and reports its address.
  NAL_PHYSICAL_ADDRESS physical = 0;
  void *aligned = _NalAllocateAlignedMemory(100, 256, &physical, __FILE__, __LINE__);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  EXPECT_EQ(physical, reinterpret_cast<uintptr_t>(aligned));
  // An aligned block is given back through the ordinary free, so the allocation has to keep what
  // NAL_FREE needs even when the returned pointer was moved up to a 256-byte boundary.
  NAL_FREE(aligned);
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), baseline);
}

TEST_F(OsLayerTest, MapPhysicalAddressIsTheIdentity) {
  void *mapped = nullptr;
  uint32_t size = 16;
  EXPECT_EQ(NalMapPhysicalAddress(&mapped, 0x12345000, &size), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped), 0x12345000u);
  EXPECT_EQ(NalMapPhysicalAddress(nullptr, 0x12345000, &size), 1u);
  EXPECT_EQ(NalMapPhysicalAddress(&mapped, 0x12345000, nullptr), 1u);
  EXPECT_EQ(NalUnmapAddress(mapped, 0x12345000, 16), 0u);
}

TEST_F(OsLayerTest, RsdpComesFromTheConfigurationTable) {
  ASSERT_TRUE(Boot(Machine({})));
  const char *rsdp = static_cast<const char *>(_NalFindAcpiRsdpInConfigTable());
  ASSERT_NE(rsdp, nullptr);
  // The signature is eight characters including the trailing space, with no terminator after it,
  // hence the explicit length.
  EXPECT_EQ(std::string(rsdp, 8), "RSD PTR ");

  ASSERT_TRUE(Boot(Machine({}, json{{"firmware", json{{"acpi", false}}}})));
  EXPECT_EQ(_NalFindAcpiRsdpInConfigTable(), nullptr);
}

}  // namespace
}  // namespace ostest
