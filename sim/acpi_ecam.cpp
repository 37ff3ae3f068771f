// ACPI tables and the memory-mapped configuration space (ECAM).
//
// The OS layer reads physical memory by identity mapping, so the tables and
// the ECAM window are host memory below 4 GiB, and their "physical" address
// is their host address. It also scans the legacy BIOS area 0xE0000-0xFFFFF
// for an RSDP before asking the configuration table, so that area is mapped
// at its real address (empty unless the bench asks for a copy of the RSDP).
//
// ECAM coherence: each function's 4 KiB in the window mirrors its model's
// configuration space. The window is rewritten from the model whenever the
// configuration may have changed (a write through any path), and every entry
// into and return from a firmware service compares the window with the copy
// last written there: a difference is a write by plain memory access, pushed
// to the model dword by dword, after which the window is rewritten from the
// model (so read-only bits and BAR sizing read back as the device answers).
// Between two firmware calls the window is plain memory: a write followed by
// a read without a firmware call in between sees the value written.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "sim/low_memory.h"
#include "sim/platform_internal.h"

namespace sim {

namespace {

constexpr uintptr_t kLegacyAreaBase = 0xE0000;
constexpr size_t kLegacyAreaSize = 0x20000;
constexpr uintptr_t kLegacyRsdpCopy = 0xF6A40;

constexpr size_t kRsdpOffset = 0x000;
constexpr size_t kRsdtOffset = 0x040;
constexpr size_t kXsdtOffset = 0x080;
constexpr size_t kApicOffset = 0x100;
constexpr size_t kMcfgOffset = 0x140;

// Runs on every firmware entry for every function, so it is kept to a plain
// loop the compiler vectorizes, outside the sanitizer's checks (both sides are
// whole pages the firmware owns).
__attribute__((no_sanitize("address", "undefined"))) bool PageDiffers(const uint8_t *a, const uint8_t *b) {
  const uint64_t *x = reinterpret_cast<const uint64_t *>(a);
  const uint64_t *y = reinterpret_cast<const uint64_t *>(b);
  uint64_t difference = 0;
  for (size_t i = 0; i < 4096 / sizeof(uint64_t); ++i) difference |= x[i] ^ y[i];
  return difference != 0;
}

uint8_t Checksum(const uint8_t *bytes, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(-sum);
}

void FillHeader(ACPI_TABLE_HEADER *header, const char *signature, uint32_t length, uint8_t revision) {
  std::memcpy(header->Signature, signature, 4);
  header->Length = length;
  header->Revision = revision;
  std::memcpy(header->OemId, "TSLINE", 6);
  std::memcpy(header->OemTableId, "SIMBENCH", 8);
  header->OemRevision = 1;
  header->CreatorId = 0x4D495354;  // "TSIM"
  header->CreatorRevision = 1;
  header->Checksum = 0;
  header->Checksum = Checksum(reinterpret_cast<const uint8_t *>(header), length);
}

}  // namespace

bool Platform::Impl::BuildAcpiAndEcam(std::string *error) {
  const FirmwareConfig &firmware = devices->machine().firmware;

  if (!MapFixedPages(kLegacyAreaBase, kLegacyAreaSize)) {
    *error = "cannot map the legacy BIOS area at 0xE0000 (something else is mapped there)";
    return false;
  }
  legacy_area_mapped = true;

  // One ECAM window per segment, covering buses 0 to the segment's highest.
  std::map<uint32_t, uint32_t> highest_bus;
  for (const RootBridgeConfig &bridge : devices->machine().root_bridges) {
    uint32_t &bus = highest_bus[bridge.segment];
    bus = std::max(bus, bridge.bus_max);
  }
  for (const auto &[segment, bus_max] : highest_bus) {
    EcamWindow window;
    window.segment = segment;
    window.bus_max = bus_max;
    window.bytes = static_cast<size_t>(bus_max + 1) << 20;
    window.base = static_cast<uint8_t *>(MapLowPages(window.bytes));
    if (window.base == nullptr) {
      *error = "no room below 2 GiB for the ECAM window of segment " + std::to_string(segment);
      return false;
    }
    ecam.push_back(window);
  }
  std::set<uint8_t *> filled;
  for (auto &function : functions) {
    const FunctionConfig &c = *function->config;
    for (EcamWindow &window : ecam) {
      if (window.segment != c.segment) continue;
      // Absent functions of a bus that has devices read all ones, as on hardware.
      uint8_t *bus = window.base + (static_cast<size_t>(c.bus) << 20);
      if (filled.insert(bus).second) std::memset(bus, 0xFF, 1u << 20);
      function->ecam = bus + (c.device << 15) + (c.function << 12);
      function->config_changed = true;
    }
  }

  acpi_page = static_cast<uint8_t *>(MapLowPages(kPageSize));
  if (acpi_page == nullptr) {
    *error = "no room below 2 GiB for the ACPI tables";
    return false;
  }
  std::vector<uint32_t> tables;
  {
    auto *apic = reinterpret_cast<ACPI_TABLE_HEADER *>(acpi_page + kApicOffset);
    const uint32_t local_apic = 0xFEE00000u;
    std::memcpy(acpi_page + kApicOffset + sizeof(ACPI_TABLE_HEADER), &local_apic, 4);
    FillHeader(apic, "APIC", sizeof(ACPI_TABLE_HEADER) + 8, 3);
    tables.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(apic)));
  }
  if (firmware.mcfg && !ecam.empty()) {
    auto *mcfg = reinterpret_cast<ACPI_MCFG_HEADER *>(acpi_page + kMcfgOffset);
    auto *allocation = reinterpret_cast<ACPI_MCFG_ALLOCATION *>(mcfg + 1);
    for (const EcamWindow &window : ecam) {
      uint32_t bus_min = 0xFF;
      for (const RootBridgeConfig &bridge : devices->machine().root_bridges) {
        if (bridge.segment == window.segment) bus_min = std::min(bus_min, bridge.bus_min);
      }
      allocation->BaseAddress = reinterpret_cast<uintptr_t>(window.base);
      allocation->PciSegmentGroup = static_cast<UINT16>(window.segment);
      allocation->StartBusNumber = static_cast<UINT8>(bus_min);
      allocation->EndBusNumber = static_cast<UINT8>(window.bus_max);
      ++allocation;
    }
    FillHeader(&mcfg->Header, "MCFG",
               static_cast<uint32_t>(sizeof(ACPI_MCFG_HEADER) + ecam.size() * sizeof(ACPI_MCFG_ALLOCATION)), 1);
    tables.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mcfg)));
  }
  auto *rsdt = reinterpret_cast<ACPI_TABLE_HEADER *>(acpi_page + kRsdtOffset);
  auto *xsdt = reinterpret_cast<ACPI_TABLE_HEADER *>(acpi_page + kXsdtOffset);
  for (size_t i = 0; i < tables.size(); ++i) {
    const uint64_t wide = tables[i];
    std::memcpy(acpi_page + kRsdtOffset + sizeof(ACPI_TABLE_HEADER) + 4 * i, &tables[i], 4);
    std::memcpy(acpi_page + kXsdtOffset + sizeof(ACPI_TABLE_HEADER) + 8 * i, &wide, 8);
  }
  FillHeader(rsdt, "RSDT", static_cast<uint32_t>(sizeof(ACPI_TABLE_HEADER) + 4 * tables.size()), 1);
  FillHeader(xsdt, "XSDT", static_cast<uint32_t>(sizeof(ACPI_TABLE_HEADER) + 8 * tables.size()), 1);

  auto *rsdp = reinterpret_cast<ACPI_RSDP *>(acpi_page + kRsdpOffset);
  std::memcpy(rsdp->Signature, "RSD PTR ", 8);
  std::memcpy(rsdp->OemId, "TSLINE", 6);
  rsdp->Revision = 2;
  rsdp->RsdtAddress = static_cast<UINT32>(reinterpret_cast<uintptr_t>(rsdt));
  rsdp->Length = sizeof(ACPI_RSDP);
  rsdp->XsdtAddress = reinterpret_cast<uintptr_t>(xsdt);
  rsdp->Checksum = Checksum(reinterpret_cast<const uint8_t *>(rsdp), 20);
  rsdp->ExtendedChecksum = Checksum(reinterpret_cast<const uint8_t *>(rsdp), sizeof(ACPI_RSDP));

  if (firmware.legacy_rsdp) std::memcpy(reinterpret_cast<void *>(kLegacyRsdpCopy), rsdp, sizeof(ACPI_RSDP));
  if (firmware.acpi) {
    // Firmware publishes the same RSDP under both GUIDs.
    configuration_table.push_back({EFI_ACPI_20_TABLE_GUID, rsdp});
    configuration_table.push_back({ACPI_TABLE_GUID, rsdp});
  }
  return true;
}

