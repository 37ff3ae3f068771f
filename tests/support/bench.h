// A bench made for one test, and the host `tessaline` and `tessaline-sim`
// run on it as processes: machine.json, a working directory for the tool's
// files, the NVM words and the run's statistics as `tessaline-sim` and the
// bench show them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// One controller's functions for machine.json: functions 0..ports-1 at
// 0000:BB:00.f sharing one NVM file.
struct ControllerLayout {
  std::string model;
  uint16_t device = 0;
  uint16_t subsystem = 0;
  uint8_t revision = 0;
  uint8_t bus = 1;
  uint32_t ports = 1;
  std::string nvm;                                  // file name; "<model>-<bus>.bin" when empty
  std::string mac;                                  // first port's address, 12 hex digits
  nlohmann::json extra = nlohmann::json::object();  // model keys on every function
  nlohmann::json faults = nlohmann::json::array();  // on function 0

  // A copy with one field changed, for a layout named in one expression
  // (a family's defaults with the one fact a test changes).
  ControllerLayout WithDevice(uint16_t value) const { return With(&ControllerLayout::device, value); }
  ControllerLayout WithPorts(uint32_t value) const { return With(&ControllerLayout::ports, value); }
  ControllerLayout WithExtra(nlohmann::json value) const { return With(&ControllerLayout::extra, std::move(value)); }
  ControllerLayout WithFaults(nlohmann::json value) const { return With(&ControllerLayout::faults, std::move(value)); }

 private:
  template <typename T>
  ControllerLayout With(T ControllerLayout::*field, T value) const {
    ControllerLayout copy = *this;
    copy.*field = std::move(value);
    return copy;
  }
};

nlohmann::json ControllerFunctions(const ControllerLayout &layout);
// "0000:BB:00.F"
std::string Location(uint8_t bus, uint32_t function = 0);
// A machine.json of the given function entries (arrays are joined) and the
// top-level keys of `more` ("firmware", "root_bridges", "faults"), a key with
// a null value left out.
nlohmann::json Machine(const std::vector<nlohmann::json> &functions,
                       const nlohmann::json &more = nlohmann::json::object());
// A machine of `controllers` controllers laid out as `layout`, controller c
// on bus 1 + c with the address mac(c); `first_faults` go on the first
// controller, after the layout's own.
nlohmann::json ControllersMachine(const ControllerLayout &layout, uint32_t controllers,
                                  std::string (*mac)(uint32_t controller),
                                  const nlohmann::json &first_faults = nlohmann::json::array());

// A preset of `tessaline-sim init` ("empty", "default").
struct Preset {
  std::string name;
};

class TestBench {
 public:
  explicit TestBench(const nlohmann::json &machine);
  explicit TestBench(const Preset &preset);

  // Rewrites machine.json; the NVM files the bench holds stay (a later run
  // of the same machine, with other faults for example), and those it lacks
  // are made as factory images.
  void SetMachine(const nlohmann::json &machine);

  // The host tool with the bench, in the working directory.
  ProcessResult Run(const std::vector<std::string> &args) const;
  // tessaline-sim COMMAND BENCH ARGS...
  ProcessResult Sim(const std::string &command, const std::vector<std::string> &args = {}) const;
  // Sim that must succeed (a failure is a test failure).
  void SimOk(const std::string &command, const std::vector<std::string> &args = {}) const;
  void PowerCycle() const { SimOk("power-cycle"); }
  // The same power cycle done by the bench's models in this process, as
  // `tessaline-sim power-cycle` does it (without its process start-up).
  void PowerCycleModels() const;
  // The committed words 0..count-1 of the controller at `location` after a
  // power cycle, as the bench's own models read them (in this process: the
  // judge of every write, cheaper than two `tessaline-sim` runs).
  std::vector<uint16_t> CommittedAfterPowerCycle(const std::string &location, uint32_t count) const;
  // Whether the bench's models take `machine` (its fault kinds and keys); the
  // reason in *error when not. machine.json is left as it was.
  bool Accepts(const nlohmann::json &machine, std::string *error) const;

  // NVM words of the controller at `location`, from the volatile image or
  // the committed one.
  std::vector<uint16_t> Words(const std::string &location, uint32_t word, uint32_t count, bool committed) const;
  // The same words as `tessaline-sim read` gives them, read by the bench's
  // models in this process: a bench opened afresh from its files, nothing
  // saved back (a whole NVM costs a process and tens of thousands of lines of
  // text through the command line).
  std::vector<uint16_t> ModelWords(const std::string &location, uint32_t word, uint32_t count, bool committed) const;
  // The last run's statistics, and one controller's part of them.
  nlohmann::json Stats() const;
  nlohmann::json ControllerStats(const std::string &location) const;

  const std::filesystem::path &bench() const { return bench_; }
  const std::filesystem::path &work() const { return work_; }
  std::string ReadWorkFile(const std::string &name) const;
  void WriteWorkFile(const std::string &name, const std::string &contents) const;

 private:
  TempDir root_;
  std::filesystem::path bench_, work_;
};

}  // namespace testsupport
