// tessaline-sim: the bench's command line.
//
//   tessaline-sim init BENCH [--preset default|empty]
//   tessaline-sim show BENCH
//   tessaline-sim read BENCH LOCATION WORD [COUNT] [--committed]
//   tessaline-sim power-cycle BENCH
//   tessaline-sim fault BENCH LOCATION KIND [ARGS...]
//   tessaline-sim fault BENCH LOCATION clear
//   tessaline-sim stats BENCH
//
// LOCATION is "SSSS:BB:DD.F"; for `fault` it may also be "firmware" (faults
// of the firmware itself). Numbers are decimal or 0x-hexadecimal. Exit code 0
// on success, 1 when the command failed, 2 for a command line it does not take.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/devices.h"
#include "sim/machine.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "usage: tessaline-sim init BENCH [--preset default|empty]\n"
      "       tessaline-sim show BENCH\n"
      "       tessaline-sim read BENCH LOCATION WORD [COUNT] [--committed]\n"
      "       tessaline-sim power-cycle BENCH\n"
      "       tessaline-sim fault BENCH LOCATION KIND [ARGS...]\n"
      "       tessaline-sim fault BENCH LOCATION clear\n"
      "       tessaline-sim stats BENCH\n"
      "fault kinds (COUNT absent: always):\n"
      "  aq-error OPCODE RETVAL [COUNT]   aq-hang OPCODE   event-error OPCODE RETVAL\n"
      "  no-event OPCODE   busy RESOURCE [COUNT [TIME_LEFT_MS]]   critical [COUNT]   power-loss WRITES\n"
      "  readonly WORD\n"
      "  x710: foreign-tools-queue   api-version MAJOR MINOR   sr-size CODE   commit-changes WORD\n"
      "        bar0-unmapped\n"
      "  config-read-error [OFFSET]   map-error [COUNT]   short-map\n"
      "  firmware: locate-handle-error [any|pci-io|root-bridge] [COUNT]   root-bridge-configuration-error\n"
      "            alloc-fail N [any|pool|dma]\n",
      stderr);
  return kUsage;
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "tessaline-sim: %s\n", message.c_str());
  return kFailed;
}

bool Number(const std::string &text, uint64_t *value) { return sim::JsonToNumber(nlohmann::json(text), value); }

int Init(const std::vector<std::string> &args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--preset")) return Usage();
  std::string error;
  const std::string preset = args.size() == 3 ? args[2] : "default";
  if (!sim::bench::Init(args[0], preset, &error)) return Fail(error);
  return 0;
}

int Show(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(args[0], &error);
  if (devices == nullptr) return Fail(error);
  const std::vector<sim::FunctionConfig> &functions = devices->machine().functions;
  // Controllers in the order of their first function's location.
  std::vector<size_t> order;
  for (size_t c = 0; c < devices->ControllerCount(); ++c) order.push_back(c);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return functions[devices->controller(a).functions.front()].location <
           functions[devices->controller(b).functions.front()].location;
  });
  for (size_t c : order) {
    sim::Devices::Controller &controller = devices->controller(c);
    for (size_t f : controller.functions) {
      const sim::FunctionConfig &function = functions[f];
      std::printf("%s %-6s %04X:%04X %04X:%04X rev %02X %s\n", function.location.c_str(), function.model.c_str(),
                  function.vendor, function.device_id, function.subsystem_vendor, function.subsystem,
                  function.revision, function.nvm.empty() ? "-" : function.nvm.c_str());
    }
    const std::string summary = controller.instance->NvmSummary();
    if (!summary.empty()) std::printf("  %s: %s\n", controller.nvm.c_str(), summary.c_str());
  }
  return 0;
}

