// The PCI scan, device information, configuration space through the root
// bridge, and the extended space through the ECAM window of the MCFG table.
#include "tests/os/os_platform.h"

namespace ostest {
namespace {

// The fixture tests boot a simulated machine from a JSON description, call the PCI functions and
// compare statuses, values and guard bytes; one plain test feeds the device-information builder
// from a hand-made PCI I/O interface instead. Locations come in two forms: a bare one holds an
// address, while a scanned one also carries a signature and an interface pointer, which device
// information needs and plain configuration reads do not. Boot has to come before Scanned or any
// configuration access, and a further Boot in the same test replaces the machine. The three
// functions built here serve the scan and resolve tests, whose expected indexes follow this
// listing order.
json ThreeFunctions() {
  // Firmware (handle) order is the machine's order, not the location order.
  return Machine(
      {PciFunction("0000:85:00.1", 0x3333), PciFunction("0000:02:00.0", 0x1111), PciFunction("0001:03:00.0", 0x2222)},
      json{{"root_bridges", json::array({Bridge(0, 0x00, 0xFF), Bridge(1, 0x00, 0x0F)})}});
}

TEST_F(OsLayerTest, ScanFillsResolvedLocationsWithinTheCapacity) {
  ASSERT_TRUE(Boot(ThreeFunctions()));
  ASSERT_EQ(init_status_, 0u);
  EXPECT_EQ(NalGetPciDeviceCount(), 3u);

  // The count goes in as the capacity and comes out as the number of functions found. The seed 77
  // exceeds the three functions, so the refusal comes from the null array and not from a small
  // capacity; this is how a caller asks for the size.
  uint32_t count = 77;
  EXPECT_EQ(NalScanPciBus(nullptr, &count), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(NalScanPciBus(nullptr, nullptr), 1u);

  // Capacity 2: two entries written, the third (a guard) untouched.
  NAL_DEVICE_LOCATION locations[3];
  // The fill makes an unwanted write visible: whatever the scan leaves alone still reads 0xEE, so
  // the third entry can be checked byte by byte.
  memset(locations, 0xEE, sizeof(locations));
  count = 2;
  EXPECT_EQ(NalScanPciBus(locations, &count), NAL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(count, 3u);
  // Bus 0x85 comes before bus 0x02 because that is the handle order. A scan that sorted by address
  // would swap these two entries.
  EXPECT_EQ(locations[0].Address, NalMakeLocationAddress(0, 0x85, 0, 1));
  EXPECT_EQ(locations[1].Address, NalMakeLocationAddress(0, 0x02, 0, 0));
  const uint8_t *guard = reinterpret_cast<const uint8_t *>(&locations[2]);
  for (size_t i = 0; i < sizeof(NAL_DEVICE_LOCATION); ++i) ASSERT_EQ(guard[i], 0xEE) << i;

  // The previous call left 3 in count, but it is set again to make the boundary plain: a capacity
  // equal to the number found succeeds, and one less is refused.
  count = 3;
  EXPECT_EQ(NalScanPciBus(locations, &count), 0u);
  EXPECT_EQ(count, 3u);
  const uint32_t expected[] = {NalMakeLocationAddress(0, 0x85, 0, 1), NalMakeLocationAddress(0, 0x02, 0, 0),
                               NalMakeLocationAddress(1, 0x03, 0, 0)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(locations[i].Address, expected[i]) << i;
    EXPECT_EQ(locations[i].Signature, NAL_DEVICE_SIGNATURE) << i;
    EXPECT_NE(locations[i].PciIo, nullptr) << i;
    EXPECT_TRUE(NalIsNalDeviceLocation(locations[i]));
  }
  EXPECT_EQ(NalLocationSegment(locations[2].Address), 1u);
}

// Both machines yield a count of zero, so the status alone separates "nothing there" (0) from "the
// listing failed". NalGetPciDeviceCount returns no status and answers 0 in both cases.
TEST_F(OsLayerTest, ScanOfAnEmptyMachineAndAFailingListing) {
  ASSERT_TRUE(Boot(Machine({})));
  uint32_t count = 4;
  NAL_DEVICE_LOCATION locations[4] = {};
  EXPECT_EQ(NalScanPciBus(locations, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NalGetPciDeviceCount(), 0u);

  ASSERT_TRUE(
      Boot(Machine({PciFunction("0000:02:00.0", 0x1111)},
                   json{{"faults", json::array({{{"kind", "locate-handle-error"}, {"protocol", "pci-io"}}})}})));
  // The scan above stored 0 in count, so the capacity has to be restored. With 0 left in place the
  // test could not tell the listing failure from a capacity problem.
  count = 4;
  EXPECT_EQ(NalScanPciBus(locations, &count), NAL_PCI_CONFIG_NOT_AVAILABLE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NalGetPciDeviceCount(), 0u);
}

TEST_F(OsLayerTest, DeviceInformationListsTheBars) {
  // BAR 1 is left out and the 64-bit BAR takes positions 2 and 3, so entry numbers and BAR numbers
  // drift apart. The base 0x280000000 lies above 4 GiB: if the high half were dropped, the address
  // would come out as 0x80000000.
  json bars = json::array({{{"index", 0}, {"type", "mem32"}, {"size", 0x20000}},
                           {{"index", 2}, {"type", "mem64"}, {"size", 0x100000}, {"base", "0x0000000280000000"}},
                           {{"index", 4}, {"type", "io"}, {"size", 32}}});
  json function = PciFunction("0000:02:00.0", 0x1572, bars);
  function["subsystem"] = "0x0004";
  function["subsystem_vendor"] = "0x1028";
  function["revision"] = "0x05";
  function["class"] = "0x020080";
  ASSERT_TRUE(Boot(Machine({function})));
  NAL_DEVICE_LOCATION location = Scanned(0);

  NAL_DEVICE device;
  // The record starts as 0xCC bytes, so the zeros expected in Reserved further down must have been
  // written by the call and cannot be left over from an initialiser.
  memset(&device, 0xCC, sizeof(device));
  ASSERT_EQ(NalGetDeviceInformation(location, &device), 0u);
  EXPECT_TRUE(NalIsNalDevice(&device));
  // The unary plus makes a plain value of the member. The comparison macros take their arguments
  // by reference, which does not work for bit-fields or packed members, and a byte-sized field
  // would print as a character on failure.
  EXPECT_EQ(+device.VendorId, 0x8086);
  EXPECT_EQ(+device.DeviceId, 0x1572);
  EXPECT_EQ(+device.SubsystemVendorId, 0x1028);
  EXPECT_EQ(+device.SubsystemId, 0x0004);
  EXPECT_EQ(+device.RevisionId, 0x05);
  // The class code 0x020080 splits from the top into base class 0x02, subclass 0x00 and
  // programming interface 0x80.
  EXPECT_EQ(+device.BaseClass, 0x02u);
  EXPECT_EQ(+device.SubClass, 0x00);
  EXPECT_EQ(+device.Present, 1);
  EXPECT_EQ(+device.InterruptLine, 0x0Bu);
  EXPECT_EQ(memcmp(&device.Location, &location, sizeof(location)), 0);
  for (uint8_t byte : device.Reserved) EXPECT_EQ(byte, 0);

  uint32_t bar0 = 0, bar4 = 0;
  // The bench chose the bases of BARs 0 and 4, so they are read back from the device. The index
  // counts dwords: BAR 0 is at byte 0x10, dword 4, and BAR 4 at byte 0x20, dword 8.
  ASSERT_EQ(NalReadPciConfigDword(location, 4, &bar0), 0u);
  ASSERT_EQ(NalReadPciConfigDword(location, 8, &bar4), 0u);
  ASSERT_EQ(+device.BarCount, 3u);
  EXPECT_EQ(+device.Bars[0].Type, NAL_BAR_TYPE_MEMORY);
  EXPECT_EQ(+device.Bars[0].Address, bar0 & 0xFFFFFFF0u);
  // The 64-bit pair in BARs 2/3 is one entry; the next entry comes from BAR 4.
  EXPECT_EQ(+device.Bars[1].Type, NAL_BAR_TYPE_MEMORY);
  EXPECT_EQ(+device.Bars[1].Address, 0x280000000ull);
  EXPECT_EQ(+device.Bars[2].Type, NAL_BAR_TYPE_IO);
  // An I/O BAR has two flag bits, yet clearing four loses no address bit here: a 32-byte range is
  // aligned to 32, so its low five address bits are zero.
  EXPECT_EQ(+device.Bars[2].Address, bar4 & 0xFFFFFFF0u);

  // The index counts entries of the requested type, neither BAR numbers nor positions in Bars.
  // Memory index 1 is the BAR 2/3 pair and I/O index 0 is Bars[2]. An index past the last entry of
  // its type answers 0.
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 0, NAL_BAR_TYPE_MEMORY), bar0 & 0xFFFFFFF0u);
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 1, NAL_BAR_TYPE_MEMORY), 0x280000000ull);
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 2, NAL_BAR_TYPE_MEMORY), 0u);
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 0, NAL_BAR_TYPE_IO), bar4 & 0xFFFFFFF0u);
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 1, NAL_BAR_TYPE_IO), 0u);
  // The same call that gave BAR 0 above now answers 0, because a record without its signature is
  // not accepted as a device.
  device.Signature = 0;
  EXPECT_EQ(NalGetDeviceBarAddress(&device, 0, NAL_BAR_TYPE_MEMORY), 0u);
  EXPECT_FALSE(NalIsNalDevice(&device));
}

