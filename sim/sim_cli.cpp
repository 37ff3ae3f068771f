// tessaline-sim: the bench's command line.
//
//   tessaline-sim init BENCH [--preset default|dual|empty] [--force]
//   tessaline-sim make-images BENCH
//   tessaline-sim show BENCH
//   tessaline-sim read BENCH LOCATION WORD [COUNT] [--committed]
//   tessaline-sim power-cycle BENCH
//   tessaline-sim fault BENCH LOCATION KIND [ARGS...]
//   tessaline-sim fault BENCH LOCATION clear
//   tessaline-sim stats BENCH
//
// LOCATION is "SSSS:BB:DD.F"; for `fault` it may also be "firmware" (faults
// of the firmware itself). The fault kinds are the one table's
// (sim/fault_table.h); without arguments the command lists them. Numbers are
// decimal or 0x-hexadecimal. `--help` prints the usage on stdout. Exit code 0
// on success (and for --help), 1 when the command failed, 2 for a command line
// it does not take (the usage then goes to stderr).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/saved_file.h"

namespace {

// Runs one subcommand on a bench directory and ends. main picks the handler by name and hands it
// the words that follow; the handler checks how many there are before it turns to the bench. Show,
// Read and PowerCycle work on devices opened through OpenBench, while Fault edits the machine
// description as JSON and Stats copies a file to stdout. A handler's return value is the exit
// code, and Usage and Fail both print and give that code, so returning their result ends the
// command.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// A run's statistics are a few kilobytes of JSON.
constexpr uint64_t kMaxStatsBytes = 16u << 20;

void PrintUsage(FILE *out) {
  std::fputs(
      "usage: tessaline-sim init BENCH [--preset default|dual|empty] [--force]\n"
      "       tessaline-sim make-images BENCH\n"
      "       tessaline-sim show BENCH\n"
      "       tessaline-sim read BENCH LOCATION WORD [COUNT] [--committed]\n"
      "       tessaline-sim power-cycle BENCH\n"
      "       tessaline-sim fault BENCH LOCATION|firmware KIND [ARGS...]\n"
      "       tessaline-sim fault BENCH LOCATION|firmware clear\n"
      "       tessaline-sim stats BENCH\n"
      "presets: default (one controller of every supported NIC type), dual (the\n"
      "  X550 board 0x0C1A and the I350 board 0x0C1B that take their third and\n"
      "  fourth LAN addresses from NIC3.DAT and NIC4.DAT), empty\n"
      "fault kinds (an optional COUNT left out: always; AFTER: that many commands\n"
      "  with the opcode go through first, left out: none) [where they act]:\n",
      out);
  std::fputs(sim::FaultKindsListing().c_str(), out);
}

int Usage() {
  PrintUsage(stderr);
  return kUsage;
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "tessaline-sim: %s\n", message.c_str());
  return kFailed;
}

bool Number(const std::string &text, uint64_t *value) { return sim::JsonToNumber(text, value); }

int Init(const std::vector<std::string> &args) {
  std::vector<std::string> plain;
  bool force = false;
  for (const std::string &arg : args) {
    if (arg == "--force")
      force = true;
    else
      plain.push_back(arg);
  }
  // With --force taken out wherever it stood, what is left must be BENCH, or BENCH --preset NAME
  // in that order. "b --preset" has two words and "--preset dual b" has the option in the wrong
  // place, so both get the usage.
  if (plain.size() != 1 && !(plain.size() == 3 && plain[1] == "--preset")) return Usage();
  std::string error;
  const std::string preset = plain.size() == 3 ? plain[2] : "default";
  if (!sim::bench::Init(plain[0], preset, force, &error)) return Fail(error);
  return 0;
}

// A machine.json written by hand gets its controllers' factory images; an
// NVM file that is there already is kept as it is.
int MakeImages(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::string error;
  if (!sim::bench::MakeNvmFiles(args[0], &error)) return Fail(error);
  return 0;
}

// A bench in use: an NVM file it lost is refused, never made afresh.
std::unique_ptr<sim::Devices> OpenBench(const std::filesystem::path &bench, std::string *error) {
  return sim::Devices::Open(bench, error, sim::MissingNvm::kRefuse);
}