void Platform::Impl::ReleaseAcpiAndEcam() {
  for (auto &function : functions) function->ecam = nullptr;
  for (EcamWindow &window : ecam) UnmapLowPages(window.base, window.bytes);
  ecam.clear();
  UnmapLowPages(acpi_page, kPageSize);
  acpi_page = nullptr;
  if (legacy_area_mapped) UnmapLowPages(reinterpret_cast<void *>(kLegacyAreaBase), kLegacyAreaSize);
  legacy_area_mapped = false;
}

void Platform::Impl::EcamCollectWrites() {
  for (auto &function : functions) {
    if (function->ecam == nullptr || !PageDiffers(function->ecam, function->ecam_shadow.data())) continue;
    for (uint32_t offset = 0; offset < 4096; offset += 4) {
      if (std::memcmp(function->ecam + offset, function->ecam_shadow.data() + offset, 4) == 0) continue;
      uint32_t value;
      std::memcpy(&value, function->ecam + offset, 4);
      ConfigWrite(function.get(), offset, 4, value);
    }
  }
}

void Platform::Impl::EcamRefresh() {
  for (auto &function : functions) {
    if (function->ecam == nullptr || !function->config_changed) continue;
    bool unreadable = false;
    for (const ConfigReadFault &fault : function->config_read_faults) unreadable |= !fault.has_offset && fault.remaining < 0;
    for (uint32_t offset = 0; offset < 4096; offset += 4) {
      const uint32_t value = unreadable ? 0xFFFFFFFFu : function->model->ConfigRead(offset, 4);
      std::memcpy(function->ecam_shadow.data() + offset, &value, 4);
    }
    std::memcpy(function->ecam, function->ecam_shadow.data(), 4096);
    function->config_changed = false;
  }
}

bool Platform::Impl::IsFirmwareMemory(uint64_t address, uint64_t bytes) const {
  auto inside = [&](uint64_t base, uint64_t size) { return address >= base && address - base + bytes <= size; };
  if (acpi_page != nullptr && inside(reinterpret_cast<uintptr_t>(acpi_page), kPageSize)) return true;
  if (legacy_area_mapped && inside(kLegacyAreaBase, kLegacyAreaSize)) return true;
  for (const EcamWindow &window : ecam) {
    if (inside(reinterpret_cast<uintptr_t>(window.base), window.bytes)) return true;
  }
  for (const auto &[base, count] : pages) {
    if (inside(base, count * kPageSize)) return true;
  }
  return devices->dma().IsBuffer(reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), bytes);
}

}  // namespace sim