int Read(const std::vector<std::string> &args) {
  std::vector<std::string> plain;
  bool committed = false;
  for (const std::string &arg : args) {
    if (arg == "--committed") {
      committed = true;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 3 && plain.size() != 4) return Usage();
  uint64_t word = 0, count = 1;
  if (!Number(plain[2], &word) || word > 0xFFFFFFFFu) return Fail("bad word offset \"" + plain[2] + "\"");
  if (plain.size() == 4 && (!Number(plain[3], &count) || count == 0 || count > 0x1000000u)) {
    return Fail("bad word count \"" + plain[3] + "\"");
  }
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(plain[0], &error);
  if (devices == nullptr) return Fail(error);
  const int function = devices->FindFunction(plain[1]);
  if (function < 0) return Fail("no function at " + plain[1]);
  sim::Devices::Controller &controller = devices->controller(devices->ControllerOfFunction(function));
  std::vector<uint16_t> words;
  if (!controller.instance->ReadWords(static_cast<uint32_t>(word), static_cast<uint32_t>(count), committed, &words) ||
      words.size() != count) {
    return Fail(plain[1] + ": the " + controller.model + " model has no NVM words there");
  }
  for (uint64_t i = 0; i < count; ++i) {
    std::printf("%06llX %04X\n", static_cast<unsigned long long>(word + i), words[i]);
  }
  return 0;
}

int PowerCycle(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(args[0], &error);
  if (devices == nullptr) return Fail(error);
  devices->PowerCycle();
  if (!devices->Save(&error)) return Fail(error);
  return 0;
}

// A fault kind's arguments, by name, in command-line order; names after
// `required` may be left out. Numbers are stored as numbers except opcodes,
// which machine.json writes as "0x0703".
struct FaultForm {
  const char *kind;
  std::vector<const char *> names;
  size_t required;
};

const std::vector<FaultForm> kFaultForms = {
    {"aq-error", {"opcode", "retval", "count"}, 2},
    {"aq-hang", {"opcode"}, 1},
    {"event-error", {"opcode", "retval"}, 2},
    {"no-event", {"opcode"}, 1},
    {"busy", {"resource", "count", "time_left"}, 1},
    {"critical", {"count"}, 0},
    {"power-loss", {"writes"}, 1},
    {"readonly", {"word"}, 1},
    {"config-read-error", {"offset"}, 0},
    {"map-error", {"count"}, 0},
    {"short-map", {}, 0},
    {"foreign-tools-queue", {}, 0},
    {"api-version", {"major", "minor"}, 2},
    {"sr-size", {"code"}, 1},
    {"commit-changes", {"word"}, 1},
    {"bar0-unmapped", {}, 0},
};

bool MakeFault(const std::string &kind, const std::vector<std::string> &values, nlohmann::json *fault,
               std::string *error) {
  *fault = {{"kind", kind}};
  for (const FaultForm &form : kFaultForms) {
    if (kind != form.kind) continue;
    if (values.size() < form.required || values.size() > form.names.size()) {
      *error = kind + " takes " + std::to_string(form.required) +
               (form.names.size() != form.required ? " to " + std::to_string(form.names.size()) : std::string()) +
               " arguments";
      return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      uint64_t number;
      if (!Number(values[i], &number)) {
        *error = kind + ": \"" + values[i] + "\" is not a number";
        return false;
      }
      if (std::strcmp(form.names[i], "opcode") == 0) {
        if (number > 0xFFFF) {
          *error = kind + ": an opcode has 16 bits";
          return false;
        }
        char text[16];
        std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(number));
        (*fault)[form.names[i]] = text;
      } else {
        (*fault)[form.names[i]] = number;
      }
    }
    return true;
  }
  // A kind only its model knows: the model reads the arguments itself.
  (*fault)["args"] = values;
  return true;
}