TEST_F(OsLayerTest, DeviceInformationRefusesWhatItCannotReadThrough) {
  json function = PciFunction("0000:02:00.0", 0x1111);
  // The fault fires once, on a read that covers byte 0x2C, which lies inside the 64-byte header.
  // The null-record call below comes first and must fail before it reads anything; otherwise it
  // would use up the fault and the next call would succeed.
  function["faults"] = json::array({{{"kind", "config-read-error"}, {"offset", "0x2C"}, {"count", 1}}});
  ASSERT_TRUE(Boot(Machine({function})));
  NAL_DEVICE device = {};
  NAL_DEVICE_LOCATION location = Scanned(0);
  EXPECT_EQ(NalGetDeviceInformation(location, nullptr), 1u);
  EXPECT_EQ(NalGetDeviceInformation(location, &device), 1u);  // the armed read failure
  EXPECT_EQ(NalGetDeviceInformation(location, &device), 0u);

  // A bare location names no PCI I/O interface; a resolved one without an
  // interface is no better.
  EXPECT_EQ(NalGetDeviceInformation(BareLocation(0, 2, 0, 0), &device), 1u);
  // This copy keeps the valid address and signature and loses just the interface pointer, so the
  // refusal has to come from checking PciIo itself.
  NAL_DEVICE_LOCATION hollow = location;
  hollow.PciIo = nullptr;
  EXPECT_EQ(NalGetDeviceInformation(hollow, &device), 1u);
}

