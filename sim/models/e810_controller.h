// The simulated E810 controller and its PCI functions (model name "e810").
// Registers: e810_regs.h; rings: aq_ring.h (shared); CSR mailbox: e810_csr.h;
// firmware commands: e810_firmware.h; NVM and factory image: e810_nvm.h and
// e810_factory_image.cpp; faults: aq_faults.h (shared).
//
// Model-specific keys of a machine.json function entry (all optional):
//   "flash_size": "0x200000"    size of a newly created flash image (2-16 MiB)
//   "sr_bank": 1                the factory image's valid shadow-RAM bank
//   "fw_version": "4.2.5", "api_version": "1.7.9"   what get-version answers
//   "registers": {"0x83048": "0x00310000"}           initial values of the
//                               function's status registers (and of the CSR
//                               claim word 0x82000 or enable 0x82044)
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/e810_csr.h"
#include "sim/models/e810_firmware.h"
#include "sim/models/e810_nvm.h"
#include "sim/models/aq_ring.h"

namespace sim::e810 {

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

  uint8_t pf() const { return pf_; }
  // How often the driver wrote a register (tests check what was touched).
  uint64_t WriteCount(uint32_t offset) const;
  const std::set<uint32_t> &unknown_reads() const { return unknown_reads_; }
  const std::set<uint32_t> &unknown_writes() const { return unknown_writes_; }

 private:
  bool ReadFixed(uint32_t offset, uint32_t *value) const;
  bool WriteFixed(uint32_t offset, uint32_t value);
  void InitConfigSpace(const FunctionConfig &config, size_t function_count);

  Controller *controller_;
  uint32_t index_;
  uint8_t pf_;
  std::array<uint8_t, 4096> config_{};
  uint32_t bar0_low_ = 0, bar0_high_ = 0;
  std::vector<std::unique_ptr<aq::ControlQueue>> queues_;
  std::unique_ptr<CsrMailbox> csr_;
  uint32_t sideband_enable_ = 0xFF;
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

  e810::Function &function(size_t index) { return *functions_[index]; }
  // The NVM, loaded (or made from the factory image) on first use.
  NvmStore &nvm();
  Firmware &firmware() { return *firmware_; }
  FaultSet &faults() { return faults_; }
  const ModelContext &context() const { return context_; }
  uint64_t now_us() const { return context_.clock ? context_.clock->NowMicroseconds() : 0; }

 private:
  std::vector<FunctionConfig> configs_;
  ModelContext context_;
  ControllerStats own_stats_;  // when the platform passes none
  NvmStore nvm_;
  bool nvm_loaded_ = false;
  FaultSet faults_{E810FaultVocabulary()};
  FactoryParams factory_;
  std::filesystem::path flash_file_;
  std::unique_ptr<Firmware> firmware_;
  std::vector<std::unique_ptr<e810::Function>> functions_;
};

}  // namespace sim::e810