int Show(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::string error;
  std::unique_ptr<sim::Devices> devices = OpenBench(args[0], &error);
  if (devices == nullptr) return Fail(error);
  const std::vector<sim::FunctionConfig> &functions = devices->machine().functions;
  // Controllers in the order of their first function's location.
  std::vector<size_t> order;
  for (size_t c = 0; c < devices->ControllerCount(); ++c) order.push_back(c);
  // Sorts indices, since the controllers are reached by index. front() needs each controller to
  // have at least one function. Comparing locations as text gives bus order because their fields
  // have a fixed width.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return functions[devices->controller(a).functions.front()].location <
           functions[devices->controller(b).functions.front()].location;
  });
  for (size_t c : order) {
    sim::Devices::Controller &controller = devices->controller(c);
    for (size_t f : controller.functions) {
      const sim::FunctionConfig &function = functions[f];
      std::printf("%s %-6s %04X:%04X %04X:%04X rev %02X %s\n", function.location.c_str(), function.model.c_str(),
                  function.vendor, function.device_id, function.subsystem_vendor, function.subsystem, function.revision,
                  function.nvm.empty() ? "-" : function.nvm.c_str());
    }
    // Asked once per controller, so functions that share one are followed by a single summary
    // line; an empty summary prints nothing.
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
  // The offset is narrowed to 32 bits for ReadWords, so a larger one is refused here rather than
  // cut down to some other word.
  if (!Number(plain[2], &word) || word > 0xFFFFFFFFu) return Fail("bad word offset \"" + plain[2] + "\"");
  // At most 0x1000000 words, which is 16,777,216 words or 32 MiB, and never zero. Without a COUNT
  // one word is read.
  if (plain.size() == 4 && (!Number(plain[3], &count) || count == 0 || count > 0x1000000u)) {
    return Fail("bad word count \"" + plain[3] + "\"");
  }
  std::string error;
  std::unique_ptr<sim::Devices> devices = OpenBench(plain[0], &error);
  if (devices == nullptr) return Fail(error);
  const int function = devices->FindFunction(plain[1]);
  if (function < 0) return Fail("no function at " + plain[1]);
  // The words belong to the controller, so any function of the same controller gives the same
  // ones.
  sim::Devices::Controller &controller = devices->controller(devices->ControllerOfFunction(function));
  std::vector<uint16_t> words;
  // A result of another length counts as a failure too, which keeps words[i] below within range.
  if (!controller.instance->ReadWords(static_cast<uint32_t>(word), static_cast<uint32_t>(count), committed, &words) ||
      words.size() != count) {
    return Fail(plain[1] + ": the " + controller.model + " model has no NVM words there");
  }
  // The sum is made in 64 bits, so offsets near the top of the 32-bit range do not wrap. WORD 0x10
  // with COUNT 2 prints 000010 and 000011.
  for (uint64_t i = 0; i < count; ++i) {
    std::printf("%06llX %04X\n", static_cast<unsigned long long>(word + i), words[i]);
  }
  return 0;
}

// The cycle acts on the devices held in memory; Save then puts the outcome into the bench, and a
// failed save makes the command fail.
int PowerCycle(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  std::string error;
  std::unique_ptr<sim::Devices> devices = OpenBench(args[0], &error);
  if (devices == nullptr) return Fail(error);
  devices->PowerCycle();
  if (!devices->Save(&error)) return Fail(error);
  return 0;
}

