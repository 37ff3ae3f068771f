// ACPI tables and the memory-mapped configuration space (ECAM).
//
// The OS layer reads physical memory by identity mapping, so the tables and
// the ECAM window are host memory below 4 GiB, and their "physical" address
// is their host address. It also scans the legacy BIOS area 0xE0000-0xFFFFF
// for an RSDP before asking the configuration table, so that area is mapped
// at its real address (empty unless the bench asks for a copy of the RSDP).
//
// ECAM is memory-mapped I/O: each function's 4 KiB in the window is kept
// inaccessible, so every load or store the OS layer makes there faults. The
// fault handler serves a load from the model at that moment (the dword the
// instruction reads is fetched from the device, with its side effects, once)
// and a store reaches the model with the width the instruction wrote. The
// plain moves (sim/x86_move.h) are carried out by the handler itself, which
// writes the loaded value into the target register and steps over the
// instruction; any other instruction is let run under a single step, with
// the dword it reads fetched into the page first and what it stored passed
// to the model after. So a write to one dword followed by a
// read of another sees what the device answers in between, as on hardware
// (the configuration-space register window of the NICs depends on it).
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "sim/low_memory.h"
#include "sim/platform_internal.h"
#include "sim/x86_move.h"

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
      if (filled.insert(bus).second && !MapAllOnesPages(bus, 1u << 20)) std::memset(bus, 0xFF, 1u << 20);
      function->ecam = bus + (c.device << 15) + (c.function << 12);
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
  ProtectEcam();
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

PciFunctionState *Platform::Impl::EcamFunction(uint64_t address, uint32_t *offset) {
  for (auto &function : functions) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(function->ecam);
    if (function->ecam == nullptr || address < page || address - page >= kPageSize) continue;
    *offset = static_cast<uint32_t>(address - page);
    return function.get();
  }
  return nullptr;
}

uint32_t Platform::Impl::EcamLoad(PciFunctionState *function, uint32_t offset) {
  // A read the platform fails for good answers all ones (a master abort); a
  // fault limited to a number of reads belongs to the PCI I/O paths.
  for (const ConfigReadFault &fault : function->config_read_faults) {
    if (fault.remaining >= 0) continue;
    if (!fault.has_offset || (fault.offset >= offset && fault.offset < offset + 4)) return 0xFFFFFFFFu;
  }
  return function->model->ConfigRead(offset, 4);
}

namespace {

constexpr uint64_t kTrapFlag = 0x100;
constexpr uint64_t kPageFaultWrite = 0x2;

// The access under way between the page fault and the single step after it.
struct EcamAccess {
  PciFunctionState *function = nullptr;
  uint32_t offset = 0;  // byte offset in the function's space
  bool write = false;
  int width = 4;
};

constinit EcamAccess g_access{};
struct sigaction g_previous_segv {};
struct sigaction g_previous_trap {};
constinit bool g_trap_installed = false;

// The operand width of a store: the simple moves the OS layer's volatile
// accesses compile to (mov r/m, reg and mov r/m, imm with their prefixes).
int StoreWidth(const uint8_t *code) {
  bool operand16 = false;
  bool wide = false;
  for (int i = 0; i < 4; ++i, ++code) {
    if (*code == 0x66) {
      operand16 = true;
    } else if (*code == 0x2E || *code == 0x3E || *code == 0x26 || *code == 0x36 || *code == 0x64 || *code == 0x65 ||
               *code == 0x67) {
      continue;
    } else {
      break;
    }
  }
  if ((*code & 0xF0) == 0x40) {
    wide = (*code & 0x08) != 0;
    ++code;
  }
  if (*code == 0x88 || *code == 0xC6) return 1;
  if (wide) return 8;
  return operand16 ? 2 : 4;
}

void Chain(const struct sigaction &previous, int signal, siginfo_t *info, void *context) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler == SIG_DFL) {
    // Run the default action: restore it and let the instruction fault again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    return;
  }
  previous.sa_handler(signal);
}

void *PageOf(PciFunctionState *function) { return function->ecam; }

