/*
 * Builds the JSON that describes a simulated machine, keeps it on disk in a bench directory, and
 * runs programs or the device models against it. A test lays out controllers, joins them into a
 * machine and hands that to TestBench, which then starts the tools as child processes or opens the
 * models in this process. The files in the bench directory are the only state these calls share,
 * so a change made by models opened here reaches a later call only once it is saved. Failures are
 * recorded as gtest failures that let the test go on, and the word readers still return the
 * requested number of words.
 */
#include "tests/support/bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "sim/bench.h"
#include "sim/devices.h"
#include "sim/machine.h"

namespace testsupport {

// Bus 0x1A with function 2 gives "0000:1A:00.2". The text has 11 characters before the function
// number, so 16 bytes leave room for four digits of it and the terminator; snprintf would cut off
// the rest.
std::string Location(uint8_t bus, uint32_t function) {
  char text[16];
  std::snprintf(text, sizeof text, "0000:%02X:00.%u", bus, function);
  return text;
}

nlohmann::json ControllerFunctions(const ControllerLayout &layout) {
  nlohmann::json functions = nlohmann::json::array();
  char nvm[64];
  // Formed once, outside the loop, so that all functions of the controller name the same file. The
  // bus is in lower-case hex here, unlike in Location: model "X710" on bus 0x1A gives
  // "X710-1a.bin".
  std::snprintf(nvm, sizeof nvm, "%s-%02x.bin", layout.model.c_str(), layout.bus);
  for (uint32_t f = 0; f < layout.ports; ++f) {
    nlohmann::json function =
        sim::bench::Function(Location(layout.bus, f), layout.model, 0x8086, layout.device, 0x8086, layout.subsystem,
                             layout.revision, 0x020000, layout.nvm.empty() ? nvm : layout.nvm, layout.mac);
    // Applied after the standard keys, so an extra key of the same name replaces the standard one.
    // The layout's faults come later still and win over a "faults" key in `extra` on function 0.
    for (auto it = layout.extra.begin(); it != layout.extra.end(); ++it) function[it.key()] = it.value();
    if (f == 0 && !layout.faults.empty()) function["faults"] = layout.faults;
    functions.push_back(function);
  }
  return functions;
}

nlohmann::json Machine(const std::vector<nlohmann::json> &functions, const nlohmann::json &more) {
  nlohmann::json all = nlohmann::json::array();
  // Joins one level of arrays, so the result of ControllerFunctions can stand in the list beside
  // single function entries.
  for (const nlohmann::json &f : functions) {
    if (f.is_array()) {
      for (const nlohmann::json &g : f) all.push_back(g);
    } else {
      all.push_back(f);
    }
  }
  nlohmann::json machine{{"functions", all}};
  // A "functions" key in `more` would replace the list just built.
  for (auto it = more.begin(); it != more.end(); ++it)
    if (!it.value().is_null()) machine[it.key()] = it.value();
  return machine;
}

nlohmann::json ControllersMachine(const ControllerLayout &layout, uint32_t controllers,
                                  std::string (*mac)(uint32_t controller), const nlohmann::json &first_faults) {
  std::vector<nlohmann::json> functions;
  for (uint32_t c = 0; c < controllers; ++c) {
    ControllerLayout each = layout;
    // The layout's own bus is ignored. The new bus also goes into the default NVM name, so
    // controllers get separate files as long as `layout.nvm` is empty; a name set there would be
    // the same for all of them. The cast keeps 8 bits, so c = 255 would wrap to bus 0.
    each.bus = static_cast<uint8_t>(1 + c);
    each.mac = mac(c);
    if (c == 0)
      for (const nlohmann::json &fault : first_faults) each.faults.push_back(fault);
    functions.push_back(ControllerFunctions(each));
  }
  return Machine(functions);
}

TestBench::TestBench(const nlohmann::json &machine)
    : root_("tessaline-bench"), bench_(root_.path() / "bench"), work_(root_.path() / "work") {
  std::filesystem::create_directories(work_);
  SetMachine(machine);
}

TestBench::TestBench(const Preset &preset)
    : root_("tessaline-bench"), bench_(root_.path() / "bench"), work_(root_.path() / "work") {
  std::filesystem::create_directories(work_);
  std::string error;
  if (!sim::bench::Init(bench_, preset.name, false, &error))
    ADD_FAILURE() << "bench preset " << preset.name << ": " << error;
}

void TestBench::SetMachine(const nlohmann::json &machine) {
  std::string error;
  if (!sim::bench::WriteMachine(bench_, machine, &error)) ADD_FAILURE() << "machine.json: " << error;
  // The tool refuses a bench whose NVM files are missing: the bench's maker
  // makes them, as `tessaline-sim init` does. A machine the models refuse is
  // left for the run to refuse.
  sim::bench::MakeNvmFiles(bench_, &error);
}

ProcessResult TestBench::Run(const std::vector<std::string> &args) const {
  // The tool learns of the bench through the environment, and relative file names resolve in the
  // directory that ReadWorkFile and WriteWorkFile use.
  return RunProcess(BuildProgram("tessaline"), args, work_, {"TESSALINE_BENCH=" + bench_.string()});
}

ProcessResult TestBench::Sim(const std::string &command, const std::vector<std::string> &args) const {
  std::vector<std::string> all = {command, bench_.string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(BuildProgram("tessaline-sim"), all, work_);
}

void TestBench::SimOk(const std::string &command, const std::vector<std::string> &args) const {
  const ProcessResult r = Sim(command, args);
  EXPECT_EQ(r.exit_code, 0) << "tessaline-sim " << command << ": " << r.err;
}

std::vector<uint16_t> TestBench::Words(const std::string &location, uint32_t word, uint32_t count,
                                       bool committed) const {
  std::vector<std::string> args = {location, std::to_string(word), std::to_string(count)};
  if (committed) args.push_back("--committed");
  const ProcessResult r = Sim("read", args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<uint16_t> words;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    unsigned offset = 0, value = 0;
    // Takes the second hex number of a line, so "0010 8086" yields 0x8086. Lines that don't start
    // with two hex numbers are skipped, and words are kept in output order without checking the
    // offset.
    if (std::sscanf(line.c_str(), "%x %x", &offset, &value) == 2) words.push_back(static_cast<uint16_t>(value));
  }
  EXPECT_EQ(words.size(), count);
  // Lets callers index `count` words even after a failed run; missing ones read as 0.
  words.resize(count);
  return words;
}

std::vector<uint16_t> TestBench::ModelWords(const std::string &location, uint32_t word, uint32_t count,
                                            bool committed) const {
  std::vector<uint16_t> words;
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(bench_, &error, sim::MissingNvm::kRefuse);
  if (devices == nullptr) {
    ADD_FAILURE() << "bench: " << error;
    return std::vector<uint16_t>(count);
  }
  const int function = devices->FindFunction(location);
  if (function < 0) {
    ADD_FAILURE() << "no function at " << location;
    return std::vector<uint16_t>(count);
  }
  // The words are read from the controller that owns the function, so the location only serves to
  // find it.
  sim::Devices::Controller &controller = devices->controller(devices->ControllerOfFunction(function));
  if (!controller.instance->ReadWords(word, count, committed, &words) || words.size() != count) {
    ADD_FAILURE() << location << ": the " << controller.model << " model has no NVM words there";
    words.assign(count, 0);
  }
  return words;
}

void TestBench::PowerCycleModels() const {
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(bench_, &error, sim::MissingNvm::kRefuse);
  if (devices == nullptr) {
    ADD_FAILURE() << "bench: " << error;
    return;
  }
  devices->PowerCycle();
  // The cycle has changed only the models in memory; saving makes it visible to later opens and
  // child processes.
  if (!devices->Save(&error)) ADD_FAILURE() << "power cycle: " << error;
}

std::vector<uint16_t> TestBench::CommittedAfterPowerCycle(const std::string &location, uint32_t count) const {
  std::vector<uint16_t> words;
  std::string error;
  std::unique_ptr<sim::Devices> devices = sim::Devices::Open(bench_, &error);
  if (devices == nullptr) {
    ADD_FAILURE() << "bench: " << error;
    return std::vector<uint16_t>(count);
  }
  devices->PowerCycle();
  // Saved before the location is looked up, so the bench on disk stays power-cycled even when the
  // lookup fails. A failed save is recorded, and the words are still read from the models in
  // memory.
  if (!devices->Save(&error)) ADD_FAILURE() << "power cycle: " << error;
  const int function = devices->FindFunction(location);
  if (function < 0) {
    ADD_FAILURE() << "no function at " << location;
    return std::vector<uint16_t>(count);
  }
  sim::Devices::Controller &controller = devices->controller(devices->ControllerOfFunction(function));
  if (!controller.instance->ReadWords(0, count, true, &words) || words.size() != count) {
    ADD_FAILURE() << location << ": no " << count << " NVM words";
    words.assign(count, 0);
  }
  return words;
}

bool TestBench::Accepts(const nlohmann::json &machine, std::string *error) const {
  nlohmann::json current;
  if (!sim::bench::ReadMachine(bench_, &current, error)) return false;
  if (!sim::bench::WriteMachine(bench_, machine, error)) return false;
  // The opened models are a temporary, destroyed at the end of this statement and so before the
  // former machine.json is written back.
  const bool accepted = sim::Devices::Open(bench_, error) != nullptr;
  // A separate string, so that restoring the file cannot overwrite the reason for refusal in
  // *error.
  std::string ignored;
  if (!sim::bench::WriteMachine(bench_, current, &ignored)) ADD_FAILURE() << "machine.json: " << ignored;
  return accepted;
}

nlohmann::json TestBench::Stats() const {
  const std::string text = ReadFile(bench_ / sim::bench::kStatsFile);
  // With exceptions off, text that doesn't parse gives a discarded value, which the check below
  // reports. ControllerStats then finds that it is no object and returns an empty one.
  nlohmann::json stats = nlohmann::json::parse(text, nullptr, false);
  EXPECT_FALSE(stats.is_discarded()) << "no statistics of the last run";
  return stats;
}

nlohmann::json TestBench::ControllerStats(const std::string &location) const {
  const nlohmann::json stats = Stats();
  if (stats.is_object() && stats.contains("controllers"))
    for (const nlohmann::json &c : stats["controllers"])
      if (c.value("location", "") == location) return c;
  ADD_FAILURE() << "no statistics for " << location;
  return nlohmann::json::object();
}

std::string TestBench::ReadWorkFile(const std::string &name) const { return ReadFile(work_ / name); }

void TestBench::WriteWorkFile(const std::string &name, const std::string &contents) const {
  WriteFile(work_ / name, contents);
}

}  // namespace testsupport