// Keeps two views of the machine: the JSON, which is edited and written back, and the parsed
// config, which serves to find the function. Writing is the last step of each branch, so a failure
// before it leaves the bench's description as it was.
int Fault(const std::vector<std::string> &args) {
  if (args.size() < 3) return Usage();
  const std::filesystem::path bench = args[0];
  const std::string &location = args[1];
  const std::string &kind = args[2];
  const std::vector<std::string> values(args.begin() + 3, args.end());
  const std::string file = (bench / "machine.json").string();
  std::string error;
  nlohmann::json machine;
  if (!sim::bench::ReadMachine(bench, &machine, &error)) return Fail(error);
  sim::MachineConfig config;
  if (!sim::ParseMachine(machine, &config, &error)) return Fail(file + ": " + error);
  nlohmann::json fault;
  // Built before the location is looked at, so a bad kind or bad arguments are reported first. For
  // "clear" the object stays unused.
  if (kind != "clear" && !sim::FaultFromWords(kind, values, &fault, &error)) return Fail(error);

  if (location == "firmware") {
    if (kind == "clear") {
      if (!values.empty()) return Usage();
      machine.erase("faults");
    } else {
      sim::FaultEntry checked;
      // Parsed only as a check: `checked` is dropped and the JSON itself is stored.
      if (!sim::ParseFault(fault, "firmware", &checked, &error)) return Fail("firmware: " + error);
      // push_back needs an array, so a missing or differently typed "faults" is replaced by an
      // empty one.
      if (!machine.contains("faults") || !machine["faults"].is_array()) machine["faults"] = nlohmann::json::array();
      machine["faults"].push_back(fault);
    }
    return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
  }

  uint32_t s, b, d, f;
  if (!sim::ParseLocation(location, &s, &b, &d, &f)) return Fail("bad location \"" + location + "\" (SSSS:BB:DD.F)");
  // Put back into the standard form, so a location typed in another accepted spelling still equals
  // the one in the config.
  const std::string wanted = sim::FormatLocation(s, b, d, f);
  int index = -1;
  for (size_t i = 0; i < config.functions.size(); ++i) {
    if (config.functions[i].location == wanted) index = static_cast<int>(i);
  }
  if (index < 0) return Fail("no function at " + location);

  if (kind == "clear") {
    if (!values.empty()) return Usage();
    // Clears the whole controller, not just the function named: if 0000:03:00.0 and 0000:03:00.1
    // are in one group, naming either removes the faults of both. The indices of config.functions
    // are used on machine["functions"], so the two must keep the same order.
    for (const std::vector<size_t> &group : sim::GroupControllers(config.functions)) {
      if (std::find(group.begin(), group.end(), static_cast<size_t>(index)) == group.end()) continue;
      for (size_t member : group) machine["functions"][member].erase("faults");
    }
    return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
  }

  // A reference into `machine`, so the fault pushed through it is part of what is parsed and built
  // below.
  nlohmann::json &entry = machine["functions"][index];
  if (!entry.contains("faults") || !entry["faults"].is_array()) entry["faults"] = nlohmann::json::array();
  entry["faults"].push_back(fault);
  // The model (or the platform) must accept it before it is kept.
  sim::MachineConfig changed;
  if (!sim::ParseMachine(machine, &changed, &error)) return Fail(file + ": " + error);
  // Only whether the build succeeds matters; the devices are discarded at once. With kRefuse a
  // missing NVM file makes it fail too.
  if (sim::Devices::Build(bench, changed, &error, sim::MissingNvm::kRefuse) == nullptr)
    return Fail(file + ": " + error);
  return sim::bench::WriteMachine(bench, machine, &error) ? 0 : Fail(error);
}

int Stats(const std::vector<std::string> &args) {
  if (args.size() != 1) return Usage();
  const std::filesystem::path file = std::filesystem::path(args[0]) / sim::bench::kStatsFile;
  // Only a name with nothing behind it means that no run has happened. A directory or a FIFO there
  // goes on to ReadWholeFile, which refuses it with its own message.
  if (sim::FileKind(file).empty()) return Fail("no statistics in " + args[0] + " (no run yet)");
  std::vector<uint8_t> bytes;
  std::string error;
  // The limit, 16 << 20 or 16 MiB, bounds what is taken into memory; the bytes are then printed
  // unchanged.
  if (!sim::ReadWholeFile(file, &bytes, &error, kMaxStatsBytes)) return Fail(error);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    PrintUsage(stdout);
    return 0;
  }
  // Every command needs at least one word after its name, so this check comes before the name is
  // looked at. It must follow the --help test, which has only two arguments.
  if (argc < 3) return Usage();  // with no arguments: the usage and every fault kind
  const std::string command = argv[1];
  // Starts after the command's name, so args[0] is the first word behind it.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "init") return Init(args);
  if (command == "make-images") return MakeImages(args);
  if (command == "show") return Show(args);
  if (command == "read") return Read(args);
  if (command == "power-cycle") return PowerCycle(args);
  if (command == "fault") return Fault(args);
  if (command == "stats") return Stats(args);
  return Usage();
}
