// The interface between the simulated platform and its device models.
//
// The platform (sim/platform, sim/bench) owns the PCI topology, the virtual
// clock, the IOMMU and the statistics; a device model owns what one controller
// does: its configuration space contents, its registers, its non-volatile image
// and the firmware behind them. Functions of one controller share one
// ControllerModel; the platform routes each access to (controller, function).
//
// Models are written from what the driver side expects of the hardware, never
// from the driver code they test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// Virtual time. Nothing sleeps: the firmware's Stall advances the clock, and
// models complete commands when the clock passes their deadline.
class Clock {
 public:
  uint64_t NowMicroseconds() const { return now_us_; }
  void Advance(uint64_t us) { now_us_ += us; }

 private:
  uint64_t now_us_ = 0;
};

// Device-visible memory. Buffers the driver hands to a device are reached only
// through device addresses the platform handed out (AllocateBuffer/Map on PCI
// I/O); a device address is never a host address. An access outside a live
// mapping fails and is recorded as a DMA fault (tests assert there are none).
class Iommu {
 public:
  virtual ~Iommu() = default;
  virtual bool DmaRead(uint64_t device_address, void *out, size_t length) = 0;
  virtual bool DmaWrite(uint64_t device_address, const void *in, size_t length) = 0;
};

// Counters of one run, per controller, written as JSON with TESSALINE_SIM_STATS.
// The platform counts register reads and writes (every BAR access it routes to
// the controller); models count the rest.
struct ControllerStats {
  uint64_t register_reads = 0;
  uint64_t register_writes = 0;
  std::map<std::string, uint64_t> admin_commands;  // "0x0701" -> count
  uint64_t nvm_words_read = 0;
  uint64_t nvm_words_written = 0;
  uint64_t nvm_words_committed = 0;
  std::map<std::string, uint64_t> extra;  // model-specific counters
};

// What a model gets from the platform.
struct ModelContext {
  Clock *clock = nullptr;
  Iommu *iommu = nullptr;
  ControllerStats *stats = nullptr;
  std::filesystem::path bench_dir;  // the bench directory (NVM files live here)
  // Where a factory that answers nullptr may say why (may be null).
  std::string *error = nullptr;
  // A controller's NVM file that does not exist is made as its factory image
  // (a bench being made) or refused naming it (a bench in use: a lost file
  // must not quietly come back as a factory image).
  bool make_missing_nvm = true;
};

// The check a model makes of its NVM file when the bench opens: false, with
// the file named, when it does not exist and the context does not make it,
// or when it is there but is not a regular file this process can read.
bool NvmFilePresent(const std::filesystem::path &file, const ModelContext &context, std::string *error);

// One PCI function's entry of machine.json, already parsed.
struct FunctionConfig {
  std::string location;  // "SSSS:BB:DD.F"
  uint32_t segment = 0, bus = 0, device = 0, function = 0;
  std::string model;  // "pci", "e810", ...
  uint16_t vendor = 0, device_id = 0, subsystem_vendor = 0, subsystem = 0;
  uint8_t revision = 0;
  uint32_t class_code = 0x020000;
  std::string nvm;  // file name of the controller's non-volatile image
  std::string mac;  // first port's address, 12 hex digits
  nlohmann::json faults = nlohmann::json::array();
  nlohmann::json raw;  // the whole entry, for model-specific keys
};

// A BAR as the platform assigns it.
struct BarInfo {
  bool present = false;
  bool io = false;  // I/O space instead of memory
  bool is64 = false;
  uint64_t size = 0;
  uint64_t base = 0;  // assigned by the bench
};

// One PCI function of a controller, as the bus sees it.
class FunctionModel {
 public:
  virtual ~FunctionModel() = default;

  // 4 KiB of configuration space (256 bytes conventional + extended). Offsets
  // are byte offsets; width 1, 2 or 4. The platform asks here for every access
  // path (PCI I/O Pci.Read, Root Bridge I/O, ECAM).
  virtual uint32_t ConfigRead(uint32_t offset, int width) = 0;
  virtual void ConfigWrite(uint32_t offset, int width, uint32_t value) = 0;

