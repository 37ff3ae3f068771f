// The simulated firmware's tables and boot services, as the OS layer uses them.
#include <cstring>

#include "tests/sim/sim_test_util.h"
#include "uefi/crt/timestamp.h"

namespace simtest {
namespace {

using FirmwareTest = PlatformTest;

// The two bridges split segment 0 at bus 0x80, so bus 0x05 lies behind the first and bus 0x85
// behind the second. Tests that need more than one root bridge handle start from this machine.
nlohmann::json TwoBridgeMachine() {
  nlohmann::json machine = Machine({PciFunction("0000:05:00.0", 0x1533), PciFunction("0000:85:00.0", 0x1533)});
  machine["root_bridges"] = {{{"segment", 0}, {"bus_min", "0x00"}, {"bus_max", "0x7F"}},
                             {{"segment", 0}, {"bus_min", "0x80"}, {"bus_max", "0xFF"}}};
  return machine;
}

TEST_F(FirmwareTest, SystemTableCarriesTheBenchRevisionAndDefaultsTo270) {
  BootBare(Machine({}));
  EXPECT_EQ(st_->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st_->Hdr.Revision, EFI_2_70_SYSTEM_TABLE_REVISION);
  EXPECT_EQ(bs_->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_NE(st_->FirmwareVendor, nullptr);
  // A second platform is refused while one runs, so the first has to go before the next
  // BootBare().
  Discard();

  nlohmann::json machine = Machine({});
  machine["firmware"] = {{"revision", "2.3"}};
  BootBare(machine);
  // The minor part of a UEFI revision is counted in hundredths, so "2.3" means 2.30 and must not
  // come out as minor 3.
  EXPECT_EQ(st_->Hdr.Revision, EFI_2_30_SYSTEM_TABLE_REVISION);
}

TEST_F(FirmwareTest, LocateHandleAnswersBufferTooSmallWithTheSizeNeeded) {
  BootBare(TwoBridgeMachine());
  // The array starts as nulls so that the check after the short call can show that no handle was
  // written, not even the one that would have fitted.
  EFI_HANDLE handles[2] = {};
  UINTN size = sizeof(EFI_HANDLE);  // the OS layer's first try: room for one
  EXPECT_EQ(bs_->LocateHandle(ByProtocol, &kRootBridgeGuid, nullptr, &size, handles), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(handles[0], nullptr);
  // `size` is both input and output: the failed call raised it from one handle to two, and the
  // retry passes that value straight back.
  EXPECT_EQ(bs_->LocateHandle(ByProtocol, &kRootBridgeGuid, nullptr, &size, handles), EFI_SUCCESS);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_NE(handles[0], handles[1]);
  void *bridge = nullptr;
  EXPECT_EQ(bs_->HandleProtocol(handles[1], &kRootBridgeGuid, &bridge), EFI_SUCCESS);
  EXPECT_NE(bridge, nullptr);
}

TEST_F(FirmwareTest, LocateHandleWithOneBridgeFitsTheFirstBuffer) {
  BootBare(Machine({PciFunction("0000:01:00.0", 0x1533)}));
  EFI_HANDLE handle = nullptr;
  UINTN size = sizeof(EFI_HANDLE);
  EXPECT_EQ(bs_->LocateHandle(ByProtocol, &kRootBridgeGuid, nullptr, &size, &handle), EFI_SUCCESS);
  EXPECT_NE(handle, nullptr);
  const EFI_GUID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The buffer is large enough here, so an unknown protocol is told apart from a short buffer. The
  // call after it leaves out the size pointer, which is an invalid parameter even though the
  // protocol exists.
  EXPECT_EQ(bs_->LocateHandle(ByProtocol, &unknown, nullptr, &size, &handle), EFI_NOT_FOUND);
  EXPECT_EQ(bs_->LocateHandle(ByProtocol, &kRootBridgeGuid, nullptr, nullptr, &handle), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareTest, LocateHandleBufferListsFunctionsInBenchOrderInPoolMemory) {
  // The functions are deliberately out of address order: segment 1 comes first, then bus 3, then
  // bus 1. A listing sorted by location would fail the comparison below.
  BootBare(Machine(
      {PciFunction("0001:02:00.0", 0x1533), PciFunction("0000:03:00.0", 0x1533), PciFunction("0000:01:00.1", 0x1533)}));
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(bs_->LocateHandleBuffer(ByProtocol, &kPciIoGuid, nullptr, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(count, 3u);
  // The handle array is itself a pool block that the caller owns. It is the only one outstanding
  // here, and it would show up in Leaks() if it were not freed at the end.
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), 1u);
  // Each row is segment, bus, device, function, so "0000:01:00.1" reads {0, 1, 0, 1}.
  const UINTN expected[3][4] = {{1, 2, 0, 0}, {0, 3, 0, 0}, {0, 1, 0, 1}};
  for (UINTN i = 0; i < count; ++i) {
    void *interface = nullptr;
    ASSERT_EQ(bs_->OpenProtocol(handles[i], &kPciIoGuid, &interface, platform_->ImageHandle(), nullptr,
                                EFI_OPEN_PROTOCOL_GET_PROTOCOL),
              EFI_SUCCESS);
    auto *io = static_cast<EFI_PCI_IO_PROTOCOL *>(interface);
    UINTN segment, bus, device, function;
    ASSERT_EQ(io->GetLocation(io, &segment, &bus, &device, &function), EFI_SUCCESS);
    EXPECT_EQ(segment, expected[i][0]);
    EXPECT_EQ(bus, expected[i][1]);
    EXPECT_EQ(device, expected[i][2]);
    EXPECT_EQ(function, expected[i][3]);
  }
  EXPECT_EQ(bs_->FreePool(handles), EFI_SUCCESS);
  EXPECT_TRUE(platform_->Leaks().empty());
}

TEST_F(FirmwareTest, LocateHandleBufferFaultFailsTheListingTheGivenNumberOfTimes) {
  nlohmann::json machine = Machine({PciFunction("0000:01:00.0", 0x1533)});
  machine["faults"] = {{{"kind", "locate-handle-error"}, {"protocol", "pci-io"}, {"count", 1}}};
  BootBare(machine);
  // A nonzero start value makes it visible that the failing call sets the count to zero itself.
  UINTN count = 7;
  EFI_HANDLE *handles = nullptr;
  EXPECT_EQ(bs_->LocateHandleBuffer(ByProtocol, &kPciIoGuid, nullptr, &count, &handles), EFI_DEVICE_ERROR);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(handles, nullptr);
  // Other protocols are not affected; the second listing works.
  EXPECT_EQ(bs_->LocateHandleBuffer(ByProtocol, &kRootBridgeGuid, nullptr, &count, &handles), EFI_SUCCESS);
  bs_->FreePool(handles);
  EXPECT_EQ(bs_->LocateHandleBuffer(ByProtocol, &kPciIoGuid, nullptr, &count, &handles), EFI_SUCCESS);
  EXPECT_EQ(count, 1u);
  bs_->FreePool(handles);
}

// Pool, DMA, pool, DMA, pool: which one the fault fails, by the memory it
// names; it fails once, and the run's statistics count every request.
TEST_F(FirmwareTest, AllocationFaultFailsTheNthAllocationOfItsMemoryOnce) {
  // The handle listing is pool request 1, so the loop's first request is already the second
  // overall. "any" 3 therefore fails index 1, "pool" 3 fails index 2 (listing, 0, 2), and "dma" 2
  // fails index 3. "any" 7 never fires, because only six requests are made, and "dma" 3 never
  // fires because only two are DMA.
  struct Case {
    const char *memory;
    uint64_t nth;
    int failing;  // index in the sequence, -1: none
  } cases[] = {{"any", 3, 1}, {"pool", 3, 2}, {"dma", 2, 3}, {"any", 2, 0}, {"dma", 3, -1}, {"any", 7, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.memory) + " " + std::to_string(c.nth));
    nlohmann::json machine = Machine({PciFunction("0000:01:00.0", 0x1533)});
    machine["faults"] = {{{"kind", "alloc-fail"}, {"nth", c.nth}, {"memory", c.memory}}};
    BootBare(machine);
    std::vector<EFI_PCI_IO_PROTOCOL *> io = All<EFI_PCI_IO_PROTOCOL>(kPciIoGuid);
    ASSERT_EQ(io.size(), 1u);
    const bool dma[] = {false, true, false, true, false};
    // The listing above was the run's first allocation.
    const uint64_t before = platform_->StatsJson()["allocations"]["pool"].get<uint64_t>();
    // The `nth` values in the table rest on this count. If booting or listing came to allocate
    // more, each row that counts pool requests would shift.
    ASSERT_EQ(before, 1u);
    for (int i = 0; i < 5; ++i) {
      const EFI_STATUS expected = i == c.failing ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
      if (dma[i]) {
        void *host = nullptr;
        EXPECT_EQ(io[0]->AllocateBuffer(io[0], AllocateAnyPages, EfiBootServicesData, 1, &host, 0), expected) << i;
        // The pointer stays null when the allocation failed, so only real buffers are freed.
        // Freeing at once keeps the leak check below clean and doesn't lower the request counts.
        if (host != nullptr) EXPECT_EQ(io[0]->FreeBuffer(io[0], 1, host), EFI_SUCCESS);
      } else {
        void *block = nullptr;
        EXPECT_EQ(bs_->AllocatePool(EfiBootServicesData, 16, &block), expected) << i;
        if (block != nullptr) EXPECT_EQ(bs_->FreePool(block), EFI_SUCCESS);
      }
    }
    // Pool is the listing plus indexes 0, 2 and 4, and DMA is indexes 1 and 3. The totals are the
    // same for each row because a request the fault refuses is counted too.
    EXPECT_EQ(platform_->StatsJson()["allocations"], nlohmann::json::parse(R"({"pool": 4, "dma": 2})"));
    EXPECT_EQ(platform_->Leaks(), std::vector<std::string>{});
    Discard();
  }
}

TEST_F(FirmwareTest, StallAdvancesTheVirtualClockAndTheTimeStampCounter) {
  BootBare(Machine({}));
  const uint64_t before = platform_->clock().NowMicroseconds();
  const uint64_t stamp = TessalineReadTimeStampCounter();
  EXPECT_EQ(bs_->Stall(1500), EFI_SUCCESS);
  // Exact equality works because the clock is virtual: it moves by the stall and not by the time
  // the test takes. The counter runs at 1000 ticks per microsecond, so 1500 microseconds add
  // 1500000.
  EXPECT_EQ(platform_->clock().NowMicroseconds(), before + 1500);
  EXPECT_EQ(TessalineReadTimeStampCounter(), stamp + 1500 * 1000);
}

TEST_F(FirmwareTest, PoolBlocksAreTrackedUntilFreed) {
  BootBare(Machine({}));
  void *first = nullptr, *second = nullptr;
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 100, &first), EFI_SUCCESS);
  // A request for zero bytes still succeeds and yields a block that must be freed; the leak report
  // names it with its size of 0.
  ASSERT_EQ(bs_->AllocatePool(EfiLoaderData, 0, &second), EFI_SUCCESS);
  std::memset(first, 0xA5, 100);
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), 2u);
  EXPECT_EQ(bs_->FreePool(first), EFI_SUCCESS);
  ASSERT_EQ(platform_->Leaks().size(), 1u);
  EXPECT_NE(platform_->Leaks()[0].find("pool block of 0 bytes"), std::string::npos);
  // The second free is refused and counted as a bad free, and it leaves the other block alone,
  // which is then freed normally.
  EXPECT_EQ(bs_->FreePool(first), EFI_INVALID_PARAMETER);  // twice
  EXPECT_EQ(platform_->BadFrees(), 1u);
  EXPECT_EQ(bs_->FreePool(second), EFI_SUCCESS);
  EXPECT_TRUE(platform_->Leaks().empty());
}

