// The device side of a bench: the controllers machine.json describes, built by
// their models, with the clock, the DMA space and the statistics they share.
// The simulated firmware (sim/platform) sits on top of this; the bench's
// command line uses it alone (show, read, power-cycle, fault).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/iommu.h"
#include "sim/machine.h"

namespace sim {

// Fault kinds the platform itself serves for a function; every other kind in
// a function's `faults` goes to its controller's model.
bool IsPlatformFaultKind(const std::string &kind);
// Checks a platform fault entry ({"kind": "config-read-error", ...}).
bool ValidatePlatformFault(const nlohmann::json &fault, std::string *error);

// What opening a bench does with a controller's NVM file that does not
// exist: make its factory image (a bench being made, the tests' scratch
// benches) or refuse it naming the file (the tool and `tessaline-sim` on a
// bench in use).
enum class MissingNvm { kMake, kRefuse };

class Devices {
 public:
  struct Controller {
    std::string model;              // model name
    std::string nvm;                // NVM file name ("" without)
    std::vector<size_t> functions;  // indexes into machine().functions, by location
    std::unique_ptr<ControllerModel> instance;
    ControllerStats stats;
    std::unique_ptr<ControllerIommu> iommu;
  };

  // Builds every controller of the bench and gives each its faults.
  static std::unique_ptr<Devices> Open(const std::filesystem::path &bench_dir, std::string *error,
                                       MissingNvm missing = MissingNvm::kMake);
  static std::unique_ptr<Devices> Build(const std::filesystem::path &bench_dir, MachineConfig machine,
                                        std::string *error, MissingNvm missing = MissingNvm::kMake);

  const std::filesystem::path &bench_dir() const { return bench_dir_; }
  const MachineConfig &machine() const { return machine_; }
  Clock &clock() { return clock_; }
  DmaSpace &dma() { return dma_; }

  size_t ControllerCount() const { return controllers_.size(); }
  Controller &controller(size_t index) { return *controllers_[index]; }
  // The controller and the model of machine().functions[function].
  size_t ControllerOfFunction(size_t function) const { return function_controller_[function]; }
  FunctionModel *FunctionOf(size_t function) const { return function_models_[function]; }
  // Index into machine().functions of "SSSS:BB:DD.F"; -1 when absent.
  int FindFunction(const std::string &location) const;

  // Bus mastering of a controller: any of its functions has it enabled.
  bool BusMasterEnabled(size_t controller) const;
  // Tells every controller the clock moved.
  void Tick();
  // Saves every controller's NVM state; false with the first error.
  bool Save(std::string *error);
  // Whether the bench can take what Save writes: every controller's NVM file
  // can be written through its temporary file. Checked before a run, so a
  // run whose result could not be kept does not start.
  bool CheckSavable(std::string *error) const;
  void PowerCycle();

  // Statistics as written by TESSALINE_SIM_STATS.
  nlohmann::json StatsJson() const;

 private:
  Devices() = default;
  std::filesystem::path bench_dir_;
  MachineConfig machine_;
  Clock clock_;
  DmaSpace dma_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<size_t> function_controller_;
  std::vector<FunctionModel *> function_models_;
};

}  // namespace sim