// Serves a fixed configuration header, for BAR layouts the bench's model
// refuses to build (a 64-bit BAR in the last position).
uint32_t g_header[16];
// Any read other than sixteen dwords from offset 0 is refused, so the builder has to fetch the
// whole header in one call. The interface argument is ignored; the data comes from g_header, which
// the test must fill beforehand.
EFI_STATUS EFIAPI HeaderRead(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                             VOID *buffer) {
  if (width != EfiPciIoWidthUint32 || offset != 0 || count != 16) return EFI_UNSUPPORTED;
  memcpy(buffer, g_header, sizeof(g_header));
  return EFI_SUCCESS;
}

TEST(DeviceInformation, SixtyFourBitBarInTheLastPositionIsNotRecorded) {
  // Every member except Pci.Read stays null, so the builder can use nothing else of the interface
  // without calling through a null pointer. No Boot is needed for this test.
  EFI_PCI_IO_PROTOCOL pci_io = {};
  pci_io.Pci.Read = HeaderRead;
  memset(g_header, 0, sizeof(g_header));
  // The array index is the dword number of the header: dword 0 holds the device ID above the
  // vendor ID, and BARs 0 to 5 are dwords 4 to 9.
  g_header[0] = 0x15728086;
  g_header[4] = 0xF0000000;  // BAR 0, 32-bit memory
  g_header[5] = 0x00000000;  // BAR 1 empty: skipped
  g_header[6] = 0x0000E001;  // BAR 2, I/O
  // The low bits 0x4 mark a 64-bit memory BAR, whose high half would be in the next dword. Dword
  // 10 is no longer a BAR, so pairing it would build an address from an unrelated register. The
  // BAR is dropped, leaving a count of 2.
  g_header[9] = 0xE0000004;  // BAR 5, 64-bit memory: no high half
  NAL_DEVICE_LOCATION location = {NalMakeLocationAddress(0, 2, 0, 0), NAL_DEVICE_SIGNATURE, &pci_io};
  NAL_DEVICE device;
  ASSERT_EQ(_NalBuildDeviceInformation(location, &device), 0u);
  ASSERT_EQ(+device.BarCount, 2u);
  EXPECT_EQ(+device.Bars[0].Type, NAL_BAR_TYPE_MEMORY);
  EXPECT_EQ(+device.Bars[0].Address, 0xF0000000u);
  EXPECT_EQ(+device.Bars[1].Type, NAL_BAR_TYPE_IO);
  EXPECT_EQ(+device.Bars[1].Address, 0xE000u);
}

