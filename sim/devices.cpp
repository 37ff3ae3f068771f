/*
 * Turns a bench's machine configuration into controller models and drives them as one set. Open
 * loads machine.json and hands it to Build, which groups the functions into controllers, runs each
 * model's factory and deals out the configured faults; a failed step gives a null result and a
 * message. After that, two tables indexed like machine().functions lead from a function to its
 * controller and its model, while Tick, Save and PowerCycle walk the controllers in build order.
 * The clock and the DMA space live in Devices and reach the models by address.
 */
#include "sim/devices.h"

#include <set>

#include "sim/saved_file.h"

namespace sim {

// A kind missing from the fault table also answers false, so Build passes such an entry to the
// model's SetFault.
bool IsPlatformFaultKind(const std::string &kind) {
  const FaultKindInfo *info = FindFaultKind(kind);
  return info != nullptr && FaultActsOn(*info, "function");
}

// True does not promise that the file exists: with make_missing_nvm set, an absent file is
// accepted as well.
bool NvmFilePresent(const std::filesystem::path &file, const ModelContext &context, std::string *error) {
  std::error_code code;
  if (!std::filesystem::exists(file, code)) {
    if (context.make_missing_nvm) return true;
    if (error)
      *error = file.string() + ": the NVM file is missing (`tessaline-sim init BENCH --force` makes the bench afresh)";
    return false;
  }
  // Loaded only when first used: a file that could not be read then would
  // leave the model no honest answer, so it is refused now.
  std::string why;
  if (CanReadFile(file, &why)) return true;
  if (error) *error = why + " (the NVM file of this controller)";
  return false;
}

bool ValidatePlatformFault(const nlohmann::json &fault, std::string *error) {
  FaultEntry entry;
  return ParseFault(fault, "function", &entry, error);
}

std::unique_ptr<Devices> Devices::Open(const std::filesystem::path &bench_dir, std::string *error, MissingNvm missing) {
  MachineConfig machine;
  if (!LoadMachine(bench_dir, &machine, nullptr, error)) return nullptr;
  std::unique_ptr<Devices> devices = Build(bench_dir, std::move(machine), error, missing);
  // Build's messages name only the function, so the path is put in front here. error must not be
  // null, as Build assigns through it too.
  if (devices == nullptr) *error = (bench_dir / "machine.json").string() + ": " + *error;
  return devices;
}

std::unique_ptr<Devices> Devices::Build(const std::filesystem::path &bench_dir, MachineConfig machine,
                                        std::string *error, MissingNvm missing) {
  // The constructor is private, which rules out make_unique. An early return frees this object and
  // the controllers already stored in it.
  std::unique_ptr<Devices> devices(new Devices());
  devices->bench_dir_ = bench_dir;
  devices->machine_ = std::move(machine);
  // Bound to the member, because the parameter has just been moved from.
  const std::vector<FunctionConfig> &functions = devices->machine_.functions;
  devices->function_controller_.assign(functions.size(), 0);
  devices->function_models_.assign(functions.size(), nullptr);

  for (const std::vector<size_t> &group : GroupControllers(functions)) {
    auto controller = std::make_unique<Controller>();
    // The slot this controller will take; it holds because the push_back at the end of the
    // iteration is the only one.
    const size_t index = devices->controllers_.size();
    const FunctionConfig &first = functions[group.front()];
    controller->model = first.model;
    controller->nvm = first.nvm;
    controller->functions = group;
    std::vector<FunctionConfig> configs;
    for (size_t f : group) {
      if (functions[f].model != first.model) {
        *error = "functions " + first.location + " and " + functions[f].location +
                 " share a controller but name different models";
        return nullptr;
      }
      configs.push_back(functions[f]);
    }
    ControllerFactory factory = FindControllerFactory(first.model);
    if (factory == nullptr) {
      *error = "function " + first.location + ": unknown model \"" + first.model + "\"";
      return nullptr;
    }
    // The raw pointer stays good after the return, since the object is on the heap. The callback
    // reads controllers_[index], so it must not run before the push_back below.
    Devices *self = devices.get();
    controller->iommu = std::make_unique<ControllerIommu>(&devices->dma_, index,
                                                          [self, index] { return self->BusMasterEnabled(index); });
    ModelContext context;
    context.clock = &devices->clock_;
    context.iommu = controller->iommu.get();
    context.stats = &controller->stats;
    context.bench_dir = bench_dir;
    std::string why;
    // `why` lives only for this iteration, so a model must not keep this pointer past the factory
    // call. The stats and iommu pointers last longer, as they belong to the heap-held controller.
    context.error = &why;
    context.make_missing_nvm = missing == MissingNvm::kMake;
    controller->instance = factory(configs, context);
    if (controller->instance == nullptr) {
      *error = !why.empty() ? why : "function " + first.location + ": the " + first.model + " model could not be built";
      return nullptr;
    }
    // The loop below asks the model for one function per group entry, so the counts must agree
    // first.
    if (controller->instance->FunctionCount() != group.size()) {
      *error = "function " + first.location + ": the " + first.model + " model built " +
               std::to_string(controller->instance->FunctionCount()) + " functions for " +
               std::to_string(group.size()) + " entries";
      return nullptr;
    }
    // Function i of the model is entry group[i] of the bench. Groups {0, 2} and {1} would leave
    // function_controller_ as 0, 1, 0.
    for (size_t i = 0; i < group.size(); ++i) {
      devices->function_controller_[group[i]] = index;
      devices->function_models_[group[i]] = controller->instance->Function(i);
    }
    for (size_t f : group) {
      for (const nlohmann::json &fault : functions[f].faults) {
        // A kind that is not a string is the model's to refuse by name.
        const std::string kind = fault.is_object() && fault.contains("kind") && fault["kind"].is_string()
                                     ? fault["kind"].get<std::string>()
                                     : std::string();
        std::string why;
        // Platform faults are only checked here; they stay in the function's `faults` and the
        // model is not told of them.
        if (IsPlatformFaultKind(kind)) {
          if (!ValidatePlatformFault(fault, &why)) {
            *error = "function " + functions[f].location + ": " + why;
            return nullptr;
          }
          continue;
        }
        if (!controller->instance->SetFault(fault, &why)) {
          *error = "function " + functions[f].location + ": fault " + fault.dump() + ": " + why;
          return nullptr;
        }
      }
    }
    devices->controllers_.push_back(std::move(controller));
  }
  return devices;
}

// Compares parsed numbers, not text. A location that does not parse gives -1, the same as one that
// is absent.
int Devices::FindFunction(const std::string &location) const {
  uint32_t segment, bus, device, function;
  if (!ParseLocation(location, &segment, &bus, &device, &function)) return -1;
  for (size_t i = 0; i < machine_.functions.size(); ++i) {
    const FunctionConfig &f = machine_.functions[i];
    if (f.segment == segment && f.bus == bus && f.device == device && f.function == function)
      return static_cast<int>(i);
  }
  return -1;
}

// Reads configuration space on each call, so a change to the command register counts at the next
// DMA check.
bool Devices::BusMasterEnabled(size_t controller) const {
  for (size_t f : controllers_[controller]->functions) {
    // Offset 0x04 is the PCI Command register and 0x0004 its Bus Master Enable bit: 0x0006 passes,
    // 0x0003 does not.
    if (function_models_[f]->ConfigRead(0x04, 2) & 0x0004) return true;
  }
  return false;
}

void Devices::Tick() {
  for (auto &controller : controllers_) controller->instance->Tick();
}

bool Devices::Save(std::string *error) {
  // Every controller keeps what it can; the first failure is the answer.
  bool saved = true;
  for (auto &controller : controllers_) {
    std::string why;
    // Once `saved` is false, later messages are dropped. error must not be null, since the first
    // one is assigned through it.
    if (!controller->instance->Save(&why) && saved) {
      saved = false;
      *error = why;
    }
    // Room reserved for a save that had nothing to write goes back.
    if (!controller->nvm.empty()) DropReservation(bench_dir_ / controller->nvm);
  }
  return saved;
}

bool Devices::CheckSavable(std::string *error) const {
  std::set<std::string> seen;
  for (const auto &controller : controllers_) {
    // Controllers may name the same file, which is then tested once. Unlike Save, this stops at
    // the first failure.
    if (controller->nvm.empty() || !seen.insert(controller->nvm).second) continue;
    if (!CanWriteFile(bench_dir_ / controller->nvm, error)) return false;
  }
  return true;
}

void Devices::PowerCycle() {
  for (auto &controller : controllers_) controller->instance->PowerCycle();
}

nlohmann::json Devices::StatsJson() const {
  nlohmann::json stats;
  stats["virtual_microseconds"] = clock_.NowMicroseconds();
  stats["dma_faults"] = dma_.FaultCount();
  stats["dma_fault_log"] = dma_.Faults();
  // Starts as an array so that a bench without controllers reports [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto &controller : controllers_) {
    const ControllerStats &s = controller->stats;
    nlohmann::json entry;
    // A controller with several functions appears once, under the location of its first.
    entry["location"] = machine_.functions[controller->functions.front()].location;
    entry["model"] = controller->model;
    entry["nvm"] = controller->nvm;
    entry["register_reads"] = s.register_reads;
    entry["register_writes"] = s.register_writes;
    entry["admin_commands"] = s.admin_commands;
    entry["nvm_words_read"] = s.nvm_words_read;
    entry["nvm_words_written"] = s.nvm_words_written;
    entry["nvm_words_committed"] = s.nvm_words_committed;
    entry["extra"] = s.extra;
    list.push_back(entry);
  }
  stats["controllers"] = list;
  return stats;
}

}  // namespace sim
