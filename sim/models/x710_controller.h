// The simulated X710 controller and its PCI functions (model name "x710").
// Registers: x710_regs.h; rings: aq_ring.h (shared with the E810); firmware
// commands: x710_firmware.h; NVM: aq_nvm.h with x710_factory_image.h;
// faults: aq_faults.h.
//
// Model-specific keys of a machine.json function entry (all optional):
//   "nvm_blank": true           a newly created flash is erased throughout (no
//                               firmware runs; flash: x710_flash.h)
//   "fw_version": "8.3", "api_version": "1.9"   what get-version answers
//   "registers": {"0x1C0400": "0x80000000"}     initial values of registers
//                               the model does not drive itself
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/aq_faults.h"
#include "sim/models/aq_nvm.h"
#include "sim/models/aq_ring.h"
#include "sim/models/pci_model.h"
#include "sim/models/x710_factory_image.h"
#include "sim/models/x710_flash.h"
#include "sim/models/x710_firmware.h"
#include "sim/models/x710_regs.h"

namespace sim::x710 {

class Controller;

class Function : public FunctionModel {
 public:
  Function(Controller *controller, const FunctionConfig &config, uint32_t index, size_t function_count);

  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override;
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;

  // Register access by BAR-0 byte offset (dword).
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);

  void Advance(uint64_t now_us);
  void Reset();
  bool PresetRegisters(const nlohmann::json &presets, std::string *error);
  // Another agent takes this function's Tools queue.
  void TakeToolsQueueForeign();

  uint8_t pf() const { return pf_; }
  uint64_t WriteCount(uint32_t offset) const;
  const std::set<uint32_t> &unknown_reads() const { return unknown_reads_; }
  const std::set<uint32_t> &unknown_writes() const { return unknown_writes_; }

 private:
  bool ReadFixed(uint32_t offset, uint32_t *value);
  bool WriteFixed(uint32_t offset, uint32_t value);
  void WriteSrCtl(uint32_t value);

  Controller *controller_;
  uint32_t index_;
  uint8_t pf_;
  uint32_t port_;
  size_t function_count_;
  PciConfigSpace config_;
  std::unique_ptr<aq::ControlQueue> pf_queue_, tools_queue_;
  uint32_t srctl_ = kSrCtlDone;
  uint32_t srdata_ = 0;
  uint64_t srctl_due_us_ = 0;  // a started access completes at this time
  bool srctl_busy_ = false;
  uint32_t tools_pf_ = 0;
  uint32_t fw_debug_ = 0;
  CsrConfigWindow csr_;
  std::map<uint32_t, uint32_t> presets_;
  std::map<uint32_t, uint64_t> write_counts_;
  std::set<uint32_t> unknown_reads_, unknown_writes_;
};

class Controller : public ControllerModel {
 public:
  Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context);
  // Loads or creates the NVM; false with a message when the image is unusable.
  bool Open(std::string *error);

  size_t FunctionCount() const override { return functions_.size(); }
  FunctionModel *Function(size_t index) override;
  void Tick() override;
  void Save() override;
  void PowerCycle() override;
  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override;
  std::string NvmSummary() override;
  bool SetFault(const nlohmann::json &fault, std::string *error) override;
  void ClearFaults() override;

  x710::Function &function(size_t index) { return *functions_[index]; }
  aq::NvmStore &nvm() { return nvm_; }
  x710::Firmware &firmware() { return *firmware_; }
  FlashController &flash() { return *flash_; }
  aq::FaultSet &faults() { return faults_; }
  const ModelContext &context() const { return context_; }
  uint64_t now_us() const { return context_.clock ? context_.clock->NowMicroseconds() : 0; }
  // Shadow-RAM size in words as the NVM reports it (512 << size code).
  uint32_t SrSizeCode() const;
  uint32_t SrWords() const { return 512u << SrSizeCode(); }

 private:
  std::vector<FunctionConfig> configs_;
  ModelContext context_;
  ControllerStats own_stats_;  // when the platform passes none
  aq::NvmStore nvm_;
  aq::FaultSet faults_{X710FaultVocabulary()};
  FactoryParams factory_;
  std::unique_ptr<x710::Firmware> firmware_;
  std::unique_ptr<FlashController> flash_;
  std::vector<std::unique_ptr<x710::Function>> functions_;
};

}  // namespace sim::x710