TEST_F(OsLayerTest, ConfigurationWordsDwordsAndMasks) {
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:02:00.0", 0x1572)})));
  NAL_DEVICE_LOCATION location = BareLocation(0, 2, 0, 0);
  uint16_t word = 0;
  // The word functions take a byte offset and the dword functions a dword index. The first refused
  // values, 256 and 64, therefore both stand for the end of the same 256-byte space.
  EXPECT_EQ(NalReadPciConfigWord(location, 0, &word), 0u);
  EXPECT_EQ(word, 0x8086);
  EXPECT_EQ(NalReadPciConfigWord(location, 2, &word), 0u);
  EXPECT_EQ(word, 0x1572);
  EXPECT_EQ(NalReadPciConfigWord(location, 0x2E, &word), 0u);
  EXPECT_EQ(word, 0x0001);
  EXPECT_EQ(NalReadPciConfigWord(location, 256, &word), 1u);
  EXPECT_EQ(NalReadPciConfigWord(location, 0, nullptr), 1u);

  uint32_t value = 0;
  EXPECT_EQ(NalReadPciConfigDword(location, 64, &value), 1u);
  EXPECT_EQ(NalReadPciConfigDword(location, 0, nullptr), 1u);
  EXPECT_EQ(NalWritePciConfigDword(location, 64, 0), 1u);
  // Each mask bit keeps one byte and clears the others. For 0x15728086, mask 0x5 keeps bytes 0 and
  // 2, giving 0x00720086, and mask 0xA keeps bytes 1 and 3, giving 0x15008000.
  EXPECT_EQ(NalReadPciConfigDwordMasked(location, 0, 0x5, &value), 0u);
  EXPECT_EQ(value, 0x00720086u);
  EXPECT_EQ(NalReadPciConfigDwordMasked(location, 0, 0xA, &value), 0u);
  EXPECT_EQ(value, 0x15008000u);

  uint32_t space[64];
  memset(space, 0xEE, sizeof(space));
  NalReadPciConfigSpace(location, space, 16);
  EXPECT_EQ(space[0], 0x15728086u);
  EXPECT_EQ(space[15] & 0xFFFF, 0x010Bu);  // interrupt pin 1, line 0x0B
  EXPECT_EQ(space[16], 0xEEEEEEEEu);
  NalReadPciConfigSpace(location, space, 65);  // refused: nothing touched
  EXPECT_EQ(space[16], 0xEEEEEEEEu);

  // NalGetPciDeviceFromNalDevice reads the first 16 dwords of a record's location.
  NAL_DEVICE device = {};
  PCI_DEVICE image;
  // The zeroed record has no signature yet, so it is refused before its location is used.
  EXPECT_EQ(NalGetPciDeviceFromNalDevice(&device, &image), 1u);
  ASSERT_EQ(NalGetDeviceInformation(Scanned(0), &device), 0u);
  // After this fill, the zero expected in dword 16 shows that the call clears beyond the 16 dwords
  // it reads, instead of leaving the caller's bytes there.
  memset(&image, 0xEE, sizeof(image));
  EXPECT_EQ(NalGetPciDeviceFromNalDevice(&device, &image), 0u);
  EXPECT_EQ(memcmp(image.Dword, space, 16 * sizeof(uint32_t)), 0);
  EXPECT_EQ(image.Dword[16], 0u);
}