// The saved general register of x86 register number `n` (0 rax .. 15 r15).
greg_t &Register(ucontext_t *uc, uint8_t n) {
  static constexpr int kSaved[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                     REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  return uc->uc_mcontext.gregs[kSaved[n & 15]];
}

// Carries out a plain move at `offset` of the function's space in place of
// the instruction: false, with nothing done, when it is not one or it
// crosses a dword (left to the single step, which serves those).
bool EmulateMove(Platform::Impl *impl, PciFunctionState *function, uint32_t offset, ucontext_t *uc) {
  X86Move move;
  if (!DecodeX86Move(reinterpret_cast<const uint8_t *>(uc->uc_mcontext.gregs[REG_RIP]), &move)) return false;
  if ((offset & 3u) + move.width > 4) return false;
  const uint32_t mask = move.width == 4 ? 0xFFFFFFFFu : (1u << (8 * move.width)) - 1;
  if (move.store) {
    const uint32_t value = move.immediate ? move.value : static_cast<uint32_t>(Register(uc, move.reg));
    impl->ConfigWrite(function, offset, move.width, value & mask);
  } else {
    const uint32_t dword = impl->EcamLoad(function, offset & ~3u);
    const uint64_t value = (dword >> (8 * (offset & 3u))) & mask;
    greg_t &target = Register(uc, move.reg);
    if (move.target_bytes == 8) {
      target = static_cast<greg_t>(value);
    } else {
      const uint64_t keep = ~((uint64_t{1} << (8 * move.target_bytes)) - 1);
      target = static_cast<greg_t>((static_cast<uint64_t>(target) & keep) | value);
    }
  }
  uc->uc_mcontext.gregs[REG_RIP] += move.length;
  return true;
}

void OnSegv(int signal, siginfo_t *info, void *context) {
  Platform::Impl *impl = CurrentImpl();
  uint32_t offset = 0;
  PciFunctionState *function =
      impl != nullptr ? impl->EcamFunction(reinterpret_cast<uintptr_t>(info->si_addr), &offset) : nullptr;
  if (function == nullptr || g_access.function != nullptr) {
    Chain(g_previous_segv, signal, info, context);
    return;
  }
  auto *uc = static_cast<ucontext_t *>(context);
  if (EmulateMove(impl, function, offset, uc)) return;
  const bool write = (uc->uc_mcontext.gregs[REG_ERR] & kPageFaultWrite) != 0;
  mprotect(PageOf(function), kPageSize, PROT_READ | PROT_WRITE);
  if (write) {
    const int width = StoreWidth(reinterpret_cast<const uint8_t *>(uc->uc_mcontext.gregs[REG_RIP]));
    g_access = EcamAccess{function, offset, true, width};
  } else {
    const uint32_t dword = offset & ~3u;
    const uint32_t value = impl->EcamLoad(function, dword);
    std::memcpy(function->ecam + dword, &value, 4);
    g_access = EcamAccess{function, offset, false, 4};
  }
  uc->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void OnTrap(int signal, siginfo_t *info, void *context) {
  if (g_access.function == nullptr) {
    Chain(g_previous_trap, signal, info, context);
    return;
  }
  auto *uc = static_cast<ucontext_t *>(context);
  uc->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
  const EcamAccess access = g_access;
  g_access = EcamAccess{};
  if (access.write) {
    Platform::Impl *impl = CurrentImpl();
    const uint32_t dword = access.offset & ~3u;
    int width = access.width;
    uint32_t at = access.offset;
    if (width == 8 || (at & 3u) + width > 4) {
      at = dword;
      width = 4;
    }
    uint32_t value = 0;
    std::memcpy(&value, access.function->ecam + at, width);
    if (impl != nullptr) impl->ConfigWrite(access.function, at, width, value);
  }
  mprotect(PageOf(access.function), kPageSize, PROT_NONE);
}

void InstallEcamTrap() {
  if (g_trap_installed) return;
  struct sigaction action {};
  action.sa_sigaction = OnSegv;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_segv);
  action.sa_sigaction = OnTrap;
  sigaction(SIGTRAP, &action, &g_previous_trap);
  g_trap_installed = true;
}

}  // namespace

void Platform::Impl::ProtectEcam() {
  InstallEcamTrap();
  for (auto &function : functions) {
    if (function->ecam == nullptr) continue;
    mprotect(function->ecam, kPageSize, PROT_NONE);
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