TEST_F(FirmwareTest, PagesLieBelowTheAddressAskedFor) {
  BootBare(Machine({}));
  // The address is the ceiling on the way in and the base of the pages on the way out. The last
  // byte, base + 3 * 4096 - 1, may equal the ceiling but not pass it.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  ASSERT_EQ(bs_->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 3, &address), EFI_SUCCESS);
  EXPECT_EQ(address % 4096, 0u);
  EXPECT_LE(address + 3 * 4096 - 1, 0xFFFFFFFFull);
  // Writing all three pages shows that the range is really mapped and not just a number that
  // passes the checks.
  std::memset(reinterpret_cast<void *>(address), 1, 3 * 4096);
  EXPECT_EQ(bs_->FreePages(address, 2), EFI_NOT_FOUND);  // not what was handed out
  // The refused call with two pages must leave the allocation whole, or freeing all three here
  // would fail.
  EXPECT_EQ(bs_->FreePages(address, 3), EFI_SUCCESS);
  EXPECT_TRUE(platform_->Leaks().empty());
}

TEST_F(FirmwareTest, HiiDatabaseIsPublishedUnlessTheBenchSaysOtherwise) {
  BootBare(Machine({}));
  void *hii = nullptr;
  EXPECT_EQ(bs_->LocateProtocol(&kHiiDatabaseGuid, nullptr, &hii), EFI_SUCCESS);
  EXPECT_NE(hii, nullptr);
  Discard();

  nlohmann::json machine = Machine({});
  machine["firmware"] = {{"hii", false}};
  BootBare(machine);
  EXPECT_EQ(bs_->LocateProtocol(&kHiiDatabaseGuid, nullptr, &hii), EFI_NOT_FOUND);
}