TEST_F(OsLayerTest, ByteEnabledWritesChangeOnlyTheEnabledBytes) {
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:02:00.0", 0x1572)})));
  NAL_DEVICE_LOCATION location = BareLocation(0, 2, 0, 0);
  // The MSI capability's upper message address is a fully writable dword.
  uint8_t image[4096] = {};
  uint32_t header[64];
  // The capability search walks a memory image, so the 256 bytes are read first and copied into a
  // larger zeroed one. That way the test does not fix the place where the bench puts the
  // capability.
  NalReadPciConfigSpace(location, header, 64);
  memcpy(image, header, sizeof(header));
  uint32_t msi = 0;
  ASSERT_NE(_NalFindPciCapability(image, 0x05, &msi), nullptr);
  // In the 64-bit form of the MSI capability the upper address is 8 bytes from its start. A
  // capability at 0x50 would give (0x50 + 8) / 4 = dword 22.
  const uint32_t dword = (msi + 8) / 4;

  // The steps run in order on one register, so each expected value builds on the one before. Mask
  // 0x5 with 0x99887766 puts 0x66 and 0x88 into bytes 0 and 2 of 0xCCCCBBBB, giving 0xCC88BB66.
  // Reordering or removing a row changes the results after it.
  struct Step {
    uint32_t mask;
    uint32_t value;
    uint32_t expected;
  };
  // clang-format off
  const Step steps[] = {
      {0xF, 0x11223344, 0x11223344}, {0x3, 0xAAAABBBB, 0x1122BBBB}, {0xC, 0xCCCCDDDD, 0xCCCCBBBB},
      {0x5, 0x99887766, 0xCC88BB66}, {0xA, 0x55443322, 0x55883366}, {0x8, 0x01000000, 0x01883366},
  };
  // clang-format on
  for (const Step &s : steps) {
    EXPECT_EQ(_NalWritePciConfigBytes(location, dword, s.mask, s.value), 0u) << s.mask;
    uint32_t value = 0;
    ASSERT_EQ(NalReadPciConfigDword(location, dword, &value), 0u);
    EXPECT_EQ(value, s.expected) << "mask " << s.mask;
  }
  // Each word write must keep the other half of the dword. The upper half goes first, so the
  // second write would wipe 0xBEEF if it touched all four bytes.
  EXPECT_EQ(NalWritePciConfigWord(location, dword * 4 + 2, 0xBEEF), 0u);
  EXPECT_EQ(NalWritePciConfigWord(location, dword * 4, 0xF00D), 0u);
  uint32_t value = 0;
  ASSERT_EQ(NalReadPciConfigDword(location, dword, &value), 0u);
  EXPECT_EQ(value, 0xBEEFF00Du);
  EXPECT_EQ(NalWritePciConfigWord(location, 256, 0), 1u);
  EXPECT_EQ(NalWritePciConfigDword(location, dword, 0x12345678), 0u);
  ASSERT_EQ(NalReadPciConfigDword(location, dword, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
}

TEST_F(OsLayerTest, FirmwareConfigurationErrorsMapToNalStatus) {
  struct Case {
    const char *status;
    NAL_STATUS expected;
  };
  // clang-format off
  const Case cases[] = {
      {"invalid-parameter", 1}, {"unsupported", NAL_PCI_INVALID_SLOT}, {"device-error", NAL_PCI_CONFIG_NOT_AVAILABLE},
      {"out-of-resources", NAL_PCI_CONFIG_NOT_AVAILABLE},
  };
  // clang-format on
  for (const Case &c : cases) {
    json function = PciFunction("0000:02:00.0", 0x1111);
    // The fault's offset 8 is in bytes. Dword 2 and the word at byte 10 both touch bytes 8 to 11
    // and fail, while dword 0 still reads, which shows that the fault is confined to that dword.
    function["faults"] = json::array({{{"kind", "config-read-error"}, {"status", c.status}, {"offset", 8}}});
    ASSERT_TRUE(Boot(Machine({function})));
    uint32_t value = 0x5A5A5A5A;
    EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 2, &value), c.expected) << c.status;
    // A failed read must leave the caller's variable as it was, so the seed has to survive.
    EXPECT_EQ(value, 0x5A5A5A5Au) << c.status;
    uint16_t word = 0;
    EXPECT_EQ(NalReadPciConfigWord(BareLocation(0, 2, 0, 0), 10, &word), c.expected) << c.status;
    EXPECT_EQ(NalReadPciConfigDword(BareLocation(0, 2, 0, 0), 0, &value), 0u) << c.status;
    Stop();
  }
}

