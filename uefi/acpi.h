// ACPI tables the OS layer reads: RSDP, RSDT and MCFG (PCI Express
// configuration space allocations).
#pragma once

#include "uefi/efi.h"

#pragma pack(push, 1)
typedef struct {
  char Signature[8];  // "RSD PTR "
  UINT8 Checksum;
  char OemId[6];
  UINT8 Revision;
  UINT32 RsdtAddress;
  UINT32 Length;
  UINT64 XsdtAddress;
  UINT8 ExtendedChecksum;
  UINT8 Reserved[3];
} ACPI_RSDP;

typedef struct {
  char Signature[4];
  UINT32 Length;
  UINT8 Revision;
  UINT8 Checksum;
  char OemId[6];
  char OemTableId[8];
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} ACPI_TABLE_HEADER;

typedef struct {
  UINT64 BaseAddress;
  UINT16 PciSegmentGroup;
  UINT8 StartBusNumber;
  UINT8 EndBusNumber;
  UINT32 Reserved;
} ACPI_MCFG_ALLOCATION;

typedef struct {
  ACPI_TABLE_HEADER Header;  // "MCFG"
  UINT64 Reserved;
  // followed by ACPI_MCFG_ALLOCATION entries
} ACPI_MCFG_HEADER;
#pragma pack(pop)
static_assert(sizeof(ACPI_RSDP) == 36, "RSDP layout");
static_assert(sizeof(ACPI_TABLE_HEADER) == 36, "ACPI table header layout");
static_assert(sizeof(ACPI_MCFG_ALLOCATION) == 16, "MCFG allocation layout");
static_assert(sizeof(ACPI_MCFG_HEADER) == 44, "MCFG header layout");