TEST_F(FirmwareTest, ShellParametersOnTheImageHandleCarryTheArguments) {
  // The arguments go in as UTF-8 and must come out as UTF-16: C3 A9 becomes the single unit
  // U+00E9, and the three bytes E2 82 AC become U+20AC.
  BootBare(Machine({}), {"tessaline", "/NIC=1", "caf\xC3\xA9", "\xE2\x82\xAC"});
  void *interface = nullptr;
  ASSERT_EQ(bs_->OpenProtocol(platform_->ImageHandle(), &kShellParametersGuid, &interface, platform_->ImageHandle(),
                              nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  auto *parameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(interface);
  ASSERT_EQ(parameters->Argc, 4u);
  EXPECT_EQ(std::u16string(parameters->Argv[1]), u"/NIC=1");
  EXPECT_EQ(std::u16string(parameters->Argv[2]), u"caf\u00E9");
  EXPECT_EQ(std::u16string(parameters->Argv[3]), u"\u20AC");
  // The array is closed by a null pointer after the last argument, so it can be walked without
  // Argc.
  EXPECT_EQ(parameters->Argv[4], nullptr);
  EXPECT_EQ(bs_->CloseProtocol(platform_->ImageHandle(), &kShellParametersGuid, platform_->ImageHandle(), nullptr),
            EFI_SUCCESS);
}

// ACPI checksums are chosen so that all bytes of a table add up to zero in eight bits; for example
// 0xF0 + 0x10 wraps to 0. A result other than zero means a damaged table or a wrong length.
uint8_t Sum(const void *table, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + static_cast<const uint8_t *>(table)[i]);
  return sum;
}

// The test follows the path a driver would take: configuration table to RSDP, RSDP to RSDT, RSDT
// to MCFG, then one allocation for each segment. Checksums are checked on the way, before the
// contents are relied on.
TEST_F(FirmwareTest, ConfigurationTableLeadsToAnMcfgPerSegmentBelow4GiB) {
  BootBare(Machine({PciFunction("0000:03:00.0", 0x1533), PciFunction("0002:01:00.0", 0x1533)}));
  const ACPI_RSDP *rsdp = nullptr;
  for (UINTN i = 0; i < st_->NumberOfTableEntries; ++i) {
    if (EfiGuidEqual(&st_->ConfigurationTable[i].VendorGuid, &kAcpi20Guid)) {
      rsdp = static_cast<const ACPI_RSDP *>(st_->ConfigurationTable[i].VendorTable);
    }
  }
  ASSERT_NE(rsdp, nullptr);
  EXPECT_EQ(std::memcmp(rsdp->Signature, "RSD PTR ", 8), 0);
  // The RSDP carries two checksums: one over its first 20 bytes, the part that dates from ACPI
  // 1.0, and one over the whole structure.
  EXPECT_EQ(Sum(rsdp, 20), 0);
  EXPECT_EQ(Sum(rsdp, sizeof(ACPI_RSDP)), 0);
  EXPECT_LT(reinterpret_cast<uintptr_t>(rsdp), 0x100000000ull);

  const auto *rsdt = reinterpret_cast<const ACPI_TABLE_HEADER *>(static_cast<uintptr_t>(rsdp->RsdtAddress));
  ASSERT_EQ(std::memcmp(rsdt->Signature, "RSDT", 4), 0);
  EXPECT_EQ(Sum(rsdt, rsdt->Length), 0);
  // The RSDT is a 36-byte header followed by 4-byte addresses, so a length of 44 means two
  // entries. Addresses of that width are why the tables have to lie below 4 GiB.
  const uint32_t entries = (rsdt->Length - 36) / 4;
  const ACPI_MCFG_HEADER *mcfg = nullptr;
  int other_tables = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t address;
    // The entry is copied out by bytes, so nothing is assumed about the alignment of the address
    // list.
    std::memcpy(&address, reinterpret_cast<const uint8_t *>(rsdt) + 36 + 4 * i, 4);
    const auto *table = reinterpret_cast<const ACPI_TABLE_HEADER *>(static_cast<uintptr_t>(address));
    EXPECT_EQ(Sum(table, table->Length), 0);
    if (std::memcmp(table->Signature, "MCFG", 4) == 0) {
      mcfg = reinterpret_cast<const ACPI_MCFG_HEADER *>(table);
    } else {
      ++other_tables;
    }
  }
  EXPECT_GE(other_tables, 1);  // the walk has to pass a table that is not the MCFG
  ASSERT_NE(mcfg, nullptr);
  // An MCFG is 44 bytes, the common header of 36 plus 8 reserved, and then 16 for each allocation.
  // Two segments make 76.
  ASSERT_EQ(mcfg->Header.Length, 44u + 2 * 16u);
  ACPI_MCFG_ALLOCATION allocations[2];
  std::memcpy(allocations, mcfg + 1, sizeof allocations);
  const uint64_t base0 = allocations[0].BaseAddress, base1 = allocations[1].BaseAddress;
  // The fields are copied into locals before they are compared. As int, the bus numbers print as
  // numbers in a failure message and not as characters.
  const int segment0 = allocations[0].PciSegmentGroup, segment1 = allocations[1].PciSegmentGroup;
  const int start0 = allocations[0].StartBusNumber, end0 = allocations[0].EndBusNumber;
  EXPECT_EQ(segment0, 0);
  EXPECT_EQ(base0, platform_->EcamBase(0));
  EXPECT_EQ(start0, 0);
  // The bus range ends at 3, the bus of the only function in segment 0, and not at 255.
  EXPECT_EQ(end0, 3);
  EXPECT_EQ(segment1, 2);
  EXPECT_EQ(base1, platform_->EcamBase(2));
  EXPECT_LT(base1, 0x100000000ull);
}