TEST_F(OsLayerTest, ResolvingALocation) {
  ASSERT_TRUE(Boot(ThreeFunctions()));
  NAL_DEVICE_LOCATION resolved = {};
  NAL_DEVICE_LOCATION bare = BareLocation(1, 3, 0, 0);
  ASSERT_EQ(NalResolveDeviceLocation(&bare, &resolved), 0u);
  // Index 2 is segment 1, 03:00.0 in the listing order of ThreeFunctions. Comparing whole
  // structures covers the signature and the interface pointer as well as the address.
  NAL_DEVICE_LOCATION scanned = Scanned(2);
  EXPECT_EQ(memcmp(&resolved, &scanned, sizeof(resolved)), 0);

  // Segment 0 has no function at 03:00.0.
  bare = BareLocation(0, 3, 0, 0);
  EXPECT_EQ(NalResolveDeviceLocation(&bare, &resolved), NAL_PCI_NOT_A_VALID_SLOT);
  // The scanned-location look-up of the virtual-function code ignores the segment.
  EXPECT_EQ(_NalFindScannedLocation(bare.Address, &resolved), 0u);
  EXPECT_EQ(memcmp(&resolved, &scanned, sizeof(resolved)), 0);
  EXPECT_EQ(_NalFindScannedLocation(NalMakeLocationAddress(0, 9, 9, 0), &resolved), NAL_PCI_NOT_A_VALID_SLOT);

  // A resolved location is handed back as it is.
  NAL_DEVICE_LOCATION given = {NalMakeLocationAddress(0, 0x40, 1, 2), NAL_DEVICE_SIGNATURE,
                               reinterpret_cast<void *>(0x1234)};
  // No function sits at 40:01.2 and 0x1234 is not a real interface. Success therefore shows that
  // the call neither looks the location up again nor reads through its pointer.
  ASSERT_EQ(NalResolveDeviceLocation(&given, &resolved), 0u);
  EXPECT_EQ(memcmp(&resolved, &given, sizeof(resolved)), 0);
  EXPECT_EQ(NalResolveDeviceLocation(nullptr, &resolved), 1u);
  EXPECT_EQ(NalResolveDeviceLocation(&given, nullptr), 1u);

  ASSERT_TRUE(Boot(Machine({})));
  bare = BareLocation(0, 2, 0, 0);
  EXPECT_EQ(NalResolveDeviceLocation(&bare, &resolved), NAL_PCI_NOT_A_VALID_SLOT);
}

