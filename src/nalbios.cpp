// ACPI look-up of the PCI Express configuration window. The tables live in
// firmware memory, reached through the identity mapping of this platform.
#include "src/nalbios.h"

#include <string.h>

namespace {

constexpr NAL_DEBUG_MASK kPciMask = 0x400000u;

// Holds only a table that was found. NULL means "not found yet", so after a failed search the next
// _NalGetMcfgBaseAddress call searches again.
constinit const ACPI_MCFG_HEADER *g_mcfg = NULL;

// Address 0 counts as "no table", so an empty pointer in the firmware tables ends up like a failed
// mapping and callers need only test for NULL.
const void *MapPhysical(NAL_PHYSICAL_ADDRESS Address, uint32_t Size) {
  void *virtualAddress = NULL;
  if (Address == 0 || NalMapPhysicalAddress(&virtualAddress, Address, &Size) != NAL_SUCCESS) return NULL;
  return virtualAddress;
}

const ACPI_MCFG_HEADER *FindMcfgFromRsdpAddress(const ACPI_RSDP *Rsdp) {
  if (Rsdp == NULL) return NULL;
  NalDebugPrint(kPciMask, "Rsdp entry found in SMBIOS table, address 0x%x!!\n", (unsigned)(uintptr_t)Rsdp);
  return _NalFindMcfgFromRsdp(Rsdp);
}

const ACPI_MCFG_HEADER *FindMcfgInLegacyArea(void) {
  return FindMcfgFromRsdpAddress(
      (const ACPI_RSDP *)_NalScanForAcpiRsdp(NAL_ACPI_LEGACY_AREA_START, NAL_ACPI_LEGACY_AREA_LENGTH));
}

}  // namespace

void *_NalScanForAcpiRsdp(NAL_PHYSICAL_ADDRESS Start, uint32_t Length) {
  const uint8_t *area = (const uint8_t *)MapPhysical(Start, Length);
  if (area == NULL || Length < 8) return NULL;
  // ACPI places the RSDP on a 16-byte boundary, hence the step. The bound keeps the 8-byte compare
  // inside the area: with a length of 0x20000 the last offset tried is 0x1FFF0.
  for (uint32_t offset = 0; offset + 8 <= Length; offset += 16) {
    if (memcmp(area + offset, "RSD PTR ", 8) == 0) return (void *)(area + offset);
  }
  return NULL;
}

const ACPI_MCFG_HEADER *_NalFindMcfgFromRsdp(const ACPI_RSDP *Rsdp) {
  if (Rsdp == NULL) return NULL;
  uint32_t rsdtAddress = 0;
  memcpy(&rsdtAddress, &Rsdp->RsdtAddress, sizeof(rsdtAddress));
  NalDebugPrint(kPciMask, "the physical addres for RSD table is 0x%x\n", (unsigned)rsdtAddress);
  const uint8_t *rsdt = (const uint8_t *)MapPhysical(rsdtAddress, sizeof(ACPI_TABLE_HEADER));
  if (rsdt == NULL) return NULL;
  ACPI_TABLE_HEADER header;
  memcpy(&header, rsdt, sizeof(header));
  // The length check also protects the subtraction below, which is unsigned and would wrap to a
  // huge entry count for a length shorter than the header.
  if (memcmp(header.Signature, "RSDT", 4) != 0 || header.Length < sizeof(ACPI_TABLE_HEADER)) return NULL;

  // RSDT entries are 32-bit physical addresses packed after the header. With the 36-byte ACPI
  // header, a length of 52 gives (52 - 36) / 4 = 4 entries.
  uint32_t entries = (header.Length - (uint32_t)sizeof(ACPI_TABLE_HEADER)) / 4;
  if (entries > NAL_ACPI_MAX_RSDT_ENTRIES) entries = NAL_ACPI_MAX_RSDT_ENTRIES;
  NalDebugPrint(kPciMask, "max entries in hex %x\n", (unsigned)entries);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t tableAddress = 0;
    memcpy(&tableAddress, rsdt + sizeof(ACPI_TABLE_HEADER) + i * 4, sizeof(tableAddress));
    NalDebugPrint(kPciMask, "The physical address of Entry no. %d is 0x%08x\n", (int)i, (unsigned)tableAddress);
    const uint8_t *table = (const uint8_t *)MapPhysical(tableAddress, sizeof(ACPI_TABLE_HEADER));
    // One entry that is zero or cannot be mapped does not end the search; the tables after it are
    // still tried.
    if (table == NULL) continue;
    uint32_t signature = 0;
    memcpy(&signature, table, sizeof(signature));
    if (signature != 0) NalDebugPrint(kPciMask, "Some signature found\n");
    if (memcmp(table, "MCFG", 4) == 0) {
      ACPI_TABLE_HEADER mcfgHeader;
      // The first MCFG decides the result: if it is too short, the search ends with NULL and later
      // entries are not tried.
      memcpy(&mcfgHeader, table, sizeof(mcfgHeader));
      // An MCFG without a single allocation is no ECAM description.
      if (mcfgHeader.Length < sizeof(ACPI_MCFG_HEADER) + sizeof(ACPI_MCFG_ALLOCATION)) return NULL;
      return (const ACPI_MCFG_HEADER *)table;
    }
    NalDebugPrint(kPciMask, "ASF signature does not match\n");
  }
  return NULL;
}

NAL_PHYSICAL_ADDRESS _NalGetMcfgBaseAddress(uint32_t Segment, uint32_t Bus) {
  // Without firmware (the layer not started) there are no tables to read.
  if (!_NalIsOsLayerStarted()) return 0;
  if (g_mcfg == NULL) {
    g_mcfg = FindMcfgInLegacyArea();
    // The firmware's configuration table is consulted only when the legacy area led to no MCFG.
    if (g_mcfg == NULL) g_mcfg = FindMcfgFromRsdpAddress((const ACPI_RSDP *)_NalFindAcpiRsdpInConfigTable());
  }
  if (g_mcfg == NULL) return 0;

  uint32_t length = 0;
  memcpy(&length, &g_mcfg->Header.Length, sizeof(length));
  // This cannot wrap, because _NalFindMcfgFromRsdp accepts only tables with room for the header
  // and one allocation.
  uint32_t count = (length - (uint32_t)sizeof(ACPI_MCFG_HEADER)) / (uint32_t)sizeof(ACPI_MCFG_ALLOCATION);
  if (count > NAL_ACPI_MAX_MCFG_ALLOCATIONS) count = NAL_ACPI_MAX_MCFG_ALLOCATIONS;
  const uint8_t *allocations = (const uint8_t *)g_mcfg + sizeof(ACPI_MCFG_HEADER);
  for (uint32_t i = 0; i < count; ++i) {
    ACPI_MCFG_ALLOCATION allocation;
    memcpy(&allocation, allocations + i * sizeof(ACPI_MCFG_ALLOCATION), sizeof(allocation));
    // Both ends of the bus range are inclusive. The allocation's base is returned as stored,
    // without an offset for Bus.
    if (allocation.PciSegmentGroup == Segment && allocation.StartBusNumber <= Bus && Bus <= allocation.EndBusNumber) {
      return allocation.BaseAddress;
    }
  }
  return 0;
}

void _NalResetAcpiCache(void) { g_mcfg = NULL; }