TEST_F(FirmwareTest, LegacyBiosAreaIsReadableAndHoldsAnRsdpOnlyWhenAsked) {
  auto find_rsdp = [] {
    // An RSDP in the BIOS area starts on a 16-byte boundary, so 8192 probes cover 0xE0000 to
    // 0xFFFFF. When nothing is found, the loop has read through the whole area, which shows that
    // it is mapped even without an RSDP.
    for (uintptr_t address = 0xE0000; address < 0x100000; address += 16) {
      if (std::memcmp(reinterpret_cast<const void *>(address), "RSD PTR ", 8) == 0) return address;
    }
    // Zero lies outside the searched range, so it can stand for "not found".
    return uintptr_t{0};
  };
  BootBare(Machine({}));
  EXPECT_EQ(find_rsdp(), 0u);
  Discard();

  nlohmann::json machine = Machine({});
  machine["firmware"] = {{"legacy_rsdp", true}};
  BootBare(machine);
  const uintptr_t found = find_rsdp();
  ASSERT_NE(found, 0u);
  EXPECT_EQ(Sum(reinterpret_cast<const void *>(found), 20), 0);
}

TEST_F(FirmwareTest, WithoutMcfgTheRsdtListsNone) {
  nlohmann::json machine = Machine({PciFunction("0000:01:00.0", 0x1533)});
  machine["firmware"] = {{"mcfg", false}};
  BootBare(machine);
  // The first configuration table entry is taken to be the RSDP without comparing its GUID, so
  // this test depends on that order.
  const auto *rsdp = static_cast<const ACPI_RSDP *>(st_->ConfigurationTable[0].VendorTable);
  const auto *rsdt = reinterpret_cast<const ACPI_TABLE_HEADER *>(static_cast<uintptr_t>(rsdp->RsdtAddress));
  for (uint32_t i = 0; i < (rsdt->Length - 36) / 4; ++i) {
    uint32_t address;
    std::memcpy(&address, reinterpret_cast<const uint8_t *>(rsdt) + 36 + 4 * i, 4);
    EXPECT_NE(std::memcmp(reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), "MCFG", 4), 0);
  }
}