TEST_F(OsLayerTest, ExtendedConfigurationThroughTheEcamWindow) {
  // Functions 0 and 1 carry different device IDs, and function 1 is listed first. An access that
  // lost the function bits would read 0x2222 where 0x1111 is expected.
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:03:00.1", 0x1111), PciFunction("0000:03:00.0", 0x2222)})));
  NAL_DEVICE_LOCATION location = BareLocation(0, 3, 0, 1);
  uint64_t base = platform_->EcamBase(0);
  ASSERT_NE(base, 0u);
  NAL_PHYSICAL_ADDRESS address = 0;
  ASSERT_EQ(_NalGetPciExpressConfigAddress(location, &address), 0u);
  // Bus 3 shifted by 20 is 0x300000 and function 1 shifted by 12 is 0x1000, together 0x301000.
  EXPECT_EQ(address, base + 0x301000u);

  // The window shows what the firmware's configuration access shows.
  for (uint32_t dword : {0u, 4u, 11u, 15u, 20u, 63u}) {
    uint32_t through_firmware = 0, through_ecam = 0;
    ASSERT_EQ(NalReadPciConfigDword(location, dword, &through_firmware), 0u);
    ASSERT_EQ(NalReadPciExConfigDword(location, dword, &through_ecam), 0u);
    EXPECT_EQ(through_ecam, through_firmware) << dword;
  }
  // Beyond 256 bytes: the first extended capability (advanced error reporting).
  uint32_t extended = 0;
  // Dword 0x40 is byte 0x100, the first one past the space that the firmware call above can reach.
  // The capability ID is in the low 16 bits.
  ASSERT_EQ(NalReadPciExConfigDword(location, 0x40, &extended), 0u);
  EXPECT_EQ(extended & 0xFFFF, 0x0001u);
  EXPECT_EQ(NalReadPciExConfigDword(location, 1024, &extended), 1u);
  EXPECT_EQ(NalReadPciExConfigDword(location, 0, nullptr), 1u);
  EXPECT_EQ(NalWritePciExConfigDword(location, 1024, 0), 1u);

  // Writes reach the function: its uncorrectable-error mask register.
  EXPECT_EQ(NalWritePciExConfigDword(location, 0x42, 0x00A0B0C0), 0u);
  uint32_t mask_register = 0;
  ASSERT_EQ(NalReadPciExConfigDword(location, 0x42, &mask_register), 0u);
  EXPECT_EQ(mask_register, 0x00A0B0C0u);
  // Word offsets count bytes, so 0x10A is the upper half of dword 0x42. The lower half 0xB0C0 from
  // the previous write must survive.
  EXPECT_EQ(NalWritePciExConfigWord(location, 0x10A, 0x1234), 0u);
  ASSERT_EQ(NalReadPciExConfigDword(location, 0x42, &mask_register), 0u);
  EXPECT_EQ(mask_register, 0x1234B0C0u);
  EXPECT_EQ(NalWritePciExConfigWord(location, 4095, 0), 1u);

  // Byte ranges: aligned ones by dwords, others byte by byte, same answer.
  uint8_t expected[16], bytes[16];
  uint32_t header[4];
  NalReadPciConfigSpace(location, header, 4);
  memcpy(expected, header, sizeof(expected));
  memset(bytes, 0, sizeof(bytes));
  EXPECT_EQ(NalReadPciExConfigBytes(location, 0, 16, bytes), 0u);
  EXPECT_EQ(memcmp(bytes, expected, 16), 0);
  memset(bytes, 0, sizeof(bytes));
  // Bytes 2 to 8 start and end inside a dword and cross two dword boundaries, so neither end can
  // be served by a whole dword.
  EXPECT_EQ(NalReadPciExConfigBytes(location, 2, 7, bytes), 0u);
  EXPECT_EQ(memcmp(bytes, expected + 2, 7), 0);
  // The end is checked as well as the start: 4094 + 3 passes 4096. An offset of 4096 is refused
  // even for a length of zero.
  EXPECT_EQ(NalReadPciExConfigBytes(location, 4094, 3, bytes), 1u);
  EXPECT_EQ(NalReadPciExConfigBytes(location, 4096, 0, bytes), 1u);

  uint32_t dwords[1024];
  memset(dwords, 0xEE, sizeof(dwords));
  EXPECT_EQ(_NalReadPciExConfigDwords(location, dwords, 1024), 0u);
  EXPECT_EQ(dwords[0], 0x11118086u);
  EXPECT_EQ(dwords[0x40] & 0xFFFF, 0x0001u);
  EXPECT_EQ(_NalReadPciExConfigDwords(location, dwords, 0), 1u);
  EXPECT_EQ(_NalReadPciExConfigDwords(location, dwords, 1025), 1u);
}