bool MakeFirmwareFault(const std::string &kind, const std::vector<std::string> &values, nlohmann::json *fault,
                       std::string *error) {
  *fault = {{"kind", kind}};
  if (kind == "root-bridge-configuration-error" && values.empty()) return true;
  uint64_t nth = 0;
  if (kind == "alloc-fail" && !values.empty() && values.size() <= 2 && Number(values[0], &nth) && nth != 0 &&
      (values.size() == 1 || values[1] == "any" || values[1] == "pool" || values[1] == "dma")) {
    (*fault)["nth"] = nth;
    (*fault)["memory"] = values.size() == 2 ? values[1] : "any";
    return true;
  }
  if (kind == "locate-handle-error" && values.size() <= 2) {
    for (const std::string &value : values) {
      uint64_t count;
      if (value == "any" || value == "pci-io" || value == "root-bridge") {
        (*fault)["protocol"] = value;
      } else if (Number(value, &count)) {
        (*fault)["count"] = count;
      } else {
        *error = "locate-handle-error takes [any|pci-io|root-bridge] [COUNT]";
        return false;
      }
    }
    return true;
  }
  *error =
      "firmware faults: locate-handle-error [any|pci-io|root-bridge] [COUNT], root-bridge-configuration-error, "
      "alloc-fail N [any|pool|dma]";
  return false;
}

int Fault(const std::vector<std::string> &args) {
  if (args.size() < 3) return Usage();
  const std::filesystem::path bench = args[0];
  const std::string &location = args[1];
  const std::string &kind = args[2];
  const std::vector<std::string> values(args.begin() + 3, args.end());
  std::string error;
  nlohmann::json machine;
  if (!sim::bench::ReadMachine(bench, &machine, &error)) return Fail(error);
  sim::MachineConfig config;
  if (!sim::ParseMachine(machine, &config, &error)) return Fail((bench / "machine.json").string() + ": " + error);

  if (location == "firmware") {
    if (kind == "clear") {
      if (!values.empty()) return Usage();
      machine.erase("faults");
    } else {
      nlohmann::json fault;
      if (!MakeFirmwareFault(kind, values, &fault, &error)) return Fail(error);
      if (!machine.contains("faults") || !machine["faults"].is_array()) machine["faults"] = nlohmann::json::array();
      machine["faults"].push_back(fault);
    }
    return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
  }

  uint32_t s, b, d, f;
  if (!sim::ParseLocation(location, &s, &b, &d, &f)) return Fail("bad location \"" + location + "\" (SSSS:BB:DD.F)");
  const std::string wanted = sim::FormatLocation(s, b, d, f);
  int index = -1;
  for (size_t i = 0; i < config.functions.size(); ++i) {
    if (config.functions[i].location == wanted) index = static_cast<int>(i);
  }
  if (index < 0) return Fail("no function at " + location);

  if (kind == "clear") {
    if (!values.empty()) return Usage();
    for (const std::vector<size_t> &group : sim::GroupControllers(config.functions)) {
      if (std::find(group.begin(), group.end(), static_cast<size_t>(index)) == group.end()) continue;
      for (size_t member : group) machine["functions"][member].erase("faults");
    }
    return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
  }

  nlohmann::json fault;
  if (!MakeFault(kind, values, &fault, &error)) return Fail(error);
  nlohmann::json &entry = machine["functions"][index];
  if (!entry.contains("faults") || !entry["faults"].is_array()) entry["faults"] = nlohmann::json::array();
  entry["faults"].push_back(fault);
  // The model (or the platform) must accept it before it is kept.
  sim::MachineConfig changed;
  if (!sim::ParseMachine(machine, &changed, &error)) return Fail((bench / "machine.json").string() + ": " + error);
  if (sim::Devices::Build(bench, changed, &error) == nullptr) return Fail(error);
  return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
}

int Stats(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::ifstream in(std::filesystem::path(args[0]) / sim::bench::kStatsFile);
  if (!in) return Fail("no statistics in " + args[0] + " (no run yet)");
  std::string line;
  while (std::getline(in, line)) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "init") return Init(args);
  if (command == "show") return Show(args);
  if (command == "read") return Read(args);
  if (command == "power-cycle") return PowerCycle(args);
  if (command == "fault") return Fault(args);
  if (command == "stats") return Stats(args);
  return Usage();
}