TEST_F(FirmwareTest, ASecondPlatformIsRefusedWhileOneRuns) {
  BootBare(Machine({}));
  ScratchDir other;
  std::string error;
  // The second bench has to be written successfully first, so that the refusal comes from the
  // running platform and not from a missing or bad description.
  ASSERT_TRUE(sim::bench::WriteMachine(other.path(), Machine({}), &error));
  EXPECT_EQ(sim::Platform::Create(other.path(), {"x"}, &error), nullptr);
  EXPECT_NE(error.find("another"), std::string::npos);
}

TEST(MachineTest, BadDescriptionsAreRefusedWithAReason) {
  // Each row breaks one thing: a location without its function, device 0x20 where PCI ends at
  // 0x1F, a vendor wider than 16 bits, or bus 0x90 behind a bridge that ends at 0x7F. The reason
  // is only a piece of the message, enough to show that the right key was blamed.
  struct Case {
    const char *json;
    const char *reason;
  };
  // clang-format off
  const Case cases[] = {
      {R"({"functions": [{"location": "0000:01:00"}]})", "location"},
      {R"({"functions": [{"location": "0000:01:20.0"}]})", "location"},
      {R"({"functions": [{"location": "0000:01:00.0", "vendor": "0x10000"}]})", "vendor"},
      {R"({"functions": [{"location": "0000:01:00.0"}, {"location": "0000:01:00.0"}]})", "twice"},
      {R"({"functions": [{"location": "0000:01:00.0", "mac": "0011"}]})", "mac"},
      {R"({"functions": [{"location": "0000:01:00.0", "nvm": "../x.bin"}]})", "nvm"},
      {R"({"firmware": {"revision": "two"}})", "revision"},
      {R"({"functions": [{"location": "0000:90:00.0"}], "root_bridges": [{"bus_max": "0x7F"}]})", "root bridge"},
      // A key nothing reads is named, wherever it stands.
      {R"({"function": [{"location": "0000:01:00.0", "model": "e810"}]})", "unknown key \"function\""},
      {R"({"functions": [{"location": "0000:01:00.0", "modle": "e810"}]})", "unknown key \"modle\""},
      {R"({"functions": [{"location": "0000:01:00.0", "flash_size": "0x200000"}]})", "unknown key \"flash_size\""},
      {R"({"functions": [{"location": "0000:01:00.0", "model": "e810", "msix_vectors": 4}]})",
       "unknown key \"msix_vectors\""},
      {R"({"firmware": {"revison": "2.70"}})", "unknown key \"revison\""},
  };
  // clang-format on
  for (const Case &c : cases) {
    sim::MachineConfig config;
    std::string error;
    EXPECT_FALSE(sim::ParseMachine(nlohmann::json::parse(c.json), &config, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
  }
}

TEST(MachineTest, ModelKeysAreTakenByTheirModel) {
  // These are the same keys that are refused above when they stand with another model or with
  // none: `flash_size` needs its model named, and `msix_vectors` belongs to "pci" and not to
  // "e810".
  const char *json = R"({"firmware": {"revision": "2.70", "hii": true},
      "functions": [{"location": "0000:01:00.0", "model": "e810", "flash_size": "0x200000", "sr_bank": 1},
                    {"location": "0000:02:00.0", "model": "pci", "bars": [], "msix_vectors": 4}]})";
  sim::MachineConfig config;
  std::string error;
  EXPECT_TRUE(sim::ParseMachine(nlohmann::json::parse(json), &config, &error)) << error;
}

TEST(MachineTest, FirmwareRevisionsReadAsUefiWritesThem) {
  // clang-format off
  const std::pair<nlohmann::json, uint32_t> cases[] = {
      {"2.70", (2u << 16) | 70}, {"2.3", (2u << 16) | 30}, {"1.10", (1u << 16) | 10},
      {"2.31", (2u << 16) | 31}, {"0x0002001E", (2u << 16) | 30}, {131102, (2u << 16) | 30},
  };
  // clang-format on
  for (const auto &[text, revision] : cases) {
    uint32_t parsed = 0;
    EXPECT_TRUE(sim::ParseFirmwareRevision(text, &parsed)) << text;
    EXPECT_EQ(parsed, revision) << text;
  }
}

}  // namespace
}  // namespace simtest