TEST_F(OsLayerTest, EcamAddressOfBusThreeDeviceZeroFunctionOne) {
  // Bus 3 at bit 20, function 1 at bit 12: base 0xE0000000 gives 0xE0301000. The bench
  // places its window where it can, so the offset from its base is compared.
  ASSERT_TRUE(Boot(Machine({PciFunction("0000:03:00.1", 0x1111)})));
  NAL_PHYSICAL_ADDRESS address = 0;
  ASSERT_EQ(_NalGetPciExpressConfigAddress(BareLocation(0, 3, 0, 1), &address), 0u);
  EXPECT_EQ(address - platform_->EcamBase(0), 0x00301000u);
  // Another device and function: device bits at 15, function bits at 12.
  ASSERT_EQ(_NalGetPciExpressConfigAddress(BareLocation(0, 3, 0x1F, 7), &address), 0u);
  // Device 0x1F gives 0xF8000 and function 7 gives 0x7000; with the bus part 0x300000 that makes
  // 0x3FF000. The machine has no such function, so the address is worked out without asking
  // whether one is present.
  EXPECT_EQ(address - platform_->EcamBase(0), 0x003FF000u);
}

TEST_F(OsLayerTest, ExtendedAccessFailsWithoutAnMcfgAllocationForTheLocation) {
  // The last row is the one that succeeds: the ACPI entry is gone from the configuration table,
  // but the legacy copy of the RSDP still leads to the MCFG. The segment 5 row keeps the bench's
  // tables and fails because no window covers that segment.
  struct Case {
    const char *name;
    json firmware;
    NAL_DEVICE_LOCATION location;
    NAL_STATUS expected;
  };
  // clang-format off
  const Case cases[] = {
      {"no MCFG table", json{{"mcfg", false}}, BareLocation(0, 2, 0, 0), NAL_ACPI_TABLE_NOT_FOUND},
      {"no ACPI tables at all", json{{"acpi", false}}, BareLocation(0, 2, 0, 0), NAL_ACPI_TABLE_NOT_FOUND},
      {"segment without a window", nullptr, BareLocation(5, 2, 0, 0), NAL_ACPI_TABLE_NOT_FOUND},
      {"only the legacy copy of the RSDP", json{{"acpi", false}, {"legacy_rsdp", true}}, BareLocation(0, 2, 0, 0),
       0u},
  };
  // clang-format on
  for (const Case &c : cases) {
    ASSERT_TRUE(Boot(Machine({PciFunction("0000:02:00.0", 0x1111)}, json{{"firmware", c.firmware}})));
    uint32_t value = 0x5A5A5A5A;
    EXPECT_EQ(NalReadPciExConfigDword(c.location, 0, &value), c.expected) << c.name;
    if (c.expected == 0) {
      EXPECT_EQ(value, 0x11118086u) << c.name;
      continue;
    }
    EXPECT_EQ(value, 0x5A5A5A5Au) << c.name;
    // Each accessor has to pass on the same status as the address look-up, so a caller can tell a
    // missing window from a bad argument, which answers 1.
    EXPECT_EQ(NalWritePciExConfigDword(c.location, 0x42, 1), c.expected) << c.name;
    uint8_t bytes[4] = {};
    EXPECT_EQ(NalReadPciExConfigBytes(c.location, 0, 4, bytes), c.expected) << c.name;
    EXPECT_EQ(NalWritePciExConfigWord(c.location, 0x108, 1), c.expected) << c.name;
    NAL_PHYSICAL_ADDRESS address = 0;
    EXPECT_EQ(_NalGetPciExpressConfigAddress(c.location, &address), c.expected) << c.name;
    Stop();
  }
}

}  // namespace
}  // namespace ostest