  // BAR layout the function asks for (index 0-5); the platform assigns bases
  // and writes them into the configuration space through ConfigWrite.
  virtual BarInfo Bar(int index) const = 0;

  // Register access relative to a BAR; width 1, 2, 4 or 8.
  virtual uint64_t MemRead(int bar, uint64_t offset, int width) { return ~0ull; }
  virtual void MemWrite(int bar, uint64_t offset, int width, uint64_t value) {}
  virtual uint32_t IoRead(int bar, uint64_t offset, int width) { return ~0u; }
  virtual void IoWrite(int bar, uint64_t offset, int width, uint32_t value) {}
};

// One controller: all its functions, its NVM and its firmware.
class ControllerModel {
 public:
  virtual ~ControllerModel() = default;
  virtual size_t FunctionCount() const = 0;
  virtual FunctionModel *Function(size_t index) = 0;

  // Called by the platform whenever the virtual clock moved, so commands whose
  // latency has elapsed complete.
  virtual void Tick() {}

  // Persistence: the committed non-volatile image and the volatile state
  // (shadow RAM not yet committed) live in files beside each other in the
  // bench directory. Save is called at the end of every run; false, with the
  // file named, when a file could not be written (the run then fails).
  virtual bool Save(std::string *error = nullptr) { return true; }
  // Drop volatile state (power cycle): afterwards the controller loads from
  // its committed image.
  virtual void PowerCycle() {}

  // For `tessaline-sim read`: words of the live (volatile) or the committed
  // image; false when the range is outside the NVM.
  virtual bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) { return false; }
  // For `tessaline-sim show`: one line of NVM state (checksum validity,
  // pending volatile changes); empty for controllers without NVM.
  virtual std::string NvmSummary() { return std::string(); }

  // Faults: set from machine.json or `tessaline-sim fault`. Returns false with
  // a message for a kind or argument the model does not know.
  virtual bool SetFault(const nlohmann::json &fault, std::string *error) {
    if (error) *error = "this model takes no faults";
    return false;
  }
  virtual void ClearFaults() {}
};

// A controller that owns its functions as models of type `F`, in the order
// of its entries: the bus reaches them by index.
template <class F>
class FunctionOwner : public ControllerModel {
 public:
  size_t FunctionCount() const override { return functions_.size(); }
  FunctionModel *Function(size_t index) override {
    return index < functions_.size() ? functions_[index].get() : nullptr;
  }

 protected:
  FunctionOwner() = default;
  explicit FunctionOwner(std::vector<std::unique_ptr<F>> functions) : functions_(std::move(functions)) {}

  std::vector<std::unique_ptr<F>> functions_;
};

// A model factory: every function entry of machine.json with the same `nvm`
// (or, without `nvm`, the same segment/bus/device) belongs to one controller.
// `functions` is sorted by location, and Function(i) must answer for
// functions[i]. Faults of the entries are given afterwards through SetFault,
// except the kinds the platform serves itself (config-read-error, map-error,
// short-map). Volatile-state files a model keeps beside its NVM file should
// begin with the NVM file's name, so a new `init` of the bench removes them.
using ControllerFactory = std::unique_ptr<ControllerModel> (*)(const std::vector<FunctionConfig> &functions,
                                                               const ModelContext &context);

// Registered model names ("pci", "e810", ...). Models register themselves in
// sim/models/registry.cpp.
ControllerFactory FindControllerFactory(const std::string &model);
// Whether `key` is one of the model-specific keys of a machine.json function
// entry of `model` (the keys every entry may carry are not listed here).
bool ModelTakesKey(const std::string &model, const std::string &key);
// Every registered model name, and the model-specific keys of one.
std::vector<std::string> ModelNames();
std::vector<std::string> ModelKeys(const std::string &model);

}  // namespace sim
