// machine.json: what one bench's simulated machine is made of.
//
// {
//   "firmware": {"revision": "2.70", "hii": true, "vendor": "...", "acpi": true,
//                "mcfg": true, "legacy_rsdp": false},
//   "root_bridges": [{"segment": 0, "bus_min": "0x00", "bus_max": "0x7F"}, ...],
//   "faults": [{"kind": "locate-handle-error", ...},           // firmware faults:
//              {"kind": "alloc-fail", "nth": 7, "memory": "any"}],  // (pool, dma)
//   "functions": [
//     {"location": "0000:01:00.0", "model": "e810", "vendor": "0x8086",
//      "device": "0x1592", "subsystem_vendor": "0x8086", "subsystem": "0x0001",
//      "revision": "0x02", "class": "0x020000", "nvm": "e810-01.bin",
//      "mac": "020000000100", "bars": [...], "faults": [...]}
//   ]
// }
//
// Numbers are JSON numbers or strings ("0x" hexadecimal, else decimal).
// Without `root_bridges`, each segment gets one bridge over buses 0 to the
// highest bus one of its functions uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/fault_table.h"

namespace sim {

struct FirmwareConfig {
  uint32_t revision = (2u << 16) | 70u;  // UEFI 2.70
  bool hii = true;                       // HII database protocol published
  std::string vendor = "Tessaline simulated firmware";
  bool acpi = true;          // configuration table carries the ACPI RSDP
  bool mcfg = true;          // the RSDT lists an MCFG table
  bool legacy_rsdp = false;  // a copy of the RSDP in 0xE0000-0xFFFFF
};

struct RootBridgeConfig {
  uint32_t segment = 0;
  uint32_t bus_min = 0;
  uint32_t bus_max = 0;
};

struct MachineConfig {
  FirmwareConfig firmware;
  std::vector<RootBridgeConfig> root_bridges;       // explicit or derived, sorted by segment and bus
  std::vector<FunctionConfig> functions;            // in machine.json order (the firmware's handle order)
  nlohmann::json faults = nlohmann::json::array();  // firmware faults
};

// "SSSS:BB:DD.F" (segment 4 hex digits, bus 2, device 2, function 1).
bool ParseLocation(const std::string &text, uint32_t *segment, uint32_t *bus, uint32_t *device, uint32_t *function);
std::string FormatLocation(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function);
// "2.70" style (a one-digit minor counts tens: "2.3" is 2.30), or a raw number.
bool ParseFirmwareRevision(const nlohmann::json &value, uint32_t *revision);

bool ParseMachine(const nlohmann::json &machine, MachineConfig *out, std::string *error);
// Reads a bench's machine.json as JSON; a file that is not JSON, nests
// deeper than any bench needs (kMaxMachineDepth), is larger than any bench
// needs (kMaxMachineBytes), gives a key twice in one object or is not a
// regular file (a directory, a FIFO, a device) is refused with its name.
constexpr size_t kMaxMachineDepth = 32;
constexpr uint64_t kMaxMachineBytes = 4u << 20;
bool ReadMachineJson(const std::filesystem::path &file, nlohmann::json *machine, std::string *error);
bool LoadMachine(const std::filesystem::path &bench_dir, MachineConfig *out, nlohmann::json *raw, std::string *error);

// Functions grouped into controllers: entries sharing `nvm` (or, without
// `nvm`, segment/bus/device) form one controller; each group is sorted by
// location, and groups follow the first appearance of a member.
std::vector<std::vector<size_t>> GroupControllers(const std::vector<FunctionConfig> &functions);

}  // namespace sim
