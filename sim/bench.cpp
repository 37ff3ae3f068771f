#include "sim/bench.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sim/device_model.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/models/common/pci_model.h"
#include "sim/saved_file.h"

namespace sim::bench {

namespace {

std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// One controller of the default bench.
struct PresetController {
  const char *model;  // family model, when it exists
  const char *nvm_prefix;
  uint16_t device;
  uint16_t subsystem;
  uint8_t revision;
  int ports;
};

// Device IDs from the rows of the device tables that type as the wanted NIC:
// E810, X710, XXV710, X550, X540, 82599, I350, I210.
// clang-format off
constexpr PresetController kDefaultControllers[] = {
    {"e810", "e810", 0x1592, 0x0001, 0x02, 2},  {"x710", "x710", 0x1572, 0x0001, 0x02, 4},
    {"x710", "xxv710", 0x158B, 0x0001, 0x02, 2}, {"x550", "x550", 0x1563, 0x0001, 0x01, 2},
    {"x540", "x540", 0x1528, 0x0001, 0x01, 2},  {"82599", "82599", 0x10FB, 0x0003, 0x01, 2},
    {"i350", "i350", 0x1521, 0x0001, 0x01, 4},  {"i210", "i210", 0x1533, 0x0001, 0x03, 1},
};
// clang-format on

// The two dual-controller boards whose third and fourth LAN addresses the
// operator gives in NIC3.DAT and NIC4.DAT: the two-port controller the tool
// writes on each (the board's second controller is never read for them).
// clang-format off
constexpr PresetController kDualControllers[] = {
    {"x550", "x550", 0x1563, 0x0C1A, 0x01, 2},
    {"i350", "i350", 0x1521, 0x0C1B, 0x01, 2},
};
// clang-format on

// The controllers on the next buses in table order, their ports sharing one
// NVM file; port 0 of the controller on bus BB has the address 02000000BB00.
template <size_t N>
void AddControllers(const PresetController (&controllers)[N], nlohmann::json *functions, uint32_t *bus) {
  for (const PresetController &controller : controllers) {
    const std::string model = FindControllerFactory(controller.model) != nullptr ? controller.model : "pci";
    char nvm[64];
    std::snprintf(nvm, sizeof nvm, "%s-%02X.bin", controller.nvm_prefix, *bus);
    const std::string mac = AddToMac("020000000000", static_cast<uint64_t>(*bus) << 8);
    for (int port = 0; port < controller.ports; ++port) {
      functions->push_back(Function(FormatLocation(0, *bus, 0, port), model, 0x8086, controller.device, 0x8086,
                                    controller.subsystem, controller.revision, 0x020000, nvm, mac));
    }
    ++*bus;
  }
}

}  // namespace

nlohmann::json Function(const std::string &location, const std::string &model, uint16_t vendor, uint16_t device,
                        uint16_t subsystem_vendor, uint16_t subsystem, uint8_t revision, uint32_t class_code,
                        const std::string &nvm, const std::string &mac) {
  nlohmann::json entry;
  entry["location"] = location;
  entry["model"] = model;
  entry["vendor"] = Hex(vendor, 4);
  entry["device"] = Hex(device, 4);
  entry["subsystem_vendor"] = Hex(subsystem_vendor, 4);
  entry["subsystem"] = Hex(subsystem, 4);
  entry["revision"] = Hex(revision, 2);
  entry["class"] = Hex(class_code, 6);
  if (!nvm.empty()) entry["nvm"] = nvm;
  if (!mac.empty()) entry["mac"] = mac;
  return entry;
}

bool Preset(const std::string &name, nlohmann::json *machine) {
  nlohmann::json functions = nlohmann::json::array();
  if (name == "default") {
    nlohmann::json bridge = Function("0000:00:00.0", "pci", 0x8086, 0x29C0, 0x8086, 0x0000, 0x00, 0x060000);
    bridge["bars"] = nlohmann::json::array();
    bridge["msix_vectors"] = 0;
    functions.push_back(bridge);
    uint32_t bus = 1;
    AddControllers(kDefaultControllers, &functions, &bus);
    // A network function of a module this system does not serve.
    functions.push_back(Function(FormatLocation(0, bus, 0, 0), "pci", 0x8086, 0x1048, 0x8086, 0x0000, 0x01, 0x020000,
                                 "unserved-" + Hex(bus, 2).substr(2) + ".bin",
                                 AddToMac("020000000000", static_cast<uint64_t>(bus) << 8)));
  } else if (name == "dual") {
    uint32_t bus = 1;
    AddControllers(kDualControllers, &functions, &bus);
  } else if (name != "empty") {
    return false;
  }
  *machine = nlohmann::json::object();
  (*machine)["firmware"] = {{"revision", "2.70"}, {"hii", true}};
  (*machine)["functions"] = functions;
  return true;
}

bool WriteMachine(const std::filesystem::path &dir, const nlohmann::json &machine, std::string *error) {
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  const std::string text = machine.dump(2) + "\n";
  return WriteFileAtomically(dir / "machine.json", text.data(), text.size(), error);
}

bool ReadMachine(const std::filesystem::path &dir, nlohmann::json *machine, std::string *error) {
  std::error_code code;
  if (!std::filesystem::exists(dir / "machine.json", code)) {
    *error = "no bench at " + dir.string() + " (no machine.json)";
    return false;
  }
  return ReadMachineJson(dir / "machine.json", machine, error);
}

bool Init(const std::filesystem::path &dir, const std::string &preset, bool force, std::string *error) {
  nlohmann::json machine;
  if (!Preset(preset, &machine)) {
    *error = "unknown preset \"" + preset + "\" (default, dual or empty)";
    return false;
  }
  // An empty name would be read as the current directory's files.
  if (dir.empty()) {
    *error = "an empty bench name names no directory; not made into a bench";
    return false;
  }
  std::error_code code;
  if (std::filesystem::exists(dir / "machine.json", code) && !force) {
    *error = dir.string() + " is a bench already; `init --force` makes it afresh (its NVM is lost)";
    return false;
  }
  if (std::filesystem::exists(dir / "machine.json", code)) {
    nlohmann::json old;
    std::vector<std::string> prefixes = {kStatsFile};
    if (ReadMachine(dir, &old, error) && old.contains("functions") && old["functions"].is_array()) {
      for (const nlohmann::json &entry : old["functions"]) {
        if (entry.is_object() && entry.contains("nvm") && entry["nvm"].is_string()) {
          const std::string nvm = entry["nvm"].get<std::string>();
          if (!nvm.empty() && nvm.find('/') == std::string::npos) prefixes.push_back(nvm);
        }
      }
    }
    for (const auto &file : std::filesystem::directory_iterator(dir, code)) {
      const std::string name = file.path().filename().string();
      for (const std::string &prefix : prefixes) {
        if (name.compare(0, prefix.size(), prefix) == 0 && file.is_regular_file()) {
          std::filesystem::remove(file.path(), code);
          break;
        }
      }
    }
  } else if (std::filesystem::exists(dir, code) && !std::filesystem::is_empty(dir, code)) {
    *error = dir.string() + " holds files but no machine.json; not made into a bench";
    return false;
  }
  if (!WriteMachine(dir, machine, error)) return false;
  return MakeNvmFiles(dir, error);
}

bool MakeNvmFiles(const std::filesystem::path &dir, std::string *error) {
  MachineConfig machine;
  if (!LoadMachine(dir, &machine, nullptr, error)) return false;
  // Its faults are checked as every later use of the bench checks them
  // (models load their NVM only when first used: nothing is made here).
  if (Devices::Build(dir, machine, error, MissingNvm::kMake) == nullptr) {
    *error = (dir / "machine.json").string() + ": " + *error;
    return false;
  }
  // Factory images only: a fault of the bench acts in the runs.
  for (FunctionConfig &function : machine.functions) function.faults = nlohmann::json::array();
  machine.faults = nlohmann::json::array();
  std::unique_ptr<Devices> devices = Devices::Build(dir, std::move(machine), error, MissingNvm::kMake);
  if (devices == nullptr) {
    *error = (dir / "machine.json").string() + ": " + *error;
    return false;
  }
  // A model loads its NVM on first use, and makes a missing file then.
  for (size_t c = 0; c < devices->ControllerCount(); ++c) {
    std::vector<uint16_t> word;
    devices->controller(c).instance->ReadWords(0, 1, true, &word);
  }
  return true;
}

bool SelectBench(std::filesystem::path *dir, bool *created, std::string *error) {
  const char *named = std::getenv("TESSALINE_BENCH");
  const bool chosen = named != nullptr && named[0] != 0;
  *dir = chosen ? std::filesystem::path(named) : std::filesystem::path("tessaline-bench");
  *created = false;
  std::error_code code;
  if (std::filesystem::exists(*dir / "machine.json", code)) return true;
  // A mistyped name must not quietly become a new bench.
  const std::string kind = FileKind(*dir);
  if (chosen && kind.empty()) {
    *error = "TESSALINE_BENCH names " + dir->string() + ", which does not exist (`tessaline-sim init` makes a bench)";
    return false;
  }
  if (!kind.empty() && !std::filesystem::is_directory(*dir, code)) {
    *error = (chosen ? "TESSALINE_BENCH names " + dir->string() + ", which" : dir->string()) + " is " + kind +
             ", not a bench directory (`tessaline-sim init` makes a bench)";
    return false;
  }
  if (std::filesystem::exists(*dir, code) && !std::filesystem::is_empty(*dir, code)) {
    *error = dir->string() + " holds files but no machine.json";
    return false;
  }
  if (!Init(*dir, "default", false, error)) return false;
  *created = true;
  return true;
}

}  // namespace sim::bench
