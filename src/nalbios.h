// ACPI look-up of the PCI Express configuration window (ECAM): RSDP, RSDT and
// the MCFG table's allocations.
#pragma once

#include "src/efi2/nalos.h"

// ECAM base of the MCFG allocation whose segment and bus range cover
// Segment:Bus; 0 when there is no MCFG table or no allocation covers it.
NAL_PHYSICAL_ADDRESS _NalGetMcfgBaseAddress(uint32_t Segment, uint32_t Bus);

// Searches Length bytes from Start in 16-byte steps for "RSD PTR ".
void *_NalScanForAcpiRsdp(NAL_PHYSICAL_ADDRESS Start, uint32_t Length);

// The MCFG table reached from one RSDP, with the RSDT checked on the way
// (present, signed "RSDT", at least a header long, a bounded entry count).
const ACPI_MCFG_HEADER *_NalFindMcfgFromRsdp(const ACPI_RSDP *Rsdp);

// Forgets the MCFG table found earlier (start-up: the tables belong to the
// firmware of this run).
void _NalResetAcpiCache(void);
// Forgets the ECAM window reported and the MCFG table found (src/hwbus_i.cpp).
void _NalResetPciState(void);

// The legacy BIOS area searched first for the RSDP.
constexpr NAL_PHYSICAL_ADDRESS NAL_ACPI_LEGACY_AREA_START = 0xE0000;
constexpr uint32_t NAL_ACPI_LEGACY_AREA_LENGTH = 0x20000;
// Bounds on tables read from memory: an RSDT lists at most this many tables,
// an MCFG at most this many allocations.
constexpr uint32_t NAL_ACPI_MAX_RSDT_ENTRIES = 1024;
constexpr uint32_t NAL_ACPI_MAX_MCFG_ALLOCATIONS = 256;
