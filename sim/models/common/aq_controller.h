// The controller base of the firmware-queue controllers (E810, X710): one
// controller object shared by its PCI functions, each function with its own
// register window, one NVM, one fault table, one firmware.
//
// A family fills it in:
// - its Function derives from FunctionBase: configuration space, and the
//   register blocks it serves (AddRegisters); every BAR-0 access inside the
//   register space is routed through the blocks, then the machine.json
//   presets, in the order the blocks were added. A feature with its own
//   registers (a mailbox, flash registers, PHY access ...) is one block built
//   in its own file and added by the family's constructor.
// - its Controller derives from ControllerBase: parses its machine.json keys,
//   prepares the NVM (loaded on first touch), creates the firmware and the
//   functions (AddFunction applies the entry's "registers" presets).
// - its factory is CreateController<Controller>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_nvm.h"

namespace sim::aq {

class ControllerBase;

// Registers that one part of a function serves. `read`/`write` answer false
// for an offset that is not theirs; `advance` (optional) completes what is due
// on the clock; `reset` (optional) returns the part to its power-on state.
struct RegisterBlock {
  std::function<bool(uint32_t offset, uint32_t *value)> read;
  std::function<bool(uint32_t offset, uint32_t value, uint64_t now_us)> write;
  std::function<void(uint64_t now_us)> advance;
  std::function<void()> reset;
};

class FunctionBase : public FunctionModel {
 public:
  // `register_space`: the bytes of BAR 0 that hold registers (dword access).
  FunctionBase(ControllerBase *controller, uint32_t index, uint8_t pf, uint64_t register_space);

  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;

  // Register access by BAR-0 byte offset (dword).
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);

  // `ahead_of_presets`: the block answers before machine.json presets
  // (registers the driver and the firmware move together, like the rings).
  void AddRegisters(RegisterBlock block, bool ahead_of_presets = false);
  bool PresetRegisters(const nlohmann::json &presets, std::string *error);

  // Completes what is due at `now_us` in every block.
  virtual void Advance(uint64_t now_us);
  // Power-on state of every block.
  virtual void Reset();

  uint8_t pf() const { return pf_; }
  uint32_t index() const { return index_; }
  // How often the driver wrote a register (tests check what was touched).
  uint64_t WriteCount(uint32_t offset) const;
  const std::set<uint32_t> &unknown_reads() const { return unknown_reads_; }
  const std::set<uint32_t> &unknown_writes() const { return unknown_writes_; }

 protected:
  // BAR accesses outside the register space (other BARs, windows after the
  // registers); false: nothing there (reads answer all ones).
  virtual bool OtherMemRead(int bar, uint64_t offset, int width, uint64_t *value);
  virtual bool OtherMemWrite(int bar, uint64_t offset, int width, uint64_t value);
  // A preset the family applies itself (true) rather than as a fixed value.
  virtual bool ApplyPreset(uint32_t offset, uint32_t value);

  ControllerBase *base_controller_;

 private:
  uint32_t index_;
  uint8_t pf_;
  uint64_t register_space_;
  std::vector<RegisterBlock> ahead_, blocks_;
  std::map<uint32_t, uint32_t> presets_;
  std::map<uint32_t, uint64_t> write_counts_;
  std::set<uint32_t> unknown_reads_, unknown_writes_;
};

class ControllerBase : public FunctionOwner<FunctionBase> {
 public:
  ControllerBase(const std::vector<FunctionConfig> &functions, const ModelContext &context, const char *model,
                 FaultVocabulary vocabulary);

  // Advances every function to the clock's time. Register accesses tick the
  // controller before they act, and the clock's every step ticks it too, so
  // most ticks come at the time of the last one with nothing new since:
  // those find nothing to do and are skipped.
  void Tick() override;
  // Something reached the controller from outside (an access, a power cycle,
  // a fault): the next tick runs even at the time of the last one.
  void NoteAccess() { ticked_at_us_ = kNotTicked; }
  bool Save(std::string *error = nullptr) override;
  void PowerCycle() override;
  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override;
  std::string NvmSummary() override;
  bool SetFault(const nlohmann::json &fault, std::string *error) override;
  void ClearFaults() override;

  // The NVM, loaded (or made from the factory image) on first use.
  NvmStore &nvm();
  bool nvm_loaded() const { return nvm_loaded_; }
  FaultSet &faults() { return faults_; }
  const FaultSet &faults() const { return faults_; }
  const ModelContext &context() const { return context_; }
  uint64_t now_us() const { return context_.clock ? context_.clock->NowMicroseconds() : 0; }
  const char *model() const { return model_; }

 protected:
  // Checks the NVM file now; the image is loaded when the controller is first
  // touched, so a run that opens no controller reads and writes no NVM.
  bool PrepareNvm(const std::filesystem::path &flash_file, const FlashLimits &limits,
                  std::function<std::vector<uint8_t>()> factory, std::string *error);
  // Loads the NVM now (a family whose firmware needs it at once).
  bool LoadNvm(std::string *error);
  // Takes a family function and applies its entry's "registers" presets.
  bool AddFunction(std::unique_ptr<FunctionBase> function, const FunctionConfig &config, std::string *error);
  // What the family adds to a power cycle (firmware, flash state); the NVM
  // reload and the functions' reset are done around it.
  virtual void OnPowerCycle() {}
  // Called after a fault was added.
  virtual void OnFault(const nlohmann::json &fault) { (void)fault; }
  // The NVM is loaded: family state that depends on its contents.
  virtual void OnNvmLoaded() {}

  FunctionBase &base_function(size_t index) { return *functions_[index]; }
  // The store before it is loaded, for parts that use it only once the
  // controller is touched (firmware, flash registers).
  NvmStore *nvm_store() { return &nvm_; }

  std::vector<FunctionConfig> configs_;
  ModelContext context_;

 private:
  static constexpr uint64_t kNotTicked = UINT64_MAX;

  const char *model_;
  uint64_t ticked_at_us_ = kNotTicked;  // the last tick's time, while nothing reached the controller since
  ControllerStats own_stats_;           // when the platform passes none
  NvmStore nvm_;
  bool nvm_loaded_ = false;
  std::filesystem::path flash_file_;
  FlashLimits limits_{};
  std::function<std::vector<uint8_t>()> factory_image_;
  FaultSet faults_;
};

// Notes an access to the controller when it ends: an access ticks the
// controller first and then acts, and what it did is new to the next tick.
class NoteAccessAfterTick {
 public:
  explicit NoteAccessAfterTick(ControllerBase *controller) : controller_(controller) {}
  ~NoteAccessAfterTick() { controller_->NoteAccess(); }
  NoteAccessAfterTick(const NoteAccessAfterTick &) = delete;
  NoteAccessAfterTick &operator=(const NoteAccessAfterTick &) = delete;

 private:
  ControllerBase *controller_;
};

// The factory of a family: ControllerT(functions, context) then Open(&error).
template <class ControllerT>
std::unique_ptr<ControllerModel> CreateController(const std::vector<FunctionConfig> &functions,
                                                  const ModelContext &context) {
  auto controller = std::make_unique<ControllerT>(functions, context);
  std::string error;
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}

}  // namespace sim::aq
